// Real kernel faults on the program as shipped: a file-size limit (writes past
// it fail with EFBIG), a full tmpfs disk (ENOSPC), a disk without free inodes
// (no room for a part, or for the rebuilt file), and a source cut short while
// a disk prompt waits.
#include "fault_support.h"
#include "support/causes.h"
#include "support/run.h"
#include "support/tree.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const std::size_t sample_length = 192000;
const std::size_t part_size = 75 * 1024;

class KernelFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        data = random_bytes(sample_length, 11);
        source = dir / "toto.zip";
        write_file(source, data);
        parts = expected_parts(data, "zip", part_size);
    }
    TempDir dir;
    std::string data;
    std::string source;
    std::vector<std::string> parts;
};

TEST_F(KernelFaults, SplitPastTheFileSizeLimitIsASavingError) {
    const std::string dest = dir / "parts";
    mkdir(dest.c_str(), 0755);
    RunResult r;
    {
        // Part 1's first block fits, its second is cut at the limit, then refused.
        FileSizeLimit limit(70000);
        r = run_dorvane({"d", source, "75", dest});
    }
    EXPECT_EQ(r.out, disassembly_log(source, "75", {dest + "/toto.001"}, "Saving error !\n"));
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.err, "dorvane: " + dest + "/toto.001: " + system_message(EFBIG) + "\n");
    EXPECT_EQ(list_dir(dest), "toto.001");
    EXPECT_TRUE(read_file(dest + "/toto.001") == parts[0].substr(0, 70000));
    EXPECT_TRUE(read_file(source) == data);
}

TEST_F(KernelFaults, JoinPastTheFileSizeLimitIsASavingError) {
    const std::string set = dir / "set";
    const std::string out = dir / "out";
    write_set(set, parts);
    mkdir(out.c_str(), 0755);
    RunResult r;
    {
        FileSizeLimit limit(100000);
        r = run_dorvane({"a", set + "/toto", out});
    }
    EXPECT_EQ(r.out, assembly_log(set + "/toto", out + "/toto", part_names(set + "/toto", 2),
                                  "Saving error !\n"));
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.err, "dorvane: " + out + "/toto.zip: " + system_message(EFBIG) + "\n");
    EXPECT_EQ(list_dir(out), "") << "the file cut short goes with the failed join";
    expect_set_untouched(set, parts);
}

TEST_F(KernelFaults, JoinOntoAFullDiskIsASavingError) {
    const std::string set = dir / "set";
    write_set(set, parts);
    SmallDisk disk(dir / "out", "size=64k");
    if (!disk.mounted())
        GTEST_SKIP() << disk.why_not();
    RunResult r = run_dorvane({"a", set + "/toto", dir / "out"});
    // Part 1's second block does not fit whole.
    EXPECT_EQ(r.out, assembly_log(set + "/toto", dir / "out/toto", part_names(set + "/toto", 1),
                                  "Saving error !\n"));
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.err, "dorvane: " + (dir / "out") + "/toto.zip: " + system_message(ENOSPC) + "\n");
    EXPECT_EQ(list_dir(dir / "out"), "") << "the file cut short goes with the failed join";
    expect_set_untouched(set, parts);
}

TEST_F(KernelFaults, SplitOntoADiskWithoutFreeInodesAsksForAnotherDisk) {
    // The root folder takes one inode, parts 1 and 2 the others: part 3 has
    // no room. Standard input is at its end, the disk stays: the split ends.
    SmallDisk disk(dir / "parts", "size=1m,nr_inodes=3");
    if (!disk.mounted())
        GTEST_SKIP() << disk.why_not();
    const std::string dest = dir / "parts";
    RunResult r = run_dorvane({"d", source, "75", dest});
    EXPECT_EQ(r.out,
              disassembly_log(source, "75", part_names(dest + "/toto", 2),
                              "Insert disk to save " + dest + "/toto.003...Program aborted !\n"));
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.err, prompt_cause(dest + "/toto.003", "this disk can hold no more files"));
    EXPECT_EQ(list_dir(dest), "toto.001 toto.002");
    EXPECT_TRUE(read_file(dest + "/toto.001") == parts[0]);
    EXPECT_TRUE(read_file(dest + "/toto.002") == parts[1]);
    EXPECT_TRUE(read_file(source) == data);
}

TEST_F(KernelFaults, JoinOntoADiskWithoutFreeInodesCannotCreateTheOutput) {
    const std::string set = dir / "set";
    write_set(set, parts);
    SmallDisk disk(dir / "out", "size=1m,nr_inodes=1");
    if (!disk.mounted())
        GTEST_SKIP() << disk.why_not();
    RunResult r = run_dorvane({"a", set + "/toto", dir / "out"});
    EXPECT_EQ(r.out, assembly_log(set + "/toto", dir / "out/toto", part_names(set + "/toto", 1),
                                  "Cannot create file !\n"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "dorvane: " + (dir / "out") + "/toto.zip: " + system_message(ENOSPC) + "\n");
    EXPECT_EQ(list_dir(dir / "out"), "");
    expect_set_untouched(set, parts);
}

// While the prompt for part 2's disk waits, the source is cut to 100000
// bytes and room is made; part 2's first block then comes back short.
TEST_F(KernelFaults, SourceCutShortWhileAPromptWaitsIsALoadingError) {
    SmallDisk disk(dir / "parts", "size=256k");
    if (!disk.mounted())
        GTEST_SKIP() << disk.why_not();
    const std::string dest = dir / "parts";
    // 30 of the disk's 64 pages: after part 1 (19 pages) part 2 cannot fit.
    write_file(dest + "/filler", std::string(120 * 1024, 'f'));

    Child child({"d", source, "75", dest});
    const std::string prompt = "Insert disk to save " + dest + "/toto.002...";
    ASSERT_TRUE(child.wait_for_output(prompt)) << child.output();
    ASSERT_TRUE(child.still_running_after(100)) << "the prompt must wait";
    ASSERT_TRUE(truncate_to(source, 100000));
    ASSERT_EQ(std::remove((dest + "/filler").c_str()), 0);
    child.send("\n");
    RunResult r = child.finish();

    EXPECT_EQ(r.out, disassembly_log(source, "75", part_names(dest + "/toto", 2),
                                     "Loading error !\n", {dest + "/toto.002"}));
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(failure_causes(r.err), "dorvane: " + source + ": file ends before the block\n");
    EXPECT_EQ(causes_misfit(r.out, r.err), "");
    EXPECT_EQ(list_dir(dest), "toto.001") << "part 2 is never created";
    EXPECT_TRUE(read_file(dest + "/toto.001") == parts[0]);
    EXPECT_TRUE(read_file(source) == data.substr(0, 100000)) << "only the test cut the source";
}

} // namespace
