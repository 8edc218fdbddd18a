// Data on its way to the medium as the run goes, watched through the
// fault-injecting build.
#include "fault_support.h"
#include "support/run.h"
#include "support/tree.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr std::size_t KB = 1024;

// Data on its way to the medium as the run goes: each finished part of 1 MiB
// or more, and the rebuilt file every few MiB, is handed to writeback, so that
// a flush waits for little. Parts smaller than that are left to the system.
class Writeback : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(Writeback, EachLargePartIsHandedOverAsItIsFinished) {
    const std::string data = random_bytes(3 << 20, 52); // three parts of 1 MiB and 8 bytes
    write_file(dir / "toto.zip", data);
    mkdir((dir / "parts").c_str(), 0755);
    RunResult r;
    {
        FaultRules rules("writeback:*:*:log");
        r = run_dorvane({"d", "toto.zip", "1024", "parts"}, "", dir.path());
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "fault: writeback toto.001 #1 log\nfault: writeback toto.002 #2 log\n"
                     "fault: writeback toto.003 #3 log\n");
    expect_parts(dir / "parts", expected_parts(data, "zip", 1024 * KB),
                 {1 << 20, 1 << 20, 1 << 20, 8});
}

TEST_F(Writeback, SmallPartsAreLeftToTheSystem) {
    write_file(dir / "toto.zip", random_bytes(192000, 53));
    mkdir((dir / "parts").c_str(), 0755);
    FaultRules rules("writeback:*:*:log");
    RunResult r = run_dorvane({"d", "toto.zip", "75", "parts"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(Writeback, TheRebuiltFileIsHandedOverAsItGrows) {
    const std::string data = random_bytes(20 << 20, 54); // 11 parts of 2000 Kb
    write_file(dir / "toto.zip", data);
    mkdir((dir / "parts").c_str(), 0755);
    ASSERT_EQ(run_dorvane({"d", "toto.zip", "2000", "parts"}, "", dir.path()).status, 0);
    mkdir((dir / "out").c_str(), 0755);
    RunResult r;
    {
        FaultRules rules("writeback:.toto.zip.dorvane~:*:log");
        r = run_dorvane({"a", "parts/toto", "out"}, "", dir.path());
    }
    EXPECT_EQ(r.status, 0);
    // Every few MiB: more than once in 20 MiB, far fewer than once a part.
    const std::size_t handed =
        static_cast<std::size_t>(std::count(r.err.begin(), r.err.end(), '\n'));
    EXPECT_GE(handed, 2u) << r.err;
    EXPECT_LE(handed, 5u) << r.err;
    EXPECT_EQ(r.err.find("fault: writeback .toto.zip.dorvane~ #1 log\n"), 0u) << r.err;
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

} // namespace
