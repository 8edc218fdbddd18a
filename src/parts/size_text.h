#pragma once

#include <cstdint>

// Reads a part size in Kb the way the DOS command line did: leading blanks,
// one optional sign, decimal digits up to the first other character ('75Kb' is
// 75), accumulated in 32 bits; the low 16 bits, signed, are the result.
std::int16_t parse_size_text(const char *text);
