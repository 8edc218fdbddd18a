// The command line and console as a user sees them: banner, dispatch, hold
// switch, waits and exit statuses.
#include "support/causes.h"
#include "support/run.h"

#include <gtest/gtest.h>

namespace {

TEST(Cli, NoArgumentShowsTheBannerAndWaitsForAKey) {
    Child child({});
    // The banner ends with a rule of 39 dashes under the keypress notice, so matching it means the
    // whole banner is out before the wait is checked.
    ASSERT_TRUE(child.wait_for_output("the screen until a keypress\n" + std::string(39, '-')));
    // If the child is still alive after 300 ms, it is blocked on input and has not ended on its
    // own after the banner.
    EXPECT_TRUE(child.still_running_after(300)) << "the program must wait for a key";
    child.send("\n");
    RunResult r = child.finish();
    // Only the banner is expected: a run with no argument prints no result line and no
    // closing_line(), unlike the failing runs below.
    EXPECT_EQ(r.out, banner()); // no closing line
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Cli, HelpShowsTheBannerAndEndsAtOnce) {
    // The command letter's case does not matter, and only the second letter h asks for a hold, so
    // 'hq' and "help" end at once.
    for (const char *arg : {"h", "H", "hq", "help"}) {
        Child child({arg});
        // Nothing is sent before finish(), so if the program waited for a key here the child would
        // not end.
        RunResult r = child.finish(); // standard input left open: it must not wait
        EXPECT_EQ(r.out, banner()) << arg;
        EXPECT_EQ(r.status, 0) << arg;
    }
}

// --help and --version answer as other command line tools do: their text
// alone on standard output, status 0, no banner and no wait, whatever follows.
TEST(Cli, HelpAndVersionOptionsAnswerAtOnceWithoutTheBanner) {
    // The output is compared byte for byte, so any change to the program's usage text must be made
    // here too.
    const std::string help =
        "Usage: dorvane d[h] FILE SIZE [DEST] [OPTION]...\n"
        "  or:  dorvane a[h] PART [DEST]\n"
        "Cut a file into numbered parts that fit on smaller disks, and join them back.\n"
        "\n"
        "Commands:\n"
        "  d FILE SIZE [DEST]  cut FILE into parts of SIZE each, named after FILE less\n"
        "                      its extension: NAME.001, NAME.002, ... in the folder\n"
        "                      DEST, or in the current folder\n"
        "  a PART [DEST]       join the parts of a set, named by any part or by NAME,\n"
        "                      into the folder DEST, or beside the parts\n"
        "  h                   show the banner\n"
        "An 'h' after the command letter (dh, ah) holds the screen until Enter at the end.\n"
        "\n"
        "Options of d:\n"
        "  --check             also write a sha256sum list of the parts, NAME.sha256\n"
        "  --recovery          also write a PAR2 recovery set, which rebuilds one lost\n"
        "                      or damaged part\n"
        "\n"
        "  -h, --help          display this help and exit\n"
        "      --version       output version information and exit\n"
        "\n"
        "SIZE is a number of Kb (1024 bytes), or a number with a unit K, M or G\n"
        "(1024-based, either case, with an optional b): 1440, 64K, 64Kb, 100M, 100mb, 4G.\n"
        "\n"
        "When a part has no room or cannot be found, a prompt asks for another disk:\n"
        "Enter looks again, q (or the end of input) gives up; at a join of a set with\n"
        "a recovery volume, s goes on without the part, which the volume rebuilds.\n"
        "The cause of a prompt or of a failure is on standard error.\n"
        "\n"
        "Exit status:\n"
        " 0  No problem          3  No enough memory       6  Loading error\n"
        " 1  Bad parameters      4  File does not exist    7  Saving error\n"
        " 2  Cannot create file  5  File is too small      8  Program aborted\n";
    const std::string version = "dorvane 1.0.0\n"
                                "Copyright (c) 1993, 2026 The Dorvane authors\n"
                                "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                "This is free software: you are free to change and "
                                "redistribute it.\n"
                                "There is NO WARRANTY, to the extent permitted by law.\n";
    // Args and the expected text are paired per case, and args[0] labels each failure message with
    // the option that was tried.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--help"}, help},
        {{"-h"}, help},
        {{"--help", "d", "x"}, help},
        {{"--version"}, version},
        {{"--version", "a", "x", "y"}, version},
    };
    for (const auto &[args, text] : cases) {
        // run_dorvane runs the program to its end in one call, unlike Child, which these tests
        // drive step by step.
        RunResult r = run_dorvane(args);
        EXPECT_EQ(r.out, text) << args[0];
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
    }
}

