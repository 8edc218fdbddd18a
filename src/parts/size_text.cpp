#include "parts/size_text.h"

std::int16_t parse_size_text(const char *text) {
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    if (negative)
        value = 0u - value;
    // Two's complement narrowing, spelled out so it is defined before C++20.
    std::uint16_t low = static_cast<std::uint16_t>(value & 0xFFFFu);
    return low < 0x8000u ? static_cast<std::int16_t>(low)
                         : static_cast<std::int16_t>(static_cast<int>(low) - 0x10000);
}
