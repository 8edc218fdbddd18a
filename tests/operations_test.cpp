// The operations run in the test's own process on a disk in memory: the disk
// prompts, a disk without room, a disk swapped while a prompt waits, files in
// the way of a part, failures by cause, and what is put on the medium when.
// No root is needed and no real disk is touched; what only a kernel shows
// (tmpfs, FUSE, inodes, mounts) is tested on real disks elsewhere. The
// sample is cut into 75 Kb parts: 76800, 76800 and 38408 bytes, each full
// part written as a first block of 59392 bytes and a rest of 17408.
#include "console/keys.h"
#include "parts/assemble.h"
#include "parts/disassemble.h"
#include "support/expect.h"
#include "support/memory_disk.h"
#include "support/table.h"
#include "support/tree.h"

#include <cerrno>
#include <cstdio>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::size_t sample_length = 192000;
const std::uint64_t part_size = 75 * 1024;
const long whole = static_cast<long>(part_size);
const long last = static_cast<long>(sample_length + 8 - 2 * part_size);
constexpr std::size_t FIRST_BLOCK = 59392;

std::error_code cause(int error) {
    return {error, std::generic_category()};
}

// What a run printed, and its status.
struct Outcome {
    std::string out;
    StatusCode status = -1;
};

// The console text of a split of '/src/toto.zip' into 75 Kb parts, and of a
// join of '/a/toto' (or `stem`) into '/out'; "$" in `lines` is the parts'
// folder.
std::string split_text(const std::string &lines, const std::string &folder = "/a") {
    std::string text = "Disassemble file /src/toto.zip\nin 75 Kb parts\n\n" + lines;
    for (std::size_t at; (at = text.find('$')) != std::string::npos;)
        text.replace(at, 1, folder);
    return text;
}

std::string join_text(const std::string &lines, const std::string &folder = "/a") {
    std::string text = "Assemble file $/toto\nto /out/toto\n\n" + lines;
    for (std::size_t at; (at = text.find('$')) != std::string::npos;)
        text.replace(at, 1, folder);
    return text;
}

class InMemory : public ::testing::Test {
  protected:
    void SetUp() override {
        data = random_bytes(sample_length, 11);
        parts = expected_parts(data, "zip", part_size);
        disk.write("/src/toto.zip", data);
        disk.make_folder("/out");
        // Each wait takes the next scripted answer, which may swap disks
        // first; past the script, the input has ended.
        set_answer_source([this] {
            if (answers.empty())
                return Answer::input_ended;
            const std::function<Answer()> next = answers.front();
            answers.pop_front();
            return next();
        });
    }
    void TearDown() override { set_answer_source({}); }

    Outcome split(const std::string &destination = "/a", const SplitExtras &extras = {}) {
        testing::internal::CaptureStdout();
        Outcome run;
        run.status = disassemble_file(disk, "/src/toto.zip", "75", destination.c_str(), extras);
        run.out = testing::internal::GetCapturedStdout();
        return run;
    }

    Outcome join(const std::string &first = "/a/toto") {
        testing::internal::CaptureStdout();
        Outcome run;
        run.status = assemble_file(disk, first.c_str(), "/out");
        run.out = testing::internal::GetCapturedStdout();
        return run;
    }

    // An answer that takes the disk in /a out and puts `next` in.
    std::function<Answer()> swap_to(const MemoryDisk::Disk &next) {
        return [this, next] {
            disk.take_out("/a");
            disk.put_in("/a", next);
            return Answer::go_on;
        };
    }

    // The bytes of `name` on `volume`, whether it is in a drive or not; none
    // when it is not there.
    static std::optional<std::string> on(const MemoryDisk::Disk &volume, const std::string &name) {
        const auto found = volume->entries.find(name);
        if (found == volume->entries.end())
            return std::nullopt;
        return found->second.data->bytes;
    }

    MemoryDisk disk;
    std::deque<std::function<Answer()>> answers;
    std::string data;
    std::vector<std::string> parts;
};

// ---------------------------------------------------------------------------
// Disks without room, and disks swapped at a prompt.

