// A part that finds no room as it is created, written or closed (ENOSPC,
// EDQUOT) is the full disk the save prompt is for: it is removed, the disk
// asked for, and the part written again whole. The flushes around the
// prompts and the hand-over of written data to writeback, watched through the
// fault-injecting build. The sample is the one of the injected failures:
// 192000 bytes in 75 Kb parts, each full part written in two blocks (59392
// and 17408 bytes), the last part (38408 bytes) in one.
#include "fault_support.h"
#include "support/run.h"
#include "support/tree.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr std::size_t KB = 1024;
const std::size_t part_size = 75 * KB;
const long whole = part_size;
const long last = 192000 + 8 - 2 * part_size;

struct NoRoomCase {
    const char *point;
    const char *rules;
    const char *lines; // after the two heading lines; "$" is the parts folder
    int status;
    std::vector<long> kept;
    const char *err;
};

void PrintTo(const NoRoomCase &c, std::ostream *os) {
    *os << c.point;
}

class NoRoom : public ::testing::TestWithParam<NoRoomCase> {};

// Standard input is at its end: the prompt's wait returns at once, and the
// folder, which has room, is taken as the new disk.
TEST_P(NoRoom, PromptsAndWritesThePartAgainWhole) {
    const NoRoomCase &c = GetParam();
    TempDir dir;
    const std::string data = random_bytes(192000, 51);
    const std::string source = dir / "toto.zip";
    const std::string dest = dir / "parts";
    write_file(source, data);
    mkdir(dest.c_str(), 0755);

    RunResult r;
    {
        FaultRules rules(c.rules);
        r = run_dorvane({"d", source, "75", dest});
    }
    EXPECT_EQ(r.out, console("Disassemble file " + source + "\nin 75 Kb parts\n\n" +
                             with_folder(c.lines, dest)));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    expect_parts(dest, expected_parts(data, "zip", part_size), c.kept);
    EXPECT_TRUE(read_file(source) == data) << "the source must never change";
}

INSTANTIATE_TEST_SUITE_P(
    Points, NoRoom,
    ::testing::Values(
        // The first block of part 2 finds no room: the part is written again
        // from its first byte, the source read again from that part's offset.
        // A run that prompted flushes before the prompt and after its last part.
        NoRoomCase{"FirstWriteOfAPart",
                   "write:toto.002:1:ENOSPC,sync:*:*:log",
                   "Saving $/toto.001\nSaving $/toto.002\nInsert disk to save $/toto.002..."
                   "Saving $/toto.002\nSaving $/toto.003\n\nNo problem !\n",
                   0,
                   {whole, whole, last},
                   "fault: write toto.002 #1 ENOSPC\nfault: sync parts #1 log\n"
                   "fault: sync parts #2 log\n"},
        // Part 1's header goes out again with its data.
        NoRoomCase{"SecondBlockOfPartOneOverQuota",
                   "write:toto.001:2:EDQUOT",
                   "Saving $/toto.001\nInsert disk to save $/toto.001..."
                   "Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\n\nNo problem !\n",
                   0,
                   {whole, whole, last},
                   "fault: write toto.001 #2 EDQUOT\n"},
        NoRoomCase{"CreatingAPart",
                   "create:toto.003:1:ENOSPC",
                   "Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\n"
                   "Insert disk to save $/toto.003...Saving $/toto.003\n\nNo problem !\n",
                   0,
                   {whole, whole, last},
                   "fault: create toto.003 #1 ENOSPC\n"},
        // The data of a part may find no room only as it is closed (a network
        // file system writes it then).
        NoRoomCase{"ClosingAPart",
                   "close:toto.003:1:EDQUOT",
                   "Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\n"
                   "Insert disk to save $/toto.003...Saving $/toto.003\n\nNo problem !\n",
                   0,
                   {whole, whole, last},
                   "fault: close toto.003 #1 EDQUOT\n"},
        // The prompt is answered once: no room on the new disk either aborts,
        // and the unfinished part is not left behind. (Each rule counts the
        // calls it sees until it fires: the second sees the second try only.)
        NoRoomCase{"WriteAgainAfterTheAnswer",
                   "write:toto.002:1:ENOSPC,write:toto.002:1:ENOSPC",
                   "Saving $/toto.001\nSaving $/toto.002\nInsert disk to save $/toto.002..."
                   "Saving $/toto.002\nProgram aborted !\n",
                   8,
                   {whole, -1, -1},
                   "fault: write toto.002 #1 ENOSPC\nfault: write toto.002 #1 ENOSPC\n"},
        NoRoomCase{"SecondBlockAgainAfterTheAnswer",
                   "write:toto.002:2:ENOSPC,write:toto.002:2:ENOSPC",
                   "Saving $/toto.001\nSaving $/toto.002\nInsert disk to save $/toto.002..."
                   "Saving $/toto.002\nProgram aborted !\n",
                   8,
                   {whole, -1, -1},
                   "fault: write toto.002 #2 ENOSPC\nfault: write toto.002 #2 ENOSPC\n"},
        NoRoomCase{"CreateAgainAfterTheAnswer",
                   "create:toto.002:1:ENOSPC,create:toto.002:1:ENOSPC",
                   "Saving $/toto.001\nSaving $/toto.002\nInsert disk to save $/toto.002..."
                   "Saving $/toto.002\nProgram aborted !\n",
                   8,
                   {whole, -1, -1},
                   "fault: create toto.002 #1 ENOSPC\nfault: create toto.002 #1 ENOSPC\n"},
        // A file-size limit is no full disk: another disk would not help.
        NoRoomCase{"FileTooLargeStaysASavingError",
                   "write:toto.002:2:EFBIG",
                   "Saving $/toto.001\nSaving $/toto.002\nSaving error !\n",
                   7,
                   {whole, 59392, -1},
                   "fault: write toto.002 #2 EFBIG\n"},
        // A run that prompted flushes after its last part, before it says the
        // split went well: a flush that fails says it did not.
        NoRoomCase{"FlushAfterTheLastPartFails",
                   "write:toto.002:1:ENOSPC,sync:*:2:EIO",
                   "Saving $/toto.001\nSaving $/toto.002\nInsert disk to save $/toto.002..."
                   "Saving $/toto.002\nSaving $/toto.003\nSaving error !\n",
                   7,
                   {whole, whole, last},
                   "fault: write toto.002 #1 ENOSPC\nfault: sync parts #2 EIO\n"}),
    [](const ::testing::TestParamInfo<NoRoomCase> &info) { return info.param.point; });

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
        FaultRules rules("writeback:toto.zip:*:log");
        r = run_dorvane({"a", "parts/toto", "out"}, "", dir.path());
    }
    EXPECT_EQ(r.status, 0);
    // Every few MiB: more than once in 20 MiB, far fewer than once a part.
    const std::size_t handed =
        static_cast<std::size_t>(std::count(r.err.begin(), r.err.end(), '\n'));
    EXPECT_GE(handed, 2u) << r.err;
    EXPECT_LE(handed, 5u) << r.err;
    EXPECT_EQ(r.err.find("fault: writeback toto.zip #1 log\n"), 0u) << r.err;
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

} // namespace
