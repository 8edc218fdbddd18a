// The one place where a part file is created.
#pragma once

#include "files/host.h"

#include <string>

// Creates part file `path` for writing. Part names are the program's own, so
// what already stands there is written over only when it is a plain file: a
// regular file with one name that is not `source`. A symbolic link (dangling
// or not), a file with another name, or anything that is not a regular file
// gives null, and nothing is written through it. On null, `why` (when given)
// holds the cause where the system gave one.
[[nodiscard]] Stream create_part(const std::string &path, const Stream &source,
                                 IoError *why = nullptr);
