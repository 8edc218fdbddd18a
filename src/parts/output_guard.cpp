#include "parts/output_guard.h"

#include "files/host.h"
#include "files/names.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// The number of the part of the set that the entry `name` of the parts'
// folder is, or 0 when it is none of parts 1 to the set's count.
long part_number(const SetNames &set, const std::string &base, const std::string &name) {
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos)
        return 0;
    const std::string digits = name.substr(dot + 1);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != digits.npos)
        return 0;
    const long number = std::stol(digits);
    if (number < 1 || number > set.part_count)
        return 0;
    return same_name(name, base + part_suffix(number)) ? number : 0;
}

// True when paths `a` and `b` are in one folder, whatever its names. Folders
// that cannot be looked at are taken as one when they are named alike.
bool same_folder(const std::string &a, const std::string &b) {
    const std::string folder_a = folder_of(a, host_path_style);
    const std::string folder_b = folder_of(b, host_path_style);
    const std::optional<FileId> id_a = file_id(folder_a);
    const std::optional<FileId> id_b = file_id(folder_b);
    if (id_a || id_b)
        return same_file(id_a, id_b);
    return folder_a == folder_b;
}

// True when the rebuilt file, written to `target` once links are followed,
// would take the name of a part of its own set in the parts' folder.
bool named_as_a_part(const SetNames &set, const std::string &base, const std::string &target) {
    return part_number(set, base, base_name(target, host_path_style)) != 0 &&
           same_folder(target, set.stem);
}

// True when the existing file `target` is one of the parts of the set there,
// under any name of the parts' folder (a hard link, or a link to it).
bool is_a_part(const SetNames &set, const std::string &base, const std::string &target) {
    const std::optional<FileId> output = file_id(target);
    if (!output)
        return false;
    // The parts' folder is read once; only its entries that may be the file
    // and are named as parts are looked at. A folder that cannot be read
    // (entered, not listed) has each part's name looked at instead.
    const std::string folder = folder_of(set.stem, host_path_style);
    const std::optional<std::vector<std::string>> names = entries_that_may_be(folder, *output);
    if (!names) {
        for (long number = 1; number <= set.part_count; ++number)
            if (same_file(file_id(set.stem + part_suffix(number)), output))
                return true;
        return false;
    }
    for (const std::string &name : *names)
        if (part_number(set, base, name) != 0 &&
            same_file(file_id(join_path(folder, name, host_path_style)), output))
            return true;
    return false;
}

} // namespace

bool output_may_be_created(const std::string &output, const SetNames &set) {
    const std::string base = base_name(set.stem, host_path_style);
    const std::string target = resolved_path(output);
    return !named_as_a_part(set, base, target) && !is_a_part(set, base, target);
}
