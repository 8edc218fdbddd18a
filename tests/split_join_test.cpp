// Splitting and joining as a user runs them: part names, part bytes, console
// text and statuses, and files that come back unchanged.
#include "support/expect.h"
#include "support/run.h"
#include "support/table.h"
#include "support/tree.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t KB = 1024;

class SplitJoin : public ::testing::Test {
  protected:
    void SetUp() override {
        mkdir((dir / "parts").c_str(), 0755);
        mkdir((dir / "out").c_str(), 0755);
    }
    RunResult run(const std::vector<std::string> &args, const std::string &input = "") {
        return run_dorvane(args, input, dir.path());
    }
    // Checks every part's name and bytes, and that nothing else is in `folder`.
    void expect_parts(const std::string &folder, const std::vector<std::string> &names,
                      const std::vector<std::string> &contents) {
        ASSERT_EQ(names.size(), contents.size());
        std::string listing;
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(read_file(dir / names[i]) == contents[i]) << names[i] << " differs";
            listing += (i ? " " : "") + names[i].substr(names[i].rfind('/') + 1);
        }
        EXPECT_EQ(list_dir(dir / folder), listing);
    }
    TempDir dir;
};

struct RoundTrip {
    int kb;
    std::uint64_t length;
};

std::string row_name(const RoundTrip &c) {
    return std::to_string(c.kb) + "Kb_" + std::to_string(c.length) + "bytes";
}

void PrintTo(const RoundTrip &c, std::ostream *os) {
    *os << c.kb << " Kb, " << c.length << " bytes";
}

class RoundTrips : public SplitJoin, public ::testing::WithParamInterface<RoundTrip> {};

// Sizes around the 58 Kb block: 1 to 57 Kb parts go out as one block, 58 Kb as
// exactly one block, larger ones as full blocks and a remainder.
INSTANTIATE_TEST_SUITE_P(
    BlockBoundaries, RoundTrips,
    ::testing::Values(RoundTrip{1, 1 * KB + 1}, RoundTrip{1, 2 * KB - 8}, RoundTrip{1, 2 * KB - 7},
                      RoundTrip{57, 57 * KB + 1}, RoundTrip{57, 4 * 57 * KB + 100},
                      RoundTrip{58, 58 * KB + 1}, RoundTrip{58, 3 * 58 * KB - 8},
                      RoundTrip{59, 59 * KB + 1}, RoundTrip{59, 2 * 59 * KB - 8},
                      RoundTrip{75, 2 * 75 * KB - 7}, RoundTrip{75, 200000},
                      RoundTrip{600, 3 * 600 * KB + 12345}),
    NameOfRow());

TEST_P(RoundTrips, PartsHoldTheHeaderAndTheDataAndJoinBackWhole) {
    const RoundTrip c = GetParam();
    const std::string data = random_bytes(c.length, static_cast<std::uint32_t>(c.kb));
    write_file(dir / "toto.zip", data);
    const std::vector<std::string> contents = expected_parts(data, "zip", c.kb * KB);
    const std::vector<std::string> names = part_names("parts/toto", contents.size());

    RunResult split = run({"d", "toto.zip", std::to_string(c.kb), "parts"});
    EXPECT_EQ(split.out, disassembly_log("toto.zip", std::to_string(c.kb), names));
    EXPECT_EQ(split.status, 0);
    expect_parts("parts", names, contents);

    RunResult join = run({"a", "parts/toto", "out"});
    EXPECT_EQ(join.out, assembly_log("parts/toto", "out/toto", names));
    EXPECT_EQ(join.status, 0);
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
    EXPECT_EQ(list_dir(dir / "out"), "toto.zip");
}

TEST_F(SplitJoin, TheSetCanBeNamedByItsStemAnyPartOrTheWholeName) {
    const std::string data = random_bytes(5000);
    write_file(dir / "toto.zip", data);
    ASSERT_EQ(run({"d", "toto.zip", "2", "parts/"}).status, 0);
    for (const char *name : {"parts/toto", "parts/toto.001", "parts/toto.003", "parts/toto.xxx"}) {
        RunResult join = run({"a", name, "out/"});
        EXPECT_EQ(join.out, assembly_log("parts/toto", "out/toto", part_names("parts/toto", 3)))
            << name;
        EXPECT_TRUE(read_file(dir / "out/toto.zip") == data) << name;
    }
}