// The disk says it has room, and fills while part 2 is written: part 2 is
// removed from it, what was written is put on the medium before the prompt,
// and part 2 goes whole on the next disk, the source read again from where
// it starts.
TEST_F(InMemory, APartThatFindsNoRoomAsItIsWrittenGoesWholeOnTheNextDisk) {
    const MemoryDisk::Disk first = disk.new_disk(2 * part_size - 100);
    first->claimed_free = std::uint64_t{1} << 30;
    const MemoryDisk::Disk second = disk.new_disk(std::uint64_t{1} << 30);
    disk.put_in("/a", first);
    answers = {swap_to(second)};

    const Outcome run = split();
    EXPECT_EQ(run.out, split_text("Saving $/toto.001\nSaving $/toto.002\n"
                                  "Insert disk to save $/toto.002...Saving $/toto.002\n"
                                  "Saving $/toto.003\n\nNo problem !\n"));
    EXPECT_EQ(run.status, status_ok);
    EXPECT_EQ(on(first, "toto.001"), parts[0]);
    EXPECT_FALSE(on(first, "toto.002")) << "the unfinished part is not left on the full disk";
    EXPECT_FALSE(on(second, "toto.001"));
    EXPECT_EQ(on(second, "toto.002"), parts[1]);
    EXPECT_EQ(on(second, "toto.003"), parts[2]);
    EXPECT_EQ(disk.log(),
              (std::vector<std::string>{"remove /a/toto.002", "flush_volume /a /a/toto.001",
                                        "flush_volume /a /a/toto.003"}));
}

// The user answers with the full disk still in: asked again, and at the end
// of input the split is aborted; nothing is left half written.
TEST_F(InMemory, ADiskStillFullAfterTheAnswerIsAskedForAgainUntilTheInputEnds) {
    const MemoryDisk::Disk full = disk.new_disk(100000);
    disk.put_in("/a", full);
    answers = {[] { return Answer::go_on; }};

    const Outcome run = split();
    EXPECT_EQ(run.out, split_text("Saving $/toto.001\nInsert disk to save $/toto.002..."
                                  "Insert disk to save $/toto.002...Program aborted !\n"));
    EXPECT_EQ(run.status, status_aborted);
    EXPECT_EQ(disk.names_in("/a"), "toto.001");
    EXPECT_EQ(disk.log(), (std::vector<std::string>{"flush_volume /a /a/toto.001"}));
}

// 'q' at the prompt gives up at once, with nothing more printed but the
// report.
TEST_F(InMemory, QuittingAtThePromptAbortsTheSplit) {
    disk.put_in("/a", disk.new_disk(100000));
    answers = {[] { return Answer::quit; }};
    const Outcome run = split();
    EXPECT_EQ(run.out, split_text("Saving $/toto.001\nInsert disk to save $/toto.002..."
                                  "Program aborted !\n"));
    EXPECT_EQ(run.status, status_aborted);
}

// On the second disk, a plain file stands at part 3's name, and this set's
// part 1 is not there: it may be a later part of another file's set, and is
// left alone. Another disk is asked for.
TEST_F(InMemory, APlainFileAtALaterPartsNameOnAnotherDiskAsksForAnotherDisk) {
    const MemoryDisk::Disk first = disk.new_disk(2 * part_size);
    const MemoryDisk::Disk second = disk.new_disk(std::uint64_t{1} << 30);
    const MemoryDisk::Disk third = disk.new_disk(std::uint64_t{1} << 30);
    disk.put_in("/a", second);
    disk.write("/a/toto.003", "another set's third part");
    disk.take_out("/a");
    disk.put_in("/a", first);
    answers = {swap_to(second), swap_to(third)};

    const Outcome run = split();
    EXPECT_EQ(run.out, split_text("Saving $/toto.001\nSaving $/toto.002\n"
                                  "Insert disk to save $/toto.003...Saving $/toto.003\n"
                                  "Insert disk to save $/toto.003...Saving $/toto.003\n"
                                  "\nNo problem !\n"));
    EXPECT_EQ(run.status, status_ok);
    EXPECT_EQ(on(second, "toto.003"), "another set's third part");
    EXPECT_EQ(on(third, "toto.003"), parts[2]);
    EXPECT_EQ(on(first, "toto.002"), parts[1]);
}

