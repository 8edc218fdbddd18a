#pragma once

#include "console/status.h"
#include "files/host.h"

// Rebuilds the whole file from the parts named by `first_part` (the stem, any
// part, or the whole file's name) into the folder `destination` (next to the
// parts when empty), prompting for the disk of each missing part.
StatusCode assemble_file(Host &host, const char *first_part, const char *destination);

// Refuses a join whose standard streams are files it names or may touch (in
// the parts' folder, any file named as a part or a file beside the parts; in
// `destination`, any file at the rebuilt file's name with any extension, or
// at a temporary name), before anything is written to a standard stream: a
// prompt, or the C library, would otherwise flush the console text into that
// file. The status the join is then refused with (status_ok when it is not),
// an output or error among those streams sent to nowhere; nothing is
// reported.
[[nodiscard]] StatusCode refuse_join_streams(Host &host, const char *first_part,
                                             const char *destination);
