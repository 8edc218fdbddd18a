#include "parts/part_create.h"

#include "parts/same_place.h"
#include "parts/stream_guard.h"

#include <algorithm>

namespace {

// True when the existing file `path` may be written over by part 1 of a set
// whose header is `header`: a file too short to hold any header, or an old
// part 1 of a file with this extension, its extension field the same to the
// byte and no longer than the whole file it claims and its header. Anything
// else is another file's part 1, or no part 1 at all: a file that only
// happens to stand at that name is not the program's to write over. The file
// read must be `held`, the one already open for writing: a file put at the
// name in between is refused, never emptied unread.
bool may_be_our_part_one(const std::string &path, const PartHeader &header, const FileFacts &held) {
    Stream existing = open_file(path, OpenMode::read);
    if (!same_file(file_facts(existing).id, held.id))
        return false;
    const std::uint64_t length = file_length(existing);
    unsigned char bytes[MAX_HEADER_SIZE];
    const std::size_t available =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof bytes));
    if (available < MIN_HEADER_SIZE)
        return true;
    if (read_block(existing, bytes, available) != IoError::none)
        return false;
    const DecodedHeader found = decode_header(bytes, available);
    return found.found && found.header.extension == header.extension &&
           length - found.size <= found.header.total_length;
}

} // namespace

Stream create_part(const std::string &path, const PartRules &rules, IoError *why, bool *replaced) {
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
    const FileFacts existing = file_facts(part);
    if (!part || existing.link || existing.links != 1 || existing.mount_root ||
        (rules.source && may_be_held_file(path, existing, *rules.source, rules.source_path)) ||
        standard_streams_on(existing) != 0)
        return nullptr;
    if (rules.header && !may_be_our_part_one(path, *rules.header, existing))
        return nullptr;
    if (!rules.header && !rules.set_found) {
        if (why)
            *why = IoError::exists;
        return nullptr;
    }
    if (file_length(part) > 0 && empty_file(part) != IoError::none)
        return nullptr;
    if (replaced)
        *replaced = true;
    return part;
}