// An old part 1 of this same file on a full disk is written over: its room
// counts, and no disk is asked for it.
TEST_F(InMemory, AnOldPartOneOfThisFileOnAFullDiskLeavesItsRoom) {
    const MemoryDisk::Disk first = disk.new_disk(part_size + 3000);
    disk.put_in("/a", first);
    disk.write("/a/toto.001", parts[0]);
    answers = {swap_to(disk.new_disk(std::uint64_t{1} << 30))};

    const Outcome run = split();
    EXPECT_EQ(run.out, split_text("Saving $/toto.001\nInsert disk to save $/toto.002..."
                                  "Saving $/toto.002\nSaving $/toto.003\n\nNo problem !\n"));
    EXPECT_EQ(run.status, status_ok);
    EXPECT_EQ(on(first, "toto.001"), parts[0]);
}

// Another file's part 1 ('toto.mkv' cut before 'toto.zip') on a full disk
// frees nothing, since the split never writes over it: another disk is asked
// for, and the file is left as it was.
TEST_F(InMemory, AnotherFilesPartOneOnAFullDiskAsksForAnotherDisk) {
    const MemoryDisk::Disk first = disk.new_disk(part_size + 3000);
    disk.put_in("/a", first);
    const std::string other = header_bytes("mkv", 150000) + std::string(part_size - 8, 'm');
    disk.write("/a/toto.001", other);
    const MemoryDisk::Disk second = disk.new_disk(std::uint64_t{1} << 30);
    answers = {swap_to(second)};

    const Outcome run = split();
    EXPECT_EQ(run.out, split_text("Insert disk to save $/toto.001...Saving $/toto.001\n"
                                  "Saving $/toto.002\nSaving $/toto.003\n\nNo problem !\n"));
    EXPECT_EQ(run.status, status_ok);
    EXPECT_EQ(on(first, "toto.001"), other);
    EXPECT_EQ(on(second, "toto.001"), parts[0]);
}

// The same file's part 1 on a disk with room is written over; another file's
// is refused outright.
TEST_F(InMemory, AnotherFilesPartOneOnADiskWithRoomIsNeverWrittenOver) {
    disk.make_folder("/a");
    const std::string other = header_bytes("mkv", 150000) + "mkv data";
    disk.write("/a/toto.001", other);
    const Outcome run = split();
    EXPECT_EQ(run.out, split_text("Saving $/toto.001\nCannot create file !\n"));
    EXPECT_EQ(run.status, status_cannot_create);
    EXPECT_EQ(disk.read("/a/toto.001"), other);
}

// A link at a part's name, or a file with another name, is never written
// through, on a disk with room or without.
TEST_F(InMemory, LinksAtAPartsNameAreNeverWrittenThrough) {
    disk.make_folder("/a");
    disk.write("/keep", "keep");
    disk.symlink("/keep", "/a/toto.001");
    const Outcome linked = split();
    EXPECT_EQ(linked.out, split_text("Saving $/toto.001\nCannot create file !\n"));
    EXPECT_EQ(linked.status, status_cannot_create);
    EXPECT_EQ(disk.read("/keep"), "keep");

    ASSERT_EQ(disk.remove("/a/toto.001"), std::error_code());
    disk.hard_link("/keep", "/a/toto.001");
    const Outcome hard = split();
    EXPECT_EQ(hard.out, split_text("Saving $/toto.001\nCannot create file !\n"));
    EXPECT_EQ(hard.status, status_cannot_create);
    EXPECT_EQ(disk.read("/keep"), "keep");
}

// The join asks for the disk of a part that is not there, and goes on with
// the disk put in at the prompt.
TEST_F(InMemory, TheJoinAsksForAMissingPartAndTakesTheDiskPutIn) {
    const MemoryDisk::Disk first = disk.new_disk(std::uint64_t{1} << 30);
    const MemoryDisk::Disk second = disk.new_disk(std::uint64_t{1} << 30);
    disk.put_in("/a", second);
    disk.write("/a/toto.002", parts[1]);
    disk.write("/a/toto.003", parts[2]);
    disk.take_out("/a");
    disk.put_in("/a", first);
    disk.write("/a/toto.001", parts[0]);
    answers = {swap_to(second)};

    const Outcome run = join();
    EXPECT_EQ(run.out, join_text("Loading $/toto.001\nInsert disk to load $/toto.002..."
                                 "Loading $/toto.002\nLoading $/toto.003\n\nNo problem !\n"));
    EXPECT_EQ(run.status, status_ok);
    EXPECT_EQ(disk.read("/out/toto.zip"), data);
    EXPECT_EQ(disk.names_in("/out"), "toto.zip");
}

