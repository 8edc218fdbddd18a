// Real small disks: tmpfs mounts stand for floppies, swapped while a prompt
// waits. Needs root to mount; skipped otherwise.
#include "support/disk.h"
#include "support/expect.h"
#include "support/run.h"
#include "support/stick.h"
#include "support/tree.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t KB = 1024;

class Disks : public ::testing::Test {
  protected:
    void SetUp() override {
        mkdir((dir / "store").c_str(), 0755);
        mkdir((dir / "out").c_str(), 0755);
        if (!drive.mounted())
            GTEST_SKIP() << drive.why_not();
    }
    TempDir dir;
    // 100 Kb disks: one 75 Kb part fits, two do not.
    const std::string disk = "size=" + std::to_string(100 * KB);
    SmallDisk drive{dir / "a", disk};
};

TEST_F(Disks, SplittingAsksForANewDiskForEachPartThatDoesNotFit) {
    const std::string data = random_bytes(200000, 21); // parts of 76800, 76800 and 46408 bytes
    write_file(dir / "toto.zip", data);
    const std::vector<std::string> parts = expected_parts(data, "zip", 75 * KB);
    ASSERT_EQ(parts.size(), 3u);

    Child child({"d", "toto.zip", "75", "a"}, dir.path());
    for (const char *name : {"toto.002", "toto.003"}) {
        ASSERT_TRUE(child.wait_for_output(std::string("Insert disk to save a/") + name + "..."))
            << child.output();
        EXPECT_TRUE(child.still_running_after(100));
        // Take the full disk out and keep what it holds, then insert a blank one.
        ASSERT_EQ(std::system(("cp " + dir.path() + "/a/* " + dir.path() + "/store/").c_str()), 0);
        ASSERT_TRUE(drive.swap(disk));
        child.send("\n");
    }
    RunResult r = child.finish();
    EXPECT_EQ(r.out, disassembly_log("toto.zip", "75", part_names("a/toto", 3), success,
                                     {"a/toto.002", "a/toto.003"}));
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(std::system(("cp " + dir.path() + "/a/* " + dir.path() + "/store/").c_str()), 0);
    EXPECT_EQ(list_dir(dir / "store"), "toto.001 toto.002 toto.003");
    for (std::size_t i = 0; i < parts.size(); ++i)
        EXPECT_TRUE(read_file(dir / "store/" + part_names("toto", 3)[i]) == parts[i]) << i;
}

