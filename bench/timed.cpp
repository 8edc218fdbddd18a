// Runs one command and measures it from just before it is started to just
// after it has ended: wall time, CPU time (user + system) and peak resident
// set, the last two from the kernel's account of the child.
//
//   timed REPORT [-o OUTPUT] -- COMMAND [ARG...]
//
// REPORT gets one line, "wall-seconds cpu-seconds peak-KiB". The command reads
// /dev/null. Its standard output is OUTPUT, which the child opens (created, or
// emptied when it exists) before it runs the command, inside the measured time
// as a shell's `> OUTPUT` would be; without -o it is the one timed was given.
//
// The command's arguments are handed over as they are: a shell that expands a
// long argument list (a glob, "$@") does it before timed starts, outside the
// measured time. Exit status: the command's; 125 when timed is misused or
// fails, 126 when the command cannot be run, 128 + the signal that ended it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double seconds(const struct timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double seconds(const struct timespec &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int usage() {
    std::fprintf(stderr, "usage: timed REPORT [-o OUTPUT] -- COMMAND [ARG...]\n");
    return 125;
}

// In the child: standard input from /dev/null, standard output to `output`
// when there is one, then the command. Never returns.
[[noreturn]] void run_child(const char *output, char **command) {
    int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0)
        ::_exit(126);
    ::close(in);
    if (output) {
        int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || ::dup2(out, 1) < 0) {
            std::fprintf(stderr, "timed: %s: %s\n", output, std::strerror(errno));
            ::_exit(126);
        }
        ::close(out);
    }
    ::execvp(command[0], command);
    std::fprintf(stderr, "timed: %s: %s\n", command[0], std::strerror(errno));
    ::_exit(126);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4)
        return usage();
    const char *report = argv[1];
    const char *output = nullptr;
    int next = 2;
    if (std::strcmp(argv[next], "-o") == 0) {
        if (argc < 6)
            return usage();
        output = argv[next + 1];
        next += 2;
    }
    if (std::strcmp(argv[next], "--") != 0 || next + 1 >= argc)
        return usage();
    char **command = argv + next + 1;

    struct timespec start, end;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = ::fork();
    if (child < 0) {
        std::perror("timed: fork");
        return 125;
    }
    if (child == 0)
        run_child(output, command);
    int status = 0;
    struct rusage usage_of_child;
    while (::wait4(child, &status, 0, &usage_of_child) < 0) {
        if (errno != EINTR) {
            std::perror("timed: wait4");
            return 125;
        }
    }
    ::clock_gettime(CLOCK_MONOTONIC, &end);

    std::FILE *out = std::fopen(report, "w");
    if (!out) {
        std::fprintf(stderr, "timed: %s: %s\n", report, std::strerror(errno));
        return 125;
    }
    std::fprintf(out, "%.4f %.4f %ld\n", seconds(end) - seconds(start),
                 seconds(usage_of_child.ru_utime) + seconds(usage_of_child.ru_stime),
                 usage_of_child.ru_maxrss);
    if (std::fclose(out) != 0) {
        std::perror("timed: report");
        return 125;
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
