// The process as a shell may leave it: standard streams closed, a limit on
// the size of files written. Run through sh, as a script would.
#include "support/expect.h"
#include "support/run.h"
#include "support/table.h"
#include "support/tree.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

struct ShellResult {
    std::string out;
    int status = -1;
};

// Runs `script` with sh in `folder`, "$D" standing for the program.
ShellResult shell(const std::string &folder, const std::string &script) {
    const std::string command =
        "cd '" + folder + "' && D='" DORVANE_BINARY "' sh -c '" + script + "' </dev/null";
    ShellResult result;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TEST(ClosedStreams, NeverStandInForAFile) {
    // With standard output closed, the first file opened would take its
    // number, and the console text would be written into that file.
    TempDir dir;
    const std::string data = random_bytes(400000, 51); // 391 parts: more text than one buffer
    write_file(dir / "data.bin", data);
    ShellResult split =
        shell(dir.path(), "mkdir parts out && \"$D\" d data.bin 1 parts >&- 2>&-; echo $?");
    EXPECT_EQ(split.out, "0\n");
    ShellResult join = shell(dir.path(), "\"$D\" a parts/data.001 out >&-; echo $?");
    EXPECT_EQ(join.out, "0\n");
    EXPECT_TRUE(read_file(dir / "out/data.bin") == data) << "the rebuilt file is not the data";
    const std::vector<std::string> parts = expected_parts(data, "bin", 1024);
    for (std::size_t k = 0; k < parts.size(); k += 17)
        EXPECT_TRUE(read_file(dir / part_names("parts/data", parts.size())[k]) == parts[k]) << k;
}

TEST(FileSizeLimit, AWritePastItIsASavingError) {
    // ulimit -f counts blocks of 512 bytes: 100 of them hold part 1 of 75 Kb
    // only in part.
    TempDir dir;
    write_file(dir / "toto.zip", random_bytes(200000, 52));
    ShellResult r =
        shell(dir.path(), "mkdir out && ulimit -f 100 && exec \"$D\" d toto.zip 75 out");
    EXPECT_EQ(r.out, disassembly_log("toto.zip", "75", {"out/toto.001"}, "Saving error !\n"));
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(size_of(dir / "out/toto.001"), 51200u);
}

// A standard stream that is the source, a part or the rebuilt file: the run
// is refused before anything is written, and nothing reaches that file, the
// console text neither, even where a prompt would flush it before the run
// opens that file. Every file in the folder is compared before and after.
struct StreamCase {
    std::string name;
    std::string script;     // after an old set of toto.zip in parts/, and out/toto.zip
    std::string out;        // what reaches the pipe: the exit status, or the console
    std::string shell_made; // a file the shell empties before the run, if any
};

std::vector<StreamCase> stream_cases() {
    const std::string join = "\"$D\" a parts/toto.001 out";
    const std::string split = "\"$D\" d toto.zip 75 parts";
    // Part 1 away: the join's first prompt flushes standard output, banner
    // and all, before any part is opened. Put back after the run.
    const auto without_part_one = [&join](const std::string &redirection) {
        return "mv parts/toto.001 kept && " + join + " " + redirection +
               "; echo $?; mv kept parts/toto.001";
    };
    return {
        {"PromptingOutputAppendedToAPart", without_part_one(">>parts/toto.002"), "6\n", ""},
        {"PromptingOutputAppendedToTheRebuiltFile", without_part_one(">>out/toto.zip"), "2\n", ""},
        {"PromptingOutputAppendedToTheRebuiltFileNextToItsParts",
         "mv parts/toto.001 kept && \"$D\" a parts/toto.001 \"\" >>parts/toto.zip; echo $?; "
         "mv kept parts/toto.001",
         "2\n", ""},
        {"PromptingErrorAppendedToAPart", without_part_one(">/dev/null 2>>parts/toto.003"), "6\n",
         ""},
        {"OutputAppendedToTheRebuiltFileUnderAnotherExtension",
         join + " >>out/toto.txt; echo $?; rm out/toto.txt", "2\n", ""},
        {"OutputAppendedToTheRebuiltFile", join + " >>out/toto.zip; echo $?", "2\n", ""},
        {"OutputOverTheRebuiltFile", join + " >out/toto.zip; echo $?", "2\n", "out/toto.zip"},
        {"RebuiltNextToItsPartsOverItsOutput",
         "\"$D\" a parts/toto.001 \"\" >parts/toto.zip; echo $?", "2\n", "parts/toto.zip"},
        {"ErrorAppendedToTheRebuiltFile", join + " >/dev/null 2>>out/toto.zip; echo $?", "2\n", ""},
        {"OutputAppendedToAPartBeingRead", join + " >>parts/toto.002; echo $?", "6\n", ""},
        {"OutputAppendedToTheSource", split + " >>toto.zip; echo $?", "6\n", ""},
        {"OutputAppendedToAnOldPart", split + " >>parts/toto.003; echo $?", "2\n", ""},
        // Refused before the run begins: the banner, then the status.
        {"InputFromAPartBeingRead", join + " <parts/toto.003",
         banner() + "Loading error !\n" + closing_line(), ""},
        {"InputFromTheSource", split + " <toto.zip",
         banner() + "Loading error !\n" + closing_line(), ""},
    };
}

class StandardStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StandardStreams, ThatAreARunsFileAreRefusedBeforeAnythingIsWritten) {
    const StreamCase &c = GetParam();
    TempDir dir;
    const std::string data = random_bytes(200000, 55);
    write_file(dir / "toto.zip", data);
    mkdir((dir / "parts").c_str(), 0755);
    mkdir((dir / "out").c_str(), 0755);
    const std::vector<std::string> parts = expected_parts(data, "zip", 75 * 1024);
    for (std::size_t k = 0; k < parts.size(); ++k)
        write_file(dir / part_names("parts/toto", parts.size())[k], parts[k]);
    write_file(dir / "out/toto.zip", "an older rebuilt file");
    write_file(dir / "parts/toto.zip", "another older rebuilt file");
    const std::vector<std::string> files = {"toto.zip",       "parts/toto.001", "parts/toto.002",
                                            "parts/toto.003", "parts/toto.zip", "out/toto.zip"};
    std::vector<std::string> before;
    for (const std::string &file : files)
        before.push_back(file == c.shell_made ? "" : read_file(dir / file));

