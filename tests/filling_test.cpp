// Disks as they really fill: the room a file system spends on its own
// (a folder that grows, inodes), the room of the part a split replaces, a
// mount folder left bare at a prompt, a folder the user may write to but not
// list. Real file systems, mounted by the test as root; skipped otherwise.
#include "support/disk.h"
#include "support/expect.h"
#include "support/run.h"
#include "support/stick.h"
#include "support/table.h"
#include "support/tree.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t KB = 1024;

// Every part in `names` is in `folder` and holds what it should.
void expect_parts_in(const std::string &folder, const std::vector<std::string> &names,
                     const std::vector<std::string> &parts, std::size_t first) {
    std::string listing;
    for (std::size_t k = first; k < first + names.size(); ++k) {
        const std::string &name = names[k - first];
        listing += (listing.empty() ? "" : " ") + name;
        EXPECT_TRUE(read_file(folder + "/" + name) == parts[k - 1]) << name;
    }
    EXPECT_EQ(list_dir(folder), listing);
}

std::vector<std::string> bare_names(const std::string &stem, std::size_t from, std::size_t to) {
    std::vector<std::string> names = part_names(stem, to);
    return std::vector<std::string>(names.begin() + static_cast<long>(from) - 1, names.end());
}

// An exFAT folder holds 42 names in its first 4 KiB cluster (three 32-byte
// entries a name); the 43rd name makes it grow by a cluster. With 43 clusters
// free, 42 parts of 1 Kb take one cluster each and the last cluster free goes
// to the folder as part 43 is created: part 43's data then finds no room,
// though the count made before it said a cluster was free.
TEST(GrowingFolder, ThePartThatFindsNoRoomGoesWholeOnTheNextStick) {
    TempDir dir;
    Stick first(dir / "first.img", 8 << 20), second(dir / "second.img", 8 << 20);
    if (!first.ready() || !second.ready())
        GTEST_SKIP() << (first.ready() ? second.why_not() : first.why_not());
    const std::string stick = dir / "m";
    ASSERT_TRUE(first.plug(stick)) << "cannot mount the first stick";
    ASSERT_EQ(mkdir((stick + "/d").c_str(), 0755), 0);
    struct statvfs vfs;
    ASSERT_EQ(statvfs(stick.c_str(), &vfs), 0);
    ASSERT_EQ(vfs.f_frsize, 4096u) << "the case is built on 4 KiB clusters";
    ASSERT_GT(vfs.f_bavail, 43u);
    write_file(stick + "/filler", std::string((vfs.f_bavail - 43) * vfs.f_frsize, 'f'));
    ASSERT_EQ(statvfs(stick.c_str(), &vfs), 0);
    ASSERT_EQ(vfs.f_bavail, 43u);

    const std::string data = random_bytes(50000, 41); // 49 parts of 1 Kb, the last 856 bytes
    write_file(dir / "s.bin", data);
    const std::vector<std::string> parts = expected_parts(data, "bin", KB);
    ASSERT_EQ(parts.size(), 49u);

    Child split({"d", "s.bin", "1", "m/d"}, dir.path());
    ASSERT_TRUE(split.wait_for_output("Insert disk to save m/d/s.043...")) << split.output();
    EXPECT_TRUE(split.still_running_after(100));
    ASSERT_TRUE(first.pull());
    ASSERT_TRUE(second.plug(stick)) << "cannot mount the second stick";
    ASSERT_EQ(mkdir((stick + "/d").c_str(), 0755), 0); // the same folder on every stick
    split.send("\n");
    RunResult r = split.finish();
    // Part 43 is begun, found to have no room, asked for, and written again.
    std::vector<PartEvent> events;
    for (const std::string &name : part_names("m/d/s", 49)) {
        if (name == "m/d/s.043")
            events.insert(events.end(), {done(name), prompted(name)});
        events.push_back(done(name));
    }
    EXPECT_EQ(r.out, split_console("s.bin", "1", events));
    EXPECT_EQ(r.status, 0);
    expect_parts_in(stick + "/d", bare_names("s", 43, 49), parts, 43);
    ASSERT_TRUE(second.pull());

    // The first stick holds parts 1 to 42 whole, and nothing of part 43.
    ASSERT_TRUE(first.plug(stick));
    expect_parts_in(stick + "/d", bare_names("s", 1, 42), parts, 1);
    mkdir((dir / "out").c_str(), 0755);
    Child join({"a", "m/d/s", "out"}, dir.path());
    ASSERT_TRUE(join.wait_for_output("Insert disk to load m/d/s.043...")) << join.output();
    ASSERT_TRUE(first.pull());
    ASSERT_TRUE(second.plug(stick));
    join.send("\n");
    RunResult back = join.finish();
    EXPECT_EQ(back.status, 0) << back.out;
    EXPECT_TRUE(read_file(dir / "out/s.bin") == data);
}

