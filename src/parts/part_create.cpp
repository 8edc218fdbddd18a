#include "parts/part_create.h"

Stream create_part(const std::string &path, const Stream &source, IoError *why) {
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
    if (!part || is_link(part) || link_count(part) != 1 ||
        same_file(file_id(source), file_id(part)))
        return nullptr;
    if (file_length(part) > 0 && empty_file(part) != IoError::none)
        return nullptr;
    return part;
}
