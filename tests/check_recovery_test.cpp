// --check and --recovery as a user runs them: the manifest that sha256sum
// reads, the PAR2 set that par2 reads and repairs, and the join that checks
// the parts and rebuilds one that is lost or damaged.
#include "support/causes.h"
#include "support/expect.h"
#include "support/run.h"
#include "support/table.h"
#include "support/tree.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::uint64_t KB = 1024;
// Four parts of 75 Kb, the last shorter: part 1 carries the header.
constexpr std::uint64_t LENGTH = 300000;

// Runs `command` in the shell; its exit status.
int shell(const std::string &command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool par2_installed() {
    return shell("command -v par2") == 0;
}

class CheckAndRepair : public ::testing::Test {
  protected:
    void SetUp() override {
        mkdir((dir / "parts").c_str(), 0755);
        mkdir((dir / "out").c_str(), 0755);
        data = random_bytes(LENGTH, 28);
        write_file(dir / "toto.zip", data);
    }
    RunResult run(const std::vector<std::string> &args, const std::string &input = "") {
        return run_dorvane(args, input, dir.path());
    }
    // Splits toto.zip into 75 Kb parts in parts/ with `option`.
    void split(const std::string &option) {
        const RunResult result = run({"d", "toto.zip", "75", "parts", option});
        ASSERT_EQ(result.status, 0) << result.out << result.err;
    }
    // Runs `command` in the parts' folder.
    int in_parts(const std::string &command) {
        return shell("cd '" + dir / "parts" + "' && " + command);
    }
    void flip_bit(const std::string &part, std::uint64_t offset) {
        std::string bytes = read_file(dir / part);
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x10);
        write_file(dir / part, bytes);
    }
    TempDir dir;
    std::string data;
};

const std::vector<std::string> parts = part_names("parts/toto", 4);

TEST_F(CheckAndRepair, CheckWritesAManifestThatSha256sumReads) {
    split("--check");
    EXPECT_EQ(list_dir(dir / "parts"), "toto.001 toto.002 toto.003 toto.004 toto.sha256");
    const std::string manifest = read_file(dir / "parts/toto.sha256");
    ASSERT_EQ(manifest.size(), 4 * (64 + 2 + 8 + 1));
    EXPECT_EQ(manifest.substr(64, 11), "  toto.001\n");
    EXPECT_EQ(in_parts("sha256sum --strict -c toto.sha256"), 0);
    // One stick holding part of the set checks its own parts.
    std::remove((dir / "parts/toto.002").c_str());
    EXPECT_NE(in_parts("sha256sum -c toto.sha256"), 0);
    EXPECT_EQ(in_parts("sha256sum -c --ignore-missing toto.sha256"), 0);
    flip_bit("parts/toto.003", 1000);
    EXPECT_NE(in_parts("sha256sum -c --ignore-missing toto.sha256"), 0);
}

// A name with a line feed and a carriage return is escaped in the manifest
// as sha256sum escapes it: sha256sum checks the set, and the join still finds
// each part's line. (A backslash separates folders in a path given to
// Dorvane, so no part's name holds one.)
TEST_F(CheckAndRepair, NamesWithALineEndAreEscapedAsSha256sumWritesThem) {
    const std::string name = "a\nb\rc";
    write_file(dir / (name + ".zip"), data);
    const RunResult split = run({"d", name + ".zip", "75", "parts", "--check"});
    ASSERT_EQ(split.status, 0) << split.out << split.err;
    EXPECT_EQ(read_file(dir / ("parts/" + name + ".sha256")).substr(0, 1), "\\");
    EXPECT_EQ(in_parts("sha256sum --strict -c *.sha256"), 0);
    flip_bit("parts/" + name + ".003", 100);
    EXPECT_NE(in_parts("sha256sum -c *.sha256"), 0);
    const RunResult join = run({"a", "parts/" + name, "out"});
    EXPECT_EQ(join.status, 6) << join.out;
    // The cause stays one line: its line end and carriage return escaped.
    EXPECT_EQ(join.err, "dorvane: parts/a\\nb\\rc.003: damaged: its SHA-256 differs from the one "
                        "listed next to it\n");
    EXPECT_EQ(list_dir(dir / "out"), "");
}

// A manifest that sha256sum wrote in another of the forms it reads back.
struct ManifestForm {
    std::string name;
    std::string command; // run in the parts' folder: writes toto.sha256
};

