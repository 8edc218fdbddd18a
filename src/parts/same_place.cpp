/*
 * Decides whether two paths or files may be one, by identity first and then by facts, or by
 * case-folded names in one folder. may_be_held_file joins these to guard a file that is held open.
 */
#include "parts/same_place.h"

#include "files/names.h"

#include <optional>

bool may_be_one_file(const FileFacts &a, const FileFacts &b) {
    if (same_file(a.id, b.id))
        return true;
    if (!a.stamped || !b.stamped || a.length != b.length)
        return false;
    // Both files must carry a time stamp. An inode match needs an id on both sides.
    return a.changed == b.changed || (a.id && b.id && a.id->index == b.id->index);
}

bool same_folder(Host &host, const std::string &a, const std::string &b) {
    const std::string folder_a = folder_of(a, host_path_style);
    const std::string folder_b = folder_of(b, host_path_style);
    return same_file(file_id(host, folder_a), file_id(host, folder_b)) ||
           same_name(host.resolve(folder_a, PathForm::full),
                     host.resolve(folder_b, PathForm::full));
}

bool same_place(Host &host, const std::string &a, const std::string &b) {
    if (same_file(file_id(host, a), file_id(host, b)))
        return true;
    // Links are followed before the names are compared, so a link and its target count as one
    // place.
    const std::string target_a = host.resolve(a, PathForm::created);
    const std::string target_b = host.resolve(b, PathForm::created);
    return same_name(base_name(target_a, host_path_style), base_name(target_b, host_path_style)) &&
           same_folder(host, target_a, target_b);
}

bool may_be_held_file(Host &host, const std::string &path, const FileFacts &there,
                      const Stream &held, const std::string &held_path) {
    if (!held)
        return false;
    if (may_be_one_file(file_facts(held), there))
        return true;
    const ErrorOr<FileFacts> now = held->current_facts();
    // When the held file's current facts cannot be had, it is taken as possibly the file there, so
    // the guard leans toward refusing.
    return !now || may_be_one_file(*now, there) || same_place(host, path, held_path);
}
