// The one rule for a file that already stands at a name a split writes (a
// part, or a file it writes beside the parts): whether it may be written
// over, or the part must go elsewhere. Part names are the program's own, but
// what stands at one may be anything, and nothing that is not plainly an
// older file of this split's own is ever emptied.
#pragma once

#include "files/host.h"
#include "parts/format.h"

#include <string>

class StandardStreams;

// A plain file: a regular file with one name, not mounted at its name, not a
// link. Anything else cannot be told apart from another file by its folder
// (a file with other names, a view of another file) and is never written
// over.
[[nodiscard]] bool is_plain_file(const FileFacts &facts);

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
    // The run's standard streams, never written over.
    StandardStreams *streams = nullptr;
};

enum class WriteOver {
    yes,         // an older file of this split's own: it is emptied, and takes the part
    refused,     // never written over: the split cannot create the part there
    another_set, // may be a later part of another file's set: the disk is no place for the part
};

// Whether the file at `path`, whose facts are `there` (a file already open
// for writing, or a look at the name that does not follow a link), may be
// written over. It must be a plain file that may not be the source under
// another name or view (the source's facts taken again now, its name
// compared as a file system that folds case compares it), nor a standard
// stream of the run. Part 1 (`header` given) is not written over another
// file's part 1 either: one whose header names another extension
// ('film.mkv' and 'film.srt' both give 'film.001'); a file too short to hold
// a header is no part 1 of anyone's. A later part is written over a plain
// file only when `set_found`: else that file may be a later part of another
// file's set.
[[nodiscard]] WriteOver may_write_over(Host &host, const std::string &path, const FileFacts &there,
                                       const PartRules &rules);

// Why may_write_over does not let the file at `path` (facts `there`) be
// written over, in the user's words: for the cause said on standard error.
[[nodiscard]] const char *write_over_refusal(Host &host, const std::string &path,
                                             const FileFacts &there, const PartRules &rules);
