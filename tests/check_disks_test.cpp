// --check and --recovery across real small disks: each disk checks on its
// own, the recovery volume goes after the last part, the set comes back from
// its disks gathered or swapped at the prompts, and the manifest's room is
// counted before each part. tmpfs disks mounted by the test as root; skipped
// otherwise.
#include "support/causes.h"
#include "support/disk.h"
#include "support/expect.h"
#include "support/run.h"
#include "support/table.h"
#include "support/tree.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t KB = 1024;

// Runs `command` in the shell, its output dropped; its exit status.
int shell(const std::string &command) {
    const int status = std::system(("{ " + command + "; } >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool par2_installed() {
    return shell("command -v par2") == 0;
}

const std::string VOLUME = "toto.vol0+1.par2";

// 100 Kb sticks: one 75 Kb part and its manifest and index fit, two parts do
// not; the recovery volume (a part's length and the index) takes a stick of
// its own.
class RecoverySticks : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to mount small tmpfs disks";
        mkdir((dir / "out").c_str(), 0755);
        data = random_bytes(300000, 47); // four parts: 76800 x 3 and 69608
        write_file(dir / "toto.zip", data);
    }
    // Copies what the stick in the drive holds to stick<k>, as a user keeps
    // a full stick.
    void keep_stick(int k) {
        const std::string kept = dir / ("stick" + std::to_string(k));
        ASSERT_EQ(mkdir(kept.c_str(), 0755), 0);
        ASSERT_EQ(shell("cp " + dir / "a" + "/* " + kept), 0);
    }
    // Splits toto.zip in 75 Kb parts with `option` onto sticks swapped at each
    // prompt; what each holds is kept in stick1, stick2...; the number of
    // sticks filled.
    int split_onto_sticks(SmallDisk &drive, const std::string &option) {
        std::vector<std::string> saved = part_names("a/toto", 4);
        if (option == "--recovery")
            saved.push_back("a/" + VOLUME);
        const std::vector<std::string> prompted(saved.begin() + 1, saved.end());
        Child child({"d", "toto.zip", "75", "a", option}, dir.path());
        int k = 1;
        for (const std::string &name : prompted) {
            EXPECT_TRUE(child.wait_for_output("Insert disk to save " + name + "..."))
                << child.output();
            keep_stick(k++);
            EXPECT_TRUE(drive.swap(stick));
            child.send("\n");
        }
        const RunResult r = child.finish();
        EXPECT_EQ(r.out, disassembly_log("toto.zip", "75", saved, success, prompted));
        EXPECT_EQ(causes_misfit(r.out, r.err), "");
        EXPECT_EQ(failure_causes(r.err), "");
        EXPECT_EQ(r.status, 0);
        keep_stick(k);
        return k;
    }
    // Puts the kept stick `k` in the drive: a fresh disk holding its files.
    void put_in(SmallDisk &drive, int k) {
        ASSERT_TRUE(drive.swap(stick));
        ASSERT_EQ(shell("cp " + dir / ("stick" + std::to_string(k)) + "/* " + dir / "a"), 0);
    }
    int in(const std::string &folder, const std::string &command) {
        return shell("cd '" + dir / folder + "' && " + command);
    }
    TempDir dir;
    std::string data;
    const std::string stick = "size=" + std::to_string(100 * KB);
};