TEST_F(SplitJoin, DestinationWithOrWithoutSeparatorGivesTheSameParts) {
    write_file(dir / "toto.zip", random_bytes(3000));
    for (const char *dest : {"parts", "parts/", "./parts"}) {
        RunResult split = run({"d", "toto.zip", "2", dest});
        std::string prefix = std::string(dest) == "./parts" ? "./parts/" : "parts/";
        EXPECT_EQ(split.out, disassembly_log("toto.zip", "2", part_names(prefix + "toto", 2)))
            << dest;
        EXPECT_EQ(list_dir(dir / "parts"), "toto.001 toto.002");
    }
}

TEST_F(SplitJoin, EmptyDestinationsUseTheCurrentFolderAndTheFolderOfTheParts) {
    const std::string data = random_bytes(3000);
    write_file(dir / "parts/toto.zip", data);
    RunResult split = run_dorvane({"d", "toto.zip", "2"}, "", dir / "parts");
    EXPECT_EQ(split.out, disassembly_log("toto.zip", "2", part_names("toto", 2)));
    EXPECT_EQ(list_dir(dir / "parts"), "toto.001 toto.002 toto.zip");
    unlink((dir / "parts/toto.zip").c_str());

    RunResult join = run({"a", "parts/toto.001", ""});
    EXPECT_EQ(join.out, assembly_log("parts/toto", "parts/toto", part_names("parts/toto", 2)));
    EXPECT_TRUE(read_file(dir / "parts/toto.zip") == data);
}

// A join given no destination at all rebuilds the file beside its parts, as
// the empty destination does.
TEST_F(SplitJoin, AJoinWithoutADestinationRebuildsBesideTheParts) {
    const std::string data = random_bytes(3000, 7);
    write_file(dir / "toto.zip", data);
    ASSERT_EQ(run({"d", "toto.zip", "2", "parts"}).status, 0);
    for (const char *command : {"a", "ah"}) {
        RunResult join = run({command, "parts/toto.002"});
        EXPECT_EQ(join.out, assembly_log("parts/toto", "parts/toto", part_names("parts/toto", 2)))
            << command;
        EXPECT_EQ(join.status, 0);
        EXPECT_TRUE(read_file(dir / "parts/toto.zip") == data);
        EXPECT_EQ(list_dir(dir / "parts"), "toto.001 toto.002 toto.zip");
        unlink((dir / "parts/toto.zip").c_str());
    }
}

TEST_F(SplitJoin, NamesWithLongDoubleOrNoExtensions) {
    struct Case {
        const char *source;    // under src.d/, a folder whose name has a dot
        const char *stem;      // of the parts, under parts/
        const char *extension; // in the header
        const char *join_name; // given to the assemble command
        const char *rebuilt;   // under out/
    } cases[] = {
        {"archive.jpeg", "archive.jpeg", "", "parts/archive.jpeg.001", "archive.jpeg"},
        {"README", "README", "", "parts/README", "README"},
        {"backup.tar.gz", "backup.tar", "gz", "parts/backup.tar.001", "backup.tar.gz"},
        {"notes.", "notes", "", "parts/notes.001", "notes"},
    };
    mkdir((dir / "src.d").c_str(), 0755);
    for (const auto &c : cases) {
        const std::string data = random_bytes(2500, 7);
        write_file(dir / "src.d/" + c.source, data);
        std::vector<std::string> names = part_names(std::string("parts/") + c.stem, 3);
        RunResult split = run({"d", std::string("src.d/") + c.source, "1", "parts"});
        EXPECT_EQ(split.out, disassembly_log(std::string("src.d/") + c.source, "1", names))
            << c.source;
        expect_parts("parts", names, expected_parts(data, c.extension, KB));

        RunResult join = run({"a", c.join_name, "out"});
        EXPECT_EQ(join.status, 0) << c.source << "\n" << join.out;
        EXPECT_TRUE(read_file(dir / "out/" + c.rebuilt) == data) << c.source;
        EXPECT_EQ(list_dir(dir / "out"), c.rebuilt);
        ASSERT_EQ(
            std::system(("rm -f '" + dir.path() + "'/parts/* '" + dir.path() + "'/out/*").c_str()),
            0);
    }
}

