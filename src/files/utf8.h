// UTF-8, read and written in one place: the name rules fold case over it,
// the Windows host turns it into UTF-16 and back, and the Windows console
// relay shows it. Every path inside the program is UTF-8.
#pragma once

#include <cstddef>
#include <string>

// The sequence that starts at `text[at]` (`at` within `text`), as its lead
// byte announces it: `length` bytes (1 for a byte below 0x80, and for a
// continuation byte standing alone) whose code point is `code`. `complete`
// when every byte it announces is there and is a continuation byte; `valid`
// when it is also one of the shortest forms of a code point up to U+10FFFF
// (surrogate code points taken: a lone one is written so, see the Windows
// host). A sequence that is not complete is no character: its lead byte
// stands for itself, and `code` and `length` say so.
struct Utf8Sequence {
    char32_t code = 0;
    std::size_t length = 1;
    bool complete = true;
    bool valid = true;
};
Utf8Sequence read_utf8(const std::string &text, std::size_t at);

// The number of bytes a sequence whose lead byte is `lead` announces: 1 for a
// byte below 0xC0, else 2, 3 or 4.
std::size_t utf8_length_of_lead(unsigned char lead);

// Appends the UTF-8 form of `code` (at most U+10FFFF) to `out`.
void append_utf8(std::string &out, char32_t code);
