#include "files/names.h"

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

} // namespace
