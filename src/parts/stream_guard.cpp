#include "parts/stream_guard.h"

#include "files/names.h"

#include <optional>
#include <string>

namespace {

constexpr int STANDARD_STREAMS = 3;

bool any_stream_is_a_file() {
    for (int stream = 0; stream < STANDARD_STREAMS; ++stream)
        if (standard_stream_facts(stream))
            return true;
    return false;
}

// True when a standard stream is a file on the volume of folder `folder`,
// where the parts are: a log file elsewhere costs no look at each part.
bool any_stream_on_volume_of(const std::string &folder) {
    const std::optional<FileId> id = file_id(folder);
    for (int stream = 0; stream < STANDARD_STREAMS; ++stream)
        if (const std::optional<FileFacts> facts = standard_stream_facts(stream);
            facts && (!id || !facts->id || facts->id->volume == id->volume))
            return true;
    return false;
}

} // namespace

unsigned standard_streams_on(const FileFacts &file) {
    unsigned streams = 0;
    if (!file.id)
        return streams;
    for (int stream = 0; stream < STANDARD_STREAMS; ++stream)
        if (const std::optional<FileFacts> facts = standard_stream_facts(stream);
            facts && same_file(facts->id, file.id))
            streams |= 1u << stream;
    return streams;
}

unsigned standard_streams_at(const std::string &path) {
    if (!any_stream_is_a_file())
        return 0;
    const std::optional<FileFacts> file = file_facts(path);
    return file ? standard_streams_on(*file) : 0;
}

unsigned standard_streams_on_parts(const SetNames &set) {
    if (!any_stream_is_a_file() || !any_stream_on_volume_of(folder_of(set.stem, host_path_style)))
        return 0;
    const std::string base = base_name(set.stem, host_path_style);
    const std::string folder = set.stem.substr(0, set.stem.size() - base.size());
    const Listing listing = open_listing(folder_of(set.stem, host_path_style));
    unsigned streams = 0;
    while (const std::optional<std::string> name = next_entry(listing))
        if (part_number(set, base, *name) != 0)
            if (const std::optional<FileFacts> part = file_facts(folder + *name))
                streams |= standard_streams_on(*part);
    return streams;
}

StatusCode refuse_standard_streams(unsigned streams, StatusCode code) {
    for (int stream = 1; stream < STANDARD_STREAMS; ++stream)
        if (streams & (1u << stream))
            silence_standard_stream(stream);
    return report_status(code);
}
