// Damaged and hostile part sets: each gets a clear status and bounded work,
// never a crash, a hang, a change to a part or a write outside the
// destination.
#include "fault_support.h"
#include "support/causes.h"
#include "support/expect.h"
#include "support/run.h"
#include "support/table.h"
#include "support/tree.h"

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A part file, or a folder where the part should be.
struct Part {
    std::string bytes;
    bool folder = false;
};

struct HostileCase {
    std::string name;
    std::vector<Part> parts;
    std::string lines; // after the heading lines; "$" is the set's folder
    int status;
    std::string output; // the name of the rebuilt file, empty when none is left (a failed join)
    std::string rebuilt;
    bool next_to_parts = false; // assembled with the empty destination
};

void PrintTo(const HostileCase &c, std::ostream *os) {
    *os << c.parts.size() << (c.parts.size() == 1 ? " part" : " parts") << ", status " << c.status;
}

std::vector<Part> as_parts(const std::vector<std::string> &bytes) {
    std::vector<Part> parts;
    for (const std::string &b : bytes)
        parts.push_back(Part{b});
    return parts;
}

// The sample: 5000 bytes cut into parts of 2048 bytes, so 2040 data bytes in
// part 1, 2048 in part 2 and 912 in part 3.
std::vector<HostileCase> hostile_cases() {
    const std::string data = random_bytes(5000, 21);
    const std::string other = random_bytes(8192, 22);
    const std::vector<std::string> good = expected_parts(data, "bin", 2048);
    const std::string body1 = good[0].substr(8);
    auto with_header = [&](const std::string &field, std::uint32_t length) {
        std::vector<Part> parts = as_parts(good);
        parts[0].bytes = header_bytes(field, length) + body1;
        return parts;
    };
    auto replaced = [&](std::size_t k, Part part) {
        std::vector<Part> parts = as_parts(good);
        parts[k] = part;
        return parts;
    };
    const std::string loads_all = "Loading $/toto.001\nLoading $/toto.002\nLoading $/toto.003\n";
    // A part whose length does not fit its place in the set is a loading
    // error: cut short, or of another set, it would shift every byte after it.
    const std::string third_does_not_fit = loads_all + "Loading error !\n";
    const std::string second_does_not_fit =
        "Loading $/toto.001\nLoading $/toto.002\nLoading error !\n";
    return {
        {"EmptyPartOne", {Part{""}}, "Loading $/toto.001\nLoading error !\n", 6, "", ""},
        {"PartOneShorterThanItsHeader",
         {Part{header_bytes("bin", 5000).substr(0, 7)}},
         "Loading $/toto.001\nLoading error !\n",
         6,
         "",
         ""},
        {"PartOneIsOnlyAHeaderOfAnEmptyFile",
         {Part{header_bytes("bin", 0)}},
         "Loading $/toto.001\n\nNo problem !\n",
         0,
         "toto.bin",
         ""},
        {"ExtensionWithASlash", with_header("a/b", 5000), "Loading $/toto.001\nLoading error !\n",
         6, "", ""},
        {"ExtensionClimbingOut", with_header("../x", 5000), "Loading $/toto.001\nLoading error !\n",
         6, "", ""},
        {"ExtensionWithABackslash", with_header("\\..", 5000),
         "Loading $/toto.001\nLoading error !\n", 6, "", ""},
        {"ExtensionWithAControlCharacter", with_header("\x1b[2", 5000),
         "Loading $/toto.001\nLoading error !\n", 6, "", ""},
        {"TotalLengthLargerThanTheData", with_header("bin", 5001), third_does_not_fit, 6, "", ""},
        {"TotalLengthOfFourGiBLessOne", with_header("bin", 0xFFFFFFFFu), third_does_not_fit, 6, "",
         ""},
        // The writer cuts the last part to exactly what is left: a last part
        // that holds more (here part 2 of a total of 3000) is no part it wrote.
        {"TotalLengthSmallerThanTheData", with_header("bin", 3000), second_does_not_fit, 6, "", ""},
        // Part 1 holds more data than the whole file: its length was damaged.
        {"TotalLengthThatPartOneHoldsWithDataToSpare", with_header("bin", 1000),
         "Loading $/toto.001\nLoading error !\n", 6, "", ""},
        {"TotalLengthThatPartOneHoldsExactly",
         {Part{header_bytes("bin", 2040) + body1}},
         "Loading $/toto.001\n\nNo problem !\n",
         0,
         "toto.bin",
         body1},
        // A split killed before its last part, over the set of a longer file.
        {"StaleLastPartLongerThanWhatIsLeft", replaced(2, Part{good[2] + other.substr(0, 1000)}),
         third_does_not_fit, 6, "", ""},
        {"EmptyMiddlePart", replaced(1, Part{""}),
         "Loading $/toto.001\nLoading $/toto.002\nLoading error !\n", 6, "", ""},
        {"LongerPartOfAnotherSetMixedIn", replaced(1, Part{other.substr(0, 4096)}),
         second_does_not_fit, 6, "", ""},
        {"ShorterPartOfAnotherSetMixedIn", replaced(1, Part{other.substr(0, 100)}),
         second_does_not_fit, 6, "", ""},
        {"LastPartCutShort", replaced(2, Part{good[2].substr(0, 900)}), third_does_not_fit, 6, "",
         ""},
        {"MiddlePartIsAFolder", replaced(1, Part{"", true}),
         "Loading $/toto.001\nInsert disk to load $/toto.002...Program aborted !\n", 8, "", ""},
        {"PartOneIsAFolder", replaced(0, Part{"", true}),
         "Insert disk to load $/toto.001...Program aborted !\n", 8, "", ""},
        {"ExtensionNamingAPartOfTheSet", with_header("002", 5000),
         "Loading $/toto.001\nCannot create file !\n", 2, "", "", true},
        // Rebuilt next to its parts as 'toto.002', it would be read back as part 2.
        {"ExtensionNamingAPartStillToCome",
         {Part{header_bytes("002", 4080) + body1}},
         "Loading $/toto.001\nCannot create file !\n",
         2,
         "",
         "",
         true},
    };
}

