/*
 * Runs the program under test as a child process: stdin and stdout go through pipes and stderr to
 * a fresh temporary file. A Child starts at construction; a test may send input, wait for text to
 * appear on stdout, signal the child, and then call finish, which closes stdin, drains stdout to
 * its end, reaps the child and collects the result. run_dorvane does the whole sequence in one
 * call. While an AsUser lives, it sets the shared run_as so every spawn drops to the given user
 * and group and runs a copy of the program that user can execute.
 */
#include "support/run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The user that runs are started as, when an AsUser lives.
struct RunAs {
    bool set = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string program = DORVANE_BINARY;
};
RunAs run_as;

pid_t spawn(const std::vector<std::string> &args, const std::string &cwd, int stdin_fd,
            int stdout_fd, const std::string &err_file, const std::function<void()> &in_child) {
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The pipes carry O_CLOEXEC; dup2 onto 0 and 1 gives copies without it, so only these
        // survive exec.
        dup2(stdin_fd, 0);
        dup2(stdout_fd, 1);
        // Opened before giving up privileges, since the 0600 file made by mkstemp belongs to the
        // test's user.
        int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        // Groups, then group, then user: once the user changes, the process may no longer change
        // its groups.
        if (run_as.set &&
            (setgroups(0, nullptr) != 0 || setgid(run_as.gid) != 0 || setuid(run_as.uid) != 0))
            _exit(126);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        // Runs as the dropped user in the chosen folder, just before exec.
        if (in_child)
            in_child();
        std::vector<char *> argv;
        // argv[0] is always the built program's path, even when a copy made by AsUser is executed.
        argv.push_back(const_cast<char *>(DORVANE_BINARY));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(run_as.program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int exit_status(int wstatus) {
    if (WIFEXITED(wstatus))
        return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus))
        return 128 + WTERMSIG(wstatus);
    return -1;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string temp_err_file() {
    char name[] = "/tmp/dorvane-err-XXXXXX";
    int fd = mkstemp(name);
    // Only the unique name is wanted; the child reopens it with O_TRUNC.
    if (fd >= 0)
        close(fd);
    return name;
}

} // namespace

RunResult run_dorvane(const std::vector<std::string> &args, const std::string &input,
                      const std::string &cwd) {
    Child child(args, cwd);
    if (!input.empty())
        child.send(input);
    return child.finish();
}

Child::Child(const std::vector<std::string> &args, const std::string &cwd,
             const std::function<void()> &in_child) {
    // A write to a child that has closed its stdin then fails with EPIPE instead of killing the
    // test.
    std::signal(SIGPIPE, SIG_IGN);
    int in_pipe[2], out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    err_file_ = temp_err_file();
    pid_ = spawn(args, cwd, in_pipe[0], out_pipe[1], err_file_, in_child);
    // The parent drops the child's ends, so out_ reaches end of file once every writer of the
    // child's stdout has closed it.
    close(in_pipe[0]);
    close(out_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
}

Child::~Child() {
    // pid_ is still set only when finish was not called; the child is killed and reaped so none is
    // left behind.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0)
        close(in_);
    if (out_ >= 0)
        close(out_);
    unlink(err_file_.c_str());
}

bool Child::read_some(int timeout_millis) {
    if (out_ < 0)
        return false;
    pollfd p{out_, POLLIN, 0};
    int ready = poll(&p, 1, timeout_millis);
    // A timeout returns true (keep going); a poll error returns false.
    if (ready <= 0)
        return ready == 0;
    char chunk[65536];
    ssize_t n = read(out_, chunk, sizeof chunk);
    // End of file or a read error closes out_, and every later call returns false at once.
    if (n <= 0) {
        close(out_);
        out_ = -1;
        return false;
    }
    result_.out.append(chunk, static_cast<std::size_t>(n));
    return true;
}

bool Child::wait_for_output(const std::string &text, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (result_.out.find(text) == std::string::npos) {
        // Reads in 100 ms slices and gives up at the deadline or when output ends, checking the
        // text once more before returning.
        if (std::chrono::steady_clock::now() > deadline || !read_some(100))
            return result_.out.find(text) != std::string::npos;
    }
    return true;
}

bool Child::still_running_after(int millis) {
    usleep(static_cast<useconds_t>(millis) * 1000);
    // A child that exited in the wait is reaped here by WNOHANG.
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

void Child::send(const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(in_, text.data() + done, text.size() - done);
        // Stops at the first failed write, for example when the child has exited; what was not
        // sent is dropped.
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
}

void Child::signal(int signal) {
    if (pid_ > 0)
        ::kill(pid_, signal);
}

RunResult Child::finish() {
    if (in_ >= 0) {
        // Closing stdin gives the child end of file, which a program reading to the end needs
        // before it exits.
        close(in_);
        in_ = -1;
    }
    // Timeouts keep the loop going; it ends only once out_ is closed at end of file.
    while (read_some(1000) || out_ >= 0) {
    }
    int wstatus = 0;
    if (pid_ > 0) {
        // Retried when a signal interrupts the wait.
        while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    result_.status = exit_status(wstatus);
    result_.err = slurp(err_file_);
    return result_;
}

AsUser::AsUser(uid_t uid, gid_t gid) {
    char name[] = "/tmp/dorvane-program-XXXXXX";
    if (!mkdtemp(name)) {
        why_not_ = std::string("no folder for a copy of the program: ") + std::strerror(errno);
        return;
    }
    folder_ = name;
    const std::string copy = folder_ + "/dorvane";
    std::error_code error;
    std::filesystem::copy_file(DORVANE_BINARY, copy, error);
    // mkdtemp makes the folder 0700; both are opened to 0755 so the other user can reach and run
    // the copy.
    if (error || chmod(folder_.c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) {
        why_not_ = "cannot copy the program to " + copy + ": " + error.message();
        return;
    }
    // Takes effect for every later spawn in this process until the destructor resets it.
    run_as = RunAs{true, uid, gid, copy};
}

AsUser::~AsUser() {
    // Restores the defaults, so spawns run as the test's user with the built program again.
    run_as = RunAs{};
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}
