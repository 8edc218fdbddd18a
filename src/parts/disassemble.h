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

// Refuses a split whose standard streams are files it names or may touch
// (the source; in `destination`, any file named as a part or a file beside
// the parts), before anything is written to a standard stream: a prompt, or
// the C library, would otherwise flush the console text into that file. The
// status the split is then refused with (status_ok when it is not), an
// output or error among those streams sent to nowhere; nothing is reported.
[[nodiscard]] StatusCode refuse_split_streams(Host &host, const char *source,
                                              const char *destination);