TEST_F(SplitJoin, MoreThan999PartsKeepTheirNumbersInFull) {
    const std::string data = random_bytes(1001 * KB - 8 + 1, 3);
    write_file(dir / "big.bin", data);
    RunResult split = run({"d", "big.bin", "1", "parts"});
    EXPECT_EQ(split.status, 0);
    EXPECT_NE(split.out.find("Saving parts/big.999\nSaving parts/big.1000\nSaving "
                             "parts/big.1001\nSaving parts/big.1002\n\nNo problem !\n"),
              std::string::npos);
    EXPECT_EQ(size_of(dir / "parts/big.1002"), 1u);
    RunResult join = run({"a", "parts/big.001", "out"});
    EXPECT_EQ(join.status, 0);
    EXPECT_NE(join.out.find("Loading parts/big.1002\n\nNo problem !\n"), std::string::npos);
    EXPECT_TRUE(read_file(dir / "out/big.bin") == data);
}

// Disassembly failures: message, status, and what is left on disk.
TEST_F(SplitJoin, DisassemblyRefusals) {
    write_file(dir / "toto.zip", random_bytes(75 * KB));
    write_file(dir / "big.zip", random_bytes(80 * KB));
    struct Case {
        std::vector<std::string> args;
        const char *kb_shown;
        const char *tail;
        int status;
    } cases[] = {
        {{"d", "missing.zip", "75", "parts"}, "75", "File does not exist !\n", 4},
        {{"d", "parts", "75", "out"}, "75", "File does not exist !\n", 4},
        {{"d", "missing.zip", "0", "parts"}, "0", "No enough memory !\n", 3},
        {{"d", "toto.zip", "65536", "parts"}, "65536", "File is too small !\n", 5},
        {{"d", "toto.zip", "75", "parts"}, "75", "File is too small !\n", 5},
        {{"d", "toto.zip", "75Kb", "parts"}, "75", "File is too small !\n", 5},
        {{"d", "toto.zip", "32768", "parts"}, "32768", "File is too small !\n", 5},
        {{"d", "toto.zip", "-1", "parts"}, "-1", "File is too small !\n", 5},
    };
    for (const auto &c : cases) {
        RunResult r = run(c.args);
        EXPECT_EQ(r.out, disassembly_log(c.args[1], c.kb_shown, {}, c.tail)) << c.args[2];
        EXPECT_EQ(r.status, c.status) << c.args[1] << " " << c.args[2];
        EXPECT_EQ(list_dir(dir / "parts"), "");
    }
    // The destination folder does not exist: its free space has no answer,
    // which counts as no room (it may be a stick not yet plugged in), so the
    // disk is asked for; at the end of input the run is aborted.
    RunResult r = run({"d", "big.zip", "75", "nowhere"});
    EXPECT_EQ(r.out, disassembly_log("big.zip", "75", {},
                                     "Insert disk to save nowhere/big.001...Program aborted !\n"));
    EXPECT_EQ(r.status, 8);
    EXPECT_FALSE(exists(dir / "nowhere"));
}

TEST_F(SplitJoin, APartNotShorterThanAFileOf4GiBOrMoreIsTooSmall) {
    // Its length is read in 64 bits, and so is the size: 4194304 Kb is 4 GiB.
    const std::string path = dir / "huge.img";
    ASSERT_EQ(truncate((write_file(path, ""), path.c_str()), 0x100000000LL), 0);
    for (const char *size : {"4194304", "4194305", "9007199254740993"}) {
        RunResult r = run({"d", "huge.img", size, "parts"});
        EXPECT_EQ(r.out, disassembly_log("huge.img", size, {}, "File is too small !\n"));
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(list_dir(dir / "parts"), "");
    }
}

TEST_F(SplitJoin, ANegativeSizeIsTooSmallHoweverLongTheFile) {
    // Just under 4 GiB: longer than the 4,261,412,864 bytes that -32768 Kb
    // once wrapped to in 32 bits.
    const std::string path = dir / "g.zip";
    ASSERT_EQ(truncate((write_file(path, ""), path.c_str()), 4294000000LL), 0);
    for (const char *size : {"-32768", "-1", "-4194303", "-18446744073709551617"}) {
        RunResult r = run({"d", "g.zip", size, "parts"});
        EXPECT_EQ(r.out, disassembly_log("g.zip", size, {}, "File is too small !\n"));
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(list_dir(dir / "parts"), "");
    }
}

