#include "files/names.h"

#include "files/utf8.h"

namespace {

constexpr std::size_t MAX_SHORT_EXTENSION = 3;

// Index where the last component of `path` starts.
std::size_t last_component_start(const std::string &path, PathStyle style) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (is_separator(path[i - 1]))
            return i;
    if (style == PathStyle::dos && path.size() >= 2 && path[1] == ':')
        return 2;
    return 0;
}

// Index of the last dot of the last component, or npos.
std::size_t last_dot(const std::string &path, PathStyle style) {
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < last_component_start(path, style))
        return std::string::npos;
    return dot;
}

// `path` as Windows reads it in the DOS style: trailing dots and spaces of the
// last component are no part of its name ('toto.zip.' is 'toto.zip'), unless
// the component is nothing else.
std::string as_read(const std::string &path, PathStyle style) {
    if (style != PathStyle::dos)
        return path;
    const std::size_t start = last_component_start(path, style);
    std::size_t end = path.size();
    while (end > start && (path[end - 1] == '.' || path[end - 1] == ' '))
        --end;
    return end == start ? path : path.substr(0, end);
}

} // namespace

char separator_of(PathStyle style) {
    return style == PathStyle::dos ? '\\' : '/';
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::string base_name(const std::string &path, PathStyle style) {
    return path.substr(last_component_start(path, style));
}

std::string strip_short_extension(const std::string &path, PathStyle style) {
    std::size_t dot = last_dot(path, style);
    if (dot != std::string::npos && path.size() - dot - 1 <= MAX_SHORT_EXTENSION)
        return path.substr(0, dot);
    return path;
}

std::string part_suffix(PartNumber number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    return "." + digits;
}

std::string part_stem(const std::string &source, PathStyle style) {
    return strip_short_extension(as_read(source, style), style);
}

std::string make_part_name(const std::string &source, PartNumber number, PathStyle style) {
    return part_stem(source, style) + part_suffix(number);
}

ExtensionField extension_field(const std::string &source, PathStyle style) {
    const std::string path = as_read(source, style);
    ExtensionField field{};
    std::size_t dot = last_dot(path, style);
    if (dot != std::string::npos && path.size() - dot - 1 <= MAX_SHORT_EXTENSION)
        path.copy(field.data(), MAX_SHORT_EXTENSION, dot + 1);
    return field;
}

std::string join_path(const std::string &dir, const std::string &name, PathStyle style) {
    if (dir.empty() || is_separator(dir.back()))
        return dir + name;
    return dir + separator_of(style) + name;
}

std::string folder_of(const std::string &path, PathStyle style) {
    std::size_t start = last_component_start(path, style);
    return start > 0 ? path.substr(0, start) : ".";
}

namespace {

// A stretch of code points that the up-case tables shift alike: every code
// point from `first` to `last` moves by `shift`, or, when `alternate` is set,
// every second one does (the lower case of each pair that starts at `first`).
struct UpperRange {
    char32_t first;
    char32_t last;
    std::int32_t shift;
    bool alternate;
};

// The scripts whose names people type in another case: Latin, Greek, Cyrillic,
// Armenian, Georgian, the Roman numerals, the circled and the fullwidth
// letters. In order; a code point in none of them is its own upper case.
constexpr UpperRange UPPER_RANGES[] = {
    {0x0061, 0x007A, -32, false},    // a-z
    {0x00E0, 0x00F6, -32, false},    // à-ö
    {0x00F8, 0x00FE, -32, false},    // ø-þ
    {0x00FF, 0x00FF, 0x0079, false}, // ÿ to Ÿ
    {0x0100, 0x012F, -1, true},      // Ā ā ... Į į
    {0x0132, 0x0137, -1, true},      // Ĳ ĳ ... Ķ ķ (not ı, İ)
    {0x0139, 0x0148, -1, true},      // Ĺ ĺ ... Ň ň
    {0x014A, 0x0177, -1, true},      // Ŋ ŋ ... Ŷ ŷ
    {0x0179, 0x017E, -1, true},      // Ź ź ... Ž ž
    {0x0180, 0x0180, 0x00C3, false}, // ƀ to Ƀ
    {0x0182, 0x0185, -1, true},      {0x0187, 0x0188, -1, true},
    {0x018B, 0x018C, -1, true},      {0x0191, 0x0192, -1, true},
    {0x0198, 0x0199, -1, true},      {0x01A0, 0x01A5, -1, true},
    {0x01A7, 0x01A8, -1, true},      {0x01AC, 0x01AD, -1, true},
    {0x01AF, 0x01B0, -1, true},      {0x01B3, 0x01B6, -1, true},
    {0x01B8, 0x01B9, -1, true},      {0x01BC, 0x01BD, -1, true},
    {0x01C5, 0x01C5, -1, false}, // ǅ to Ǆ
    {0x01C6, 0x01C6, -2, false}, // ǆ to Ǆ
    {0x01C8, 0x01C8, -1, false},     {0x01C9, 0x01C9, -2, false},
    {0x01CB, 0x01CB, -1, false},     {0x01CC, 0x01CC, -2, false},
    {0x01CD, 0x01DC, -1, true}, // Ǎ ǎ ... Ǜ ǜ
    {0x01DD, 0x01DD, -79, false},    {0x01DE, 0x01EF, -1, true},
    {0x01F2, 0x01F2, -1, false},     {0x01F3, 0x01F3, -2, false},
    {0x01F4, 0x01F5, -1, true},      {0x01F8, 0x021F, -1, true},
    {0x0222, 0x0233, -1, true},      {0x023B, 0x023C, -1, true},
    {0x0246, 0x024F, -1, true},      {0x0253, 0x0253, -210, false},
    {0x0254, 0x0254, -206, false},   {0x0256, 0x0257, -205, false},
    {0x0259, 0x0259, -202, false},   {0x025B, 0x025B, -203, false},
    {0x0260, 0x0260, -205, false},   {0x0263, 0x0263, -207, false},
    {0x0268, 0x0268, -209, false},   {0x0269, 0x0269, -211, false},
    {0x026F, 0x026F, -211, false},   {0x0272, 0x0272, -213, false},
    {0x0275, 0x0275, -214, false},   {0x0280, 0x0280, -218, false},
    {0x0283, 0x0283, -218, false},   {0x0288, 0x0288, -218, false},
    {0x028A, 0x028B, -217, false},   {0x0292, 0x0292, -219, false},
    {0x0370, 0x0373, -1, true},      {0x0377, 0x0377, -1, false},
    {0x037B, 0x037D, 130, false},    {0x03AC, 0x03AC, -38, false}, // ά to Ά
    {0x03AD, 0x03AF, -37, false},                                  // έ ή ί
    {0x03B1, 0x03C1, -32, false},                                  // α-ρ
    {0x03C2, 0x03C2, -31, false},                                  // ς to Σ, as σ
    {0x03C3, 0x03CB, -32, false},                                  // σ-ϋ
    {0x03CC, 0x03CC, -64, false},                                  // ό to Ό
    {0x03CD, 0x03CE, -63, false},                                  // ύ ώ
    {0x03D8, 0x03EF, -1, true},      {0x03F2, 0x03F2, 7, false},   // ϲ to Ϲ
    {0x03F7, 0x03F8, -1, true},      {0x03FA, 0x03FB, -1, true},
    {0x0430, 0x044F, -32, false}, // а-я
    {0x0450, 0x045F, -80, false}, // ѐ-џ
    {0x0460, 0x0481, -1, true},      {0x048A, 0x04BF, -1, true},
    {0x04C1, 0x04CE, -1, true},      {0x04CF, 0x04CF, -15, false}, // ӏ to Ӏ
    {0x04D0, 0x052F, -1, true},      {0x0561, 0x0586, -48, false}, // Armenian
    {0x1E00, 0x1E95, -1, true}, // Latin Extended Additional (Vietnamese)
    {0x1EA0, 0x1EFF, -1, true},      {0x1F00, 0x1F07, 8, false}, // Greek with breathings
    {0x1F10, 0x1F15, 8, false},      {0x1F20, 0x1F27, 8, false},
    {0x1F30, 0x1F37, 8, false},      {0x1F40, 0x1F45, 8, false},
    {0x1F60, 0x1F67, 8, false},      {0x2170, 0x217F, -16, false}, // small Roman numerals
    {0x2184, 0x2184, -1, false},     {0x24D0, 0x24E9, -26, false}, // circled letters
    {0x2C30, 0x2C5F, -48, false},                                  // Glagolitic
    {0x2D00, 0x2D25, -7264, false},                              // Georgian Nuskhuri to Asomtavruli
    {0xA640, 0xA66D, -1, true},                                  // Cyrillic Extended-B
    {0xA680, 0xA69B, -1, true},      {0xA722, 0xA72F, -1, true}, // Latin Extended-D
    {0xA732, 0xA76F, -1, true},      {0xA779, 0xA77C, -1, true},
    {0xA77E, 0xA787, -1, true},      {0xFF41, 0xFF5A, -32, false}, // fullwidth a-z
};

// The next character of the UTF-8 text `text` from `at`, which moves past it;
// a byte that starts no complete sequence stands for itself.
char32_t next_character(const std::string &text, std::size_t &at) {
    const Utf8Sequence sequence = read_utf8(text, at);
    at += sequence.length;
    return sequence.code;
}

} // namespace

char32_t upper_case(char32_t c) {
    for (const UpperRange &range : UPPER_RANGES) {
        if (c < range.first)
            return c;
        if (c > range.last)
            continue;
        if (range.alternate && (c - range.first) % 2 == 0)
            return c;
        return static_cast<char32_t>(static_cast<std::int32_t>(c) + range.shift);
    }
    return c;
}

bool same_name(const std::string &a, const std::string &b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size())
        if (upper_case(next_character(a, i)) != upper_case(next_character(b, j)))
            return false;
    return i == a.size() && j == b.size();
}

std::size_t name_prefix_length(const std::string &name, const std::string &prefix) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < name.size() && j < prefix.size())
        if (upper_case(next_character(name, i)) != upper_case(next_character(prefix, j)))
            return std::string::npos;
    return j == prefix.size() ? i : std::string::npos;
}

bool name_fits(const std::string &name, PathStyle style) {
    if (style == PathStyle::posix)
        return name.size() <= LONGEST_NAME;
    std::size_t units = 0;
    for (std::size_t at = 0; at < name.size();) {
        const Utf8Sequence sequence = read_utf8(name, at);
        units += sequence.valid && sequence.code >= 0x10000 ? 2 : 1;
        at += sequence.length;
    }
    return units <= LONGEST_NAME;
}
