#include "console/keys.h"

#include <cstdio>

#ifndef _WIN32
#include <cerrno>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

void (*host_before_wait)() = nullptr;

// The most a wait reads of one line: a longer line (an input that never ends
// one, such as /dev/zero) answers this wait all the same, and its rest the
// waits after it, so that no wait goes on for ever.
constexpr int LONGEST_ANSWER = 4096;

#ifdef _WIN32

// Standard input through the C runtime, which takes a console's CR LF as one
// line end. A line is read to its end, and so is what follows a line end that
// had no CR.
void read_line() {
    int c;
    int read = 0;
    do
        c = std::getchar();
    while (c != '\n' && c != EOF && ++read < LONGEST_ANSWER);
}

#else

// A terminal's input queue holds what was typed before the prompt showed:
// dropped. A pipe or a file is left as it is.
void drop_type_ahead() {
    if (::isatty(STDIN_FILENO))
        ::tcflush(STDIN_FILENO, TCIFLUSH);
}

// One byte at a time from the descriptor itself, so that nothing past the
// line end is taken from a pipe and no buffer keeps what a terminal had before
// the flush. A read error ends the wait as the end of input does.
void read_line() {
    for (int read = 0; read < LONGEST_ANSWER;) {
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            return;
        ++read;
    }
}

#endif

} // namespace

void set_before_wait(void (*before_wait)()) {
    host_before_wait = before_wait;
}

void wait_for_key() {
    // A prompt is printed without a newline: it must be on screen during the wait.
    std::fflush(stdout);
    if (host_before_wait)
        host_before_wait();
#ifndef _WIN32
    drop_type_ahead();
#endif
    read_line();
}