TEST_F(SplitJoin, NamesThatLookLikeDosOnesAreOrdinaryNamesHere) {
    // No drive letters on POSIX: 'c:d.zip' is one name. An extension the join
    // could not use (a tab) is not written into the header: the set still
    // rebuilds, under the name without it.
    struct Case {
        const char *source;
        const char *stem;
        const char *rebuilt;
    } cases[] = {
        {"c:d.zip", "c:d", "c:d.zip"},
        {"x.\t", "x", "x"},
    };
    const std::string data = random_bytes(5000, 9); // three parts of 2 Kb
    for (const auto &c : cases) {
        write_file(dir / c.source, data);
        RunResult split = run({"d", c.source, "2", "parts"});
        EXPECT_EQ(split.out,
                  disassembly_log(c.source, "2", part_names(std::string("parts/") + c.stem, 3)));
        EXPECT_EQ(split.status, 0);
        RunResult join = run({"a", std::string("parts/") + c.stem + ".001", "out"});
        EXPECT_EQ(join.out,
                  assembly_log(std::string("parts/") + c.stem, std::string("out/") + c.stem,
                               part_names(std::string("parts/") + c.stem, 3)));
        EXPECT_EQ(join.status, 0);
        EXPECT_TRUE(read_file(dir / "out/" + c.rebuilt) == data) << c.source;
        ASSERT_EQ(
            std::system(("rm -f '" + dir.path() + "'/parts/* '" + dir.path() + "'/out/*").c_str()),
            0);
    }
}

// A part (or a file written beside the parts) that would be the source itself
// is refused before anything is written: no part of the set is left behind.
struct OwnSourceCase {
    std::string name;
    std::function<void(const TempDir &)> arrange; // the source is 'parts/toto.002' (3000 bytes)
    std::vector<std::string> args;
    std::string source; // as typed
};

std::vector<OwnSourceCase> own_source_cases() {
    const auto nothing = [](const TempDir &) {};
    // The parts' folder reached through a link to it: the same folder under
    // another name, as a folder typed in another case is on a disk that folds
    // case.
    const auto linked_folder = [](const TempDir &d) {
        ASSERT_EQ(symlink("parts", (d / "linked").c_str()), 0);
    };
    return {
        {"CutIntoItsOwnFolder", nothing, {"d", "parts/toto.002", "1", "parts"}, "parts/toto.002"},
        {"CutIntoALinkToItsFolder",
         linked_folder,
         {"d", "parts/toto.002", "1", "linked"},
         "parts/toto.002"},
        {"CutFromALinkToItsFolder",
         linked_folder,
         {"d", "linked/toto.002", "1", "parts/"},
         "linked/toto.002"},
        {"AnotherLinkToItAtAPartsName",
         [](const TempDir &d) {
             ASSERT_EQ(link((d / "parts/toto.002").c_str(), (d / "out/toto.003").c_str()), 0);
         },
         {"d", "parts/toto.002", "1", "out"},
         "parts/toto.002"},
        {"ASymbolicLinkToItAtAPartsName",
         [](const TempDir &d) {
             ASSERT_EQ(symlink("../parts/toto.002", (d / "out/toto.002").c_str()), 0);
         },
         {"d", "parts/toto.002", "1", "out"},
         "parts/toto.002"},
        {"ALinkToItAtTheManifestsName",
         [](const TempDir &d) {
             ASSERT_EQ(link((d / "parts/toto.002").c_str(), (d / "out/toto.sha256").c_str()), 0);
         },
         {"d", "parts/toto.002", "1", "out", "--check"},
         "parts/toto.002"},
    };
}

class OwnSource : public SplitJoin, public ::testing::WithParamInterface<OwnSourceCase> {};

TEST_P(OwnSource, IsRefusedBeforeAnyPartIsWritten) {
    const OwnSourceCase &c = GetParam();
    const std::string data = random_bytes(3000, 5);
    write_file(dir / "parts/toto.002", data);
    c.arrange(dir);
    const std::string parts_before = list_dir(dir / "parts");
    const std::string out_before = list_dir(dir / "out");
    RunResult r = run(c.args);
    EXPECT_EQ(r.out, disassembly_log(c.source, "1", {}, "Cannot create file !\n"));
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(read_file(dir / c.source) == data);
    EXPECT_EQ(list_dir(dir / "parts"), parts_before);
    EXPECT_EQ(list_dir(dir / "out"), out_before);
}

TABLE_ROWS(OwnSource, own_source_cases());

// Assembly of damaged or hostile sets: message, status, and what is created.
class DamagedSet : public SplitJoin {
  protected:
    // A set 'parts/toto.NNN' with the given part contents.
    void make_set(const std::vector<std::string> &parts) {
        std::vector<std::string> names = part_names("parts/toto", parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i)
            write_file(dir / names[i], parts[i]);
    }
};