// A part still missing at the end of input ends the join: nothing is left
// under the rebuilt name, nor the file it was written to.
TEST_F(InMemory, AJoinWhosePartStaysMissingIsAbortedAndLeavesNothing) {
    disk.write("/a/toto.001", parts[0]);
    disk.write("/a/toto.003", parts[2]);
    answers = {[] { return Answer::go_on; }};
    const Outcome run = join();
    EXPECT_EQ(run.out, join_text("Loading $/toto.001\nInsert disk to load $/toto.002..."
                                 "Insert disk to load $/toto.002...Program aborted !\n"));
    EXPECT_EQ(run.status, status_aborted);
    EXPECT_EQ(disk.names_in("/out"), "");
}

// A part damaged after a checked split, with its recovery volume beside it,
// is rebuilt in the rebuilt file from the volume and the other parts.
TEST_F(InMemory, ADamagedPartIsRebuiltFromTheRecoveryVolume) {
    disk.make_folder("/p");
    const Outcome cut = split("/p", SplitExtras{true, true});
    ASSERT_EQ(cut.status, status_ok) << cut.out;
    EXPECT_EQ(cut.out, split_text("Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\n"
                                  "Saving $/toto.vol0+1.par2\n\nNo problem !\n",
                                  "/p"));
    EXPECT_EQ(disk.names_in("/p"), "toto.001 toto.002 toto.003 toto.par2 toto.sha256 "
                                   "toto.vol0+1.par2");
    std::string damaged = parts[1];
    damaged[1000] = static_cast<char>(damaged[1000] ^ 0x5A);
    disk.write("/p/toto.002", damaged);

    const Outcome run = join("/p/toto");
    EXPECT_EQ(run.out, join_text("Loading $/toto.001\nLoading $/toto.002\nLoading $/toto.003\n"
                                 "Loading $/toto.vol0+1.par2\nRebuilt $/toto.002\n\nNo problem !\n",
                                 "/p"));
    EXPECT_EQ(run.status, status_ok);
    EXPECT_EQ(disk.read("/out/toto.zip"), data);
    EXPECT_EQ(disk.read("/p/toto.002"), damaged) << "the join only reads the parts";
}

// ---------------------------------------------------------------------------
// A checked split whose disk is full at a prompt, and the user frees room on
// that same disk: the manifest and PAR2 index this run wrote there are its
// own, carried on as if no prompt had come between. A manifest that no longer
// holds what the run wrote stays refused.

struct SameDiskAgain {
    std::string name;
    SplitExtras extras;
    bool manifest_changed = false; // while the prompt waits, a byte is added to it
    std::string lines;
    StatusCode status = status_ok;
};

std::vector<SameDiskAgain> same_disk_rows() {
    const std::string again =
        "Saving $/toto.001\nInsert disk to save $/toto.002...Saving $/toto.002\n";
    return {
        {"Check", {true, false}, false, again + "Saving $/toto.003\n\nNo problem !\n"},
        {"Recovery",
         {true, true},
         false,
         again + "Saving $/toto.003\nSaving $/toto.vol0+1.par2\n\nNo problem !\n"},
        {"ManifestChangedMeanwhile",
         {true, false},
         true,
         again + "Cannot create file !\n",
         status_cannot_create},
    };
}

class SameDiskAfterThePrompt : public InMemory,
                               public ::testing::WithParamInterface<SameDiskAgain> {};

