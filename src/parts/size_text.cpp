#include "parts/size_text.h"

SizeText parse_size_text(const char *text) {
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool minus = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    while (*p == '0')
        ++p;
    SizeText size;
    for (; *p >= '0' && *p <= '9'; ++p) {
        size.shown += *p;
        if (size.kb <= MAX_SIZE_KB)
            size.kb = size.kb * 10 + static_cast<std::uint64_t>(*p - '0');
        if (size.kb > MAX_SIZE_KB)
            size.kb = MAX_SIZE_KB + 1;
    }
    if (size.shown.empty())
        size.shown = "0";
    else if (minus) {
        size.negative = true;
        size.shown.insert(0, 1, '-');
    }
    return size;
}
