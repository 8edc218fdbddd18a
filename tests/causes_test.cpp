// Every failure and every prompt says its cause on standard error, in one
// line, 'dorvane: <path>: <cause>', while standard output keeps its text.
#include "support/causes.h"
#include "support/disk.h"
#include "support/expect.h"
#include "support/run.h"
#include "support/table.h"
#include "support/tree.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t PHOTO = 5000; // bytes of the file cut: five parts of 1 Kb

struct Failure {
    std::string name;
    std::function<void(const TempDir &)> arrange;
    std::vector<std::string> args;
    std::string input;
    std::string out; // between the banner and the closing line
    int status;
    std::function<std::string()> err;
};

// A run of the split of photo.jpg in 1 Kb parts, up to `tail`.
std::string split_text(const std::string &tail, const std::string &kb = "1") {
    return "Disassemble file photo.jpg\nin " + kb + " Kb parts\n\n" + tail;
}

std::string join_text(const std::string &output, const std::string &tail) {
    return "Assemble file photo\nto " + output + "\n\n" + tail;
}

void nothing(const TempDir &) {}

// photo.jpg cut into photo.001 to photo.005, beside it.
void cut(const TempDir &d) {
    ASSERT_EQ(run_dorvane({"d", "photo.jpg", "1"}, "", d.path()).status, 0);
}

std::vector<Failure> failures() {
    const std::string aborted = "Program aborted !\n";
    return {
        {"SizeThatIsNoSize",
         nothing,
         {"d", "photo.jpg", "1.5x"},
         "",
         "Bad parameters !\n",
         1,
         [] { return "dorvane: 1.5x: not a size: digits, with an optional unit K, M or G\n"; }},
        {"UnknownCommand",
         nothing,
         {"x", "photo.jpg"},
         "",
         "Bad parameters !\n",
         1,
         [] { return "dorvane: x: unknown command; 'dorvane --help' lists them\n"; }},
        {"UnknownOption",
         nothing,
         {"d", "photo.jpg", "1", "--fast"},
         "",
         "Bad parameters !\n",
         1,
         [] { return "dorvane: --fast: unknown option; 'dorvane --help' lists them\n"; }},
        {"OptionOfTheSplitOnAJoin",
         nothing,
         {"a", "photo", "--check"},
         "",
         "Bad parameters !\n",
         1,
         [] { return "dorvane: --check: an option of d only\n"; }},
        {"SplitWithoutASize",
         nothing,
         {"d", "photo.jpg"},
         "",
         "Bad parameters !\n",
         1,
         [] { return "dorvane: d: takes FILE SIZE [DEST]\n"; }},
        {"SourceMissing",
         nothing,
         {"d", "nope.jpg", "1"},
         "",
         "Disassemble file nope.jpg\nin 1 Kb parts\n\nFile does not exist !\n",
         4,
         [] { return "dorvane: nope.jpg: " + system_message(ENOENT) + "\n"; }},
        {"SourceIsAFolder",
         [](const TempDir &d) { mkdir((d / "album").c_str(), 0755); },
         {"d", "album", "1"},
         "",
         "Disassemble file album\nin 1 Kb parts\n\nFile does not exist !\n",
         4,
         [] { return "dorvane: album: not a regular file\n"; }},
        {"SourceNoLongerThanOnePart",
         nothing,
         {"d", "photo.jpg", "5"},
         "",
         split_text("File is too small !\n", "5"),
         5,
         [] { return "dorvane: photo.jpg: 5000 bytes, not more than one part holds\n"; }},
        {"SizeZero",
         nothing,
         {"d", "photo.jpg", "0"},
         "",
         split_text("No enough memory !\n", "0"),
         3,
         [] { return "dorvane: 0: a part of 0 Kb holds nothing\n"; }},
        // A typo in the destination: said before the prompt, not only after it.
        {"DestinationFolderMissing",
         nothing,
         {"d", "photo.jpg", "1", "nowhere/folder"},
         "",
         split_text("Insert disk to save nowhere/folder/photo.001..." + aborted),
         8,
         [] { return prompt_cause("nowhere/folder", "folder not found"); }},
        {"DestinationIsAFile",
         nothing,
         {"d", "photo.jpg", "1", "photo.jpg"},
         "",
         split_text("Insert disk to save photo.jpg/photo.001..." + aborted),
         8,
         [] { return prompt_cause("photo.jpg", "not a folder"); }},
        {"PartOneOfAnotherFile",
         [](const TempDir &d) { write_file(d / "photo.001", header_bytes("mkv", 90000) + "film"); },
         {"d", "photo.jpg", "1"},
         "",
         split_text("Saving photo.001\nCannot create file !\n"),
         2,
         [] { return "dorvane: photo.001: part 1 of another file\n"; }},
        {"LaterPartOfAnotherSet",
         [](const TempDir &d) { write_file(d / "photo.002", "a part of another set"); },
         {"d", "photo.jpg", "1"},
         "",
         split_text("Saving photo.001\nSaving photo.002\nInsert disk to save photo.002...Saving "
                    "photo.002\n" +
                    aborted),
         8,
         [] {
             const std::string cause = "a file of another set, or not a part, stands at this name";
             return prompt_cause("photo.002", cause) + "dorvane: photo.002: " + cause + "\n";
         }},
        {"PartMissingAtTheJoin",
         [](const TempDir &d) {
             cut(d);
             std::remove((d / "photo.003").c_str());
         },
         {"a", "photo", ""},
         "",
         join_text("photo", "Loading photo.001\nLoading photo.002\nInsert disk to load "
                            "photo.003..." +
                                aborted),
         8,
         [] { return prompt_cause("photo.003", "not found"); }},
        // 's' goes on without a part only where a recovery volume rebuilds
        // it: elsewhere it is an answer like any other, and the part is
        // looked for again.
        {"SkipWithoutARecoveryVolume",
         [](const TempDir &d) {
             cut(d);
             std::remove((d / "photo.002").c_str());
         },
         {"a", "photo", ""},
         "s\n",
         join_text("photo", "Loading photo.001\nInsert disk to load photo.002...Insert disk to "
                            "load photo.002..." +
                                aborted),
         8,
         [] {
             return prompt_cause("photo.002", "not found") + prompt_cause("photo.002", "not found");
         }},
        {"OutputFolderMissing",
         cut,
         {"a", "photo", "nowhere"},
         "",
         join_text("nowhere/photo", "Loading photo.001\nCannot create file !\n"),
         2,
         [] { return "dorvane: nowhere/photo.jpg: " + system_message(ENOENT) + "\n"; }},
        {"PartOfAnotherLength",
         [](const TempDir &d) {
             cut(d);
             ASSERT_EQ(truncate((d / "photo.002").c_str(), 1000), 0);
         },
         {"a", "photo", ""},
         "",
         join_text("photo", "Loading photo.001\nLoading photo.002\nLoading error !\n"),
         6,
         [] { return "dorvane: photo.002: of another length than its place in the set\n"; }},
        {"PartOneWithoutAHeader",
         [](const TempDir &d) { write_file(d / "photo.001", "abc"); },
         {"a", "photo", ""},
         "",
         join_text("photo", "Loading photo.001\nLoading error !\n"),
         6,
         [] { return "dorvane: photo.001: no part 1: it holds no header\n"; }},
    };
}