TEST_P(SameDiskAfterThePrompt, CarriesOnTheFilesThisRunWroteThere) {
    const SameDiskAgain &row = GetParam();
    // The same split on a disk with room: what the files beside the parts
    // should hold.
    disk.make_folder("/p");
    ASSERT_EQ(split("/p", row.extras).status, status_ok);
    const MemoryDisk::Disk stick = disk.new_disk(300000);
    disk.put_in("/a", stick);
    disk.write("/a/filler", std::string(200000, 'f'));
    answers = {[this, &row] {
        EXPECT_FALSE(disk.remove("/a/filler"));
        if (row.manifest_changed)
            disk.write("/a/toto.sha256", *disk.read("/a/toto.sha256") + "\n");
        return Answer::go_on;
    }};

    const Outcome run = split("/a", row.extras);
    EXPECT_EQ(run.out, split_text(row.lines));
    EXPECT_EQ(run.status, row.status);
    if (row.status != status_ok)
        return;
    EXPECT_EQ(disk.read("/a/toto.sha256"), disk.read("/p/toto.sha256"));
    std::vector<std::string> names = {"toto.001", "toto.002", "toto.003"};
    if (row.extras.recovery)
        names.insert(names.end(), {"toto.par2", "toto.vol0+1.par2"});
    for (const std::string &name : names)
        EXPECT_TRUE(on(stick, name) == disk.read("/p/" + name)) << name;
}

TABLE_ROWS(SameDiskAfterThePrompt, same_disk_rows());

// ---------------------------------------------------------------------------
// A split over an older set of the same file: where its part 1 replaced the
// old one, the old set's manifest and PAR2 files that the new split does not
// write are stale, and go; a link or a file with other names at those names
// is never touched.

struct ResplitRow {
    std::string name;
    SplitExtras before;
    SplitExtras now;
    bool linked_index = false; // the old index has a second name
    std::string left;          // the folder's names afterwards
};

std::vector<ResplitRow> resplit_rows() {
    return {
        {"RecoveryThenPlain", {true, true}, {}, false, "toto.001 toto.002 toto.003"},
        {"RecoveryThenCheck",
         {true, true},
         {true, false},
         false,
         "toto.001 toto.002 toto.003 toto.sha256"},
        {"CheckThenPlain", {true, false}, {}, false, "toto.001 toto.002 toto.003"},
        {"IndexWithASecondNameStays",
         {true, true},
         {},
         true,
         "keep.par2 toto.001 toto.002 toto.003 toto.par2"},
    };
}

class Resplit : public InMemory, public ::testing::WithParamInterface<ResplitRow> {};

TEST_P(Resplit, LeavesNoStaleFilesOfTheOldSet) {
    const ResplitRow &row = GetParam();
    disk.make_folder("/a");
    ASSERT_EQ(split("/a", row.before).status, status_ok);
    if (row.linked_index)
        disk.hard_link("/a/toto.par2", "/a/keep.par2");
    // Another version of the file, of the same length.
    const std::string changed = random_bytes(sample_length, 12);
    disk.write("/src/toto.zip", changed);

    const Outcome run = split("/a", row.now);
    EXPECT_EQ(run.status, status_ok) << run.out;
    EXPECT_EQ(disk.names_in("/a"), row.left);
    if (row.linked_index)
        return;
    const Outcome joined = join();
    EXPECT_EQ(joined.status, status_ok) << joined.out;
    EXPECT_TRUE(disk.read("/out/toto.zip") == changed);
}

TABLE_ROWS(Resplit, resplit_rows());

// ---------------------------------------------------------------------------
// What is put on the medium, and when.

// A host that flushes whole volumes flushes the removable disk once, after the
// last part; a fixed disk that was not swapped is left to the system.
TEST_F(InMemory, ARemovableDiskIsFlushedOnceAtTheEnd) {
    disk.put_in("/a", disk.new_disk(std::uint64_t{1} << 30, DriveKind::removable));
    ASSERT_EQ(split().status, status_ok);
    EXPECT_EQ(disk.log(), (std::vector<std::string>{"flush_volume /a /a/toto.003"}));

    disk.put_in("/f", disk.new_disk(std::uint64_t{1} << 30));
    const std::size_t before = disk.log().size();
    ASSERT_EQ(split("/f").status, status_ok);
    EXPECT_EQ(disk.log().size(), before) << "nothing flushed on a fixed disk";
}

