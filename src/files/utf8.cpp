/*
 * Decodes and encodes single code points: read_utf8 takes as many bytes as utf8_length_of_lead
 * announces, checks them, and reports a cut-short or broken sequence as its lead byte alone, so
 * callers can always step ahead by `length`.
 */
#include "files/utf8.h"

std::size_t utf8_length_of_lead(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

Utf8Sequence read_utf8(const std::string &text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    Utf8Sequence sequence;
    sequence.code = lead;
    const std::size_t length = utf8_length_of_lead(lead);
    if (length == 1) {
        // A lone continuation byte is complete but not valid.
        sequence.valid = lead < 0x80;
        return sequence;
    }
    const auto itself = [&sequence] {
        sequence.complete = false;
        sequence.valid = false;
        return sequence;
    };
    // With `at` within `text` this cannot wrap; a sequence cut off at the end stands as its lead
    // byte.
    if (text.size() - at < length)
        return itself();
    // Keeps the payload bits below the length marker: for C3 A9, 0x03 << 6 | 0x29 gives U+00E9.
    char32_t code = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0u) != 0x80u)
            return itself();
        code = (code << 6) | (next & 0x3Fu);
    }
    // The shortest form only, from lead bytes that can start one.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    sequence.code = code;
    sequence.length = length;
    // 0xC0 and 0xC1 only start overlong forms, leads above 0xF4 only code points past U+10FFFF;
    // surrogates pass.
    sequence.valid = lead >= 0xC2 && lead <= 0xF4 && code >= least[length] && code <= 0x10FFFF;
    return sequence;
}

void append_utf8(std::string &out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}
