/*
 * Tells which standard streams are a given file or an entry of a folder, as bits (1 input, 2
 * output, 4 error), so that a run can be refused before it touches one. StandardStreams asks the
 * host for all three streams' facts on the first call to file and keeps them, and each check
 * compares file identities against those. Folder checks list the folder only when some stream is a
 * regular file on its volume. silence_refused_streams sends refused output and error to nowhere
 * and gives the code, and refuse_standard_streams also reports it.
 */
#include "parts/stream_guard.h"

#include "console/cause.h"
#include "files/names.h"
#include "parts/set_entries.h"

#include <optional>
#include <string>

namespace {

constexpr int STANDARD_STREAMS = 3;

bool any_stream_is_a_file(StandardStreams &streams) {
    for (int stream = 0; stream < STANDARD_STREAMS; ++stream)
        if (streams.file(stream))
            return true;
    return false;
}

// True when a standard stream is a file on the volume of folder `folder`,
// where the parts are: a log file elsewhere costs no look at each part.
bool any_stream_on_volume_of(StandardStreams &streams, const std::string &folder) {
    // With no stream a file, the folder's identity is not looked up at all.
    if (!any_stream_is_a_file(streams))
        return false; // no look at the folder either
    const std::optional<FileId> id = file_id(streams.host(), folder);
    // A missing identity, of the folder or of a stream, counts as the same volume, so a doubtful
    // case leads to a listing rather than a skip.
    for (int stream = 0; stream < STANDARD_STREAMS; ++stream)
        if (const std::optional<FileFacts> facts = streams.file(stream);
            facts && (!id || !facts->id || facts->id->volume == id->volume))
            return true;
    return false;
}

bool all_digits(const std::string &text, std::size_t from) {
    // An empty tail fails: for "photo." the digits start at its end, so it is no part name, while
    // "photo.001" passes.
    return from < text.size() && text.find_first_not_of("0123456789", from) == text.npos;
}

// True when the entry `name` is one that `entries` says, of the stem whose
// base name is `base`.
bool is_run_entry(const std::string &name, const std::string &base, RunEntries entries) {
    if (entries == RunEntries::parts) {
        // The result is the length of the matched "<base>." prefix, or npos when the name does not
        // start with it.
        const std::size_t numbered = name_prefix_length(name, base + ".");
        return (numbered != std::string::npos && all_digits(name, numbered)) ||
               same_name(name, base + ".sha256") || same_name(name, base + ".par2") ||
               same_name(name, base + ".vol0+1.par2");
    }
    const std::size_t named = name_prefix_length(name, base);
    const std::string end = TEMPORARY_END;
    // The base must end the name or be followed by a dot: "film" and "film.mkv" match, "filmx"
    // does not.
    return (named != std::string::npos && (named == name.size() || name[named] == '.')) ||
           (name.size() > end.size() && name[0] == '.' &&
            name.compare(name.size() - end.size(), end.size(), end) == 0);
}

// The standard streams that are an entry of the folder of `stem` whose name
// `named` takes, links followed. The folder is listed only when a standard
// stream is a file on its volume.
template <typename Named>
unsigned standard_streams_named(StandardStreams &streams, const std::string &stem,
                                const Named &named) {
    const std::string folder = folder_of(stem, host_path_style);
    if (!any_stream_on_volume_of(streams, folder))
        return 0;
    unsigned which = 0;
    static_cast<void>(
        visit_set_entries(streams.host(), stem, named, [&](const std::optional<FileFacts> &entry) {
            // An entry with no facts adds no stream.
            if (entry)
                which |= standard_streams_on(streams, *entry);
            return false;
        }));
    return which;
}

} // namespace

std::optional<FileFacts> StandardStreams::file(int stream) {
    // All three streams are taken on the first call, even one asking for a stream out of range.
    if (!taken_) {
        taken_ = true;
        for (int each = 0; each < STANDARD_STREAMS; ++each)
            files_[each] = host_.standard_stream_facts(each);
    }
    // A number outside 0 to 2 gives none.
    if (stream < 0 || stream >= STANDARD_STREAMS)
        return std::nullopt;
    return files_[stream];
}

unsigned standard_streams_on(StandardStreams &streams, const FileFacts &file) {
    unsigned which = 0;
    // A file with no identity matches no stream: only identity counts.
    if (!file.id)
        return which;
    for (int stream = 0; stream < STANDARD_STREAMS; ++stream)
        if (const std::optional<FileFacts> facts = streams.file(stream);
            facts && same_file(facts->id, file.id))
            which |= 1u << stream;
    return which;
}

unsigned standard_streams_at(StandardStreams &streams, const std::string &path) {
    // With no stream a file, the path is not looked up.
    if (!any_stream_is_a_file(streams))
        return 0;
    const std::optional<FileFacts> file = file_facts(streams.host(), path);
    return file ? standard_streams_on(streams, *file) : 0;
}

unsigned standard_streams_on_parts(StandardStreams &streams, const SetNames &set) {
    const std::string base = base_name(set.stem, host_path_style);
    return standard_streams_named(streams, set.stem, [&](const std::string &name) {
        // A nonzero part number is an entry that is a part of this set.
        return part_number(set, base, name) != 0;
    });
}

StatusCode refuse_standard_streams(StandardStreams &streams, unsigned which, StatusCode code,
                                   const std::string &path, const char *cause) {
    return report_status(silence_refused_streams(streams, which, code, path, cause));
}

unsigned standard_streams_among(StandardStreams &streams, const std::string &stem,
                                RunEntries entries) {
    const std::string base = base_name(stem, host_path_style);
    return standard_streams_named(
        streams, stem, [&](const std::string &name) { return is_run_entry(name, base, entries); });
}

StatusCode silence_refused_streams(StandardStreams &streams, unsigned which, StatusCode code,
                                   const std::string &path, const char *cause) {
    // With no bit set, nothing is silenced and no cause is said.
    if (!which)
        return status_ok;
    // The count starts at 1, so input is never silenced: for a `which` of 5 (input and error),
    // only error is.
    for (int stream = 1; stream < STANDARD_STREAMS; ++stream)
        if (which & (1u << stream))
            streams.host().silence_standard_stream(stream);
    // The cause comes after the silencing, so it reaches nowhere when error was refused.
    report_cause(path, cause);
    return code;
}