// Where no volume flushes whole (Windows), every file written is put on its
// medium as it is closed, and the flush at the end comes down to the last
// part, unless that was the last file put there: with a manifest closed
// after it, it is flushed again.
TEST_F(InMemory, WithoutVolumeFlushesEachFileIsPutOnTheMediumAsItIsClosed) {
    disk.set_flushes_volumes(false);
    disk.put_in("/a", disk.new_disk(std::uint64_t{1} << 30, DriveKind::removable));
    ASSERT_EQ(split().status, status_ok);
    EXPECT_EQ(disk.log(),
              (std::vector<std::string>{"put_on_medium /a/toto.001", "put_on_medium /a/toto.002",
                                        "put_on_medium /a/toto.003"}));

    disk.put_in("/c", disk.new_disk(std::uint64_t{1} << 30, DriveKind::removable));
    const std::size_t before = disk.log().size();
    ASSERT_EQ(split("/c", SplitExtras{true, false}).status, status_ok);
    EXPECT_EQ(
        std::vector<std::string>(disk.log().begin() + static_cast<long>(before), disk.log().end()),
        (std::vector<std::string>{"put_on_medium /c/toto.001", "put_on_medium /c/toto.002",
                                  "put_on_medium /c/toto.003", "put_on_medium /c/toto.sha256",
                                  "flush_volume /c /c/toto.003"}));
}

// The rebuilt file on a removable disk is put on it, its name with it, before
// the join says it went well; on a host without volume flushes too, its data
// put there once before the rename, then its name.
TEST_F(InMemory, TheRebuiltFileOnARemovableDiskIsOnItBeforeTheJoinEnds) {
    disk.write("/p/toto.001", parts[0]);
    disk.write("/p/toto.002", parts[1]);
    disk.write("/p/toto.003", parts[2]);
    disk.take_out("/out");
    disk.put_in("/out", disk.new_disk(std::uint64_t{1} << 30, DriveKind::removable));
    ASSERT_EQ(join("/p/toto").status, status_ok);
    EXPECT_EQ(disk.log(), (std::vector<std::string>{"put_on_medium /out/.toto.zip.dorvane~",
                                                    "flush_volume /out /out/toto.zip"}));
    EXPECT_EQ(disk.read("/out/toto.zip"), data);

    disk.set_flushes_volumes(false);
    ASSERT_EQ(disk.remove("/out/toto.zip"), std::error_code());
    const std::size_t before = disk.log().size();
    ASSERT_EQ(join("/p/toto").status, status_ok);
    EXPECT_EQ(
        std::vector<std::string>(disk.log().begin() + static_cast<long>(before), disk.log().end()),
        (std::vector<std::string>{"put_on_medium /out/.toto.zip.dorvane~",
                                  "flush_volume /out /out/toto.zip"}));
}

// ---------------------------------------------------------------------------
// Failures by cause, where they happen in the data rather than at a call
// number: the transfer block may change and these still hold.

struct SplitFault {
    const char *name;
    std::vector<MemoryDisk::Fault> faults;
    const char *lines; // after the heading lines; "$" is the parts' folder
    StatusCode status;
    std::vector<long> kept; // bytes of each part left, -1 for none
};

using Op = MemoryDisk::Op;

MemoryDisk::Fault at(Op op, const char *path, int error, std::uint64_t offset, int times = 1) {
    MemoryDisk::Fault fault;
    fault.op = op;
    fault.path = path;
    fault.error = cause(error);
    fault.offset = offset;
    fault.times = times;
    return fault;
}

MemoryDisk::Fault nth(Op op, const char *path, int error, std::uint64_t number = 1) {
    MemoryDisk::Fault fault;
    fault.op = op;
    fault.path = path;
    fault.error = cause(error);
    fault.nth = number;
    return fault;
}