// What each stick holds: its part, its own manifest listing that part only,
// and for a recovery set the PAR2 index; the volume alone on the last.
TEST_F(RecoverySticks, EachStickChecksItsOwnParts) {
    for (const std::string option : {"--check", "--recovery"}) {
        SCOPED_TRACE(option);
        SmallDisk drive(dir / "a", stick);
        if (!drive.mounted())
            GTEST_SKIP() << drive.why_not();
        const int sticks = split_onto_sticks(drive, option);
        ASSERT_EQ(sticks, option == "--recovery" ? 5 : 4);
        const std::vector<std::string> parts = expected_parts(data, "zip", 75 * KB);
        for (int k = 1; k <= 4; ++k) {
            const std::string kept = "stick" + std::to_string(k);
            const std::string part = part_names("toto", 4)[k - 1];
            EXPECT_EQ(list_dir(dir / kept),
                      part + (option == "--recovery" ? " toto.par2" : "") + " toto.sha256");
            EXPECT_TRUE(read_file(dir / (kept + "/" + part)) == parts[k - 1]) << part;
            const std::string manifest = read_file(dir / (kept + "/toto.sha256"));
            EXPECT_EQ(manifest.size(), 64 + 2 + part.size() + 1) << manifest;
            EXPECT_EQ(manifest.substr(64), "  " + part + "\n");
            EXPECT_EQ(in(kept, "sha256sum --strict -c toto.sha256"), 0) << kept;
            EXPECT_EQ(in(kept, "sha256sum --strict -c --ignore-missing toto.sha256"), 0) << kept;
            if (option == "--recovery") {
                EXPECT_TRUE(read_file(dir / (kept + "/toto.par2")) ==
                            read_file(dir / "stick1/toto.par2"))
                    << "the same index on every stick";
            }
        }
        if (option == "--recovery") {
            EXPECT_EQ(list_dir(dir / "stick5"), VOLUME);
        }
        ASSERT_EQ(shell("rm -rf " + dir / "stick*"), 0);
    }
}

// The sticks copied into one folder, their manifests put end to end: the
// whole set as sha256sum, par2 and the join see it; with a part deleted,
// the join rebuilds it from the volume.
TEST_F(RecoverySticks, GatheredInOneFolderTheyJoinAndRebuildALostPart) {
    SmallDisk drive(dir / "a", stick);
    if (!drive.mounted())
        GTEST_SKIP() << drive.why_not();
    ASSERT_EQ(split_onto_sticks(drive, "--recovery"), 5);
    mkdir((dir / "all").c_str(), 0755);
    for (int k = 1; k <= 5; ++k) {
        const std::string kept = dir / ("stick" + std::to_string(k));
        ASSERT_EQ(shell("cp " + kept + "/toto.[0-9v]* " + dir / "all"), 0);
        if (k <= 4) {
            ASSERT_EQ(shell("cp " + kept + "/toto.par2 " + dir / "all" + " && cat " + kept +
                            "/toto.sha256 >>" + dir / "all/toto.sha256"),
                      0);
        }
    }
    EXPECT_EQ(in("all", "sha256sum --strict -c toto.sha256"), 0);
    if (par2_installed()) {
        EXPECT_EQ(in("all", "par2 verify toto.par2"), 0);
    }

    const std::vector<std::string> parts = part_names("all/toto", 4);
    RunResult whole = run_dorvane({"a", "all/toto", "out"}, "", dir.path());
    EXPECT_EQ(whole.out, assembly_log("all/toto", "out/toto", parts));
    EXPECT_EQ(whole.status, 0);
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);

    ASSERT_EQ(std::remove((dir / "out/toto.zip").c_str()), 0);
    ASSERT_EQ(std::remove((dir / "all/toto.003").c_str()), 0);
    RunResult rebuilt = run_dorvane({"a", "all/toto", "out"}, "", dir.path());
    EXPECT_EQ(rebuilt.out, join_console("all/toto", "out/toto",
                                        {done(parts[0]), done(parts[1]), prompted(parts[2]),
                                         done(parts[3]), done("all/" + VOLUME)},
                                        "Rebuilt all/toto.003\n" + std::string(success)));
    EXPECT_EQ(rebuilt.status, 0);
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

// The sticks put in one after the other at the join's prompts, each checked
// against its own manifest.
struct SwapRow {
    std::string name;
    int flipped;    // the part whose bit is flipped on its stick, or 0
    bool lost_last; // the last part's stick is lost: the volume's comes instead
};

std::vector<SwapRow> swap_rows() {
    return {{"EveryStick", 0, false}, {"Part2Damaged", 2, false}, {"LastStickLost", 0, true}};
}

