// The command line and console as a user sees them: banner, dispatch, hold
// switch, waits and exit statuses.
#include "support/run.h"

#include <gtest/gtest.h>

namespace {

TEST(Cli, NoArgumentShowsTheBannerAndWaitsForAKey) {
    Child child({});
    ASSERT_TRUE(child.wait_for_output("the screen until a keypress\n" + std::string(39, '-')));
    EXPECT_TRUE(child.still_running_after(300)) << "the program must wait for a key";
    child.send("\n");
    RunResult r = child.finish();
    EXPECT_EQ(r.out, banner()); // no closing line
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Cli, HelpShowsTheBannerAndEndsAtOnce) {
    for (const char *arg : {"h", "H", "hq", "help"}) {
        Child child({arg});
        RunResult r = child.finish(); // standard input left open: it must not wait
        EXPECT_EQ(r.out, banner()) << arg;
        EXPECT_EQ(r.status, 0) << arg;
    }
}

TEST(Cli, HelpWithHoldWaits) {
    for (const char *arg : {"hh", "Hh", "HH"}) {
        Child child({arg});
        ASSERT_TRUE(child.wait_for_output("keypress"));
        EXPECT_TRUE(child.still_running_after(200)) << arg;
        child.send("x");
        RunResult r = child.finish();
        EXPECT_EQ(r.out, banner()) << arg;
        EXPECT_EQ(r.status, 0) << arg;
    }
}

TEST(Cli, BadCommandsAndArgumentCountsGiveStatusOne) {
    const std::vector<std::vector<std::string>> cases = {
        {"x"}, {"d", "file"},  {"d"},           {"a", "x", "y", "z"},      {"a", "x"},
        {""},  {"", "a", "b"}, {"q", "a", "b"}, {"d", "a", "b", "c", "e"}, {"1", "a", "b"},
    };
    for (const auto &args : cases) {
        RunResult r = run_dorvane(args);
        EXPECT_EQ(r.out, banner() + "Bad parameters !\n" + closing_line()) << args.size();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Cli, HoldOnABadCommandWaitsAfterTheClosingLine) {
    Child child({"xh"});
    ASSERT_TRUE(child.wait_for_output(closing_line()));
    EXPECT_TRUE(child.still_running_after(200));
    child.send("\r\n");
    RunResult r = child.finish();
    EXPECT_EQ(r.out, banner() + "Bad parameters !\n" + closing_line());
    EXPECT_EQ(r.status, 1);
}

TEST(Cli, EmptyStandardInputEndsEveryWaitAtOnce) {
    RunResult none = run_dorvane({});
    EXPECT_EQ(none.out, banner());
    EXPECT_EQ(none.status, 0);
    RunResult hold = run_dorvane({"hh"});
    EXPECT_EQ(hold.status, 0);
}

TEST(Cli, OnlyTheFirstTwoLettersOfTheCommandCount) {
    // 'dqrs' is d without hold: it runs and ends without waiting.
    Child child({"dqrs", "/nonexistent/file", "75"});
    RunResult r = child.finish();
    EXPECT_EQ(r.out, banner() +
                         "Disassemble file /nonexistent/file\nin 75 Kb parts\n\n"
                         "File does not exist !\n" +
                         closing_line());
    EXPECT_EQ(r.status, 4);
}

TEST(Cli, AssembleWithHoldWaitsAfterTheClosingLine) {
    Child child({"ah", "/nonexistent/x", "/tmp"});
    // The missing part prompts first; the key answers it and the run aborts.
    ASSERT_TRUE(child.wait_for_output("Insert disk to load /nonexistent/x.001..."));
    child.send("\n");
    ASSERT_TRUE(child.wait_for_output(closing_line()));
    EXPECT_TRUE(child.still_running_after(200)) << "hold must wait after the closing line";
    child.send("\n");
    RunResult r = child.finish();
    EXPECT_EQ(r.out, banner() +
                         "Assemble file /nonexistent/x\nto /tmp/x\n\n"
                         "Insert disk to load /nonexistent/x.001...Program aborted !\n" +
                         closing_line());
    EXPECT_EQ(r.status, 8);
}

} // namespace
