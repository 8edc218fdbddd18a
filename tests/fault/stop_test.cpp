// A join that fails or is stopped, and a split that is stopped: the file at
// the rebuilt file's name is as it was, and no unfinished file is left.
#include "fault_support.h"
#include "support/run.h"
#include "support/table.h"
#include "support/tree.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t KB = 1024;
constexpr std::size_t TRANSFER_BLOCK = 59392; // the blocks a part is written in

// The bytes of `path`, or nothing when it is not there; waits up to three
// seconds for it to hold `length` bytes.
bool grows_to(const std::string &path, std::size_t length) {
    for (int i = 0; i < 300; ++i) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) >= length)
            return true;
        usleep(10 * 1000);
    }
    return false;
}

// How a join over a set whose part 2 is away ends.
struct JoinEnd {
    std::string name;
    int signal;         // sent while the prompt for part 2 waits; 0: none
    std::string answer; // sent instead, with part 2 put back damaged or not
    bool damaged_part = false;
    std::string tail; // after "Insert disk to load ....002..."
    int status;
};

std::vector<JoinEnd> join_ends() {
    return {
        {"StoppedByCtrlC", SIGINT, "", false, "", 128 + SIGINT},
        {"StoppedByTerm", SIGTERM, "", false, "", 128 + SIGTERM},
        {"StoppedByHangUp", SIGHUP, "", false, "", 128 + SIGHUP},
        {"PartStillMissing", 0, "q\n", false, "Program aborted !\n", 8},
        {"PartDamaged", 0, "\n", true, "Loading parts/toto.002\nLoading error !\n", 6},
    };
}

class JoinThatEnds : public ::testing::TestWithParam<JoinEnd> {};

TEST_P(JoinThatEnds, LeavesTheFileAtItsNameAsItWasAndNothingElse) {
    const JoinEnd &c = GetParam();
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an existing file" : "into a new name");
        TempDir dir;
        const std::string data = random_bytes(200000, 61);
        write_file(dir / "toto.zip", data);
        for (const char *folder : {"parts", "aside", "out"})
            mkdir((dir / folder).c_str(), 0755);
        ASSERT_EQ(run_dorvane({"d", "toto.zip", "75", "parts"}, "", dir.path()).status, 0);
        ASSERT_EQ(std::rename((dir / "parts/toto.002").c_str(), (dir / "aside/toto.002").c_str()),
                  0);
        const std::string older = random_bytes(150000, 62);
        if (existing)
            write_file(dir / "out/toto.zip", older);

        Child child({"a", "parts/toto", "out"}, dir.path());
        ASSERT_TRUE(child.wait_for_output("Insert disk to load parts/toto.002..."));
        // Part 1 is in the file being rebuilt, under a name of its own.
        EXPECT_TRUE(grows_to(dir / "out/.toto.zip.dorvane~", 75 * KB - 8));
        if (c.signal) {
            child.signal(c.signal);
        } else {
            if (c.damaged_part) {
                std::string part = read_file(dir / "aside/toto.002");
                part[0] ^= 1;
                part.pop_back();
                write_file(dir / "parts/toto.002", part);
            }
            child.send(c.answer);
        }
        RunResult r = child.finish();
        EXPECT_EQ(r.status, c.status);
        if (!c.signal) {
            EXPECT_EQ(r.out, assembly_log("parts/toto", "out/toto", {"parts/toto.001"},
                                          "Insert disk to load parts/toto.002..." + c.tail));
        }
        EXPECT_EQ(list_dir(dir / "out"), existing ? "toto.zip" : "");
        if (existing) {
            EXPECT_TRUE(read_file(dir / "out/toto.zip") == older) << "the older file was changed";
        }
    }
}

TABLE_ROWS(JoinThatEnds, join_ends());

TEST(JoinOverAnExistingFile, ReplacesItWhole) {
    TempDir dir;
    const std::string data = random_bytes(200000, 63);
    write_file(dir / "toto.zip", data);
    mkdir((dir / "parts").c_str(), 0755);
    mkdir((dir / "out").c_str(), 0755);
    ASSERT_EQ(run_dorvane({"d", "toto.zip", "75", "parts"}, "", dir.path()).status, 0);
    write_file(dir / "out/toto.zip", random_bytes(500000, 64));
    ASSERT_EQ(::chmod((dir / "out/toto.zip").c_str(), 0640), 0);
    RunResult r = run_dorvane({"a", "parts/toto", "out"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(list_dir(dir / "out"), "toto.zip");
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
    struct stat st;
    ASSERT_EQ(::stat((dir / "out/toto.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the permissions of the file replaced";
}

// A stop while the split waits at its save prompt, or while a part is being
// copied: the parts written whole stay, the unfinished one goes.
struct SplitStop {
    std::string name;
    std::string rules; // DORVANE_FAULT: holds the copy of part 2
    int signal;
};

class StoppedSplit : public ::testing::TestWithParam<SplitStop> {};

TEST_P(StoppedSplit, LeavesWholePartsOnly) {
    const SplitStop &c = GetParam();
    TempDir dir;
    const std::string data = random_bytes(400000, 65);
    write_file(dir / "toto.zip", data);
    mkdir((dir / "parts").c_str(), 0755);
    const std::vector<std::string> parts = expected_parts(data, "zip", 150 * KB);
    RunResult r;
    {
        FaultRules rules(c.rules);
        Child child({"d", "toto.zip", "150", "parts"}, dir.path());
        // The second block of part 2 waits: its first is in.
        ASSERT_TRUE(grows_to(dir / "parts/toto.002", TRANSFER_BLOCK));
        EXPECT_TRUE(child.still_running_after(100));
        child.signal(c.signal);
        r = child.finish();
    }
    EXPECT_EQ(r.status, 128 + c.signal);
    EXPECT_EQ(list_dir(dir / "parts"), "toto.001");
    EXPECT_TRUE(read_file(dir / "parts/toto.001") == parts[0]);
}

std::vector<SplitStop> split_stops() {
    return {
        {"CtrlCInTheMiddleOfACopy", "write:toto.002:2:stall", SIGINT},
        {"TermInTheMiddleOfACopy", "write:toto.002:2:stall", SIGTERM},
        {"HangUpInTheMiddleOfACopy", "write:toto.002:2:stall", SIGHUP},
    };
}

TABLE_ROWS(StoppedSplit, split_stops());

TEST(StoppedSplit, AtTheSavePromptLeavesTheWholeParts) {
    // Part 2 does not fit: its write meets a full disk, and the prompt waits.
    TempDir dir;
    const std::string data = random_bytes(400000, 66);
    write_file(dir / "toto.zip", data);
    mkdir((dir / "parts").c_str(), 0755);
    const std::vector<std::string> parts = expected_parts(data, "zip", 150 * KB);
    RunResult r;
    {
        FaultRules rules("write:toto.002:1:ENOSPC");
        Child child({"d", "toto.zip", "150", "parts"}, dir.path());
        ASSERT_TRUE(child.wait_for_output("Insert disk to save parts/toto.002..."));
        child.signal(SIGINT);
        r = child.finish();
    }
    EXPECT_EQ(r.status, 128 + SIGINT);
    // Stopped: no closing line.
    EXPECT_EQ(r.out, banner() + "Disassemble file toto.zip\nin 150 Kb parts\n\n"
                                "Saving parts/toto.001\nSaving parts/toto.002\n"
                                "Insert disk to save parts/toto.002...");
    EXPECT_EQ(list_dir(dir / "parts"), "toto.001");
    EXPECT_TRUE(read_file(dir / "parts/toto.001") == parts[0]);
}

} // namespace