class SwappedSticks : public RecoverySticks, public ::testing::WithParamInterface<SwapRow> {};

TEST_P(SwappedSticks, RebuildTheFile) {
    const SwapRow &row = GetParam();
    SmallDisk drive(dir / "a", stick);
    if (!drive.mounted())
        GTEST_SKIP() << drive.why_not();
    ASSERT_EQ(split_onto_sticks(drive, "--recovery"), 5);
    if (row.flipped) {
        const std::string part = dir / ("stick" + std::to_string(row.flipped) + "/" +
                                        part_names("toto", 4)[row.flipped - 1]);
        std::string bytes = read_file(part);
        bytes[100] = static_cast<char>(bytes[100] ^ 0x01);
        write_file(part, bytes);
    }
    put_in(drive, 1);
    const std::vector<std::string> parts = part_names("a/toto", 4);
    Child join({"a", "a/toto", "out"}, dir.path());
    std::vector<PartEvent> events{done(parts[0])};
    for (int k = 2; k <= 4; ++k) {
        ASSERT_TRUE(join.wait_for_output("Insert disk to load " + parts[k - 1] + "..."))
            << join.output();
        events.push_back(prompted(parts[k - 1]));
        const bool lost = row.lost_last && k == 4;
        put_in(drive, lost ? 5 : k);
        if (lost)
            break; // the input ends: the part is lost, the volume is in the drive
        join.send("\n");
        events.push_back(done(parts[k - 1]));
    }
    std::string tail = success;
    if (row.flipped) {
        ASSERT_TRUE(join.wait_for_output("Insert disk to load a/" + VOLUME + "..."))
            << join.output();
        events.push_back(prompted("a/" + VOLUME));
        put_in(drive, 5);
        join.send("\n");
    }
    if (row.flipped || row.lost_last) {
        events.push_back(done("a/" + VOLUME));
        tail = "Rebuilt " + parts[row.flipped ? row.flipped - 1 : 3] + "\n" + tail;
    }
    const RunResult r = join.finish();
    EXPECT_EQ(r.out, join_console("a/toto", "out/toto", events, tail));
    EXPECT_EQ(causes_misfit(r.out, r.err), "");
    EXPECT_EQ(failure_causes(r.err), "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

TABLE_ROWS(SwappedSticks, swap_rows());

// The manifest's room is counted before each part: a disk that holds a part
// to its last byte has no room left for the part's manifest line. Parts of
// 76 Kb on a disk of 76 Kb: a plain split fills it with part 1, a checked one
// asks for another disk before part 1. Room is counted in the disk's blocks
// (4 Kb pages on a tmpfs): a part of 75 Kb leaves 1 Kb of bytes on that disk,
// room for a line by bytes, but not one block, which the line would need.
struct RoomRow {
    std::string name;
    std::string option;
    std::string prompted; // the part the first prompt asks a disk for
    std::string kb = "76";
};

std::vector<RoomRow> room_rows() {
    return {
        {"PlainSplitFillsTheDisk", "", "a/toto.002"},
        {"CheckAsksForAnotherDisk", "--check", "a/toto.001"},
        {"RecoveryAsksForAnotherDisk", "--recovery", "a/toto.001"},
        {"PlainSplitFillsTheDisksBlocks", "", "a/toto.002", "75"},
        {"CheckAsksForAnotherDiskWithBytesButNoBlockLeft", "--check", "a/toto.001", "75"},
        {"RecoveryAsksForAnotherDiskWithBytesButNoBlockLeft", "--recovery", "a/toto.001", "75"}};
}

class ManifestRoom : public ::testing::TestWithParam<RoomRow> {};

TEST_P(ManifestRoom, IsCountedBeforeEachPart) {
    const RoomRow &row = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount small tmpfs disks";
    TempDir dir;
    const std::string tight = "size=" + std::to_string(76 * KB);
    SmallDisk drive(dir / "a", tight);
    if (!drive.mounted())
        GTEST_SKIP() << drive.why_not();
    const std::string data = random_bytes(100000, 48); // two parts, the first 75 or 76 Kb
    write_file(dir / "toto.zip", data);
    const std::vector<std::string> parts = expected_parts(data, "zip", std::stoull(row.kb) * KB);
    ASSERT_EQ(parts.size(), 2u);
    std::vector<std::string> args{"d", "toto.zip", row.kb, "a"};
    if (!row.option.empty())
        args.push_back(row.option);

    Child child(args, dir.path());
    ASSERT_TRUE(child.wait_for_output("Insert disk to save " + row.prompted + "..."))
        << child.output();
    EXPECT_TRUE(child.still_running_after(100));
    if (row.option.empty()) {
        EXPECT_EQ(list_dir(dir / "a"), "toto.001");
        EXPECT_TRUE(read_file(dir / "a/toto.001") == parts[0]);
    } else {
        EXPECT_EQ(list_dir(dir / "a"), "") << "nothing is begun on a disk without its room";
    }
    // A larger disk takes the rest.
    ASSERT_TRUE(drive.swap("size=1m"));
    child.send("\n");
    const RunResult r = child.finish();
    std::vector<std::string> saved = part_names("a/toto", 2);
    if (row.option == "--recovery")
        saved.push_back("a/" + VOLUME);
    EXPECT_EQ(r.out, disassembly_log("toto.zip", row.kb, saved, success, {row.prompted}));
    EXPECT_EQ(r.status, 0);
    if (!row.option.empty()) {
        EXPECT_EQ(shell("cd '" + dir / "a" + "' && sha256sum --strict -c toto.sha256"), 0);
    }
}

TABLE_ROWS(ManifestRoom, room_rows());

} // namespace

namespace {

// A checked split whose disk is full at a prompt, and the user makes room on
// that same disk: the manifest and index the run wrote there are its own, and
// it goes on with them; the disk then checks its three parts on its own.
class SameDiskAgain : public ::testing::TestWithParam<std::string> {};

TEST_P(SameDiskAgain, GoesOnWithTheFilesTheRunWroteThere) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount small tmpfs disks";
    const std::string option = GetParam();
    TempDir dir;
    write_file(dir / "toto.zip", random_bytes(160000, 48)); // 76800, 76800, 6408
    // 300 Kb: after 200 Kb of filler, part 1 and its files fit, part 2 does not.
    SmallDisk drive(dir / "a", "size=" + std::to_string(300 * KB));
    if (!drive.mounted())
        GTEST_SKIP() << drive.why_not();
    write_file(dir / "a/filler", std::string(200 * KB, 'f'));
    std::vector<std::string> saved = part_names("a/toto", 3);
    if (option == "--recovery")
        saved.push_back("a/" + VOLUME);

    Child child({"d", "toto.zip", "75", "a", option}, dir.path());
    ASSERT_TRUE(child.wait_for_output("Insert disk to save a/toto.002...")) << child.output();
    ASSERT_EQ(std::remove((dir / "a/filler").c_str()), 0);
    child.send("\n");
    const RunResult r = child.finish();
    EXPECT_EQ(r.out, disassembly_log("toto.zip", "75", saved, success, {"a/toto.002"}));
    EXPECT_EQ(failure_causes(r.err), "");
    EXPECT_EQ(r.status, 0);
    const std::string manifest = read_file(dir / "a/toto.sha256");
    EXPECT_EQ(shell("cd '" + dir / "a" + "' && sha256sum --strict -c toto.sha256"), 0) << manifest;
    EXPECT_EQ(manifest.size(), 3 * (64 + 2 + 8 + 1)) << manifest;
    if (option == "--recovery" && par2_installed()) {
        EXPECT_EQ(shell("cd '" + dir / "a" + "' && par2 verify toto.par2"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Options, SameDiskAgain, ::testing::Values("--check", "--recovery"),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             return info.param.substr(2) == "check" ? std::string("Check")
                                                                    : std::string("Recovery");
                         });

} // namespace
