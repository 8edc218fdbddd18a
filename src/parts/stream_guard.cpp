#include "parts/stream_guard.h"

#include "console/cause.h"
#include "files/names.h"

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
    const std::optional<FileId> id = file_id(streams.host(), folder);
    for (int stream = 0; stream < STANDARD_STREAMS; ++stream)
        if (const std::optional<FileFacts> facts = streams.file(stream);
            facts && (!id || !facts->id || facts->id->volume == id->volume))
            return true;
    return false;
}

} // namespace

std::optional<FileFacts> StandardStreams::file(int stream) {
    if (!taken_) {
        taken_ = true;
        for (int each = 0; each < STANDARD_STREAMS; ++each)
            files_[each] = host_.standard_stream_facts(each);
    }
    if (stream < 0 || stream >= STANDARD_STREAMS)
        return std::nullopt;
    return files_[stream];
}

unsigned standard_streams_on(StandardStreams &streams, const FileFacts &file) {
    unsigned which = 0;
    if (!file.id)
        return which;
    for (int stream = 0; stream < STANDARD_STREAMS; ++stream)
        if (const std::optional<FileFacts> facts = streams.file(stream);
            facts && same_file(facts->id, file.id))
            which |= 1u << stream;
    return which;
}

unsigned standard_streams_at(StandardStreams &streams, const std::string &path) {
    if (!any_stream_is_a_file(streams))
        return 0;
    const std::optional<FileFacts> file = file_facts(streams.host(), path);
    return file ? standard_streams_on(streams, *file) : 0;
}

unsigned standard_streams_on_parts(StandardStreams &streams, const SetNames &set) {
    if (!any_stream_is_a_file(streams) ||
        !any_stream_on_volume_of(streams, folder_of(set.stem, host_path_style)))
        return 0;
    const std::string base = base_name(set.stem, host_path_style);
    const std::string folder = set.stem.substr(0, set.stem.size() - base.size());
    ErrorOr<std::unique_ptr<Listing>> listing =
        streams.host().list(folder_of(set.stem, host_path_style));
    unsigned which = 0;
    while (const std::optional<std::string> name = listing ? (*listing)->next() : std::nullopt)
        if (part_number(set, base, *name) != 0)
            if (const std::optional<FileFacts> part = file_facts(streams.host(), folder + *name))
                which |= standard_streams_on(streams, *part);
    return which;
}

StatusCode refuse_standard_streams(StandardStreams &streams, unsigned which, StatusCode code,
                                   const std::string &path, const char *cause) {
    for (int stream = 1; stream < STANDARD_STREAMS; ++stream)
        if (which & (1u << stream))
            streams.host().silence_standard_stream(stream);
    report_cause(path, cause);
    return report_status(code);
}
