/*
 * Unit tests that call the console and part-format functions directly with small tables of cases:
 * status messages printed by code, size text read into a count of Kb that stops at a cap instead
 * of wrapping, part headers in an 8- or 16-byte little-endian layout picked by the length, a part
 * count that cannot overflow, extension checks that depend on the path style, and rebuilt names.
 * Each table row checks every returned field on its own and prints the input when a check fails.
 */
#include "console/status.h"
#include "parts/format.h"
#include "parts/size_text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// report_status prints the message for codes 0 to 8 and returns the code unchanged, so the
// expected array is indexed by the code; only code 0's message starts with a newline.
TEST(ReportStatus, PrintsEachMessageAndHandsTheCodeBack) {
    const char *expected[] = {
        "\nNo problem !\n",     "Bad parameters !\n",      "Cannot create file !\n",
        "No enough memory !\n", "File does not exist !\n", "File is too small !\n",
        "Loading error !\n",    "Saving error !\n",        "Program aborted !\n",
    };
    for (int code = 0; code <= 8; ++code) {
        // The capture starts before each call and is read back after it, so each code's output is
        // compared on its own.
        testing::internal::CaptureStdout();
        EXPECT_EQ(report_status(code), code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected[code]) << code;
    }
}

// A code outside 0 to 8, negative ones included, prints nothing and is still returned as given.
TEST(ReportStatus, PassesOtherCodesSilently) {
    for (int code : {9, 10, -1, 255}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(report_status(code), code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

// The cases show how parse_size_text reads a size: K, KB or no unit means Kb, M multiplies by 1024
// and G by 1048576, with any letter case and an optional b after the letter. shown is the signed
// count in Kb with leading zeros and '+' removed, and "-0" becomes "0" with negative false. kb is
// the magnitude, which becomes past (MAX_SIZE_KB + 1) once it goes above MAX_SIZE_KB; for example
// 8796093022209M gives 9007199254742016, which is over the cap.
TEST(SizeText, ReadsKbOrAUnitAndNeverWraps) {
    // The rows map "9007199254740992" to MAX_SIZE_KB, so any larger count reads as this one value.
    constexpr std::uint64_t past = MAX_SIZE_KB + 1;
    struct Case {
        const char *text;
        const char *shown;
        bool negative;
        std::uint64_t kb;
    } cases[] = {
        {"75", "75", false, 75},
        {"75Kb", "75", false, 75},
        {"75k", "75", false, 75},
        {"75KB", "75", false, 75},
        {"100M", "102400", false, 102400},
        {"100mb", "102400", false, 102400},
        {"1G", "1048576", false, 1048576},
        {"4gB", "4194304", false, 4194304},
        {"  \t75", "75", false, 75},
        {"+75", "75", false, 75},
        {"-1", "-1", true, 1},
        {"-1M", "-1024", true, 1024},
        {"0", "0", false, 0},
        {"0G", "0", false, 0},
        {"-0", "0", false, 0},
        {"-000", "0", false, 0},
        {"007", "7", false, 7},
        {"32767", "32767", false, 32767},
        // Each of these once wrapped modulo 65536 into a signed 16-bit count.
        {"32768", "32768", false, 32768},
        {"40000", "40000", false, 40000},
        {"65535", "65535", false, 65535},
        {"65536", "65536", false, 65536},
        {"65537", "65537", false, 65537},
        {"-32768", "-32768", true, 32768},
        {"-32769", "-32769", true, 32769},
        {"4194303", "4194303", false, 4194303},
        {"4294967296", "4294967296", false, 4294967296u},
        {"4294967371", "4294967371", false, 4294967371u},
        // The largest count taken as typed, and past it, with a unit too.
        {"9007199254740992", "9007199254740992", false, MAX_SIZE_KB},
        {"9007199254740993", "9007199254740993", false, past},
        {"8796093022208M", "9007199254740992", false, MAX_SIZE_KB},
        {"8796093022209M", "9007199254742016", false, past},
        {"8589934592G", "9007199254740992", false, MAX_SIZE_KB},
        // Times 1024 * 1024, 2^44 G is 2^64 Kb: not 0.
        {"17592186044416G", "18446744073709551616", false, past},
        {"18446744073709551617", "18446744073709551617", false, past},
        {"-18446744073709551617", "-18446744073709551617", true, past},
        {"000000000000000000000000000012", "12", false, 12},
    };
    for (const auto &c : cases) {
        const SizeText size = parse_size_text(c.text);
        EXPECT_TRUE(size.valid) << '\'' << c.text << '\'';
        EXPECT_EQ(size.shown, c.shown) << '\'' << c.text << '\'';
        EXPECT_EQ(size.negative, c.negative) << '\'' << c.text << '\'';
        EXPECT_EQ(size.kb, c.kb) << '\'' << c.text << '\'';
    }
    // shown keeps all 5000 digits while kb stays at past, so the text is built digit by digit and
    // does not come from the capped count.
    const std::string digits(5000, '7');
    EXPECT_EQ(parse_size_text(digits.c_str()).shown, digits);
    EXPECT_EQ(parse_size_text(digits.c_str()).kb, past);
    const std::string gigas = digits + "G";
    EXPECT_EQ(parse_size_text(gigas.c_str()).kb, past);
    // 7...7 (5000 sevens) times 1048576 is 815559111...110295552, 5006 digits.
    const std::string shown = parse_size_text(gigas.c_str()).shown;
    // The exact product has 5006 digits, so only its length and its two ends are compared.
    EXPECT_EQ(shown.size(), 5006u);
    EXPECT_EQ(shown.substr(0, 12), "815559111111");
    EXPECT_EQ(shown.substr(shown.size() - 8), "10295552");
}

// Only leading whitespace is accepted. A trailing space or newline, a decimal point or comma, an
// exponent, hex, a T unit, a doubled unit or sign, or a sign followed by a space makes the text
// invalid.
TEST(SizeText, RefusesAnythingButDigitsAndAUnit) {
    for (const char *text :
         {"",    "Kb",  "M",    "-",         "+",   "- 5",   "+ 5",   "1.5",   "1.5M",
          "0.5", ".5",  "1,5",  "75b",       "75 ", "75 Kb", "75Kbx", "100MM", "100Mbb",
          "1T",  "1e3", "0x10", "photo.jpg", "abc", "--75",  "+-75",  "75\n"})
        EXPECT_FALSE(parse_size_text(text).valid) << '\'' << text << '\'';
}

// In the short layout the four extension bytes come first, then the 32-bit length with its lowest
// byte first, so 0x01020304 is stored as 4, 3, 2, 1.
TEST(PartHeader, EncodesTheExtensionAndTheLengthLittleEndian) {
    PartHeader header{{'z', 'i', 'p', 0}, 0x01020304u};
    unsigned char bytes[MAX_HEADER_SIZE];
    ASSERT_EQ(encode_header(header, bytes), 8u);
    EXPECT_EQ(header_size(header), 8u);
    const unsigned char expected[8] = {'z', 'i', 'p', 0, 4, 3, 2, 1};
    EXPECT_EQ(0, memcmp(bytes, expected, 8));
    // decode_header reports whether it found a header and how many bytes that header used.
    DecodedHeader decoded = decode_header(bytes, 8);
    ASSERT_TRUE(decoded.found);
    EXPECT_EQ(decoded.size, 8u);
    PartHeader back = decoded.header;
    EXPECT_EQ(back.extension, header.extension);
    EXPECT_EQ(back.total_length, header.total_length);
    EXPECT_EQ(extension_text(back), "zip");
}

// 0xFFFFFFFF still fits the 8-byte layout. From 2^32 upward the header is 16 bytes: a '/' with
// three zero bytes, the extension, then a 64-bit little-endian length. The extension plays no part
// in the choice.
TEST(PartHeader, TheLengthAloneChoosesTheHeader) {
    struct Case {
        std::uint64_t length;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {0xFFFFFFFFu, {'i', 'm', 'g', 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x100000000u, {'/', 0, 0, 0, 'i', 'm', 'g', 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {0x0102030405060708u, {'/', 0, 0, 0, 'i', 'm', 'g', 0, 8, 7, 6, 5, 4, 3, 2, 1}},
        {~std::uint64_t{0},
         {'/', 0, 0, 0, 'i', 'm', 'g', 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto &c : cases) {
        const PartHeader header{{'i', 'm', 'g', 0}, c.length};
        unsigned char bytes[MAX_HEADER_SIZE] = {};
        ASSERT_EQ(encode_header(header, bytes), c.bytes.size()) << c.length;
        EXPECT_EQ(header_size(header), c.bytes.size()) << c.length;
        EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + c.bytes.size()), c.bytes) << c.length;
        const DecodedHeader decoded = decode_header(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(decoded.found) << c.length;
        EXPECT_EQ(decoded.size, c.bytes.size());
        EXPECT_EQ(decoded.header.total_length, c.length);
        EXPECT_EQ(extension_text(decoded.header), "img");
        // One byte short of its header is none.
        EXPECT_FALSE(decode_header(c.bytes.data(), c.bytes.size() - 1).found) << c.length;
    }
}

// A header that starts with '/' is accepted only if the mark is exactly '/', 0, 0, 0 and the
// length needs more than 32 bits.
TEST(PartHeader, AMarkedHeaderIsExactlyTheLongLayoutOrNone) {
    const std::vector<unsigned char> sound = {'/', 0, 0, 0, 'i', 'm', 'g', 0,
                                              5,   0, 0, 0, 1,   0,   0,   0};
    ASSERT_TRUE(decode_header(sound.data(), sound.size()).found);
    // Bytes 1 to 3 of the mark, and a length that the 8-byte header holds.
    for (std::size_t at : {1u, 2u, 3u, 12u}) {
        std::vector<unsigned char> bytes = sound;
        bytes[at] ^= 1;
        EXPECT_FALSE(decode_header(bytes.data(), bytes.size()).found) << at;
    }
    // With '/' first, eight bytes are not enough: it is never an 8-byte header.
    EXPECT_FALSE(decode_header(sound.data(), 8).found);
}

// count_parts divides the total length plus the header size by the part size and rounds up,
// without overflowing 64 bits. With parts of 16 bytes, 2^64 - 1 + 16 is 2^60 parts plus 15 bytes,
// so one more part: 0x1000000000000001. With parts of 65536, 2^32 + 16 gives 65537.
TEST(PartHeader, ThePartCountNeverWraps) {
    const PartHeader largest{{}, ~std::uint64_t{0}};
    // 2^64 - 1 bytes and the 16 of the header, in parts of 17 bytes.
    EXPECT_EQ(count_parts(largest, 17), 0x0F0F0F0F0F0F0F10u);
    EXPECT_EQ(count_parts(largest, 16), 0x1000000000000001u);
    const PartHeader four_gib{{}, std::uint64_t{1} << 32};
    EXPECT_EQ(count_parts(four_gib, 65536), 65537u);
    // 0xFFFFFFFF plus the 8-byte header is 0x407 bytes more than one part, so two parts.
    EXPECT_EQ(count_parts(PartHeader{{}, 0xFFFFFFFFu}, 0xFFFFFC00u), 2u);
}

TEST(PartHeader, ExtensionTextStaysWithinItsField) {
    // With all four extension bytes used there is no terminator, so the text stops at the end of
    // the field and does not run into the length.
    const unsigned char full[8] = {'a', 'b', 'c', 'd', 0xFF, 0xFF, 0xFF, 0xFF};
    PartHeader header = decode_header(full, sizeof full).header;
    EXPECT_EQ(extension_text(header), "abcd");
    EXPECT_EQ(header.total_length, 0xFFFFFFFFu);
    // A leading zero byte ends the extension, so the 'x' after it is ignored.
    const unsigned char empty[8] = {0, 'x', 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(extension_text(decode_header(empty, sizeof empty).header), "");
    // Fewer bytes than a header are none.
    EXPECT_FALSE(decode_header(full, 7).found);
}

// Slashes, backslashes, control characters and 0x7f are refused in both styles; spaces, dots and
// dashes are allowed.
TEST(PartHeader, UnsafeExtensionsAreRecognised) {
    for (PathStyle style : {PathStyle::posix, PathStyle::dos}) {
        for (const char *ok : {"zip", "", "tar", "a b", ".x", "x-y"})
            EXPECT_TRUE(extension_is_safe(ok, style)) << ok;
        for (const char *bad : {"/x", "a\\b", "\n", "a\tb", "\x7f"})
            EXPECT_FALSE(extension_is_safe(bad, style)) << bad;
    }
    // A colon names a drive or a stream, and a trailing dot or space is dropped
    // from a name, only where paths are in the DOS form.
    for (const char *dos_only : {"b:c", "..", "003.", "002 "}) {
        EXPECT_TRUE(extension_is_safe(dos_only, PathStyle::posix)) << dos_only;
        EXPECT_FALSE(extension_is_safe(dos_only, PathStyle::dos)) << dos_only;
    }
}

// safe_extension_field takes the text after the last dot. In the DOS style a trailing space is
// removed first, and an extension that would be refused becomes an all-zero field.
TEST(PartHeader, TheWriterNeverWritesAnExtensionTheReaderRefuses) {
    struct Case {
        const char *source;
        PathStyle style;
        ExtensionField expected;
    } cases[] = {
        {"toto.zip", PathStyle::posix, {'z', 'i', 'p', 0}},
        {"x.\t", PathStyle::posix, {0, 0, 0, 0}},
        {"x.a\x7f", PathStyle::posix, {0, 0, 0, 0}},
        {"x.a:b", PathStyle::posix, {'a', ':', 'b', 0}},
        {"x.a:b", PathStyle::dos, {0, 0, 0, 0}},
        // Windows reads 'x.ab ' as 'x.ab': its extension is 'ab'.
        {"x.ab ", PathStyle::dos, {'a', 'b', 0, 0}},
        {"x.ab ", PathStyle::posix, {'a', 'b', ' ', 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(safe_extension_field(c.source, c.style), c.expected) << c.source;
}

// The rebuilt name drops the dot of an empty extension, unless the name would
// then be dots only, which names a folder.
TEST(RebuiltName, NeverNamesAFolderWhereItCanBeHelped) {
    // In these cases the dot is kept in every name except one whose extension is empty and whose
    // stem does not end in dots only. can_be_rebuilt refuses the two results "p/.." and ".", which
    // name folders.
    struct Case {
        const char *stem;
        const char *extension;
        const char *expected;
        bool can_be_rebuilt;
    } cases[] = {
        {"p/toto", "zip", "p/toto.zip", true},
        {"p/toto", "", "p/toto", true},
        {"p/..", "", "p/...", true},
        {"p/..", "x", "p/...x", true},
        {"p/.", "", "p/..", false},
        {"", "", ".", false},
    };
    for (const auto &c : cases) {
        const std::string name = rebuilt_name(c.stem, c.extension, PathStyle::posix);
        EXPECT_EQ(name, c.expected) << c.stem;
        EXPECT_EQ(can_be_rebuilt(name, PathStyle::posix), c.can_be_rebuilt) << c.stem;
    }
}

} // namespace