class HostileSets : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileSets, EachGetsAClearStatusAndNoWriteOutsideTheDestination) {
    const HostileCase &c = GetParam();
    TempDir dir;
    const std::string set = dir / "set";
    const std::string out = dir / "out";
    mkdir(set.c_str(), 0755);
    mkdir(out.c_str(), 0755);
    std::string set_listing;
    const std::vector<std::string> names = part_names("toto", c.parts.size());
    for (std::size_t k = 0; k < c.parts.size(); ++k) {
        const std::string &name = names[k];
        set_listing += (k ? " " : "") + name;
        if (c.parts[k].folder)
            mkdir((set + "/" + name).c_str(), 0755);
        else
            write_file(set + "/" + name, c.parts[k].bytes);
    }
    const std::string dest = c.next_to_parts ? "" : out;
    const std::string rebuilt_folder = c.next_to_parts ? set : out;

    RunResult r = run_dorvane({"a", set + "/toto", dest});

    EXPECT_EQ(r.out, console("Assemble file " + set + "/toto\nto " + rebuilt_folder + "/toto\n\n" +
                             with_folder(c.lines, set)));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(causes_misfit(r.out, r.err), "");
    EXPECT_EQ(list_dir(dir.path()), "out set") << "nothing is written outside the folders";
    for (std::size_t k = 0; k < c.parts.size(); ++k) {
        const std::string path = set + "/" + names[k];
        if (!c.parts[k].folder) {
            EXPECT_TRUE(read_file(path) == c.parts[k].bytes) << path << " must never change";
        }
    }
    if (c.next_to_parts) {
        EXPECT_EQ(list_dir(set), set_listing);
        EXPECT_EQ(list_dir(out), "");
        return;
    }
    EXPECT_EQ(list_dir(set), set_listing);
    EXPECT_EQ(list_dir(out), c.output);
    if (!c.output.empty()) {
        std::string rebuilt = read_file(out + "/" + c.output);
        EXPECT_EQ(rebuilt.size(), c.rebuilt.size());
        EXPECT_TRUE(rebuilt == c.rebuilt) << "the rebuilt file is not the data read";
    }
}

TABLE_ROWS(HostileSets, hostile_cases());

// A part 1 whose header claims billions of parts, in a folder that can be
// entered but not listed, with an existing file at the rebuilt name: nothing
// done before the first byte may grow with the number the header claims. The
// run must end at once; the deadline only stops a run that would take
// minutes.
TEST(HostileHeaders, AHeaderClaimingBillionsOfPartsCostsOnlyWhatIsThere) {
    TempDir dir;
    const std::string set = dir / "set";
    const std::string out = dir / "out";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(set.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(out.c_str(), 0777), 0);
    const std::string part1 = header_bytes("bin", 0xFFFFFFFFu) + "8 bytes.";
    write_file(set + "/toto.001", part1);
    write_file(out + "/toto.bin", "an older file");
    ASSERT_EQ(chmod((out + "/toto.bin").c_str(), 0666), 0);
    ASSERT_EQ(chmod(set.c_str(), 0311), 0); // not even its owner lists it
    // Root lists any folder: the run is made as a user who cannot.
    std::optional<AsUser> nobody;
    if (geteuid() == 0) {
        nobody.emplace(65534, 65534);
        if (!nobody->why_not().empty())
            GTEST_SKIP() << nobody->why_not();
    }
    Child child({"a", set + "/toto", out});
    // Past the deadline the run is killed as the child goes.
    ASSERT_TRUE(child.wait_for_output(closing_line(), 5)) << "still working after 5 s";
    RunResult r = child.finish();
    EXPECT_EQ(r.out, console("Assemble file " + set + "/toto\nto " + out + "/toto\n\n" +
                             "Loading " + set + "/toto.001\nCannot create file !\n"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(read_file(set + "/toto.001"), part1);
    EXPECT_EQ(read_file(out + "/toto.bin"), "an older file");
    EXPECT_EQ(list_dir(out), "toto.bin");
}

} // namespace
