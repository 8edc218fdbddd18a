#include "files/host.h"
#include "files/names.h"

#include <gtest/gtest.h>

namespace {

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
        EXPECT_EQ(base_name(c.input), c.expected) << c.input;
}

TEST(MakePartName, StripsAShortExtensionAndAddsTheNumber) {
    struct Case {
        const char *source;
        long number;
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
        {"archive.jpeg", 1, "archive.jpeg.001"},
        // Only the last component's dot counts.
        {"d:\\a.b\\c", 1, "d:\\a.b\\c.001"},
        {"/tmp/x.y/t", 1, "/tmp/x.y/t.001"},
        {"/tmp/x.y/t.001", 0, "/tmp/x.y/t"},
        {"./toto", 0, "./toto"},
        {".profile", 1, ".profile.001"},
        {".ab", 1, ".001"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(make_part_name(c.source, c.number), c.expected) << c.source << " " << c.number;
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
    };
    for (const auto &c : cases)
        EXPECT_EQ(extension_field(c.path), c.expected) << c.path;
}

TEST(DriveOfPath, ReadsTheDriveLetterOrTakesTheCurrentDrive) {
    EXPECT_EQ(drive_of_path("a:\\"), 0);
    EXPECT_EQ(drive_of_path("A:\\"), 0);
    EXPECT_EQ(drive_of_path("d:\\backup\\"), 3);
    EXPECT_EQ(drive_of_path("c:toto"), 2);
    EXPECT_EQ(drive_of_path("toto"), current_drive());
    EXPECT_EQ(drive_of_path("/mnt/a"), current_drive());
}

TEST(JoinPath, AddsTheHostSeparatorOnlyWhenNeeded) {
    const std::string sep(1, host_separator);
    EXPECT_EQ(join_path("", "toto.zip"), "toto.zip");
    EXPECT_EQ(join_path("d:\\backup\\", "toto.zip"), "d:\\backup\\toto.zip");
    EXPECT_EQ(join_path("d:\\backup", "toto.zip"), "d:\\backup" + sep + "toto.zip");
    EXPECT_EQ(join_path("/mnt/a/", "toto.zip"), "/mnt/a/toto.zip");
    EXPECT_EQ(join_path("/mnt/a", "toto.zip"), "/mnt/a" + sep + "toto.zip");
}

TEST(FolderOf, IsTheTextBeforeTheLastSeparator) {
    EXPECT_EQ(folder_of("toto.001"), ".");
    EXPECT_EQ(folder_of("/mnt/a/toto.001"), "/mnt/a/");
    EXPECT_EQ(folder_of("/toto.001"), "/");
    EXPECT_EQ(folder_of("d:\\backup\\toto.001"), "d:\\backup\\");
}

} // namespace
