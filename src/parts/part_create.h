// The one place where a file the split writes (a part, or a file beside the
// parts) is created.
#pragma once

#include "files/host.h"
#include "parts/medium.h"
#include "parts/write_over.h"

#include <string>

// Creates the file `path` for writing, never through a link. A file already
// there is written over (emptied) only where the one rule of may_write_over
// lets it: anything else gives null, and nothing is written through it. On
// null, `why` (when given) holds the cause: the system's, or
// std::errc::file_exists when the name is taken by a file that may be a later
// part of another file's set (the disk is then no place for this part).
// `replaced` (when given) is set when a file was there and is written over.
[[nodiscard]] Stream create_part(Medium &medium, const std::string &path, const PartRules &rules,
                                 std::error_code *why = nullptr, bool *replaced = nullptr);
