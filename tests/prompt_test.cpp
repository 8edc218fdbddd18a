// Disk prompts for missing parts, answered from a pipe while the run waits.
#include "support/expect.h"
#include "support/run.h"
#include "support/tree.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class Prompts : public ::testing::Test {
  protected:
    void SetUp() override {
        mkdir((dir / "parts").c_str(), 0755);
        mkdir((dir / "aside").c_str(), 0755);
        mkdir((dir / "out").c_str(), 0755);
        data = random_bytes(5000, 11);
        write_file(dir / "toto.zip", data);
        ASSERT_EQ(run_dorvane({"d", "toto.zip", "2", "parts"}, "", dir.path()).status, 0);
        // Part 2 is on another disk for now.
        ASSERT_EQ(std::rename((dir / "parts/toto.002").c_str(), (dir / "aside/toto.002").c_str()),
                  0);
    }
    TempDir dir;
    std::string data;
};

TEST_F(Prompts, APartPutInPlaceDuringThePromptIsReadOn) {
    Child child({"a", "parts/toto", "out"}, dir.path());
    ASSERT_TRUE(child.wait_for_output("Insert disk to load parts/toto.002..."));
    EXPECT_TRUE(child.still_running_after(200)) << "the prompt must wait for a key";
    ASSERT_EQ(std::rename((dir / "aside/toto.002").c_str(), (dir / "parts/toto.002").c_str()), 0);
    child.send("\n");
    RunResult r = child.finish();
    EXPECT_EQ(r.out, assembly_log("parts/toto", "out/toto", part_names("parts/toto", 3), success,
                                  {"parts/toto.002"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

TEST_F(Prompts, APartStillMissingAfterTheKeyAborts) {
    Child child({"a", "parts/toto", "out"}, dir.path());
    ASSERT_TRUE(child.wait_for_output("Insert disk to load parts/toto.002..."));
    child.send("\n");
    RunResult r = child.finish();
    EXPECT_EQ(r.out, assembly_log("parts/toto", "out/toto", {"parts/toto.001"},
                                  "Insert disk to load parts/toto.002...Program aborted !\n"));
    EXPECT_EQ(r.status, 8);
    // What was written before the prompt stays.
    EXPECT_EQ(read_file(dir / "out/toto.zip"), data.substr(0, 2048 - 8));
}

} // namespace
