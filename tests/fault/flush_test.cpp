// The destination's volume is flushed before the user is asked to swap its
// disk, and only then: watched and failed through the fault-injecting build.
#include "fault_support.h"
#include "support/causes.h"
#include "support/run.h"
#include "support/tree.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr std::size_t KB = 1024;

class FlushBeforeSwap : public ::testing::Test {
  protected:
    void SetUp() override {
        data = random_bytes(200000, 31); // parts of 76800, 76800 and 46408 bytes
        write_file(source, data);
    }
    // Splits the sample in 75 Kb parts into `dest` with `rules` set, standard
    // input at its end.
    RunResult split_into(const std::string &dest, const std::string &rules) {
        FaultRules set(rules);
        return run_dorvane({"d", source, "75", dest});
    }
    TempDir dir;
    const std::string source = dir / "toto.zip";
    std::string data;
};

TEST_F(FlushBeforeSwap, NothingIsFlushedBetweenPartsThatFit) {
    mkdir((dir / "parts").c_str(), 0755);
    RunResult r = split_into(dir / "parts", "sync:*:*:log");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_dir(dir / "parts"), "toto.001 toto.002 toto.003");
}

TEST_F(FlushBeforeSwap, NothingIsFlushedBeforeTheFirstPart) {
    // The destination is not there yet: its disk is asked for, nothing of
    // this run was written to it.
    RunResult r = split_into(dir / "stick", "sync:*:*:log");
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.err, prompt_cause(dir / "stick", "folder not found"));
}

class FlushOnASmallDisk : public FlushBeforeSwap {
  protected:
    void SetUp() override {
        if (!drive.mounted())
            GTEST_SKIP() << drive.why_not();
        FlushBeforeSwap::SetUp();
    }
    // 100 Kb: part 1 fits, part 2 does not.
    SmallDisk drive{dir / "a", "size=" + std::to_string(100 * KB)};
};

TEST_F(FlushOnASmallDisk, TheDiskIsFlushedOnceBeforeItsSwapPrompt) {
    RunResult r = split_into(dir / "a", "sync:*:*:log");
    EXPECT_EQ(r.out, console("Disassemble file " + source + "\nin 75 Kb parts\n\n" +
                             with_folder("Saving $/toto.001\nInsert disk to save "
                                         "$/toto.002...Program aborted !\n",
                                         dir / "a")));
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(lines_starting(r.err, "fault: "), "fault: sync a #1 log\n");
    EXPECT_EQ(causes_misfit(r.out, r.err), "");
}

TEST_F(FlushOnASmallDisk, AFlushThatFailsIsASavingErrorBeforeAnyPrompt) {
    RunResult r = split_into(dir / "a", "sync:*:1:EIO");
    EXPECT_EQ(r.out, console("Disassemble file " + source + "\nin 75 Kb parts\n\n" +
                             with_folder("Saving $/toto.001\nSaving error !\n", dir / "a")));
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.err,
              "fault: sync a #1 EIO\ndorvane: " + (dir / "a") + ": " + system_message(EIO) + "\n");
    // Part 1 stays as it was written.
    EXPECT_EQ(list_dir(dir / "a"), "toto.001");
    EXPECT_TRUE(read_file(dir / "a/toto.001") == expected_parts(data, "zip", 75 * KB)[0]);
}

} // namespace
