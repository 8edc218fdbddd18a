// The guard in front of the rebuilt file: it is never written over a part of
// its own set, whatever the names.
#pragma once

#include "files/host.h"
#include "files/names.h"

#include <string>

// The end of the name the rebuilt file is written under until it is whole:
// '.toto.zip.dorvane~' (no part's name, which ends in digits).
constexpr const char *TEMPORARY_END = ".dorvane~";

// The set being rebuilt, as the guard sees it.
struct SetNames {
    std::string stem; // every part's path less its suffix
    PartNumber part_count = 0;
};

// The number of the part of `set` that the entry `name` of the parts' folder
// is (`base` the stem's base name), or 0 when it is none of parts 1 to the
// set's count.
PartNumber part_number(const SetNames &set, const std::string &base, const std::string &name);

// True when the rebuilt file may be created at `output`: neither under the
// name of one of the set's parts in the parts' folder (there or not yet: it
// would then be read back as that part), nor through a link to one, nor into
// a file that may be one under another name or view. An existing file with
// other names, or mounted at its name, is refused, and so is any existing
// file when the parts' folder cannot be listed: there is then no way to tell.
[[nodiscard]] bool output_may_be_created(Host &host, const std::string &output,
                                         const SetNames &set);
