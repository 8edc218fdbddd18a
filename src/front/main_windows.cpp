// The Windows entry. The arguments arrive as UTF-16 (wmain) and go on as
// UTF-8, the way the program keeps every path; the host layer turns them back
// into UTF-16 at its edge. Output to a file or a pipe is those UTF-8 bytes as
// they are; a console is given the characters they hold (see ConsoleRelay).
#include "console/cause.h"
#include "console/keys.h"
#include "console/progress.h"
#include "files/host.h"
#include "files/host_windows.h"
#include "files/stop.h"
#include "files/utf8.h"
#include "front/command.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// When standard output is a console, what the program prints goes into a pipe
// instead, and a thread shows it on the console with WriteConsoleW: the text
// is UTF-8, and the console shows its characters whatever its code page, which
// is left as it was. The C runtime writes into the pipe as it would into a
// file (line ends as CR LF). Before each wait for a key the main thread asks
// the thread to show everything sent so far and waits until it has (see
// show_pending), so a prompt is on screen, and the cursor after it, when the
// key is read: the key is echoed there and not somewhere above.
class ConsoleRelay {
  public:
    ConsoleRelay() {
        shown_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!shown_)
            return;
        HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (out == INVALID_HANDLE_VALUE || !::GetConsoleMode(out, &mode))
            return;
        HANDLE read_end = nullptr;
        HANDLE write_end = nullptr;
        if (!::CreatePipe(&read_end, &write_end, nullptr, 0))
            return;
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(write_end), _O_WRONLY);
        if (fd < 0) {
            ::CloseHandle(read_end);
            ::CloseHandle(write_end);
            return;
        }
        // A handle of its own: moving standard output onto the pipe closes
        // the one the C runtime holds.
        HANDLE process = ::GetCurrentProcess();
        if (!::DuplicateHandle(process, out, process, &console_, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            ::_close(fd);
            ::CloseHandle(read_end);
            return;
        }
        pipe_ = read_end;
        thread_ = ::CreateThread(nullptr, 0, relay, this, 0, nullptr);
        if (!thread_) {
            ::_close(fd);
            ::CloseHandle(read_end);
            ::CloseHandle(console_);
            return;
        }
        std::fflush(stdout);
        ::_dup2(fd, ::_fileno(stdout));
        ::_close(fd);
        active_ = this;
    }

    // Called with standard output flushed: returns once the console shows all
    // of it. A mark that no text holds (0xFF is no byte of UTF-8, and all
    // that the program prints is UTF-8) follows the text down the pipe; the
    // thread signals when it comes to it, having shown what came before.
    static void show_pending() {
        ConsoleRelay *relay = active_;
        if (!relay)
            return;
        const HANDLE pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stdout)));
        DWORD written = 0;
        if (pipe == INVALID_HANDLE_VALUE || !::WriteFile(pipe, &mark, 1, &written, nullptr) ||
            written != 1)
            return;
        // Should the thread have stopped, nobody would signal.
        const HANDLE either[] = {relay->shown_, relay->thread_};
        ::WaitForMultipleObjects(2, either, FALSE, INFINITE);
    }

    // Everything printed is on the console once this returns.
    ~ConsoleRelay() {
        active_ = nullptr;
        if (!thread_) {
            if (shown_)
                ::CloseHandle(shown_);
            return;
        }
        std::fflush(stdout);
        // The last write end closes: the thread reads the end of the pipe.
        ::_close(::_fileno(stdout));
        ::WaitForSingleObject(thread_, INFINITE);
        ::CloseHandle(thread_);
        ::CloseHandle(pipe_);
        ::CloseHandle(console_);
        ::CloseHandle(shown_);
    }

    ConsoleRelay(const ConsoleRelay &) = delete;
    ConsoleRelay &operator=(const ConsoleRelay &) = delete;

  private:
    static DWORD WINAPI relay(void *self) {
        static_cast<ConsoleRelay *>(self)->show_all();
        return 0;
    }

    // The number of bytes at the end of `text` that start a UTF-8 sequence
    // whose other bytes have not come yet.
    static std::size_t incomplete_tail(const std::string &text) {
        for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
            const auto c = static_cast<unsigned char>(text[text.size() - back]);
            if ((c & 0xC0u) == 0x80u)
                continue; // a continuation byte: look further back
            const std::size_t length = utf8_length_of_lead(c);
            return length > back ? back : 0;
        }
        return 0;
    }

    void show_all() {
        std::string pending;
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(pipe_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            const char *next = buffer;
            const char *const end = buffer + got;
            while (next != end) {
                const char *stop = std::find(next, end, mark);
                pending.append(next, stop);
                if (stop == end) {
                    const std::size_t keep = incomplete_tail(pending);
                    show(pending.substr(0, pending.size() - keep));
                    pending.erase(0, pending.size() - keep);
                    break;
                }
                // All text sent before the wait: shown whole, then the wait
                // may begin.
                show(pending);
                pending.clear();
                ::SetEvent(shown_);
                next = stop + 1;
            }
        }
        show(pending);
    }

    void show(const std::string &text) const {
        const std::wstring wide = wide_from_utf8(text);
        std::size_t done = 0;
        while (done < wide.size()) {
            DWORD written = 0;
            if (!::WriteConsoleW(console_, wide.data() + done,
                                 static_cast<DWORD>(wide.size() - done), &written, nullptr) ||
                written == 0)
                return;
            done += written;
        }
    }

    static constexpr char mark = static_cast<char>(0xFF);
    static ConsoleRelay *active_;

    HANDLE console_ = nullptr;
    HANDLE pipe_ = nullptr;
    HANDLE thread_ = nullptr;
    HANDLE shown_ = nullptr; // set by the thread when it has shown up to a mark
};

