#pragma once

#include "console/status.h"
#include "files/host.h"

// Rebuilds the whole file from the parts named by `first_part` (the stem, any
// part, or the whole file's name) into the folder `destination` (next to the
// parts when empty), prompting for the disk of each missing part.
StatusCode assemble_file(Host &host, const char *first_part, const char *destination);
