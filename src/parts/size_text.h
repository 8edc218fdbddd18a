// The part size as the user types it, in Kb.
#pragma once

#include <cstdint>
#include <string>

// The largest Kb count taken as it is: 2^53 Kb is 2^63 bytes, past the
// length of any file a host can hold. Any larger count stands as one more.
constexpr std::uint64_t MAX_SIZE_KB = std::uint64_t{1} << 53;

struct SizeText {
    std::string shown;     // the number as typed: '-' if negative, digits without leading zeros
    bool negative = false; // a '-' before digits that are not all zero
    std::uint64_t kb = 0;  // its magnitude, MAX_SIZE_KB + 1 for any larger
};

// Reads a part size in Kb as the DOS command line did, less its wrap: leading
// blanks, one optional sign, decimal digits up to the first other character
// ('75Kb' is 75; no digits is 0). The number is never taken modulo anything:
// 40000 is 40,000 Kb, and a count too large for any file stays too large.
SizeText parse_size_text(const char *text);