std::vector<SplitFault> split_faults() {
    const std::uint64_t part_two = part_size - 8; // its first byte in the source
    return {
        {"SourceCannotBeOpened",
         {nth(Op::open, "/src/toto.zip", EACCES)},
         "File does not exist !\n",
         status_file_missing,
         {-1, -1, -1}},
        {"SourceFailsInPartTwosSecondBlock",
         {at(Op::read, "/src/toto.zip", EIO, part_two + FIRST_BLOCK + 10)},
         "Saving $/toto.001\nSaving $/toto.002\nLoading error !\n",
         status_loading_error,
         {whole, FIRST_BLOCK, -1}},
        {"SourceFailsInPartOnesFirstBlock",
         {at(Op::read, "/src/toto.zip", EIO, 100)},
         "Saving $/toto.001\nLoading error !\n",
         status_loading_error,
         {-1, -1, -1}},
        {"PartThreeCannotBeCreated",
         {nth(Op::create, "/a/toto.003", EACCES)},
         "Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\nCannot create file !\n",
         status_cannot_create,
         {whole, whole, -1}},
        {"PartTwosSecondBlockCannotBeWritten",
         {at(Op::write, "/a/toto.002", EIO, FIRST_BLOCK)},
         "Saving $/toto.001\nSaving $/toto.002\nSaving error !\n",
         status_saving_error,
         {whole, FIRST_BLOCK, -1}},
        {"PartThreeCannotBeWrittenNorClosed",
         {at(Op::write, "/a/toto.003", EIO, 0), nth(Op::close, "/a/toto.003", EIO)},
         "Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\nSaving error !\n"
         "Saving error !\n",
         status_saving_error,
         {whole, whole, 0}},
        {"PartOneCannotBeClosed",
         {nth(Op::close, "/a/toto.001", EIO)},
         "Saving $/toto.001\nSaving error !\n",
         status_saving_error,
         {whole, -1, -1}},
        // A file-size limit is no full disk: another disk would not help.
        {"PartTwoPastTheFileSizeLimit",
         {at(Op::write, "/a/toto.002", EFBIG, FIRST_BLOCK)},
         "Saving $/toto.001\nSaving $/toto.002\nSaving error !\n",
         status_saving_error,
         {whole, FIRST_BLOCK, -1}},
        // No room (ENOSPC, EDQUOT) as a part is created, written or closed is
        // the full disk the prompt is for: the part is removed, and written
        // again whole after the answer. Here the input has ended: the disk in
        // place is looked at once more, and now has room.
        {"PartOnesSecondBlockOverQuota",
         {at(Op::write, "/a/toto.001", EDQUOT, FIRST_BLOCK)},
         "Saving $/toto.001\nInsert disk to save $/toto.001...Saving $/toto.001\n"
         "Saving $/toto.002\nSaving $/toto.003\n\nNo problem !\n",
         status_ok,
         {whole, whole, last}},
        {"NoRoomToCreatePartThree",
         {nth(Op::create, "/a/toto.003", ENOSPC)},
         "Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\n"
         "Insert disk to save $/toto.003...Saving $/toto.003\n\nNo problem !\n",
         status_ok,
         {whole, whole, last}},
        {"NoRoomAsPartThreeIsClosed",
         {nth(Op::close, "/a/toto.003", EDQUOT)},
         "Saving $/toto.001\nSaving $/toto.002\nSaving $/toto.003\n"
         "Insert disk to save $/toto.003...Saving $/toto.003\n\nNo problem !\n",
         status_ok,
         {whole, whole, last}},
        // Still no room after the answer, at the end of input: aborted, and
        // the unfinished part not left behind.
        {"NoRoomForPartTwoAgainAfterTheAnswer",
         {at(Op::write, "/a/toto.002", ENOSPC, FIRST_BLOCK, 2)},
         "Saving $/toto.001\nSaving $/toto.002\nInsert disk to save $/toto.002..."
         "Saving $/toto.002\nProgram aborted !\n",
         status_aborted,
         {whole, -1, -1}},
        // A run that prompted flushes after its last part before it says the
        // split went well: a flush that fails says it did not.
        {"FlushAfterTheLastPartFails",
         {at(Op::write, "/a/toto.002", ENOSPC, 0), nth(Op::flush, "/a", EIO, 2)},
         "Saving $/toto.001\nSaving $/toto.002\nInsert disk to save $/toto.002..."
         "Saving $/toto.002\nSaving $/toto.003\nSaving error !\n",
         status_saving_error,
         {whole, whole, last}},
    };
}

class SplitFaults : public InMemory, public ::testing::WithParamInterface<SplitFault> {};