TEST(Cli, HelpWithHoldWaits) {
    for (const char *arg : {"hh", "Hh", "HH"}) {
        Child child({arg});
        // "keypress" is in the banner's last lines, so the banner is out before the hold is
        // checked.
        ASSERT_TRUE(child.wait_for_output("keypress"));
        EXPECT_TRUE(child.still_running_after(200)) << arg;
        // A single key with no newline is enough to end the hold.
        child.send("x");
        RunResult r = child.finish();
        EXPECT_EQ(r.out, banner()) << arg;
        EXPECT_EQ(r.status, 0) << arg;
    }
}

TEST(Cli, BadCommandsAndArgumentCountsGiveStatusOne) {
    // d needs FILE and SIZE and accepts at most a DEST and options, and a takes one or two
    // arguments. So {"d","file"} is too short and {"a","x","y","z"} too long, while "", "q" and
    // "1" are no command at all.
    std::vector<std::vector<std::string>> cases = {
        {"x"}, {"d", "file"},  {"d"},           {"a", "x", "y", "z"},      {"a"},
        {""},  {"", "a", "b"}, {"q", "a", "b"}, {"d", "a", "b", "c", "e"}, {"1", "a", "b"},
    };
    // Only --help, -h and --version are answered; other dashes are no command.
    for (const char *arg : {"-x", "--helpme", "-H", "--", "-", "-hh", "-version", "-v", "-?"})
        cases.push_back({arg});
    for (const auto &args : cases) {
        RunResult r = run_dorvane(args);
        // Every rejected call prints the banner, the "Bad parameters !" line and the closing line,
        // and ends with status 1.
        EXPECT_EQ(r.out, banner() + "Bad parameters !\n" + closing_line()) << args[0];
        EXPECT_EQ(r.status, 1);
        // An empty string from causes_misfit is the pass condition, checked against both streams
        // for each case.
        EXPECT_EQ(causes_misfit(r.out, r.err), "") << args[0];
    }
}

TEST(Cli, HoldOnABadCommandWaitsAfterTheClosingLine) {
    Child child({"xh"});
    // With the hold switch the wait comes after the closing line, so the test waits for that line
    // before checking that the process is still alive.
    ASSERT_TRUE(child.wait_for_output(closing_line()));
    EXPECT_TRUE(child.still_running_after(200));
    // A carriage return followed by a newline also ends the hold.
    child.send("\r\n");
    RunResult r = child.finish();
    EXPECT_EQ(r.out, banner() + "Bad parameters !\n" + closing_line());
    EXPECT_EQ(r.status, 1);
}

TEST(Cli, EmptyStandardInputEndsEveryWaitAtOnce) {
    RunResult none = run_dorvane({});
    EXPECT_EQ(none.out, banner());
    EXPECT_EQ(none.status, 0);
    // 'hh' would hold after the banner, but with empty input the hold ends at once. Only the
    // status is checked.
    RunResult hold = run_dorvane({"hh"});
    EXPECT_EQ(hold.status, 0);
}

TEST(Cli, OnlyTheFirstTwoLettersOfTheCommandCount) {
    // 'dqrs' is d without hold: it runs and ends without waiting.
    Child child({"dqrs", "/nonexistent/file", "75"});
    // The second letter is q, not h, so the child is finished without anything being sent.
    RunResult r = child.finish();
    // A SIZE with no unit is taken as Kb and echoed as "75 Kb".
    EXPECT_EQ(r.out, banner() +
                         "Disassemble file /nonexistent/file\nin 75 Kb parts\n\n"
                         "File does not exist !\n" +
                         closing_line());
    // Status 4 is "File does not exist" in the help's exit status table.
    EXPECT_EQ(r.status, 4);
}

TEST(Cli, AssembleWithHoldWaitsAfterTheClosingLine) {
    // The part names come from the name given plus a counter, so /nonexistent/x is loaded as
    // /nonexistent/x.001.
    Child child({"ah", "/nonexistent/x", "/tmp"});
    // The missing part prompts first; q answers it and the run aborts.
    ASSERT_TRUE(child.wait_for_output("Insert disk to load /nonexistent/x.001..."));
    child.send("q\n");
    ASSERT_TRUE(child.wait_for_output(closing_line()));
    EXPECT_TRUE(child.still_running_after(200)) << "hold must wait after the closing line";
    child.send("\n");
    RunResult r = child.finish();
    // The output file is the destination folder plus the set's name: /tmp with x gives /tmp/x.
    EXPECT_EQ(r.out, banner() +
                         "Assemble file /nonexistent/x\nto /tmp/x\n\n"
                         "Insert disk to load /nonexistent/x.001...Program aborted !\n" +
                         closing_line());
    // Status 8 is "Program aborted" in the exit status table, the outcome of answering q.
    EXPECT_EQ(r.status, 8);
}

} // namespace
