// The one place where a part file is created.
#pragma once

#include "files/host.h"
#include "parts/format.h"

#include <string>

// What decides whether a file that already stands at a part's name may be
// written over.
struct PartRules {
    const Stream *source = nullptr;     // the file being cut, if any
    std::string source_path;            // as it was opened
    const PartHeader *header = nullptr; // given for part 1 only
    // An old part 1 of this file's set was found in the part's folder on this
    // disk (or this run wrote the file there): a plain file at a later part's
    // name is then this set's.
    bool set_found = false;
};

// Creates part file `path` for writing. Part names are the program's own, so
// what already stands there is written over only when it is a plain file: a
// regular file with one name, not mounted at its name, that may not be the
// source under another name or view (the source's facts taken again now, its
// name compared as a file system that folds case compares it), nor a standard
// stream of the run. A symbolic
// link (dangling or not), a file with another name, or anything that is not a
// regular file gives null, and nothing is written through it. Part 1
// (`header` given) is not written over another file's part 1 either: one
// whose header names another extension ('film.mkv' and 'film.srt' both give
// 'film.001'). A later part is written over a plain file only when
// `set_found`: else that file may be a later part of another file's set, and
// null comes back with `why` set to IoError::exists (the disk is no place
// for this part). On null, `why` (when given) holds the cause where the
// system gave one. `replaced` (when given) is set when a file was there and
// is written over.
[[nodiscard]] Stream create_part(const std::string &path, const PartRules &rules,
                                 IoError *why = nullptr, bool *replaced = nullptr);
