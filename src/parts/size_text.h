// The part size as the user types it, in Kb.
#pragma once

#include <cstdint>
#include <string>

// The largest Kb count taken as it is: 2^53 Kb is 2^63 bytes, past the
// length of any file a host can hold. Any larger count stands as one more.
constexpr std::uint64_t MAX_SIZE_KB = std::uint64_t{1} << 53;

struct SizeText {
    bool valid = false;    // the text is a size at all
    std::string shown;     // the size in Kb: '-' if negative, digits without leading zeros
    bool negative = false; // a '-' before digits that are not all zero
    std::uint64_t kb = 0;  // its magnitude, MAX_SIZE_KB + 1 for any larger
};

// Reads a part size: leading blanks, one optional sign, decimal digits, then
// an optional unit, 'K' (Kb, as a bare number is), 'M' (1024 Kb) or 'G'
// (1024 * 1024 Kb), in either case and with an optional 'b' after it ('75',
// '75Kb', '100M', '1gb'). Anything else, or text after it, is no size. The
// number is never taken modulo anything: 40000 is 40,000 Kb, and a count too
// large for any file stays too large, however long its digits.
SizeText parse_size_text(const char *text);