// An answer given with the full disk still in shows the prompt again; the
// blank disk put in then takes the part, and the split goes on.
TEST_F(Disks, AnAnswerWithTheFullDiskStillInAsksAgain) {
    const std::string data = random_bytes(120000, 29); // parts of 76800 and 43208 bytes
    write_file(dir / "toto.zip", data);
    const std::vector<std::string> parts = expected_parts(data, "zip", 75 * KB);
    ASSERT_EQ(parts.size(), 2u);

    Child child({"d", "toto.zip", "75", "a"}, dir.path());
    const std::string prompt = "Insert disk to save a/toto.002...";
    ASSERT_TRUE(child.wait_for_output(prompt)) << child.output();
    child.send("\n");
    ASSERT_TRUE(child.wait_for_output(prompt + prompt)) << child.output();
    EXPECT_TRUE(child.still_running_after(100)) << "the prompt must wait again";
    EXPECT_TRUE(read_file(dir / "a/toto.001") == parts[0]);
    ASSERT_TRUE(drive.swap(disk));
    child.send("\n");
    RunResult r = child.finish();
    EXPECT_EQ(r.out, split_console("toto.zip", "75",
                                   {done("a/toto.001"), prompted("a/toto.002"),
                                    prompted("a/toto.002"), done("a/toto.002")}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(list_dir(dir / "a"), "toto.002");
    EXPECT_TRUE(read_file(dir / "a/toto.002") == parts[1]);
}

TEST_F(Disks, JoiningAsksForTheDiskOfEachPart) {
    const std::string data = random_bytes(200000, 22);
    write_file(dir / "toto.zip", data);
    ASSERT_EQ(run_dorvane({"d", "toto.zip", "75", "store"}, "", dir.path()).status, 0);
    auto put_on_disk = [&](const char *name) {
        return std::system(
                   ("cp " + dir.path() + "/store/" + name + " " + dir.path() + "/a/").c_str()) == 0;
    };
    ASSERT_TRUE(put_on_disk("toto.001"));

    Child child({"a", "a/toto", "out"}, dir.path());
    for (const char *name : {"toto.002", "toto.003"}) {
        ASSERT_TRUE(child.wait_for_output(std::string("Insert disk to load a/") + name + "..."))
            << child.output();
        // The part read last is closed: the disk can come out.
        ASSERT_TRUE(drive.swap(disk));
        ASSERT_TRUE(put_on_disk(name));
        child.send("\n");
    }
    RunResult r = child.finish();
    EXPECT_EQ(r.out, assembly_log("a/toto", "out/toto", part_names("a/toto", 3), success,
                                  {"a/toto.002", "a/toto.003"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

// A disk that stays full is asked for again after each answer, until the
// input ends.
TEST_F(Disks, ADiskThatStaysFullAbortsTheSplit) {
    write_file(dir / "toto.zip", random_bytes(300 * KB, 23));
    RunResult r = run_dorvane({"d", "toto.zip", "200", "a/"}, "\n", dir.path());
    EXPECT_EQ(r.out,
              split_console("toto.zip", "200", {prompted("a/toto.001"), prompted("a/toto.001")},
                            "Program aborted !\n"));
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(list_dir(dir / "a"), "");
}

TEST_F(Disks, APartAsLargeAsTheDiskFillsIt) {
    // Part 1 of a 100 Kb split, header included, fills the 100 Kb disk exactly;
    // part 2 then needs another disk.
    write_file(dir / "toto.zip", random_bytes(300 * KB, 24));
    RunResult fits = run_dorvane({"d", "toto.zip", "100", "a"}, "", dir.path());
    EXPECT_NE(
        fits.out.find("Saving a/toto.001\nInsert disk to save a/toto.002...Program aborted !\n"),
        std::string::npos)
        << fits.out;
    EXPECT_EQ(size_of(dir / "a/toto.001"), 100 * KB);
}

TEST_F(Disks, TheDiskCanComeOutWhileTheScreenIsHeld) {
    // With the hold switch the program waits after its last line; the disk it
    // wrote to is not kept busy meanwhile, whether the split ended well or not.
    write_file(dir / "small.zip", random_bytes(60000, 27)); // parts of 40960 and 19048
    write_file(dir / "toto.zip", random_bytes(200000, 28)); // part 2 of 75 Kb does not fit
    struct Case {
        const char *source;
        const char *size;
        const char *last_line;
    } cases[] = {
        {"small.zip", "40", "No problem !\n"},
        {"toto.zip", "75", "Program aborted !\n"},
    };
    for (const auto &c : cases) {
        Child child({"dh", c.source, c.size, "a"}, dir.path());
        if (std::string(c.source) == "toto.zip") {
            ASSERT_TRUE(child.wait_for_output("Insert disk to save a/toto.002..."))
                << child.output();
            child.send("q\n"); // the same full disk: the user gives up
        }
        ASSERT_TRUE(child.wait_for_output(c.last_line + closing_line())) << child.output();
        EXPECT_TRUE(child.still_running_after(100));
        EXPECT_TRUE(drive.swap(disk)) << c.source << ": the disk is still busy";
        child.send("\n");
        RunResult r = child.finish();
        EXPECT_EQ(r.status, std::string(c.source) == "toto.zip" ? 8 : 0);
    }
}

// A destination that is not there (a stick not yet plugged in) is asked for
// like a full disk: the split goes on once it is there.
TEST(MissingDestination, IsAskedForAndUsedOnceItIsMounted) {
    TempDir dir;
    const std::string data = random_bytes(200000, 25);
    write_file(dir / "toto.zip", data);
    Child child({"d", "toto.zip", "75", "stick"}, dir.path());
    ASSERT_TRUE(child.wait_for_output("Insert disk to save stick/toto.001...")) << child.output();
    EXPECT_TRUE(child.still_running_after(100));
    EXPECT_FALSE(exists(dir / "stick"));
    SmallDisk stick(dir / "stick", "size=1m");
    if (!stick.mounted()) {
        child.finish();
        GTEST_SKIP() << stick.why_not();
    }
    child.send("\n");
    RunResult r = child.finish();
    EXPECT_EQ(r.out, disassembly_log("toto.zip", "75", part_names("stick/toto", 3), success,
                                     {"stick/toto.001"}));
    EXPECT_EQ(r.status, 0);
    mkdir((dir / "out").c_str(), 0755);
    EXPECT_EQ(run_dorvane({"a", "stick/toto", "out"}, "", dir.path()).status, 0);
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

// Two exFAT sticks swapped under one mount path, as a desktop mounts sticks
// that carry the same label: free space as the stick's file system reports it.
TEST(ExfatSticks, CarryASplitAcrossASwapAndBack) {
    TempDir dir;
    Stick first(dir / "first.img", 8 << 20), second(dir / "second.img", 8 << 20);
    if (!first.ready() || !second.ready())
        GTEST_SKIP() << (first.ready() ? second.why_not() : first.why_not());
    // Parts of 2000 Kb: three fit on an 8 MiB stick (6,275,072 bytes free
    // after formatting), the fourth does not.
    const std::string data = random_bytes(9000000, 26);
    write_file(dir / "big.bin", data);
    const std::string stick = dir / "stick";
    ASSERT_TRUE(first.plug(stick)) << "cannot mount the first stick";

    Child split({"d", "big.bin", "2000", "stick"}, dir.path());
    ASSERT_TRUE(split.wait_for_output("Insert disk to save stick/big.004...")) << split.output();
    ASSERT_TRUE(first.pull());
    ASSERT_TRUE(second.plug(stick)) << "cannot mount the second stick";
    split.send("\n");
    RunResult r = split.finish();
    EXPECT_EQ(r.out, disassembly_log("big.bin", "2000", part_names("stick/big", 5), success,
                                     {"stick/big.004"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(list_dir(stick), "big.004 big.005");
    ASSERT_TRUE(second.pull());

    // Back from the sticks, in the order they were filled.
    ASSERT_TRUE(first.plug(stick));
    EXPECT_EQ(list_dir(stick), "big.001 big.002 big.003");
    mkdir((dir / "out").c_str(), 0755);
    Child join({"a", "stick/big", "out"}, dir.path());
    ASSERT_TRUE(join.wait_for_output("Insert disk to load stick/big.004...")) << join.output();
    ASSERT_TRUE(first.pull());
    ASSERT_TRUE(second.plug(stick));
    join.send("\n");
    RunResult back = join.finish();
    EXPECT_EQ(back.out, assembly_log("stick/big", "out/big", part_names("stick/big", 5), success,
                                     {"stick/big.004"}));
    EXPECT_EQ(back.status, 0);
    EXPECT_TRUE(read_file(dir / "out/big.bin") == data);
}

} // namespace
