// Every I/O failure point of both operations, one at a time, through the
// fault-injecting build of the program: the console text, the exit status,
// and what stays on disk. The sample is cut into 75 Kb parts, so each full
// part is written in two blocks (59392 and 17408 bytes) and the last part,
// 38408 bytes, in one:
//
//   source reads   #1 [0,59384)  #2 [59384,76792)  #3 [76792,136184)
//                  #4 [136184,153592)  #5 [153592,192000)
//   toto.001       #1 59392 bytes (header first)  #2 17408
//   toto.002       #1 59392  #2 17408
//   toto.003       #1 38408
#include "fault_support.h"
#include "support/causes.h"
#include "support/run.h"
#include "support/table.h"
#include "support/tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const std::size_t sample_length = 192000;
const std::size_t part_size = 75 * 1024;
const int part_count = 3;

// Standard error holds only the layer's reports and the causes of the
// failures and prompts, so the run ended normally with nothing else to say (a
// sanitizer or a crash would say something).
void expect_only_fault_reports(const RunResult &r) {
    EXPECT_EQ(causes_misfit(r.out, r.err), "");
}

struct SplitCase {
    const char *name; // the failure point
    const char *rules;
    const char *lines; // after the two heading lines; "$" is the parts folder
    int status;
    std::vector<long> kept;
    const char *err; // the layer's reports
};

// Test names carry the failure point; the case prints as that name too.
void PrintTo(const SplitCase &c, std::ostream *os) {
    *os << c.name;
}

class InjectedSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(InjectedSplit, ReportsTheFailureAndKeepsWhatWasWritten) {
    const SplitCase &c = GetParam();
    TempDir dir;
    const std::string data = random_bytes(sample_length, 5);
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
    EXPECT_EQ(lines_starting(r.err, "fault: "), c.err);
    EXPECT_EQ(causes_misfit(r.out, r.err), "");
    expect_parts(dest, expected_parts(data, "zip", part_size), c.kept);
    EXPECT_TRUE(read_file(source) == data) << "the source must never change";
}

const long whole = part_size;
const long last = sample_length + 8 - 2 * part_size;

INSTANTIATE_TEST_SUITE_P(
    FailurePoints, InjectedSplit,
    ::testing::Values(
        SplitCase{"SourceCannotBeOpened",
                  "open:toto.zip:1:EACCES",
                  "File does not exist !\n",
                  4,
                  {-1, -1, -1},
                  "fault: open toto.zip #1 EACCES\n"},
        SplitCase{"FirstReadFails",
                  "read:toto.zip:1:EIO",
                  "Saving $/toto.001\nLoading error !\n",
                  6,
                  {-1, -1, -1},
                  "fault: read toto.zip #1 EIO\n"},
        SplitCase{"SourceEndsBeforePartTwo",
                  "read:toto.zip:@80000:eof",
                  "Saving $/toto.001\nSaving $/toto.002\nLoading error !\n",
                  6,
                  {whole, -1, -1},
                  "fault: read toto.zip #3 eof\n"},
        SplitCase{"ReadFailsInsidePartTwo",
                  "read:toto.zip:4:EIO",
                  "Saving $/toto.001\nSaving $/toto.002\nLoading error !\n",
                  6,
                  {whole, 59392, -1},
                  "fault: read toto.zip #4 EIO\n"},
        SplitCase{"LastBlockComesBackShort",
                  "read:toto.zip:@191999:eof",
                  "Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\nLoading error !\n",
                  6,
                  {whole, whole, -1},
                  "fault: read toto.zip #5 eof\n"},
        SplitCase{"PartOneCannotBeCreated",
                  "create:toto.001:1:EACCES",
                  "Saving $/toto.001\nCannot create file !\n",
                  2,
                  {-1, -1, -1},
                  "fault: create toto.001 #1 EACCES\n"},
        SplitCase{"PartThreeCannotBeCreated",
                  "create:toto.003:1:EIO",
                  "Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\nCannot create file !\n",
                  2,
                  {whole, whole, -1},
                  "fault: create toto.003 #1 EIO\n"},
        SplitCase{"FirstWriteFails",
                  "write:toto.001:1:EIO",
                  "Saving $/toto.001\nSaving error !\n",
                  7,
                  {0, -1, -1},
                  "fault: write toto.001 #1 EIO\n"},
        SplitCase{"LastWriteOfAPartFails",
                  "write:toto.002:2:EIO",
                  "Saving $/toto.001\nSaving $/toto.002\nSaving error !\n",
                  7,
                  {whole, 59392, -1},
                  "fault: write toto.002 #2 EIO\n"},
        SplitCase{"WriteAndCloseOfTheLastPartFail",
                  "write:toto.003:1:EIO,close:toto.003:1:EIO",
                  "Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\nSaving error !\n"
                  "Saving error !\n",
                  7,
                  {whole, whole, 0},
                  "fault: write toto.003 #1 EIO\nfault: close toto.003 #1 EIO\n"},
        SplitCase{"PartOneCannotBeClosed",
                  "close:toto.001:1:EIO",
                  "Saving $/toto.001\nSaving error !\n",
                  7,
                  {whole, -1, -1},
                  "fault: close toto.001 #1 EIO\n"},
        SplitCase{"LastPartCannotBeClosed",
                  "close:toto.003:1:EIO",
                  "Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\nSaving error !\n",
                  7,
                  {whole, whole, last},
                  "fault: close toto.003 #1 EIO\n"},
        SplitCase{"SourceCloseIsNotAFailure",
                  "close:toto.zip:1:EIO",
                  "Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\n\nNo problem !\n",
                  0,
                  {whole, whole, last},
                  "fault: close toto.zip #1 EIO\n"}),
    NameOfRow());

