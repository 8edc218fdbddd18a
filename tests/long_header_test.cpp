// Part 1's 16-byte header, which sets of files of 4 GiB or more carry: read
// when sound, refused whole when not, and never a cause of unbounded work.
#include "support/expect.h"
#include "support/run.h"
#include "support/table.h"
#include "support/tree.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t FOUR_GIB = std::uint64_t{1} << 32;

class LongHeader : public ::testing::Test {
  protected:
    void SetUp() override {
        mkdir((dir / "parts").c_str(), 0755);
        mkdir((dir / "out").c_str(), 0755);
    }
    void make_set(const std::vector<std::string> &parts) {
        std::vector<std::string> names = part_names("parts/toto", parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i)
            write_file(dir / names[i], parts[i]);
    }
    RunResult join(const std::string &destination = "out") {
        return run_dorvane({"a", "parts/toto", destination}, "", dir.path());
    }
    TempDir dir;
};

// Parts of 2048 bytes from a set whose header says 4 GiB: part 1 holds 2032
// data bytes after its 16-byte header, and the set goes on past part 3.
TEST_F(LongHeader, ASoundHeaderIsReadAndTheDataAfterItGoesOut) {
    const std::string data = random_bytes(2032 + 2048 + 2048, 41);
    struct Case {
        std::string extension;
        std::string rebuilt;
    } cases[] = {{"bin", "toto.bin"}, {"", "toto"}, {"abcd", "toto.abcd"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rebuilt);
        std::string part1 = long_header_bytes("", FOUR_GIB) + data.substr(0, 2032);
        // All four bytes of the field when it has no zero byte.
        part1.replace(4, c.extension.size(), c.extension);
        make_set({part1, data.substr(2032, 2048), data.substr(4080, 2048)});
        // At the prompt for part 4 the data of parts 1 to 3 is out, under the
        // name the rebuilt file has until it is whole.
        Child child({"a", "parts/toto", "out"}, dir.path());
        ASSERT_TRUE(child.wait_for_output("Insert disk to load parts/toto.004...", 20));
        const std::string unfinished = "." + c.rebuilt + ".dorvane~";
        EXPECT_EQ(list_dir(dir / "out"), unfinished);
        EXPECT_TRUE(read_file(dir / "out/" + unfinished) == data);
        child.send("q\n");
        RunResult r = child.finish();
        EXPECT_EQ(r.out, assembly_log("parts/toto", "out/toto", part_names("parts/toto", 3),
                                      "Insert disk to load parts/toto.004...Program aborted !\n"));
        EXPECT_EQ(r.status, 8);
        EXPECT_EQ(list_dir(dir / "out"), "") << "it goes with the join that failed";
    }
}

// A part 1 that starts with '/' but is not exactly the 16-byte layout is
// refused before anything is created: an old reader's set, a damaged header,
// or a length that belongs in the 8-byte one.
struct DamagedRow {
    std::string name;
    std::string part1;
};

void PrintTo(const DamagedRow &row, std::ostream *os) {
    *os << row.part1.size() << " bytes of part 1";
}

std::vector<DamagedRow> damaged_rows() {
    const std::string body = random_bytes(2032, 42);
    const std::string sound = long_header_bytes("bin", FOUR_GIB + 5);
    auto with_byte = [&](std::size_t at, char value) {
        std::string header = sound;
        header[at] = value;
        return header + body;
    };
    return {
        {"SecondByteSet", with_byte(1, 'a')},
        {"FourthByteSet", with_byte(3, '\x01')},
        {"LengthUnderFourGiB", long_header_bytes("bin", FOUR_GIB - 1) + body},
        {"LengthOfASmallFile", long_header_bytes("bin", 2032) + body},
        {"LengthZero", long_header_bytes("bin", 0) + body},
        {"ExtensionWithASlash", long_header_bytes("a/b", FOUR_GIB) + body},
        {"ExtensionOfASlash", long_header_bytes("/", FOUR_GIB) + body},
        {"ExtensionWithABackslash", long_header_bytes("\\x", FOUR_GIB) + body},
        {"ExtensionWithAControlCharacter", long_header_bytes("\n", FOUR_GIB) + body},
        {"PartOneOfTheHeaderLessAByte", sound.substr(0, 15)},
        {"PartOneOfEightBytes", sound.substr(0, 8)},
        {"PartOneOfASlash", "/"},
        // The 8-byte header with '/' as its extension, as no writer makes it.
        {"ShortHeaderWithASlash", header_bytes("/", 2032) + body},
    };
}