class Causes : public ::testing::TestWithParam<Failure> {};

TEST_P(Causes, OneLineOnStandardErrorAndTheConsoleTextAsItWas) {
    const Failure &row = GetParam();
    TempDir dir;
    write_file(dir / "photo.jpg", random_bytes(PHOTO, 7));
    row.arrange(dir);
    std::vector<std::string> args = row.args;
    if (args[0] == "a" && args.back().empty())
        args.pop_back(); // beside the parts
    const RunResult r = run_dorvane(args, row.input, dir.path());
    EXPECT_EQ(r.out, banner() + row.out + closing_line());
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.err, row.err());
}

TABLE_ROWS(Causes, failures());

// A set whose name holds a line feed: its cause is still one line, the line
// feed written as '\n'.
TEST(CauseLine, APathWithALineFeedGivesOneLine) {
    TempDir dir;
    write_file(dir / "ph\noto.jpg", random_bytes(PHOTO, 9));
    ASSERT_EQ(run_dorvane({"d", "ph\noto.jpg", "1"}, "", dir.path()).status, 0);
    ASSERT_EQ(std::remove((dir / "ph\noto.003").c_str()), 0);
    const RunResult r = run_dorvane({"a", "ph\noto"}, "", dir.path());
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.err, prompt_cause("ph\\noto.003", "not found"));
}

// A stem too long for the names beside the parts (or for the last part's)
// is refused before any part is written.
struct LongStem {
    std::string name;
    std::size_t stem_bytes;
    std::vector<std::string> options;
    std::string refused; // the name the cause is of, after the stem; empty: no refusal
};

std::vector<LongStem> long_stems() {
    return {
        {"ManifestName", 251, {"--check"}, ".sha256"},
        {"RecoveryVolumeName", 244, {"--recovery"}, ".vol0+1.par2"},
        {"LastPartName", 251, {"0"}, ".1000"},
        {"PlainSplitFits", 251, {}, ""},
        {"RecoverySetFits", 243, {"--recovery"}, ""},
    };
}