// A part that finds no room as it is created, written or closed (ENOSPC,
// EDQUOT) is the full disk the save prompt is for: it is removed, the disk
// asked for, and the part written again whole. Standard input is at its end:
// the prompt's wait returns at once, and the folder, which has room, is taken
// as the new disk.
INSTANTIATE_TEST_SUITE_P(
    NoRoom, InjectedSplit,
    ::testing::Values(
        // The first block of part 2 finds no room: the part is written again
        // from its first byte, the source read again from that part's offset.
        // A run that prompted flushes before the prompt and after its last part.
        SplitCase{"FirstWriteOfAPart",
                  "write:toto.002:1:ENOSPC,sync:*:*:log",
                  "Saving $/toto.001\nSaving $/toto.002\nInsert disk to save $/toto.002..."
                  "Saving $/toto.002\nSaving $/toto.003\n\nNo problem !\n",
                  0,
                  {whole, whole, last},
                  "fault: write toto.002 #1 ENOSPC\nfault: sync parts #1 log\n"
                  "fault: sync parts #2 log\n"},
        // Part 1's header goes out again with its data.
        SplitCase{"SecondBlockOfPartOneOverQuota",
                  "write:toto.001:2:EDQUOT",
                  "Saving $/toto.001\nInsert disk to save $/toto.001..."
                  "Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\n\nNo problem !\n",
                  0,
                  {whole, whole, last},
                  "fault: write toto.001 #2 EDQUOT\n"},
        SplitCase{"CreatingAPart",
                  "create:toto.003:1:ENOSPC",
                  "Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\n"
                  "Insert disk to save $/toto.003...Saving $/toto.003\n\nNo problem !\n",
                  0,
                  {whole, whole, last},
                  "fault: create toto.003 #1 ENOSPC\n"},
        // The data of a part may find no room only as it is closed (a network
        // file system writes it then).
        SplitCase{"ClosingAPart",
                  "close:toto.003:1:EDQUOT",
                  "Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\n"
                  "Insert disk to save $/toto.003...Saving $/toto.003\n\nNo problem !\n",
                  0,
                  {whole, whole, last},
                  "fault: close toto.003 #1 EDQUOT\n"},
        // The prompt is answered once: no room on the new disk either aborts,
        // and the unfinished part is not left behind. (Each rule counts the
        // calls it sees until it fires: the second sees the second try only.)
        SplitCase{"WriteAgainAfterTheAnswer",
                  "write:toto.002:1:ENOSPC,write:toto.002:1:ENOSPC",
                  "Saving $/toto.001\nSaving $/toto.002\nInsert disk to save $/toto.002..."
                  "Saving $/toto.002\nProgram aborted !\n",
                  8,
                  {whole, -1, -1},
                  "fault: write toto.002 #1 ENOSPC\nfault: write toto.002 #1 ENOSPC\n"},
        SplitCase{"SecondBlockAgainAfterTheAnswer",
                  "write:toto.002:2:ENOSPC,write:toto.002:2:ENOSPC",
                  "Saving $/toto.001\nSaving $/toto.002\nInsert disk to save $/toto.002..."
                  "Saving $/toto.002\nProgram aborted !\n",
                  8,
                  {whole, -1, -1},
                  "fault: write toto.002 #2 ENOSPC\nfault: write toto.002 #2 ENOSPC\n"},
        SplitCase{"CreateAgainAfterTheAnswer",
                  "create:toto.002:1:ENOSPC,create:toto.002:1:ENOSPC",
                  "Saving $/toto.001\nSaving $/toto.002\nInsert disk to save $/toto.002..."
                  "Saving $/toto.002\nProgram aborted !\n",
                  8,
                  {whole, -1, -1},
                  "fault: create toto.002 #1 ENOSPC\nfault: create toto.002 #1 ENOSPC\n"},
        // A file-size limit is no full disk: another disk would not help.
        SplitCase{"FileTooLargeStaysASavingError",
                  "write:toto.002:2:EFBIG",
                  "Saving $/toto.001\nSaving $/toto.002\nSaving error !\n",
                  7,
                  {whole, 59392, -1},
                  "fault: write toto.002 #2 EFBIG\n"},
        // A run that prompted flushes after its last part, before it says the
        // split went well: a flush that fails says it did not.
        SplitCase{"FlushAfterTheLastPartFails",
                  "write:toto.002:1:ENOSPC,sync:*:2:EIO",
                  "Saving $/toto.001\nSaving $/toto.002\nInsert disk to save $/toto.002..."
                  "Saving $/toto.002\nSaving $/toto.003\nSaving error !\n",
                  7,
                  {whole, whole, last},
                  "fault: write toto.002 #1 ENOSPC\nfault: sync parts #2 EIO\n"}),
    NameOfRow());