class DamagedLongHeader : public ::testing::TestWithParam<DamagedRow> {};

TEST_P(DamagedLongHeader, IsALoadingErrorWithNothingCreated) {
    const DamagedRow &row = GetParam();
    TempDir dir;
    mkdir((dir / "parts").c_str(), 0755);
    mkdir((dir / "out").c_str(), 0755);
    const std::string part2 = random_bytes(2048, 43);
    write_file(dir / "parts/toto.001", row.part1);
    write_file(dir / "parts/toto.002", part2);
    RunResult r = run_dorvane({"a", "parts/toto", "out"}, "", dir.path());
    EXPECT_EQ(r.out,
              assembly_log("parts/toto", "out/toto", {"parts/toto.001"}, "Loading error !\n"));
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(list_dir(dir / "out"), "");
    EXPECT_EQ(list_dir(dir / "parts"), "toto.001 toto.002");
    EXPECT_TRUE(read_file(dir / "parts/toto.001") == row.part1);
    EXPECT_TRUE(read_file(dir / "parts/toto.002") == part2);
}

TABLE_ROWS(DamagedLongHeader, damaged_rows());

// The part count that a header and part 1's length give can be any number up
// to 2^60 when the header is forged. Nothing walks it: the rebuilt file's
// guard looks at what the parts' folder holds, and refuses at once where
// that folder cannot be listed; the join reads the parts that are there and
// asks for the first missing one.
TEST_F(LongHeader, AForgedPartCountIsNeverWalked) {
    struct Case {
        const char *name;
        std::string part1;
        std::string part2;
    } cases[] = {
        {"16-byte header", long_header_bytes("bin", ~std::uint64_t{0}) + random_bytes(2032, 44),
         random_bytes(2048, 45)},
        {"8-byte header", header_bytes("bin", 0xFFFFFFFFu) + "x", random_bytes(9, 46)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string older = "an older rebuilt file";
        // In a folder that can be listed, over an older rebuilt file.
        make_set({c.part1, c.part2});
        write_file(dir / "parts/toto.bin", older);
        Child child({"a", "parts/toto", ""}, dir.path());
        ASSERT_TRUE(child.wait_for_output("Insert disk to load parts/toto.003...", 20))
            << child.output();
        child.send("q\n");
        RunResult r = child.finish();
        EXPECT_EQ(r.out, assembly_log("parts/toto", "parts/toto", part_names("parts/toto", 2),
                                      "Insert disk to load parts/toto.003...Program aborted !\n"));
        EXPECT_EQ(r.status, 8);
        EXPECT_EQ(read_file(dir / "parts/toto.bin"), older) << "a failed join replaces nothing";

        // On POSIX a backslash is an ordinary character: the parts' folder
        // 'p\' cannot be listed, and the older file is left alone.
        write_file(dir / "p\\toto.001", c.part1);
        write_file(dir / "p\\toto.002", c.part2);
        write_file(dir / "p\\toto.bin", older);
        Child refused({"a", "p\\toto", ""}, dir.path());
        ASSERT_TRUE(refused.wait_for_output("Cannot create file !", 20)) << refused.output();
        r = refused.finish();
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(read_file(dir / "p\\toto.bin"), older);
        for (const char *name : {"p\\toto.001", "p\\toto.002", "p\\toto.bin", "parts/toto.001",
                                 "parts/toto.002", "parts/toto.bin"})
            unlink((dir / name).c_str());
    }
}

} // namespace
