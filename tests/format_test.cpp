#include "console/status.h"
#include "parts/format.h"
#include "parts/size_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportStatus, PrintsEachMessageAndHandsTheCodeBack) {
    const char *expected[] = {
        "\nNo problem !\n",      "Bad parameters !\n",      "Cannot create file !\n",
        "No enough memory !\n",  "File does not exist !\n", "File is too small !\n",
        "Loading error !\n",     "Saving error !\n",        "Program aborted !\n",
        "File is too large !\n",
    };
    for (int code = 0; code <= 9; ++code) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(report_status(code), code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected[code]) << code;
    }
}

TEST(ReportStatus, PassesOtherCodesSilently) {
    for (int code : {10, -1, 255}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(report_status(code), code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

TEST(SizeText, ReadsLikeTheDosCommandLine) {
    struct Case {
        const char *text;
        int kb;
    } cases[] = {
        {"75", 75},        {"75Kb", 75},      {"  \t75", 75},     {"+75", 75},  {"-1", -1},
        {"0", 0},          {"", 0},           {"Kb", 0},          {"- 5", 0},   {"32767", 32767},
        {"32768", -32768}, {"65535", -1},     {"65536", 0},       {"65537", 1}, {"-32768", -32768},
        {"-32769", 32767}, {"4294967296", 0}, {"4294967371", 75}, {"007", 7},   {"1.5", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse_size_text(c.text), c.kb) << '\'' << c.text << '\'';
}

TEST(PartHeader, EncodesTheExtensionAndTheLengthLittleEndian) {
    PartHeader header{{'z', 'i', 'p', 0}, 0x01020304u};
    unsigned char bytes[MAX_HEADER_SIZE];
    ASSERT_EQ(encode_header(header, bytes), 8u);
    EXPECT_EQ(header_size(header), 8u);
    const unsigned char expected[8] = {'z', 'i', 'p', 0, 4, 3, 2, 1};
    EXPECT_EQ(0, memcmp(bytes, expected, 8));
    DecodedHeader decoded = decode_header(bytes, 8);
    ASSERT_TRUE(decoded.found);
    EXPECT_EQ(decoded.size, 8u);
    PartHeader back = decoded.header;
    EXPECT_EQ(back.extension, header.extension);
    EXPECT_EQ(back.total_length, header.total_length);
    EXPECT_EQ(extension_text(back), "zip");
}

TEST(PartHeader, ExtensionTextStaysWithinItsField) {
    const unsigned char full[8] = {'a', 'b', 'c', 'd', 0xFF, 0xFF, 0xFF, 0xFF};
    PartHeader header = decode_header(full, sizeof full).header;
    EXPECT_EQ(extension_text(header), "abcd");
    EXPECT_EQ(header.total_length, 0xFFFFFFFFu);
    const unsigned char empty[8] = {0, 'x', 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(extension_text(decode_header(empty, sizeof empty).header), "");
    // Fewer bytes than a header are none.
    EXPECT_FALSE(decode_header(full, 7).found);
}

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