struct JoinCase {
    const char *name; // the failure point
    const char *rules;
    const char *lines; // after the heading lines; "$" is the parts folder
    int status;
    long kept; // bytes of the rebuilt file, whole, or -1: nothing left in the folder
    const char *err;
};

void PrintTo(const JoinCase &c, std::ostream *os) {
    *os << c.name;
}

class InjectedJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(InjectedJoin, ReportsTheFailureAndLeavesThePartsAlone) {
    const JoinCase &c = GetParam();
    TempDir dir;
    const std::string data = random_bytes(sample_length, 6);
    const std::string parts_dir = dir / "parts";
    const std::string out_dir = dir / "out";
    mkdir(out_dir.c_str(), 0755);
    const std::vector<std::string> parts = expected_parts(data, "zip", part_size);
    ASSERT_EQ(parts.size(), static_cast<std::size_t>(part_count));
    write_set(parts_dir, parts);

    RunResult r;
    {
        FaultRules rules(c.rules);
        r = run_dorvane({"a", parts_dir + "/toto.001", out_dir});
    }
    EXPECT_EQ(r.out, console("Assemble file " + parts_dir + "/toto\nto " + out_dir + "/toto\n\n" +
                             with_folder(c.lines, parts_dir)));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(lines_starting(r.err, "fault: "), c.err);
    EXPECT_EQ(causes_misfit(r.out, r.err), "");
    if (c.kept < 0) {
        EXPECT_EQ(list_dir(out_dir), "") << "a failed join leaves nothing, not even its temporary";
    } else {
        EXPECT_EQ(list_dir(out_dir), "toto.zip");
        EXPECT_TRUE(read_file(out_dir + "/toto.zip") == data) << "only a whole file takes the name";
    }
    expect_set_untouched(parts_dir, parts);
    EXPECT_EQ(list_dir(parts_dir), "toto.001 toto.002 toto.003");
}