    ShellResult r = shell(dir.path(), c.script);
    EXPECT_EQ(r.out, c.out);
    for (std::size_t k = 0; k < files.size(); ++k)
        EXPECT_TRUE(read_file(dir / files[k]) == before[k]) << files[k] << " was written";
    EXPECT_EQ(list_dir(dir / "out"), "toto.zip");
    EXPECT_EQ(list_dir(dir / "parts"), "toto.001 toto.002 toto.003 toto.zip");
}

TABLE_ROWS(StandardStreams, stream_cases());

// An input that never ends a line answers a wait all the same: the prompt
// for a missing part, and the wait of the hold switch.
TEST(EndlessInput, StillEndsEachWait) {
    TempDir dir;
    write_file(dir / "toto.zip", random_bytes(5000, 56));
    ShellResult r = shell(dir.path(), "mkdir parts out && \"$D\" d toto.zip 2 parts >/dev/null && "
                                      "rm parts/toto.002 && timeout 20 \"$D\" ah parts/toto.001 "
                                      "out </dev/zero >/dev/null; echo $?");
    EXPECT_EQ(r.out, "8\n");
    EXPECT_EQ(list_dir(dir / "out"), "");
    r = shell(dir.path(), "timeout 20 \"$D\" hh </dev/zero >/dev/null; echo $?");
    EXPECT_EQ(r.out, "0\n");
}

} // namespace
