#include "parts/part_create.h"

#include <algorithm>

namespace {

// True when the existing file `path` starts with the header of a set whose
// whole file has another extension than `header` gives: that set is another
// file's, and its part 1 is its only header.
bool holds_another_files_header(const std::string &path, const PartHeader &header) {
    Stream existing = open_file(path, OpenMode::read);
    unsigned char bytes[MAX_HEADER_SIZE];
    const std::size_t available =
        static_cast<std::size_t>(std::min<std::uint64_t>(file_length(existing), sizeof bytes));
    if (available == 0 || read_block(existing, bytes, available) != IoError::none)
        return false;
    const DecodedHeader found = decode_header(bytes, available);
    return found.found && extension_text(found.header) != extension_text(header);
}

} // namespace

Stream create_part(const std::string &path, const Stream &source, const PartHeader *header,
                   IoError *why) {
    // Most parts are new, and a new file is none of what is refused below: one
    // exclusive create answers every question.
    IoError cause = IoError::none;
    Stream part = open_file(path, OpenMode::create_new, &cause);
    if (part || cause != IoError::exists) {
        if (why)
            *why = cause;
        return part;
    }
    if (why)
        *why = IoError::other;
    part = open_file(path, OpenMode::write_existing);
    if (!part || is_link(part) || link_count(part) != 1 || file_facts(part).mount_root ||
        (source && may_be_one_file(file_facts(source), file_facts(part))))
        return nullptr;
    if (header && holds_another_files_header(path, *header))
        return nullptr;
    if (file_length(part) > 0 && empty_file(part) != IoError::none)
        return nullptr;
    return part;
}
