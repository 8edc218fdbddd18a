#include "parts/output_guard.h"

#include "files/host.h"
#include "files/names.h"
#include "parts/same_place.h"
#include "parts/set_entries.h"
#include "parts/write_over.h"

#include <optional>
#include <string>

PartNumber part_number(const SetNames &set, const std::string &base, const std::string &name) {
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos)
        return 0;
    const std::string digits = name.substr(dot + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != digits.npos)
        return 0;
    // Past the set's count, however many digits: no part of it.
    PartNumber number = 0;
    for (char digit : digits) {
        if (number > set.part_count / 10)
            return 0;
        number = number * 10 + static_cast<PartNumber>(digit - '0');
        if (number > set.part_count)
            return 0;
    }
    if (number < 1)
        return 0;
    return same_name(name, base + part_suffix(number)) ? number : 0;
}

namespace {

// True when the rebuilt file, written to `target` once links are followed,
// would take the name of a part of its own set in the parts' folder.
bool named_as_a_part(Host &host, const SetNames &set, const std::string &base,
                     const std::string &target) {
    return part_number(set, base, base_name(target, host_path_style)) != 0 &&
           same_folder(host, target, set.stem);
}

// True when the existing file `target` may be one of the parts of the set,
// under any name of the parts' folder (a link to it, a view of it). A file
// with other names, or one mounted at its name, is refused outright: what it
// is cannot be told from the parts' folder. So is any file when that folder
// cannot be listed.
bool may_be_a_part(Host &host, const SetNames &set, const std::string &base,
                   const std::string &target) {
    const std::optional<FileFacts> output = file_facts(host, target);
    if (!output)
        return false;
    if (!is_plain_file(*output))
        return true;
    // An entry named as a part that cannot be looked at (a link into a folder
    // this user may not enter) cannot be told apart either.
    const std::optional<bool> found = visit_set_entries(
        host, set.stem, [&](const std::string &name) { return part_number(set, base, name) != 0; },
        [&](const std::optional<FileFacts> &part) {
            return !part || may_be_one_file(*part, *output);
        });
    return found.value_or(true);
}

} // namespace

bool output_may_be_created(Host &host, const std::string &output, const SetNames &set) {
    const std::string base = base_name(set.stem, host_path_style);
    const std::string target = host.resolve(output, PathForm::created);
    return !named_as_a_part(host, set, base, target) && !may_be_a_part(host, set, base, target);
}
