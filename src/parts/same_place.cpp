#include "parts/same_place.h"

#include "files/names.h"

#include <optional>

bool same_folder(const std::string &a, const std::string &b) {
    const std::string folder_a = folder_of(a, host_path_style);
    const std::string folder_b = folder_of(b, host_path_style);
    return same_file(file_id(folder_a), file_id(folder_b)) ||
           same_name(full_path_of(folder_a), full_path_of(folder_b));
}

bool same_place(const std::string &a, const std::string &b) {
    if (same_file(file_id(a), file_id(b)))
        return true;
    const std::string target_a = resolved_path(a);
    const std::string target_b = resolved_path(b);
    return same_name(base_name(target_a, host_path_style), base_name(target_b, host_path_style)) &&
           same_folder(target_a, target_b);
}

bool may_be_held_file(const std::string &path, const FileFacts &there, const Stream &held,
                      const std::string &held_path) {
    if (!held)
        return false;
    if (may_be_one_file(file_facts(held), there))
        return true;
    const std::optional<FileFacts> now = current_facts(held);
    return !now || may_be_one_file(*now, there) || same_place(path, held_path);
}

bool is_file_being_written(const std::string &path, const FileFacts &there, const Stream &held,
                           const std::string &held_path) {
    if (!held)
        return false;
    if (same_file(file_facts(held).id, there.id))
        return true;
    const std::optional<FileFacts> now = current_facts(held);
    return !now || same_file(now->id, there.id) || same_place(path, held_path);
}