TEST_F(DamagedSet, AMissingFirstPartAbortsAtTheEndOfInput) {
    RunResult r = run({"a", "parts/toto", "out"});
    EXPECT_EQ(r.out, assembly_log("parts/toto", "out/toto", {},
                                  "Insert disk to load parts/toto.001...Program aborted !\n"));
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(list_dir(dir / "out"), "");
}

TEST_F(DamagedSet, AFirstPartWithoutAWholeHeaderIsALoadingError) {
    for (const std::string &part1 :
         {std::string(), std::string("zip"), std::string("zip\0\1\0\0", 7)}) {
        make_set({part1, "more"});
        RunResult r = run({"a", "parts/toto", "out"});
        EXPECT_EQ(r.out,
                  assembly_log("parts/toto", "out/toto", {"parts/toto.001"}, "Loading error !\n"));
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(list_dir(dir / "out"), "");
    }
}

TEST_F(DamagedSet, AnExtensionThatWouldLeaveTheFolderIsALoadingError) {
    for (const char *extension : {"/..", "\\x", "a/b", "\n"}) {
        make_set({header_bytes(extension, 4) + "data"});
        RunResult r = run({"a", "parts/toto", "out"});
        EXPECT_EQ(r.out,
                  assembly_log("parts/toto", "out/toto", {"parts/toto.001"}, "Loading error !\n"));
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(list_dir(dir / "out"), "");
        EXPECT_EQ(list_dir(dir.path()), "out parts");
    }
}