ConsoleRelay *ConsoleRelay::active_ = nullptr;

// Before each wait for a key: the console shows all that was printed, and the
// keys typed on a console before the prompt showed are dropped, so that they
// answer nothing. Keys from a pipe or a file are left for the waits to read.
void before_wait() {
    ConsoleRelay::show_pending();
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (in != INVALID_HANDLE_VALUE && in != nullptr && ::GetConsoleMode(in, &mode))
        ::FlushConsoleInputBuffer(in);
}

// A cause line (see report_cause), with standard output flushed: shown after
// all that standard output sent before it, so that it stands above the prompt
// it explains. On a console it is given as characters, as the relay gives
// standard output's, its line end as CR LF; false when standard error is no
// console, whose bytes then go as they are.
bool write_cause(const std::string &line) {
    ConsoleRelay::show_pending();
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err == INVALID_HANDLE_VALUE || err == nullptr || !::GetConsoleMode(err, &mode))
        return false;
    std::wstring wide;
    for (const wchar_t c : wide_from_utf8(line)) {
        if (c == L'\n')
            wide += L'\r';
        wide += c;
    }
    std::size_t done = 0;
    while (done < wide.size()) {
        DWORD written = 0;
        if (!::WriteConsoleW(err, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                             &written, nullptr) ||
            written == 0)
            break;
        done += written;
    }
    return true;
}

// The argument as the user typed it. The C runtime reads '\"' as a quote
// mark, so the folder typed "d:\my dir\" arrives as 'd:\my dir"'. No Windows
// name holds a quote mark: one at the end is that trailing backslash. Blanks
// after it were typed after the closing quote (before a redirection in cmd,
// '"d:\my dir\" < NUL'), which the C runtime keeps in the quoted argument:
// they are no part of the name, which Windows ends at its last non-blank.
std::string typed_argument(std::string argument) {
    const std::size_t last = argument.find_last_not_of(" \t");
    if (last != std::string::npos && argument[last] == '"') {
        argument.erase(last + 1);
        argument.back() = '\\';
    }
    return argument;
}

} // namespace

int wmain(int argc, wchar_t *argv[]) {
    prepare_process();
    catch_stops();

    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        arguments.push_back(typed_argument(utf8_from_wide(argv[i])));
    std::vector<const char *> pointers;
    for (const std::string &argument : arguments)
        pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);

    // Asked before the relay puts a pipe in the console's place.
    set_progress_shown(stdout_is_terminal());
    ConsoleRelay console;
    set_before_wait(before_wait);
    set_cause_writer(write_cause);
    return run_command(system_host(), argc, pointers.data());
}
