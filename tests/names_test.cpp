#include "files/names.h"
#include "files/utf8.h"

#include <gtest/gtest.h>

namespace {

// The examples below are in the DOS form, which the POSIX style reads alike
// except for drive prefixes.
constexpr PathStyle dos = PathStyle::dos;

struct TextCase {
    const char *input;
    const char *expected;
};

TEST(BaseName, TakesTheLastComponent) {
    const TextCase cases[] = {
        {"f:\\toto.zip", "toto.zip"},
        {"toto.zip", "toto.zip"},
        {"c:toto", "toto"},
        {"d:\\backup\\", ""},
        {"/home/u/toto.zip", "toto.zip"},
        {"dir/", ""},
        {"a/b\\c", "c"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(base_name(c.input, dos), c.expected) << c.input;
}

TEST(MakePartName, StripsAShortExtensionAndAddsTheNumber) {
    struct Case {
        const char *source;
        PartNumber number;
        const char *expected;
    } cases[] = {
        {"d:\\backup\\toto.zip", 1, "d:\\backup\\toto.001"},
        {"toto", 0, "toto"},
        {"toto.", 3, "toto.003"},
        {"toto.tar.gz", 1, "toto.tar.001"},
        {"toto.1000", 1001, "toto.1000.1001"},
        {"toto.001", 2, "toto.002"},
        {"toto.zip", 42, "toto.042"},
        {"toto.zip", 100, "toto.100"},
        {"toto.zip", 32768, "toto.32768"},
        {"toto.zip", 1234567, "toto.1234567"},
        // Past 32 bits, where a part of 1 Kb of a file of terabytes stands.
        {"toto.zip", 5000000000u, "toto.5000000000"},
        {"toto.zip", 18014398509481984u, "toto.18014398509481984"},
        {"archive.jpeg", 1, "archive.jpeg.001"},
        // Only the last component's dot counts.
        {"d:\\a.b\\c", 1, "d:\\a.b\\c.001"},
        {"/tmp/x.y/t", 1, "/tmp/x.y/t.001"},
        {"/tmp/x.y/t.001", 0, "/tmp/x.y/t"},
        {"./toto", 0, "./toto"},
        {".profile", 1, ".profile.001"},
        {".ab", 1, ".001"},
        // As Windows reads a name: trailing dots and spaces are no part of it.
        {"d:\\toto.zip.", 0, "d:\\toto"},
        {"toto.zip. .", 1, "toto.001"},
        {"...", 1, "...001"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.number == 0 ? part_stem(c.source, dos)
                                : make_part_name(c.source, c.number, dos),
                  c.expected)
            << c.source << " " << c.number;
}

TEST(ExtensionField, HoldsAShortExtensionOfTheLastComponent) {
    struct Case {
        const char *path;
        ExtensionField expected;
    } cases[] = {
        {"f:\\toto.zip", {'z', 'i', 'p', 0}},
        {"/home/u/toto.gz", {'g', 'z', 0, 0}},
        {"f:\\toto", {0, 0, 0, 0}},
        {"f:\\toto.jpeg", {0, 0, 0, 0}},
        {"toto.", {0, 0, 0, 0}},
        {"d:\\a.b\\c", {0, 0, 0, 0}},
        {"/x.y/c", {0, 0, 0, 0}},
        {"f:\\toto.zip.", {'z', 'i', 'p', 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(extension_field(c.path, dos), c.expected) << c.path;
}

TEST(JoinPath, AddsTheStyleSeparatorOnlyWhenNeeded) {
    for (PathStyle style : {PathStyle::posix, PathStyle::dos}) {
        const std::string sep(1, separator_of(style));
        EXPECT_EQ(join_path("", "toto.zip", style), "toto.zip");
        EXPECT_EQ(join_path("d:\\backup\\", "toto.zip", style), "d:\\backup\\toto.zip");
        EXPECT_EQ(join_path("d:\\backup", "toto.zip", style), "d:\\backup" + sep + "toto.zip");
        EXPECT_EQ(join_path("/mnt/a/", "toto.zip", style), "/mnt/a/toto.zip");
        EXPECT_EQ(join_path("/mnt/a", "toto.zip", style), "/mnt/a" + sep + "toto.zip");
    }
    EXPECT_EQ(separator_of(PathStyle::posix), '/');
    EXPECT_EQ(separator_of(PathStyle::dos), '\\');
}

TEST(FolderOf, IsTheTextBeforeTheLastSeparator) {
    for (PathStyle style : {PathStyle::posix, PathStyle::dos}) {
        EXPECT_EQ(folder_of("toto.001", style), ".");
        EXPECT_EQ(folder_of("/mnt/a/toto.001", style), "/mnt/a/");
        EXPECT_EQ(folder_of("/toto.001", style), "/");
        EXPECT_EQ(folder_of("d:\\backup\\toto.001", style), "d:\\backup\\");
    }
    // 'd:toto' is in the current folder of D:, which the host finds from 'd:'.
    EXPECT_EQ(folder_of("d:toto.001", PathStyle::dos), "d:");
    EXPECT_EQ(folder_of("d:toto.001", PathStyle::posix), ".");
}

// Names fold as the up-case tables of FAT, exFAT and NTFS fold them: each
// character to its simple upper case, whatever the user's language.
TEST(SameName, FoldsEachCharacterToItsUpperCase) {
    struct NameCase {
        const char *a;
        const char *b;
        bool same;
    };
    const NameCase cases[] = {
        {"Toto.001", "TOTO.001", true},
        {"/a/Sub/x", "/a/SUB/x", true},
        {"toto.001", "toto.002", false},
        {"toto", "toto.001", false},
        {"", "", true},
        {"@[`{", "@[`{", true},
        {"`", "@", false}, // the neighbours of the letters stay apart
        {"{", "[", false},
        // Latin-1 and Latin Extended: 'é' and 'É', 'ÿ' and 'Ÿ', 'ő' and 'Ő'.
        {"\xc3\xa9", "\xc3\x89", true},
        {"\xc3\xbf", "\xc5\xb8", true},
        {"\xc5\x91", "\xc5\x90", true},
        {"\xc3\xa9", "\xc3\xa8", false},
        {"\xc3\xa9", "e", false},
        {"\xc3\xb7", "\xc3\x97", false}, // '÷' and '×' are no letters
        // 'ß' has no simple upper case: it stays, apart from 'SS'.
        {"\xc3\x9f", "SS", false},
        {"stra\xc3\x9f"
         "e",
         "STRA\xc3\x9f"
         "E",
         true},
        // Turkish: 'i' is 'I'; the dotless 'ı' and the dotted 'İ' are left
        // alone by the tables, apart from 'I' and 'i'.
        {"i", "I", true},
        {"\xc4\xb1", "I", false},
        {"\xc4\xb0", "i", false},
        {"\xc4\xb1", "\xc4\xb0", false},
        // Greek: the final sigma 'ς', 'σ' and 'Σ' are one letter.
        {"\xcf\x82", "\xcf\x83", true},
        {"\xcf\x82", "\xce\xa3", true},
        {"\xcf\x86\xcf\x89\xcf\x84\xce\xbf\xce\xb3\xcf\x81\xce\xb1\xcf\x86\xce\xb9\xce\xb5\xcf\x82",
         "\xce\xa6\xce\xa9\xce\xa4\xce\x9f\xce\x93\xce\xa1\xce\x91\xce\xa6\xce\x99\xce\x95\xce\xa3",
         true},                          // 'φωτογραφιες' and 'ΦΩΤΟΓΡΑΦΙΕΣ'
        {"\xce\xac", "\xce\x86", true},  // 'ά' and 'Ά'
        {"\xce\xac", "\xce\x91", false}, // not 'Α': accents stay
        // Cyrillic, Armenian, fullwidth.
        {"/m/\xd0\xb6/x.001", "/m/\xd0\x96/X.001", true},
        {"\xd1\x91", "\xd0\x81", true},         // 'ё' and 'Ё'
        {"\xd5\xa1", "\xd4\xb1", true},         // 'ա' and 'Ա'
        {"\xef\xbd\x81", "\xef\xbc\xa1", true}, // 'ａ' and 'Ａ'
        {"\xef\xbd\x81", "A", false},
        // A byte that starts no character stands for itself.
        {"a\xff", "A\xff", true},
        {"a\xff", "a\xfe", false},
        {"\xc3", "\xc3", true},
    };
    for (const NameCase &c : cases) {
        EXPECT_EQ(same_name(c.a, c.b), c.same) << c.a << " and " << c.b;
        EXPECT_EQ(same_name(c.b, c.a), c.same) << c.b << " and " << c.a;
    }
}

TEST(UpperCase, LeavesUpperCaseAndUncasedCharactersAlone) {
    for (char32_t c = 0; c < 0x10000; ++c) {
        const char32_t upper = upper_case(c);
        EXPECT_EQ(upper_case(upper), upper) << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_EQ(upper_case(U'\u00b5'), U'\u00b5'); // 'µ', a symbol here
    EXPECT_EQ(upper_case(U'\u03c2'), U'\u03a3');
    EXPECT_EQ(upper_case(U'\u1e61'), U'\u1e60');
    EXPECT_EQ(upper_case(U'\U0001F600'), U'\U0001F600');
}

// One reader of UTF-8 for every use: the name rules take a complete sequence
// as its code point and a broken one byte by byte; the Windows host takes
// only the shortest forms (a lone surrogate among them) and reads any other
// byte in the OEM code page.
TEST(Utf8, ASequenceIsCompleteValidOrAByteStandingForItself) {
    struct Case {
        const char *text;
        char32_t code;
        std::size_t length;
        bool complete;
        bool valid;
    };
    const Case cases[] = {
        {"a", U'a', 1, true, true},
        {"\xc3\xa9t\xc3\xa9", 0xE9, 2, true, true},     // é
        {"\xe2\x82\xac", 0x20AC, 3, true, true},        // €
        {"\xf0\x9f\x98\x80", 0x1F600, 4, true, true},   // an emoji
        {"\xed\xa0\x80", 0xD800, 3, true, true},        // a lone surrogate, as Windows names hold
        {"\xc1\x81", 0x41, 2, true, false},             // 'A' in an overlong form
        {"\xf4\x90\x80\x80", 0x110000, 4, true, false}, // past U+10FFFF
        {"\xf5\x80\x80\x80", 0x140000, 4, true, false}, // a lead byte no form has
        {"\xc3", 0xC3, 1, false, false},                // cut short
        {"\xe2\x82x", 0xE2, 1, false, false},           // a byte that continues nothing
        {"\x82", 0x82, 1, true, false},                 // a continuation byte alone
    };
    for (const Case &c : cases) {
        const Utf8Sequence sequence = read_utf8(c.text, 0);
        EXPECT_EQ(sequence.code, c.code) << c.text;
        EXPECT_EQ(sequence.length, c.length) << c.text;
        EXPECT_EQ(sequence.complete, c.complete) << c.text;
        EXPECT_EQ(sequence.valid, c.valid) << c.text;
    }
    for (const char32_t code : {U'a', char32_t{0xE9}, char32_t{0x20AC}, char32_t{0x1F600}}) {
        std::string text;
        append_utf8(text, code);
        EXPECT_EQ(read_utf8(text, 0).code, code);
        EXPECT_EQ(read_utf8(text, 0).length, text.size());
        EXPECT_EQ(utf8_length_of_lead(static_cast<unsigned char>(text[0])), text.size());
    }
}

} // namespace

// A name fits a folder entry in 255 bytes on POSIX, in 255 UTF-16 units on
// Windows, where a character past U+FFFF takes two.
TEST(NameFits, CountsBytesOnPosixAndUtf16UnitsOnWindows) {
    const std::string euro = "\xe2\x82\xac";      // 3 bytes, 1 unit
    const std::string emoji = "\xf0\x9f\x98\x80"; // 4 bytes, 2 units
    EXPECT_TRUE(name_fits(std::string(255, 'a'), PathStyle::posix));
    EXPECT_FALSE(name_fits(std::string(256, 'a'), PathStyle::posix));
    EXPECT_TRUE(name_fits(std::string(255, 'a'), PathStyle::dos));
    EXPECT_FALSE(name_fits(std::string(256, 'a'), PathStyle::dos));
    std::string euros;
    for (int k = 0; k < 255; ++k)
        euros += euro;
    EXPECT_FALSE(name_fits(euros, PathStyle::posix));
    EXPECT_TRUE(name_fits(euros, PathStyle::dos));
    EXPECT_FALSE(name_fits(euros + "a", PathStyle::dos));
    std::string emojis;
    for (int k = 0; k < 127; ++k)
        emojis += emoji;
    EXPECT_TRUE(name_fits(emojis + "a", PathStyle::dos));
    EXPECT_FALSE(name_fits(emojis + emoji, PathStyle::dos));
}
