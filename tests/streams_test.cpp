// The process as a shell may leave it: standard streams closed, a limit on
// the size of files written. Run through sh, as a script would.
#include "support/expect.h"
#include "support/tree.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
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

} // namespace
