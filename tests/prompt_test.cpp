// Disk prompts for missing parts, answered from a pipe while the run waits,
// and on a terminal (a pseudo-terminal stands for it).
#include "support/expect.h"
#include "support/run.h"
#include "support/tree.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

class Prompts : public ::testing::Test {
  protected:
    void SetUp() override {
        mkdir((dir / "parts").c_str(), 0755);
        mkdir((dir / "aside").c_str(), 0755);
        mkdir((dir / "out").c_str(), 0755);
        data = random_bytes(5000, 11);
        write_file(dir / "toto.zip", data);
        ASSERT_EQ(run_dorvane({"d", "toto.zip", "2", "parts"}, "", dir.path()).status, 0);
        // Part 2 is on another disk for now.
        ASSERT_EQ(std::rename((dir / "parts/toto.002").c_str(), (dir / "aside/toto.002").c_str()),
                  0);
    }
    TempDir dir;
    std::string data;
};

TEST_F(Prompts, APartPutInPlaceDuringThePromptIsReadOn) {
    Child child({"a", "parts/toto", "out"}, dir.path());
    ASSERT_TRUE(child.wait_for_output("Insert disk to load parts/toto.002..."));
    EXPECT_TRUE(child.still_running_after(200)) << "the prompt must wait for a key";
    ASSERT_EQ(std::rename((dir / "aside/toto.002").c_str(), (dir / "parts/toto.002").c_str()), 0);
    child.send("\n");
    RunResult r = child.finish();
    EXPECT_EQ(r.out, assembly_log("parts/toto", "out/toto", part_names("parts/toto", 3), success,
                                  {"parts/toto.002"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

// An answer that does not bring the part shows the prompt again, as often as
// it takes; the part put in place then is read on.
TEST_F(Prompts, APartStillMissingAfterTheKeyIsAskedForAgain) {
    Child child({"a", "parts/toto", "out"}, dir.path());
    const std::string prompt = "Insert disk to load parts/toto.002...";
    ASSERT_TRUE(child.wait_for_output(prompt));
    child.send("\n");
    ASSERT_TRUE(child.wait_for_output(prompt + prompt)) << child.output();
    child.send("y\n");
    ASSERT_TRUE(child.wait_for_output(prompt + prompt + prompt)) << child.output();
    EXPECT_TRUE(child.still_running_after(200)) << "the prompt must wait again";
    ASSERT_EQ(std::rename((dir / "aside/toto.002").c_str(), (dir / "parts/toto.002").c_str()), 0);
    child.send("\n");
    RunResult r = child.finish();
    EXPECT_EQ(r.out, join_console("parts/toto", "out/toto",
                                  {done("parts/toto.001"), prompted("parts/toto.002"),
                                   prompted("parts/toto.002"), prompted("parts/toto.002"),
                                   done("parts/toto.002"), done("parts/toto.003")}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

// A line that starts with q gives up at once, the part there or not; so does
// the end of input when the part is still missing.
TEST_F(Prompts, QOrTheEndOfInputAborts) {
    const std::string prompt = "Insert disk to load parts/toto.002...";
    struct Case {
        const char *answers; // then the end of input
        int prompts;
        bool part_in_place;
    } cases[] = {
        {"q\n", 1, false}, {"Quit\n", 1, false}, {"q", 1, false},
        {"q\n", 1, true},  {"", 1, false},       {"\n\n", 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("answers '") + c.answers + "'");
        Child child({"a", "parts/toto", "out"}, dir.path());
        ASSERT_TRUE(child.wait_for_output(prompt));
        if (c.part_in_place) {
            ASSERT_EQ(
                std::rename((dir / "aside/toto.002").c_str(), (dir / "parts/toto.002").c_str()), 0);
        }
        child.send(c.answers);
        RunResult r = child.finish();
        std::vector<PartEvent> events = {done("parts/toto.001")};
        for (int i = 0; i < c.prompts; ++i)
            events.push_back(prompted("parts/toto.002"));
        EXPECT_EQ(r.out, join_console("parts/toto", "out/toto", events, "Program aborted !\n"));
        EXPECT_EQ(r.status, 8);
        // What was written before the prompt goes with the join: no part-built
        // file is left under the rebuilt file's name, nor under any other.
        EXPECT_EQ(list_dir(dir / "out"), "");
        if (c.part_in_place) {
            ASSERT_EQ(
                std::rename((dir / "parts/toto.002").c_str(), (dir / "aside/toto.002").c_str()), 0);
        }
    }
}

// A wait reads a whole line: a key followed by Enter answers one wait, not
// two (the key this prompt, the line end the next one).
TEST_F(Prompts, AKeyAndEnterAnswerOneWaitOnly) {
    Child child({"ah", "parts/toto", "out"}, dir.path());
    ASSERT_TRUE(child.wait_for_output("Insert disk to load parts/toto.002..."));
    ASSERT_EQ(std::rename((dir / "aside/toto.002").c_str(), (dir / "parts/toto.002").c_str()), 0);
    child.send("y\n");
    ASSERT_TRUE(child.wait_for_output(closing_line()));
    EXPECT_TRUE(child.still_running_after(300)) << "the hold must wait for a line of its own";
    child.send("\n");
    RunResult r = child.finish();
    EXPECT_EQ(r.out, assembly_log("parts/toto", "out/toto", part_names("parts/toto", 3), success,
                                  {"parts/toto.002"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

// Keys without a line end answer nothing yet: the wait ends at Enter.
TEST_F(Prompts, AWaitEndsAtTheLineEndOnly) {
    Child child({"a", "parts/toto", "out"}, dir.path());
    ASSERT_TRUE(child.wait_for_output("Insert disk to load parts/toto.002..."));
    child.send("yes");
    EXPECT_TRUE(child.still_running_after(300)) << "keys without Enter must not end the wait";
    ASSERT_EQ(std::rename((dir / "aside/toto.002").c_str(), (dir / "parts/toto.002").c_str()), 0);
    child.send("\n");
    RunResult r = child.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

// Scripted answers: each line answers one wait, in order, even when it was
// sent before the wait began (only a terminal's type-ahead is dropped). Here
// the first line answers the prompt (the part is still missing: it is shown
// again), the second gives up; the hold then waits for a line of its own.
TEST_F(Prompts, APipedLineSentAheadAnswersOneWait) {
    Child child({"ah", "parts/toto", "out"}, dir.path());
    child.send("first answer\nquit\n");
    ASSERT_TRUE(child.wait_for_output(closing_line()));
    EXPECT_TRUE(child.still_running_after(300)) << "one line answers one wait";
    child.send("third answer\n");
    RunResult r = child.finish();
    EXPECT_EQ(r.out, join_console("parts/toto", "out/toto",
                                  {done("parts/toto.001"), prompted("parts/toto.002"),
                                   prompted("parts/toto.002")},
                                  "Program aborted !\n"));
    EXPECT_EQ(r.status, 8);
}

// The program run on a terminal: a pseudo-terminal whose other end the test
// holds, as a terminal emulator does. It is the program's controlling
// terminal, with the usual line settings (a line is handed over at Enter).
class Terminal {
  public:
    // Opens the pseudo-terminal; false with the reason in `why` when none can
    // be had here.
    bool open(std::string &why) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            why = std::string("no pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        const char *name = ::ptsname(master_);
        if (!name) {
            why = "no pseudo-terminal name";
            return false;
        }
        slave_name_ = name;
        // Held open until the program has its own, so that what is typed
        // before it starts is kept in the terminal's input queue.
        slave_ = ::open(name, O_RDWR | O_NOCTTY);
        if (slave_ < 0) {
            why = "cannot open " + slave_name_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    // Keys typed on the terminal ("\r" is Enter).
    void type(const std::string &keys) {
        // Once written here, the keys are in the terminal's input queue (or
        // on their way to it, which a flush of the queue empties too).
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    void start(const std::vector<std::string> &args, const std::string &cwd) {
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            ::setsid();
            const int tty = ::open(slave_name_.c_str(), O_RDWR); // the controlling terminal
            if (tty < 0)
                ::_exit(126);
            ::dup2(tty, 0);
            ::dup2(tty, 1);
            ::dup2(tty, 2);
            if (::chdir(cwd.c_str()) != 0)
                ::_exit(126);
            std::vector<char *> argv{const_cast<char *>(DORVANE_BINARY)};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(DORVANE_BINARY, argv.data());
            ::_exit(127);
        }
    }

    // Reads the screen until it holds `text` (true), or the program ends or
    // 30 s pass (false).
    bool wait_for_screen(const std::string &text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (screen_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !read_some(100))
                return screen_.find(text) != std::string::npos;
        }
        return true;
    }

    bool still_running_after(int millis) {
        for (int waited = 0; waited < millis; waited += 10) {
            read_some(10);
        }
        return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0;
    }

    // Reads the screen to the end and gives the exit status.
    int finish() {
        ::close(slave_);
        slave_ = -1;
        while (read_some(1000)) {
        }
        int wstatus = 0;
        while (::waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }

    const std::string &screen() const { return screen_; }

    ~Terminal() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }

  private:
    // False once the terminal is closed on the program's side (EIO).
    bool read_some(int timeout_millis) {
        pollfd p{master_, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeout_millis);
        if (ready <= 0)
            return ready == 0;
        char chunk[4096];
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        screen_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
    pid_t pid_ = -1;
    std::string screen_;
};

// Keys typed before a prompt shows (here: before the program even starts, so
// that they are surely in the terminal's queue ahead of the prompt) answer
// nothing: the prompt waits for keys typed at it. There, a key and Enter
// answer that prompt only, and the hold after it waits for a line of its own.
TEST_F(Prompts, OnATerminalKeysTypedAheadAreDroppedAndALineAnswersOneWait) {
    Terminal terminal;
    std::string why;
    if (!terminal.open(why))
        GTEST_SKIP() << why;
    terminal.type("y\r\r\r");
    terminal.start({"ah", "parts/toto", "out"}, dir.path());
    ASSERT_TRUE(terminal.wait_for_screen("Insert disk to load parts/toto.002..."))
        << terminal.screen();
    EXPECT_TRUE(terminal.still_running_after(500))
        << "keys typed before the prompt must not answer it:\n"
        << terminal.screen();
    ASSERT_EQ(std::rename((dir / "aside/toto.002").c_str(), (dir / "parts/toto.002").c_str()), 0);
    terminal.type("y\r");
    ASSERT_TRUE(terminal.wait_for_screen(std::string(39, '-') + "\r\n\r\n")) << terminal.screen();
    EXPECT_TRUE(terminal.still_running_after(500)) << "the hold must wait for a line of its own:\n"
                                                   << terminal.screen();
    terminal.type("\r");
    EXPECT_EQ(terminal.finish(), 0) << terminal.screen();
    EXPECT_NE(terminal.screen().find("Loading parts/toto.003"), std::string::npos)
        << terminal.screen();
    EXPECT_TRUE(read_file(dir / "out/toto.zip") == data);
}

} // namespace
