// The program on a terminal: a pseudo-terminal whose other end the test
// reads, byte for byte as the program wrote them (no line-end translation, no
// echo). The progress line shows while a part is copied and is erased before
// anything else is printed; the text left on the screen is the text a pipe
// gets.
#include "support/causes.h"
#include "support/expect.h"
#include "support/run.h"
#include "support/tree.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// A run of the program with a pseudo-terminal as its standard input, output
// and error.
class TerminalRun {
  public:
    TerminalRun(const std::vector<std::string> &args, const std::string &cwd) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            termios modes{};
            tcgetattr(STDIN_FILENO, &modes);
            modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &modes);
            if (chdir(cwd.c_str()) != 0)
                _exit(126);
            std::vector<char *> argv{const_cast<char *>(DORVANE_BINARY)};
            for (const std::string &arg : args)
                argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(nullptr);
            execv(DORVANE_BINARY, argv.data());
            _exit(127);
        }
    }
    ~TerminalRun() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
    }
    TerminalRun(const TerminalRun &) = delete;
    TerminalRun &operator=(const TerminalRun &) = delete;

    bool started() const { return pid_ > 0; }

    // Reads until the output holds `text` (true), or it ends, or `millis` pass.
    bool wait_for(const std::string &text, int millis) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
        while (output_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_some(static_cast<int>(left.count())))
                return output_.find(text) != std::string::npos;
        }
        return true;
    }

    // Types a line.
    void type_line() { EXPECT_EQ(write(master_, "\n", 1), 1); }

    // Reads to the end and gives the exit status.
    int finish() {
        while (read_some(60'000)) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::string &output() const { return output_; }

  private:
    // False at the end of the output (the program gone) or after `millis`.
    bool read_some(int millis) {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, millis) <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0)
            return false; // EIO: the other end closed
        output_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string output_;
};

// The screen that `bytes` leave: a carriage return goes back to the start of
// the line, a newline to the next one, every other byte is written over what
// the line holds. Each line without its trailing spaces.
std::string screen_of(const std::string &bytes) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (const char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string &line = lines.back();
            if (line.size() <= column)
                line.resize(column + 1, ' ');
            line[column++] = c;
        }
    }
    std::string screen;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t end = lines[i].find_last_not_of(' ');
        screen += end == std::string::npos ? "" : lines[i].substr(0, end + 1);
        if (i + 1 < lines.size())
            screen += '\n';
    }
    return screen;
}

// A progress line as it is shown, one after another on the same line.
const std::regex progress_line("\r  [ \\d]{2}\\d%(  \\d+(\\.\\d)? [kM]B/s)? *");
// Progress lines, then the erasure that leaves their line empty.
const std::regex shown_then_erased("(\r  [ \\d]{2}\\d%(  \\d+(\\.\\d)? [kM]B/s)? *)+\r +\r");

std::size_t count_of(const std::string &text, const std::regex &pattern) {
    return static_cast<std::size_t>(std::distance(
        std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

class OnATerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        data = random_bytes(48 << 20, 27);
        write_file(dir / "big.bin", data);
    }
    // Checks that the output of a run on the terminal shows progress, that
    // every progress line is followed by its erasure before anything else is
    // printed, and that what is left is `text` on the screen as in the bytes.
    void expect_progress_then(const std::string &output, const std::string &text,
                              std::size_t copies) {
        EXPECT_GE(count_of(output, shown_then_erased), copies) << output;
        // Each erasure covers the widest line it erases.
        for (auto match = std::sregex_iterator(output.begin(), output.end(), shown_then_erased);
             match != std::sregex_iterator(); ++match) {
            const std::string shown = match->str();
            const std::size_t erasure = shown.rfind('\r', shown.size() - 2);
            std::size_t widest = 0;
            for (std::size_t at = 0; at < erasure;) {
                const std::size_t next = shown.find('\r', at + 1);
                widest = std::max(widest, next - at - 1);
                at = next;
            }
            EXPECT_GE(shown.size() - erasure - 2, widest) << shown;
        }
        const std::string without = std::regex_replace(output, shown_then_erased, "");
        EXPECT_EQ(count_of(without, progress_line), 0u) << "a line not erased: " << without;
        EXPECT_EQ(without, text);
        EXPECT_EQ(screen_of(output), screen_of(text));
    }
    TempDir dir;
    std::string data;
};

TEST_F(OnATerminal, ASplitShowsEachPartsProgressAndLeavesTheTextAPipeGets) {
    TerminalRun run({"d", "big.bin", "16384", "."}, dir.path());
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.finish(), 0) << run.output();
    const std::string text =
        split_console("big.bin", "16384",
                      {done("./big.001"), done("./big.002"), done("./big.003"), done("./big.004")});
    // Parts 1 to 3 are copied after their first block; part 4 holds what the
    // header pushed out of part 3, a first block only.
    expect_progress_then(run.output(), text, 3);
    const std::vector<std::string> parts = expected_parts(data, "bin", 16 << 20);
    const std::vector<std::string> names = part_names(dir / "big", parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i)
        EXPECT_TRUE(read_file(names[i]) == parts[i]) << names[i];

    // The same split through a pipe: no progress byte at all.
    TempDir piped;
    write_file(piped / "big.bin", data);
    const RunResult plain = run_dorvane({"d", "big.bin", "16384", "."}, "", piped.path());
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, text);
}

TEST_F(OnATerminal, AJoinErasesThePartsProgressBeforeItsDiskPrompt) {
    ASSERT_EQ(run_dorvane({"d", "big.bin", "16384", "."}, "", dir.path()).status, 0);
    ASSERT_EQ(rename((dir / "big.002").c_str(), (dir / "away").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0700), 0);
    TerminalRun run({"a", "big.001", "out"}, dir.path());
    ASSERT_TRUE(run.started());
    const std::string prompt = "Insert disk to load big.002...";
    ASSERT_TRUE(run.wait_for(prompt, 20'000)) << run.output();
    ASSERT_EQ(rename((dir / "away").c_str(), (dir / "big.002").c_str()), 0);
    // What is typed before the wait begins is dropped: typed again until the
    // join goes on.
    for (int tries = 0; tries < 100 && !run.wait_for("Loading big.002", 100); ++tries)
        run.type_line();
    ASSERT_EQ(run.finish(), 0) << run.output();
    std::string text = join_console(
        "big", "out/big",
        {done("big.001"), prompted("big.002"), done("big.002"), done("big.003"), done("big.004")});
    // Standard error shares the terminal: the prompt's cause stands before it.
    text.insert(text.find(prompt), prompt_cause("big.002", "not found"));
    expect_progress_then(run.output(), text, 3);
    EXPECT_TRUE(read_file(dir / "out/big.bin") == data);
}

} // namespace