TEST_P(SplitFaults, ReportTheFailureAndKeepWhatWasWritten) {
    const SplitFault &row = GetParam();
    disk.make_folder("/a");
    for (const MemoryDisk::Fault &fault : row.faults)
        disk.add_fault(fault);
    const Outcome run = split();
    EXPECT_EQ(run.out, split_text(row.lines));
    EXPECT_EQ(run.status, row.status);
    for (std::size_t k = 0; k < row.kept.size(); ++k) {
        const std::string name = "/a/toto.00" + std::to_string(k + 1);
        const std::optional<std::string> part = disk.read(name);
        if (row.kept[k] < 0) {
            EXPECT_FALSE(part) << name;
            continue;
        }
        ASSERT_TRUE(part) << name;
        EXPECT_EQ(*part, parts[k].substr(0, static_cast<std::size_t>(row.kept[k]))) << name;
    }
    EXPECT_EQ(disk.read("/src/toto.zip"), data) << "the source never changes";
}

TABLE_ROWS(SplitFaults, split_faults());

struct JoinFault {
    const char *name;
    std::vector<MemoryDisk::Fault> faults;
    const char *lines;
    StatusCode status;
    bool rebuilt; // the whole file is at its name; else nothing is in /out
};

std::vector<JoinFault> join_faults() {
    const char *temporary = "/out/.toto.zip.dorvane~";
    return {
        {"PartTwoOpensAfterThePrompt",
         {nth(Op::open, "/a/toto.002", EIO)},
         "Loading $/toto.001\nInsert disk to load $/toto.002...Loading $/toto.002\n"
         "Loading $/toto.003\n\nNo problem !\n",
         status_ok,
         true},
        {"HeaderBlockCannotBeRead",
         {at(Op::read, "/a/toto.001", EIO, 0)},
         "Loading $/toto.001\nLoading error !\n",
         status_loading_error,
         false},
        {"PartTwoFailsInItsSecondBlock",
         {at(Op::read, "/a/toto.002", EIO, FIRST_BLOCK + 1)},
         "Loading $/toto.001\nLoading $/toto.002\nLoading error !\n",
         status_loading_error,
         false},
        {"OutputCannotBeCreated",
         {nth(Op::create, temporary, EACCES)},
         "Loading $/toto.001\nCannot create file !\n",
         status_cannot_create,
         false},
        {"NoRoomForTheOutput",
         {at(Op::write, temporary, ENOSPC, 0)},
         "Loading $/toto.001\nSaving error !\n",
         status_saving_error,
         false},
        {"PartTwosDataCannotBeWritten",
         {at(Op::write, temporary, EIO, part_size - 8 + 10)},
         "Loading $/toto.001\nLoading $/toto.002\nSaving error !\n",
         status_saving_error,
         false},
        {"OutputCannotBeClosed",
         {nth(Op::close, temporary, EIO)},
         "Loading $/toto.001\nLoading $/toto.002\nLoading $/toto.003\nSaving error !\n",
         status_saving_error,
         false},
        {"OutputCannotBePutOnTheMedium",
         {nth(Op::flush, temporary, EIO)},
         "Loading $/toto.001\nLoading $/toto.002\nLoading $/toto.003\nSaving error !\n",
         status_saving_error,
         false},
        {"PartCloseIsNotAFailure",
         {nth(Op::close, "/a/toto.002", EIO)},
         "Loading $/toto.001\nLoading $/toto.002\nLoading $/toto.003\n\nNo problem !\n",
         status_ok,
         true},
    };
}

class JoinFaults : public InMemory, public ::testing::WithParamInterface<JoinFault> {};

TEST_P(JoinFaults, ReportTheFailureAndLeaveThePartsAlone) {
    const JoinFault &row = GetParam();
    for (std::size_t k = 0; k < parts.size(); ++k)
        disk.write("/a/toto.00" + std::to_string(k + 1), parts[k]);
    for (const MemoryDisk::Fault &fault : row.faults)
        disk.add_fault(fault);
    const Outcome run = join();
    EXPECT_EQ(run.out, join_text(row.lines));
    EXPECT_EQ(run.status, row.status);
    if (row.rebuilt) {
        EXPECT_EQ(disk.names_in("/out"), "toto.zip");
        EXPECT_EQ(disk.read("/out/toto.zip"), data);
    } else {
        EXPECT_EQ(disk.names_in("/out"), "") << "a failed join leaves nothing, not even its "
                                                "temporary";
    }
    for (std::size_t k = 0; k < parts.size(); ++k)
        EXPECT_EQ(disk.read("/a/toto.00" + std::to_string(k + 1)), parts[k]);
}

TABLE_ROWS(JoinFaults, join_faults());

} // namespace