TEST_F(DamagedSet, AnExtensionWithoutAZeroByteUsesItsFourCharacters) {
    make_set({std::string("abcd") + header_bytes("", 6).substr(4) + "data", "12"});
    RunResult r = run({"a", "parts/toto", "out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "out/toto.abcd"), "data12");
}

TEST_F(DamagedSet, MoreDataThanTheHeaderPromisesIsALoadingError) {
    // The writer cuts the last part to what is left: a last part that holds
    // more is stale, and the later parts are never read.
    make_set({header_bytes("txt", 5) + "abc", "defgh", "ijk"});
    RunResult r = run({"a", "parts/toto", "out"});
    EXPECT_EQ(r.out, assembly_log("parts/toto", "out/toto", part_names("parts/toto", 2),
                                  "Loading error !\n"));
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(list_dir(dir / "out"), "") << "a failed join leaves no file behind";
}

TEST_F(DamagedSet, TooLittleDataInTheLastPartIsALoadingError) {
    // Part 1 says two parts of 11 bytes: the last must hold the 7 bytes left.
    make_set({header_bytes("txt", 10) + "abc", "def"});
    RunResult r = run({"a", "parts/toto", "out"});
    EXPECT_EQ(r.out, assembly_log("parts/toto", "out/toto", part_names("parts/toto", 2),
                                  "Loading error !\n"));
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(list_dir(dir / "out"), "") << "a failed join leaves no file behind";
}

TEST_F(DamagedSet, AMiddlePartCutShortIsALoadingErrorNotAShiftedFile) {
    // Part 2 cut short, and a stray part 4 of an older set there: without a
    // look at each part's length the data would add up, shifted.
    const std::string data = random_bytes(5000, 13);
    std::vector<std::string> parts = expected_parts(data, "zip", 2048);
    parts[1].resize(1000);
    parts.push_back(random_bytes(1048, 14));
    make_set(parts);
    RunResult r = run({"a", "parts/toto", "out"});
    EXPECT_EQ(r.out, assembly_log("parts/toto", "out/toto", part_names("parts/toto", 2),
                                  "Loading error !\n"));
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(list_dir(dir / "out"), "") << "a failed join leaves no file behind";
}

TEST_F(DamagedSet, AnEmptyMiddlePartIsALoadingError) {
    make_set({header_bytes("txt", 6) + "abc", "", "def"});
    RunResult r = run({"a", "parts/toto", "out"});
    EXPECT_EQ(r.out, assembly_log("parts/toto", "out/toto", part_names("parts/toto", 2),
                                  "Loading error !\n"));
    EXPECT_EQ(r.status, 6);
}

TEST_F(DamagedSet, AHeaderOnlyFirstPartIsReadOn) {
    make_set({header_bytes("txt", 3), "abc"});
    RunResult r = run({"a", "parts/toto", "out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "out/toto.txt"), "abc");
}

TEST_F(DamagedSet, AnEmptyExtensionRebuildsTheNameWithoutADot) {
    make_set({header_bytes("", 3) + "abc"});
    RunResult r = run({"a", "parts/toto.001", "out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(list_dir(dir / "out"), "toto");
}

TEST_F(DamagedSet, ThePartThatIsADirectoryIsMissing) {
    make_set({header_bytes("txt", 6) + "abc"});
    mkdir((dir / "parts/toto.002").c_str(), 0755);
    RunResult r = run({"a", "parts/toto", "out"});
    EXPECT_EQ(r.out, assembly_log("parts/toto", "out/toto", {"parts/toto.001"},
                                  "Insert disk to load parts/toto.002...Program aborted !\n"));
    EXPECT_EQ(r.status, 8);
}

TEST_F(DamagedSet, TheOutputIsNeverWrittenOverAPart) {
    // A whole file named 'toto.003', rebuilt next to its three parts, would be
    // part 3.
    const std::vector<std::string> parts = {header_bytes("003", 20) + "abcd", "efghijklmnop",
                                            "qrst"};
    make_set(parts);
    RunResult r = run({"a", "parts/toto", ""});
    EXPECT_EQ(r.out, assembly_log("parts/toto", "parts/toto", {"parts/toto.001"},
                                  "Cannot create file !\n"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(read_file(dir / "parts/toto.003"), "qrst");
    // Elsewhere it rebuilds as usual.
    EXPECT_EQ(run({"a", "parts/toto", "out"}).status, 0);
    EXPECT_EQ(read_file(dir / "out/toto.003"), "abcdefghijklmnopqrst");
}

TEST_F(DamagedSet, AFilePastTheSetsPartsMayBeTheRebuiltFile) {
    // Part 1 says the set has two parts, so 'toto.003' is no part of it and may
    // be the rebuilt file; part 2 is then too short for the last part, and the
    // file there is never read back as a part 3, nor touched by a join that
    // fails.
    // (It is longer than part 2: a file as long as a part and last changed in
    // the same second may be that part seen through another view.)
    make_set({header_bytes("003", 9) + "abc", "def", "ghij"});
    RunResult r = run({"a", "parts/toto", ""});
    EXPECT_EQ(r.out, assembly_log("parts/toto", "parts/toto", {"parts/toto.001", "parts/toto.002"},
                                  "Loading error !\n"));
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(read_file(dir / "parts/toto.003"), "ghij");
}

TEST_F(DamagedSet, PartsInAFolderThatCannotBeListedAreLookedAtByName) {
    // On POSIX a backslash is an ordinary character: parts named 'p\toto.001'
    // are in the current folder, and their folder 'p\' cannot be listed or
    // looked at. The rebuilt file is kept off them all the same.
    const std::string data = random_bytes(5000, 12);
    const std::vector<std::string> parts = expected_parts(data, "zip", 2048);
    const std::vector<std::string> names = part_names("p\\toto", 3);
    for (std::size_t k = 0; k < parts.size(); ++k)
        write_file(dir / names[k], parts[k]);
    // Another name of part 2 where the rebuilt file goes.
    ASSERT_EQ(link((dir / names[1]).c_str(), (dir / "p\\toto.zip").c_str()), 0);
    RunResult r = run({"a", names[0], ""});
    EXPECT_EQ(r.out, assembly_log("p\\toto", "p\\toto", {names[0]}, "Cannot create file !\n"));
    EXPECT_EQ(r.status, 2);
    // The rebuilt file under the name of part 3.
    unlink((dir / "p\\toto.zip").c_str());
    write_file(dir / names[0], header_bytes("003", 5000) + parts[0].substr(8));
    r = run({"a", names[0], ""});
    EXPECT_EQ(r.out, assembly_log("p\\toto", "p\\toto", {names[0]}, "Cannot create file !\n"));
    EXPECT_EQ(r.status, 2);
    for (std::size_t k = 1; k < parts.size(); ++k)
        EXPECT_TRUE(read_file(dir / names[k]) == parts[k]) << names[k];
}

TEST_F(DamagedSet, AnOutputFolderThatDoesNotExistCannotBeCreated) {
    make_set({header_bytes("txt", 3) + "abc"});
    RunResult r = run({"a", "parts/toto", "nowhere"});
    EXPECT_EQ(r.out, assembly_log("parts/toto", "nowhere/toto", {"parts/toto.001"},
                                  "Cannot create file !\n"));
    EXPECT_EQ(r.status, 2);
}

} // namespace
