// Runs the built program as a user does: arguments, standard input, a working
// folder; captures standard output and standard error apart, and the exit status.
#pragma once

#include "support/expect.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct RunResult {
    std::string out;
    std::string err;
    int status = -1; // the exit status, or 128 + signal
};

// Runs to the end with `input` on standard input, which then ends.
RunResult run_dorvane(const std::vector<std::string> &args, const std::string &input = "",
                      const std::string &cwd = "");

// A run that the test talks to while it goes on: its standard input stays an
// open pipe until closed.
class Child {
  public:
    // `in_child`, when given, runs in the new process just before the program
    // starts (to change its namespace, user or descriptors).
    Child(const std::vector<std::string> &args, const std::string &cwd = "",
          const std::function<void()> &in_child = {});
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Reads standard output until it holds `text` (true) or the program ends
    // or `seconds` pass (false).
    bool wait_for_output(const std::string &text, int seconds = 30);
    // True when the program is still running after `millis`.
    bool still_running_after(int millis);
    void send(const std::string &text);
    // Sends `signal` to the program.
    void signal(int signal);
    // Ends standard input, reads what is left and waits for the exit.
    RunResult finish();
    const std::string &output() const { return result_.out; }

  private:
    bool read_some(int timeout_millis);
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string err_file_;
    RunResult result_;
};

// Runs started while it lives do so as user `uid` of group `gid`, with no
// other groups: someone without root's rights. Needs root. They run a copy of
// the program in a folder of its own under /tmp, since that user may not
// reach the build folder (a checkout in a home or a private folder).
class AsUser {
  public:
    AsUser(uid_t uid, gid_t gid);
    ~AsUser();
    AsUser(const AsUser &) = delete;
    AsUser &operator=(const AsUser &) = delete;
    // Empty when runs can be made as that user, else why not (to skip with).
    const std::string &why_not() const { return why_not_; }

  private:
    std::string folder_; // of the copy
    std::string why_not_;
};
