#include "console/keys.h"

#include <cstdio>
#include <utility>

#ifndef _WIN32
#include <cerrno>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

void (*host_before_wait)() = nullptr;

std::function<Answer()> answer_source;

// The most a wait reads of one line. An input that gives no line end within
// it (/dev/zero, a binary file) holds no answer and never will: it counts as
// the end of input, so that no wait, nor a prompt asked again, goes on for
// ever.
constexpr int LONGEST_ANSWER = 4096;

#ifdef _WIN32

// Standard input through the C runtime, which takes a console's CR LF as one
// line end. A line is read to its end, and so is what follows a line end that
// had no CR.
Answer read_line() {
    int first = std::getchar();
    int c = first;
    int read = 0;
    while (c != '\n' && c != EOF && ++read < LONGEST_ANSWER)
        c = std::getchar();
    if (c != '\n' && c != EOF)
        return Answer::input_ended; // no line: no answer will come
    if (first == 'q' || first == 'Q')
        return Answer::quit;
    if (c == EOF)
        return Answer::input_ended;
    return first == 's' || first == 'S' ? Answer::skip : Answer::go_on;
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
Answer read_line() {
    bool quit = false;
    bool skip = false;
    for (int read = 0; read < LONGEST_ANSWER;) {
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (read == 0 && got == 1) {
            quit = c == 'q' || c == 'Q';
            skip = c == 's' || c == 'S';
        }
        if (quit && (got <= 0 || c == '\n'))
            return Answer::quit;
        if (got <= 0)
            return Answer::input_ended;
        if (c == '\n')
            return skip ? Answer::skip : Answer::go_on;
        ++read;
    }
    return Answer::input_ended; // no line: no answer will come
}

#endif

} // namespace

void set_before_wait(void (*before_wait)()) {
    host_before_wait = before_wait;
}

void set_answer_source(std::function<Answer()> source) {
    answer_source = std::move(source);
}

void wait_for_key() {
    static_cast<void>(wait_for_answer());
}

Answer wait_for_answer() {
    // A prompt is printed without a newline: it must be on screen during the wait.
    std::fflush(stdout);
    if (host_before_wait)
        host_before_wait();
    if (answer_source)
        return answer_source();
#ifndef _WIN32
    drop_type_ahead();
#endif
    return read_line();
}
