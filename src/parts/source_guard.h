// The guard in front of the source of a split: no file the split writes (a
// part, or a file beside the parts) is the source itself, whatever names
// reach it. Asked once, before anything is written, so that a refused split
// leaves nothing behind.
#pragma once

#include "files/host.h"
#include "parts/output_guard.h"

#include <string>
#include <vector>

// True when the source open in `source` (opened as `source_path`) may be
// written over by a split into `set`: its name, links followed, is that of
// one of the set's parts or of `beside` (the other files the split writes,
// full paths) in the parts' folder, as a file system that folds case compares
// names; or an entry of that folder named so may be the source by its facts
// (another link to it, a view of it, another spelling that a file system
// numbers apart). The folder is listed once, and each entry named so looked
// at: the work grows with the old set that stands there, never with the
// count of parts.
[[nodiscard]] bool source_among_parts(Host &host, const Stream &source,
                                      const std::string &source_path, const SetNames &set,
                                      const std::vector<std::string> &beside);
