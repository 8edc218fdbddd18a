#pragma once

#include "console/status.h"
#include "files/host.h"
#include "parts/split_extras.h"

// Cuts `source` into parts of `size_text` Kb in the folder `destination` (the
// current folder when empty), prompting for another disk when a part does not
// fit. `extras` says what else it writes. Every file and disk is touched
// through `host`.
StatusCode disassemble_file(Host &host, const char *source, const char *size_text,
                            const char *destination, const SplitExtras &extras = {});