// A part is opened once: it is there exactly when it opens.
INSTANTIATE_TEST_SUITE_P(
    FailurePoints, InjectedJoin,
    ::testing::Values(
        // A part is there exactly when it opens: one that cannot be opened is
        // asked for, and is found once it opens.
        JoinCase{"PartOneCannotBeOpened", "open:toto.001:*:EACCES",
                 "Insert disk to load $/toto.001...Program aborted !\n", 8, -1,
                 "fault: open toto.001 #1 EACCES\nfault: open toto.001 #2 EACCES\n"},
        JoinCase{"PartTwoOpensAfterThePrompt", "open:toto.002:1:EIO",
                 "Loading $/toto.001\nInsert disk to load $/toto.002...Loading $/toto.002\n"
                 "Loading $/toto.003\n\nNo problem !\n",
                 0, 192000, "fault: open toto.002 #1 EIO\n"},
        JoinCase{"HeaderBlockCannotBeRead", "read:toto.001:1:EIO",
                 "Loading $/toto.001\nLoading error !\n", 6, -1, "fault: read toto.001 #1 EIO\n"},
        JoinCase{"PartTwoComesBackShort", "read:toto.002:@60000:eof",
                 "Loading $/toto.001\nLoading $/toto.002\nLoading error !\n", 6, -1,
                 "fault: read toto.002 #2 eof\n"},
        JoinCase{"OutputCannotBeCreated", "create:.toto.zip.dorvane~:1:EACCES",
                 "Loading $/toto.001\nCannot create file !\n", 2, -1,
                 "fault: create .toto.zip.dorvane~ #1 EACCES\n"},
        JoinCase{"FirstWriteFails", "write:.toto.zip.dorvane~:1:ENOSPC",
                 "Loading $/toto.001\nSaving error !\n", 7, -1,
                 "fault: write .toto.zip.dorvane~ #1 ENOSPC\n"},
        JoinCase{"WriteOfPartTwoFails", "write:.toto.zip.dorvane~:3:EIO",
                 "Loading $/toto.001\nLoading $/toto.002\nSaving error !\n", 7, -1,
                 "fault: write .toto.zip.dorvane~ #3 EIO\n"},
        JoinCase{
            "LastWriteAndCloseFail",
            "write:.toto.zip.dorvane~:5:EIO,close:.toto.zip.dorvane~:1:EIO",
            "Loading $/toto.001\nLoading $/toto.002\nLoading $/toto.003\nSaving error !\n"
            "Saving error !\n",
            7, -1,
            "fault: write .toto.zip.dorvane~ #5 EIO\nfault: close .toto.zip.dorvane~ #1 EIO\n"},
        JoinCase{"OutputCannotBeClosed", "close:.toto.zip.dorvane~:1:EIO",
                 "Loading $/toto.001\nLoading $/toto.002\nLoading $/toto.003\nSaving error !\n", 7,
                 -1, "fault: close .toto.zip.dorvane~ #1 EIO\n"},
        JoinCase{"PartCloseIsNotAFailure", "close:toto.002:1:EIO",
                 "Loading $/toto.001\nLoading $/toto.002\nLoading $/toto.003\n\nNo problem !\n", 0,
                 192000, "fault: close toto.002 #1 EIO\n"}),
    NameOfRow());

// Reads and writes that move fewer bytes than asked are not failures: the
// rest follows, and the data comes through whole.
TEST(InjectedShortTransfers, SplitAndJoinStillComeBackWhole) {
    TempDir dir;
    const std::string data = random_bytes(sample_length, 7);
    const std::string source = dir / "toto.zip";
    write_file(source, data);
    mkdir((dir / "parts").c_str(), 0755);
    mkdir((dir / "out").c_str(), 0755);
    FaultRules rules("read:*:*:short,write:*:*:short");

    RunResult split = run_dorvane({"d", source, "75", dir / "parts"});
    EXPECT_EQ(split.status, 0) << split.out;
    expect_only_fault_reports(split);
    EXPECT_NE(split.err.find("fault: write toto.003 #"), std::string::npos) << split.err;
    expect_parts(dir / "parts", expected_parts(data, "zip", part_size), {whole, whole, last});

    RunResult join = run_dorvane({"a", dir / "parts/toto", dir / "out"});
    EXPECT_EQ(join.status, 0) << join.out;
    expect_only_fault_reports(join);
    EXPECT_NE(join.err.find("fault: read toto.003 #"), std::string::npos) << join.err;
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

} // namespace