class SmallDisks : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to mount small tmpfs disks";
        mkdir((dir / "store").c_str(), 0755);
    }
    // Keeps what the disk at `folder` holds, as a user keeps a full disk.
    void store(const std::string &folder) {
        ASSERT_EQ(std::system(("cp " + folder + "/* " + (dir / "store")).c_str()), 0);
    }
    TempDir dir;
};

// Each part takes an inode; a disk without a free one has no room for a new
// part, whatever its free bytes.
TEST_F(SmallDisks, ADiskOutOfInodesIsAskedToBeSwapped) {
    const std::string options = "size=1m,nr_inodes=4"; // the root folder and three parts
    SmallDisk drive(dir / "a", options);
    if (!drive.mounted())
        GTEST_SKIP() << drive.why_not();
    const std::string data = random_bytes(200000, 42); // five parts of 40 Kb
    write_file(dir / "toto.zip", data);
    const std::vector<std::string> parts = expected_parts(data, "zip", 40 * KB);
    ASSERT_EQ(parts.size(), 5u);

    Child child({"d", "toto.zip", "40", "a"}, dir.path());
    ASSERT_TRUE(child.wait_for_output("Insert disk to save a/toto.004...")) << child.output();
    EXPECT_TRUE(child.still_running_after(100));
    store(dir / "a");
    ASSERT_TRUE(drive.swap(options));
    child.send("\n");
    RunResult r = child.finish();
    EXPECT_EQ(r.out,
              disassembly_log("toto.zip", "40", part_names("a/toto", 5), success, {"a/toto.004"}));
    EXPECT_EQ(r.status, 0);
    store(dir / "a");
    expect_parts_in(dir / "store", part_names("toto", 5), parts, 1);
}

// The same split made again onto the disk that holds its previous set: each
// part replaces its namesake, whose room is then free.
TEST_F(SmallDisks, APartReplacingItsNamesakeCountsItsRoomAsFree) {
    SmallDisk drive(dir / "a", "size=96k"); // 24 pages
    if (!drive.mounted())
        GTEST_SKIP() << drive.why_not();
    // Parts of 30720, 30720 and 18568 bytes: 21 pages, 3 left free.
    write_file(dir / "f.bin", random_bytes(80000, 43));
    ASSERT_EQ(run_dorvane({"d", "f.bin", "30", "a"}, "", dir.path()).status, 0);
    const std::string data = random_bytes(80000, 44);
    write_file(dir / "f.bin", data);

    RunResult r = run_dorvane({"d", "f.bin", "30", "a"}, "", dir.path());
    EXPECT_EQ(r.out, disassembly_log("f.bin", "30", part_names("a/f", 3)));
    EXPECT_EQ(r.status, 0);
    expect_parts_in(dir / "a", part_names("f", 3), expected_parts(data, "bin", 30 * KB), 1);
}

// A disk mounted at a fixed folder, taken out at the prompt: after the key,
// what the folder is decides. A bare mount folder of the file system above
// has no disk in it, and nothing is written there, nor into a folder of the
// same name beneath it when the parts go into a folder on the disk; a folder
// made again and mounted, as a desktop does with the next stick, is used.
enum class AtThePrompt { left_bare, made_bare_again, another_disk, made_again_and_mounted };

struct MountFolderRow {
    const char *name;
    AtThePrompt after;
    bool goes_on;
    // The folder on the disk that the parts go into, "" for the mount folder
    // itself. The file system beneath has a folder of that name too.
    const char *sub;
};

void PrintTo(const MountFolderRow &row, std::ostream *os) {
    *os << (row.goes_on ? "goes on" : "aborts") << " into the mount folder";
    if (*row.sub)
        *os << "'s " << row.sub;
}

const MountFolderRow mount_folder_rows[] = {
    {"LeftBare", AtThePrompt::left_bare, false, ""},
    {"RemovedAndMadeAgainBare", AtThePrompt::made_bare_again, false, ""},
    {"AnotherDiskMounted", AtThePrompt::another_disk, true, ""},
    {"RemovedMadeAgainAndMounted", AtThePrompt::made_again_and_mounted, true, ""},
    {"SubfolderLeftBare", AtThePrompt::left_bare, false, "dir"},
    {"SubfolderRemovedAndMadeAgainBare", AtThePrompt::made_bare_again, false, "dir"},
    {"SubfolderOnAnotherDisk", AtThePrompt::another_disk, true, "dir"},
    {"SubfolderRemovedMadeAgainAndMounted", AtThePrompt::made_again_and_mounted, true, "dir"},
};

class MountFolder : public SmallDisks, public ::testing::WithParamInterface<MountFolderRow> {};

