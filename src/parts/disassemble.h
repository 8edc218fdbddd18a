#pragma once

#include "front/status.h"

#include <cstddef>

// The largest block read or written at once (58 Kb).
constexpr std::size_t TRANSFER_BUFFER_SIZE = 59392;

// Cuts `source` into parts of `size_text` Kb in the folder `destination` (the
// current folder when empty), prompting for another disk when a part does not
// fit.
StatusCode disassemble_file(const char *source, const char *size_text, const char *destination);
