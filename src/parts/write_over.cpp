#include "parts/write_over.h"

#include "parts/same_place.h"
#include "parts/stream_guard.h"

#include <algorithm>

namespace {

// True when the existing file `path`, whose facts are `there`, may be written
// over by part 1 of a set whose header is `header`: a file too short to hold
// any header, or an old part 1 of a file with this extension, its extension
// field the same to the byte and no longer than the whole file it claims and
// its header. Anything else is another file's part 1, or no part 1 at all: a
// file that only happens to stand at that name is not the program's to write
// over. The file read must be the one of `there`: a file put at the name in
// between is refused, never emptied unread.
bool may_be_our_part_one(Host &host, const std::string &path, const PartHeader &header,
                         const FileFacts &there) {
    const Stream existing = open_file(host, path, OpenMode::read);
    if (!same_file(file_facts(existing).id, there.id))
        return false;
    const std::uint64_t length = file_length(existing);
    unsigned char bytes[MAX_HEADER_SIZE];
    const std::size_t available =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof bytes));
    if (available < MIN_HEADER_SIZE)
        return true;
    if (read_block(existing, bytes, available))
        return false;
    const DecodedHeader found = decode_header(bytes, available);
    return found.found && found.header.extension == header.extension &&
           length - found.size <= found.header.total_length;
}

} // namespace

bool is_plain_file(const FileFacts &facts) {
    return facts.regular && !facts.link && facts.links == 1 && !facts.mount_root;
}

WriteOver may_write_over(Host &host, const std::string &path, const FileFacts &there,
                         const PartRules &rules) {
    if (!is_plain_file(there) ||
        (rules.source && may_be_held_file(host, path, there, *rules.source, rules.source_path)) ||
        (rules.streams && standard_streams_on(*rules.streams, there) != 0))
        return WriteOver::refused;
    if (rules.header && !may_be_our_part_one(host, path, *rules.header, there))
        return WriteOver::refused;
    if (!rules.header && !rules.set_found)
        return WriteOver::another_set;
    return WriteOver::yes;
}

const char *write_over_refusal(Host &host, const std::string &path, const FileFacts &there,
                               const PartRules &rules) {
    if (rules.streams && standard_streams_on(*rules.streams, there) != 0)
        return "one of the standard streams";
    if (rules.source && may_be_held_file(host, path, there, *rules.source, rules.source_path))
        return "the source under another name";
    if (!is_plain_file(there))
        return there.regular ? "a file with other names, or a link, stands at this name"
                             : "not a regular file";
    if (rules.header)
        return "part 1 of another file";
    return "a file of another set, or not a part, stands at this name";
}