TEST_P(MountFolder, IsUsedOnlyWithADiskInIt) {
    const MountFolderRow &row = GetParam();
    const std::string sub = row.sub;
    const std::string options = "size=" + std::to_string(100 * KB); // one 75 Kb part a disk
    const std::string data = random_bytes(200000, 45);
    write_file(dir / "toto.zip", data);
    const std::vector<std::string> parts = expected_parts(data, "zip", 75 * KB);
    ASSERT_EQ(parts.size(), 3u);
    const std::string folder = dir / "stick";
    const std::string dest = sub.empty() ? "stick" : "stick/" + sub;
    const std::string target = dir / dest;
    // The folder of the parts, on the file system beneath and on each disk.
    auto make_sub = [&] { return sub.empty() || mkdir(target.c_str(), 0755) == 0; };
    mkdir(folder.c_str(), 0755);
    ASSERT_TRUE(make_sub());
    SmallDisk drive(folder, options);
    if (!drive.mounted())
        GTEST_SKIP() << drive.why_not();
    ASSERT_TRUE(make_sub());

    Child child({"d", "toto.zip", "75", dest}, dir.path());
    ASSERT_TRUE(child.wait_for_output("Insert disk to save " + dest + "/toto.002..."))
        << child.output();
    EXPECT_TRUE(read_file(target + "/toto.001") == parts[0]);
    store(target);
    ASSERT_TRUE(drive.pull());
    const std::string beneath = list_dir(folder);
    EXPECT_EQ(beneath, sub);
    if (row.after == AtThePrompt::made_bare_again ||
        row.after == AtThePrompt::made_again_and_mounted) {
        if (!sub.empty()) {
            ASSERT_EQ(rmdir(target.c_str()), 0);
        }
        ASSERT_EQ(rmdir(folder.c_str()), 0);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    if (row.after == AtThePrompt::made_bare_again) {
        ASSERT_TRUE(make_sub());
    }
    const bool mounted_again =
        row.after == AtThePrompt::another_disk || row.after == AtThePrompt::made_again_and_mounted;
    if (mounted_again) {
        ASSERT_TRUE(drive.plug(options));
        ASSERT_TRUE(make_sub());
    }
    child.send("\n");
    if (row.goes_on) {
        // Part 2 goes on the new disk; part 3 then needs a third one.
        ASSERT_TRUE(child.wait_for_output("Insert disk to save " + dest + "/toto.003..."))
            << child.output();
        EXPECT_TRUE(read_file(target + "/toto.002") == parts[1]);
        store(target);
        ASSERT_TRUE(drive.swap(options));
        ASSERT_TRUE(make_sub());
        child.send("\n");
    }
    RunResult r = child.finish();
    if (row.goes_on) {
        EXPECT_EQ(r.out, disassembly_log("toto.zip", "75", part_names(dest + "/toto", 3), success,
                                         {dest + "/toto.002", dest + "/toto.003"}));
        EXPECT_EQ(r.status, 0);
        store(target);
        expect_parts_in(dir / "store", part_names("toto", 3), parts, 1);
        // The set, gathered from its disks, joins back.
        ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
        RunResult back = run_dorvane({"a", "store/toto", "out"}, "", dir.path());
        EXPECT_EQ(back.out, assembly_log("store/toto", "out/toto", part_names("store/toto", 3)));
        EXPECT_EQ(back.status, 0);
        EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
    } else {
        // Asked for again after the key, the disk still missing at the end of
        // input.
        EXPECT_EQ(r.out, split_console("toto.zip", "75",
                                       {done(dest + "/toto.001"), prompted(dest + "/toto.002"),
                                        prompted(dest + "/toto.002")},
                                       "Program aborted !\n"));
        EXPECT_EQ(r.status, 8);
        EXPECT_EQ(list_dir(folder), beneath) << "the folder beneath the disk is left as it was";
        EXPECT_EQ(list_dir(target), "") << "nothing is written into a bare folder";
    }
}

TABLE_ROWS(MountFolder, mount_folder_rows);

// A drop folder (mode 0300) that its user may write to but not list: the
// flush before the prompt and after the last part works there too.
TEST_F(SmallDisks, AFolderTheUserCannotListTakesASplitAcrossASwap) {
    const std::string options = "size=" + std::to_string(100 * KB) + ",mode=0300,uid=65534";
    SmallDisk drive(dir / "a", options);
    if (!drive.mounted())
        GTEST_SKIP() << drive.why_not();
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string data = random_bytes(200000, 46);
    write_file(dir / "toto.zip", data);
    ASSERT_EQ(chmod((dir / "toto.zip").c_str(), 0644), 0);
    const std::vector<std::string> parts = expected_parts(data, "zip", 75 * KB);

    AsUser nobody(65534, 65534);
    if (!nobody.why_not().empty())
        GTEST_SKIP() << nobody.why_not();
    Child child({"d", "toto.zip", "75", "a"}, dir.path());
    for (const char *name : {"toto.002", "toto.003"}) {
        ASSERT_TRUE(child.wait_for_output(std::string("Insert disk to save a/") + name + "..."))
            << child.output();
        store(dir / "a");
        ASSERT_TRUE(drive.swap(options));
        child.send("\n");
    }
    RunResult r = child.finish();
    EXPECT_EQ(r.out, disassembly_log("toto.zip", "75", part_names("a/toto", 3), success,
                                     {"a/toto.002", "a/toto.003"}));
    EXPECT_EQ(r.status, 0);
    store(dir / "a");
    expect_parts_in(dir / "store", part_names("toto", 3), parts, 1);
}

} // namespace