class LongStems : public ::testing::TestWithParam<LongStem> {};

TEST_P(LongStems, AreRefusedBeforeAnyPart) {
    const LongStem &row = GetParam();
    TempDir dir;
    const std::string stem(row.stem_bytes, 'p');
    std::vector<std::string> args = {"d", stem + ".jpg", "1"};
    std::size_t length = PHOTO;
    // "0": a set of 1000 parts, so that the last part's suffix is longer.
    if (!row.options.empty() && row.options[0] == "0")
        length = 1000 * 1024 - 100;
    else
        args.insert(args.end(), row.options.begin(), row.options.end());
    write_file(dir / (stem + ".jpg"), random_bytes(length, 10));

    const RunResult r = run_dorvane(args, "", dir.path());
    if (row.refused.empty()) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        return;
    }
    EXPECT_EQ(r.out, banner() + "Disassemble file " + stem + ".jpg\nin 1 Kb parts\n\n" +
                         "Cannot create file !\n" + closing_line());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "dorvane: " + stem + row.refused + ": " + system_message(ENAMETOOLONG) + "\n");
    EXPECT_EQ(list_dir(dir.path()), stem + ".jpg");
}

TABLE_ROWS(LongStems, long_stems());

// A join of a recovery set: at the prompt for a missing part, 's' goes on
// without it, and the recovery volume rebuilds it at the end.
TEST(SkipAnswer, GoesOnWithoutAPartOfARecoverySet) {
    TempDir dir;
    const std::string data = random_bytes(PHOTO, 8);
    write_file(dir / "photo.jpg", data);
    ASSERT_EQ(run_dorvane({"d", "photo.jpg", "1", "--recovery"}, "", dir.path()).status, 0);
    ASSERT_EQ(std::remove((dir / "photo.003").c_str()), 0);
    mkdir((dir / "out").c_str(), 0755);
    const RunResult r = run_dorvane({"a", "photo", "out"}, "s\n", dir.path());
    EXPECT_EQ(r.out, join_console("photo", "out/photo",
                                  {done("photo.001"), done("photo.002"), prompted("photo.003"),
                                   done("photo.004"), done("photo.005"), done("photo.vol0+1.par2")},
                                  "Rebuilt photo.003\n" + std::string(success)));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, prompt_cause("photo.003", "not found", true));
    EXPECT_TRUE(read_file(dir / "out/photo.jpg") == data);
}

// What a small disk says of its room, as the system gives it.
struct Room {
    unsigned long long free = 0;
    unsigned long long total = 0;
    unsigned long long block = 1;
};
Room room_of(const std::string &folder) {
    struct statvfs vfs {};
    if (statvfs(folder.c_str(), &vfs) != 0)
        return {};
    return {static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize,
            static_cast<unsigned long long>(vfs.f_blocks) * vfs.f_frsize, vfs.f_frsize};
}

// The prompt for a disk with too little room gives the numbers, and says so
// when no such disk will ever hold the part.
TEST(RoomCauses, TheNumbersBeforeThePromptAndAPartLargerThanTheDisk) {
    TempDir dir;
    SmallDisk disk(dir / "a", "size=64k");
    if (!disk.mounted())
        GTEST_SKIP() << disk.why_not();
    write_file(dir / "photo.jpg", random_bytes(300 * 1024, 9));
    write_file(dir / "a/filler", std::string(40 * 1024, 'f'));
    const Room room = room_of(dir / "a");
    RunResult r = run_dorvane({"d", "photo.jpg", "30", "a"}, "", dir.path());
    EXPECT_EQ(r.out,
              split_console("photo.jpg", "30", {prompted("a/photo.001")}, "Program aborted !\n"));
    EXPECT_EQ(r.status, 8);
    // Part 1 (header and data, 30 Kb) takes whole blocks of the disk.
    const unsigned long long needed = (30 * 1024 + room.block - 1) / room.block * room.block;
    EXPECT_EQ(r.err, prompt_cause("a/photo.001", "a part of 30 Kb needs " + std::to_string(needed) +
                                                     " bytes, " + std::to_string(room.free) +
                                                     " are free; this disk holds " +
                                                     std::to_string(room.total) + " in all"));

    r = run_dorvane({"d", "photo.jpg", "100", "a"}, "", dir.path());
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.err,
              prompt_cause("a/photo.001",
                           "this part is larger than the whole disk: choose a smaller size"));
}

} // namespace