std::vector<ManifestForm> manifest_forms() {
    return {
        {"DosLineEnds", "sha256sum toto.00? | sed 's/$/\\r/' >toto.sha256"},
        {"Binary", "sha256sum -b toto.00? >toto.sha256"},
        {"Tag", "sha256sum --tag toto.00? >toto.sha256"},
        {"TagDosLineEnds", "sha256sum --tag toto.00? | sed 's/$/\\r/' >toto.sha256"},
    };
}

class ManifestForms : public CheckAndRepair, public ::testing::WithParamInterface<ManifestForm> {};

TEST_P(ManifestForms, CheckThePartsAsSha256sumDoes) {
    split("--check");
    ASSERT_EQ(in_parts("(" + GetParam().command + ")"), 0);
    EXPECT_EQ(in_parts("sha256sum --strict -c toto.sha256"), 0);
    const RunResult good = run({"a", "parts/toto", "out"});
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
    std::remove((dir / "out/toto.zip").c_str());
    flip_bit("parts/toto.003", 100);
    EXPECT_NE(in_parts("sha256sum -c toto.sha256"), 0);
    const RunResult damaged = run({"a", "parts/toto", "out"});
    EXPECT_EQ(damaged.status, 6) << damaged.out;
    EXPECT_EQ(
        damaged.err,
        "dorvane: parts/toto.003: damaged: its SHA-256 differs from the one listed next to it\n");
    EXPECT_EQ(list_dir(dir / "out"), "");
}

TABLE_ROWS(ManifestForms, manifest_forms());

