// The one place where a part file is created.
#pragma once

#include "files/host.h"
#include "parts/format.h"

#include <string>

// Creates part file `path` for writing. Part names are the program's own, so
// what already stands there is written over only when it is a plain file: a
// regular file with one name, not mounted at its name, that may not be
// `source` under another name or view, nor a standard stream of the run. A symbolic link (dangling or not), a
// file with another name, or anything that is not a regular file gives null,
// and nothing is written through it. Part 1 (`header` given) is not written
// over another file's part 1 either: one whose header names another
// extension ('film.mkv' and 'film.srt' both give 'film.001'). On null, `why`
// (when given) holds the cause where the system gave one.
[[nodiscard]] Stream create_part(const std::string &path, const Stream &source,
                                 const PartHeader *header = nullptr, IoError *why = nullptr);
