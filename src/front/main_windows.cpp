// The Windows entry. The arguments arrive as UTF-16 (wmain) and go on as
// UTF-8, the way the program keeps every path; the host layer turns them back
// into UTF-16 at its edge. Output to a file or a pipe is those UTF-8 bytes as
// they are; a console is given the characters they hold (see ConsoleRelay).
#include "files/host.h"
#include "files/host_windows.h"
#include "front/command.h"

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
// file (line ends as CR LF), and a prompt flushed there is on screen while the
// program waits for its key.
class ConsoleRelay {
  public:
    ConsoleRelay() {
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
    }

    // Everything printed is on the console once this returns.
    ~ConsoleRelay() {
        if (!thread_)
            return;
        std::fflush(stdout);
        // The last write end closes: the thread reads the end of the pipe.
        ::_close(::_fileno(stdout));
        ::WaitForSingleObject(thread_, INFINITE);
        ::CloseHandle(thread_);
        ::CloseHandle(pipe_);
        ::CloseHandle(console_);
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
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            return length > back ? back : 0;
        }
        return 0;
    }

    void show_all() {
        std::string pending;
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(pipe_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            pending.append(buffer, got);
            const std::size_t keep = incomplete_tail(pending);
            show(pending.substr(0, pending.size() - keep));
            pending.erase(0, pending.size() - keep);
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

    HANDLE console_ = nullptr;
    HANDLE pipe_ = nullptr;
    HANDLE thread_ = nullptr;
};

} // namespace

int wmain(int argc, wchar_t *argv[]) {
    prepare_process();

    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        arguments.push_back(utf8_from_wide(argv[i]));
    std::vector<const char *> pointers;
    for (const std::string &argument : arguments)
        pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);

    ConsoleRelay console;
    return run_command(argc, pointers.data());
}
