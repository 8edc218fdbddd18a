#include "parts/source_guard.h"

#include "files/names.h"
#include "parts/same_place.h"
#include "parts/set_entries.h"

#include <optional>

namespace {

// True when the entry `name` of the parts' folder is named as a part of `set`
// (`base` its stem's base name) or as one of the files `beside`.
bool named_as_written(const SetNames &set, const std::string &base, const std::string &name,
                      const std::vector<std::string> &beside) {
    if (part_number(set, base, name) != 0)
        return true;
    for (const std::string &path : beside)
        if (same_name(name, base_name(path, host_path_style)))
            return true;
    return false;
}

} // namespace

bool source_among_parts(Host &host, const Stream &source, const std::string &source_path,
                        const SetNames &set, const std::vector<std::string> &beside) {
    const std::string base = base_name(set.stem, host_path_style);
    const std::string target = host.resolve(source_path, PathForm::created);
    if (named_as_written(set, base, base_name(target, host_path_style), beside) &&
        same_folder(host, target, set.stem))
        return true;
    const std::optional<bool> found = visit_set_entries(
        host, set.stem,
        [&](const std::string &name) { return named_as_written(set, base, name, beside); },
        [&](const std::optional<FileFacts> &entry) {
            return entry && may_be_one_file(*entry, file_facts(source));
        });
    return found.value_or(false);
}