// A manifest beside the parts that lists none of them (damaged, written in
// another encoding, another set's) checks nothing: the join still goes as a
// plain one does, but says once that the parts go unchecked.
TEST_F(CheckAndRepair, AManifestThatListsNoPartSaysSo) {
    split("--check");
    for (const std::string content : {"", "garbage\n"}) {
        SCOPED_TRACE("manifest '" + content + "'");
        write_file(dir / "parts/toto.sha256", content);
        const RunResult r = run({"a", "parts/toto", "out"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.err, "dorvane: parts/toto.sha256: lists no line for toto.001: that part is not "
                         "checked\n");
        EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
        std::remove((dir / "out/toto.zip").c_str());
    }
}

// What an old reader reads: the parts, byte for byte those of a plain split,
// and nothing it would take for a part.
TEST_F(CheckAndRepair, PartsStayThoseOfAPlainSplit) {
    const std::vector<std::string> plain = expected_parts(data, "zip", 75 * KB);
    for (const std::string option : {"--check", "--recovery"}) {
        split(option);
        for (std::size_t i = 0; i < parts.size(); ++i)
            EXPECT_TRUE(read_file(dir / parts[i]) == plain[i]) << option << " " << parts[i];
    }
    EXPECT_EQ(list_dir(dir / "parts"),
              "toto.001 toto.002 toto.003 toto.004 toto.par2 toto.sha256 toto.vol0+1.par2");
}

TEST_F(CheckAndRepair, RecoveryConsoleSavesTheVolumeAfterTheLastPart) {
    const RunResult result = run({"d", "toto.zip", "--recovery", "75", "parts"});
    std::vector<std::string> saved = parts;
    saved.push_back("parts/toto.vol0+1.par2");
    EXPECT_EQ(result.out, disassembly_log("toto.zip", "75", saved));
    EXPECT_EQ(result.status, 0);
}

TEST_F(CheckAndRepair, Par2VerifiesTheSet) {
    if (!par2_installed())
        GTEST_SKIP() << "par2 is not installed (Debian: par2)";
    split("--recovery");
    EXPECT_EQ(in_parts("par2 verify toto.par2"), 0);
    EXPECT_EQ(in_parts("par2 verify toto.vol0+1.par2"), 0);
}

// A part gone or damaged, as a table: par2 and Dorvane each rebuild it.
// Part 1 deleted is the case of its own below.
struct Loss {
    std::string name;
    int part; // 1 to 4
    bool deleted;
    std::uint64_t offset; // of the flipped bit, when not deleted
};

std::vector<Loss> losses() {
    return {{"Part2Deleted", 2, true, 0},
            {"LastPartDeleted", 4, true, 0},
            {"Part1DataFlipped", 1, false, 5000},
            {"Part3Flipped", 3, false, 76799},
            {"LastPartFlipped", 4, false, 0}};
}

class OnePartLost : public CheckAndRepair, public ::testing::WithParamInterface<Loss> {
  protected:
    void lose() {
        const Loss &loss = GetParam();
        if (loss.deleted)
            std::remove((dir / parts[loss.part - 1]).c_str());
        else
            flip_bit(parts[loss.part - 1], loss.offset);
    }
};

TEST_P(OnePartLost, Par2RepairsIt) {
    if (!par2_installed())
        GTEST_SKIP() << "par2 is not installed (Debian: par2)";
    split("--recovery");
    const std::string before = read_file(dir / parts[GetParam().part - 1]);
    lose();
    EXPECT_NE(in_parts("par2 verify toto.par2"), 0);
    EXPECT_EQ(in_parts("par2 repair toto.par2"), 0);
    EXPECT_TRUE(read_file(dir / parts[GetParam().part - 1]) == before);
}

TEST_P(OnePartLost, DorvaneRebuildsIt) {
    const Loss &loss = GetParam();
    split("--recovery");
    lose();
    const RunResult result = run({"a", "parts/toto", "out"});
    std::vector<PartEvent> events;
    for (int k = 1; k <= 4; ++k)
        events.push_back(loss.deleted && k == loss.part ? prompted(parts[k - 1])
                                                        : done(parts[k - 1]));
    events.push_back(done("parts/toto.vol0+1.par2"));
    EXPECT_EQ(result.out, join_console("parts/toto", "out/toto", events,
                                       "Rebuilt " + parts[loss.part - 1] + "\n" + success));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

TABLE_ROWS(OnePartLost, losses());

// Part 1 lost: its header names and measures the rebuilt file, so without it
// the join stops as a plain one does, whatever the volume could rebuild, and
// leaves nothing in the destination, neither the rebuilt name nor a
// temporary file.
struct Part1Answer {
    std::string name;
    std::string input;
    int prompts;
};

class Part1Lost : public CheckAndRepair, public ::testing::WithParamInterface<Part1Answer> {};

TEST_P(Part1Lost, StopsTheJoinWithNothingLeft) {
    const Part1Answer &row = GetParam();
    split("--recovery");
    ASSERT_EQ(std::remove((dir / parts[0]).c_str()), 0);
    const RunResult result = run({"a", "parts/toto", "out"}, row.input);
    const std::vector<PartEvent> events(static_cast<std::size_t>(row.prompts), prompted(parts[0]));
    EXPECT_EQ(result.out, join_console("parts/toto", "out/toto", events, "Program aborted !\n"));
    std::string causes;
    for (int k = 0; k < row.prompts; ++k)
        causes += prompt_cause(parts[0], "not found");
    EXPECT_EQ(result.err, causes);
    EXPECT_EQ(result.status, 8);
    EXPECT_EQ(list_dir(dir / "out"), "");
}

TABLE_ROWS(Part1Lost, (std::vector<Part1Answer>{
                          {"EndOfInput", "", 1}, {"Quit", "q\n", 1}, {"KeyThenEnd", "\n", 2}}));

// What the user does then: par2 rebuilds part 1, and the set joins.
TEST_F(CheckAndRepair, Par2RebuildsPart1AndTheSetJoins) {
    if (!par2_installed())
        GTEST_SKIP() << "par2 is not installed (Debian: par2)";
    split("--recovery");
    const std::string first = read_file(dir / parts[0]);
    ASSERT_EQ(std::remove((dir / parts[0]).c_str()), 0);
    EXPECT_NE(in_parts("par2 verify toto.par2"), 0);
    EXPECT_EQ(in_parts("par2 repair toto.par2"), 0);
    EXPECT_TRUE(read_file(dir / parts[0]) == first);
    const RunResult result = run({"a", "parts/toto", "out"});
    EXPECT_EQ(result.out, assembly_log("parts/toto", "out/toto", parts));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

// A set whose PAR2 files par2 wrote itself, one recovery slice of a part's
// size over parts a checked split cut: Dorvane rebuilds a part deleted from it.
TEST_F(CheckAndRepair, DorvaneRebuildsFromAVolumePar2Wrote) {
    if (!par2_installed())
        GTEST_SKIP() << "par2 is not installed (Debian: par2)";
    split("--check");
    ASSERT_EQ(in_parts("par2 create -s76800 -c1 -n1 toto.par2 toto.00?"), 0);
    ASSERT_TRUE(exists(dir / "parts/toto.vol0+1.par2"));
    ASSERT_EQ(std::remove((dir / parts[2]).c_str()), 0);
    const RunResult result = run({"a", "parts/toto", "out"});
    EXPECT_EQ(result.out, join_console("parts/toto", "out/toto",
                                       {done(parts[0]), done(parts[1]), prompted(parts[2]),
                                        done(parts[3]), done("parts/toto.vol0+1.par2")},
                                       "Rebuilt parts/toto.003\n" + std::string(success)));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

// What the join cannot rebuild, as a table: "Loading error !", the cause
// naming the part on standard error, and nothing under the rebuilt name.
struct Unrecoverable {
    std::string name;
    std::string option;
    std::vector<int> deleted;
    std::vector<int> flipped;
    bool volume_gone;
    std::string cause;
};

std::vector<Unrecoverable> unrecoverable() {
    return {
        {"TwoPartsDeleted",
         "--recovery",
         {2, 3},
         {},
         false,
         "parts/toto.003: lost, and another part is lost too\n"},
        {"DeletedAndDamaged",
         "--recovery",
         {2},
         {4},
         false,
         "parts/toto.004: damaged, and another part is lost or damaged\n"},
        {"TwoDamaged",
         "--recovery",
         {},
         {2, 3},
         false,
         "parts/toto.003: damaged, and another part is lost or damaged\n"},
        {"NoVolume",
         "--recovery",
         {3},
         {},
         true,
         "parts/toto.003: lost, and no recovery volume to rebuild it from\n"},
        {"DamagedAndNoVolume",
         "--recovery",
         {},
         {3},
         true,
         "parts/toto.003: damaged, and no recovery volume to rebuild it from\n"},
        // Part 1's header named and measured the rebuilt file: with another
        // one rebuilt, the name or the length may be wrong. par2 repairs the
        // part itself.
        {"Part1HeaderDamaged",
         "--recovery",
         {},
         {1},
         false,
         "parts/toto.001: its header is damaged, and the rebuilt file was named and measured by "
         "it: repair the set with 'par2 repair', then join it again\n"},
        {"DamagedWithoutVolume",
         "--check",
         {},
         {2},
         false,
         "parts/toto.002: damaged: its SHA-256 differs from the one listed next to it\n"},
    };
}

class CannotRebuild : public CheckAndRepair, public ::testing::WithParamInterface<Unrecoverable> {};

TEST_P(CannotRebuild, FailsWithNothingUnderTheFinalName) {
    const Unrecoverable &row = GetParam();
    split(row.option);
    for (int k : row.deleted)
        std::remove((dir / parts[k - 1]).c_str());
    for (int k : row.flipped)
        flip_bit(parts[k - 1], k == 1 ? 1 : 100);
    if (row.volume_gone)
        std::remove((dir / "parts/toto.vol0+1.par2").c_str());
    const RunResult result = run({"a", "parts/toto", "out"});
    EXPECT_EQ(result.status, 6);
    EXPECT_NE(result.out.find("Loading error !\n"), std::string::npos) << result.out;
    EXPECT_EQ(failure_causes(result.err), row.cause.empty() ? "" : "dorvane: " + row.cause);
    EXPECT_EQ(causes_misfit(result.out, result.err), "");
    EXPECT_EQ(list_dir(dir / "out"), "");
}

TABLE_ROWS(CannotRebuild, unrecoverable());

TEST_F(CheckAndRepair, APart1HeaderThatTheJoinRefusesIsRepairedByPar2) {
    if (!par2_installed())
        GTEST_SKIP() << "par2 is not installed (Debian: par2)";
    split("--recovery");
    flip_bit(parts[0], 3);
    EXPECT_EQ(run({"a", "parts/toto", "out"}).status, 6);
    EXPECT_EQ(in_parts("par2 repair toto.par2"), 0);
    const RunResult result = run({"a", "parts/toto", "out"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

// Without the manifest, the set's PAR2 index or volume next to a part gives
// its MD5: a damaged part is caught all the same, and rebuilt when it can be.
struct WithoutManifest {
    std::string name;
    std::vector<std::string> removed; // from parts/, besides toto.sha256
    int part;                         // flipped
    std::uint64_t offset;
    std::string cause; // on standard error; none when the part is rebuilt
};

std::vector<WithoutManifest> without_manifest() {
    return {
        {"IndexAndVolume", {}, 3, 100, ""},
        {"IndexAndVolumePart1", {}, 1, 5000, ""},
        {"VolumeAlone", {"toto.par2"}, 3, 100, ""},
        {"IndexAlone",
         {"toto.vol0+1.par2"},
         3,
         100,
         "parts/toto.003: damaged, and no recovery volume to rebuild it from\n"},
    };
}

class Par2Checks : public CheckAndRepair, public ::testing::WithParamInterface<WithoutManifest> {};

TEST_P(Par2Checks, APartAgainstItsMd5) {
    const WithoutManifest &row = GetParam();
    split("--recovery");
    std::remove((dir / "parts/toto.sha256").c_str());
    for (const std::string &name : row.removed)
        std::remove((dir / ("parts/" + name)).c_str());
    flip_bit(parts[row.part - 1], row.offset);
    const RunResult result = run({"a", "parts/toto", "out"});
    EXPECT_EQ(failure_causes(result.err), row.cause.empty() ? "" : "dorvane: " + row.cause);
    EXPECT_EQ(causes_misfit(result.out, result.err), "");
    if (row.cause.empty()) {
        EXPECT_NE(result.out.find("Rebuilt " + parts[row.part - 1] + "\n"), std::string::npos)
            << result.out;
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
    } else {
        EXPECT_EQ(result.status, 6);
        EXPECT_EQ(list_dir(dir / "out"), "");
    }
}

TABLE_ROWS(Par2Checks, without_manifest());

// A volume crowded with packets of no use to the set (descriptions again and
// again, another set's packets) still rebuilds it: they are passed over.
TEST_F(CheckAndRepair, AVolumeFullOfOtherPacketsStillRebuilds) {
    split("--recovery");
    write_file(dir / "other.zip", random_bytes(LENGTH, 29));
    mkdir((dir / "other").c_str(), 0755);
    const RunResult other = run({"d", "other.zip", "75", "other", "--recovery"});
    ASSERT_EQ(other.status, 0) << other.out;
    const std::string ours = read_file(dir / "parts/toto.par2");
    const std::string theirs = read_file(dir / "other/other.par2");
    const std::string volume = read_file(dir / "parts/toto.vol0+1.par2");
    // The recovery slice packet comes first: the index's packets follow it.
    const std::string slice = volume.substr(0, volume.size() - ours.size());
    std::string crowded = slice;
    for (int i = 0; i < 300; ++i)
        crowded += theirs + ours;
    write_file(dir / "parts/toto.vol0+1.par2", crowded);
    std::remove((dir / parts[1]).c_str());
    const RunResult result = run({"a", "parts/toto", "out"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Rebuilt " + parts[1] + "\n"), std::string::npos) << result.out;
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

TEST_F(CheckAndRepair, ACheckedSetJoinsWithTheConsoleOfAPlainOne) {
    split("--recovery");
    const RunResult result = run({"a", "parts/toto.001", "out"});
    EXPECT_EQ(result.out, assembly_log("parts/toto", "out/toto", parts));
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

TEST_F(CheckAndRepair, MoreThan32768PartsRefuseRecoveryBeforeWriting) {
    write_sparse_file(dir / "big.bin", 32768 * KB + 1);
    const RunResult result = run({"d", "big.bin", "1", "parts", "--recovery"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, split_console("big.bin", "1", {}, "Bad parameters !\n"));
    EXPECT_NE(result.err.find("32769 parts"), std::string::npos) << result.err;
    EXPECT_EQ(list_dir(dir / "parts"), "");
}

// Options: anywhere after the command letter, '--' ends them.
struct OptionCase {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string listing; // of parts/ after the run
};

std::vector<OptionCase> option_cases() {
    return {
        {"CheckFirst",
         {"d", "--check", "toto.zip", "75", "parts"},
         0,
         "toto.001 toto.002 toto.003 toto.004 toto.sha256"},
        {"CheckLast",
         {"d", "toto.zip", "75", "parts", "--check"},
         0,
         "toto.001 toto.002 toto.003 toto.004 toto.sha256"},
        {"UnknownOption", {"d", "toto.zip", "75", "parts", "--fast"}, 1, ""},
        {"OptionsDoNotCount", {"d", "toto.zip", "--check", "75", "--recovery"}, 0, ""},
        {"JoinTakesNoOption", {"a", "parts/toto", "out", "--check"}, 1, ""},
        // '--check' is then the destination, a folder that is not there.
        {"DoubleDashEndsOptions", {"d", "toto.zip", "75", "--", "--check"}, 8, ""},
    };
}

class Options : public CheckAndRepair, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(Options, AreTakenOutBeforeTheArgumentsAreCounted) {
    const OptionCase &row = GetParam();
    const RunResult result = run(row.args);
    EXPECT_EQ(result.status, row.status) << result.out;
    EXPECT_EQ(list_dir(dir / "parts"), row.listing);
}

TABLE_ROWS(Options, option_cases());

} // namespace
