/*
 * Parses a part size in Kb. It skips blanks and one sign, keeps the digits as decimal text, and
 * holds the count at MAX_SIZE_KB + 1 once it passes the limit. Each unit power then multiplies
 * both text and count by 1024.
 */
#include "parts/size_text.h"

namespace {

// `digits` (decimal, no leading zeros) times `factor`, in decimal.
std::string times(const std::string &digits, unsigned factor) {
    // Multiplies digit by digit from the right and puts the leftover carry in front. For '99'
    // times 1024: 9*1024 = 9216 writes 6 and carries 921; 9*1024 + 921 = 10137 writes 7 and
    // carries 1013; putting 1013 in front gives '101376'.
    std::string product(digits.size(), '0');
    unsigned carry = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        const unsigned value = static_cast<unsigned>(digits[i] - '0') * factor + carry;
        product[i] = static_cast<char>('0' + value % 10);
        carry = value / 10;
    }
    for (; carry > 0; carry /= 10)
        product.insert(0, 1, static_cast<char>('0' + carry % 10));
    return product;
}

// How many times 1024 the unit letter `c` is worth in Kb, or -1 for none.
int unit_power(char c) {
    switch (c) {
    case 'k':
    case 'K':
        return 0;
    case 'm':
    case 'M':
        return 1;
    case 'g':
    case 'G':
        return 2;
    default:
        return -1;
    }
}

} // namespace

SizeText parse_size_text(const char *text) {
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool minus = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    const bool has_digits = *p >= '0' && *p <= '9';
    // Leading zeros are dropped, so '000' leaves `shown` empty. It is later shown as '0' and never
    // as negative.
    while (*p == '0')
        ++p;
    SizeText size;
    for (; *p >= '0' && *p <= '9'; ++p) {
        size.shown += *p;
        // Once past the limit the count stays at MAX_SIZE_KB + 1, however many digits follow.
        if (size.kb <= MAX_SIZE_KB)
            size.kb = size.kb * 10 + static_cast<std::uint64_t>(*p - '0');
        if (size.kb > MAX_SIZE_KB)
            size.kb = MAX_SIZE_KB + 1;
    }
    int power = 0;
    if (*p != '\0' && (power = unit_power(*p)) >= 0) {
        ++p;
        if (*p == 'b' || *p == 'B')
            ++p;
    }
    // A sign with no digit, an unknown letter, or anything after the unit gives an invalid size.
    if (!has_digits || power < 0 || *p != '\0')
        return SizeText{};
    size.valid = true;
    for (int i = 0; i < power && !size.shown.empty(); ++i) {
        size.shown = times(size.shown, 1024);
        // MAX_SIZE_KB is a power of two past 1024: the product never wraps.
        size.kb = size.kb > MAX_SIZE_KB / 1024 ? MAX_SIZE_KB + 1 : size.kb * 1024;
    }
    if (size.shown.empty())
        size.shown = "0";
    else if (minus) {
        size.negative = true;
        size.shown.insert(0, 1, '-');
    }
    return size;
}
