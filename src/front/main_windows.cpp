// The Windows entry. The arguments arrive as UTF-16 (wmain) and go on as
// UTF-8, the way the program keeps every path; the host layer turns them back
// into UTF-16 at its edge. A console shows that UTF-8 as text: its output code
// page is UTF-8 for the run and restored after it. A file or a pipe gets the
// bytes as they are.
#include "files/host_windows.h"
#include "front/command.h"

#include <string>
#include <vector>
#include <windows.h>

namespace {

// The console's output code page before the run; 0 when there is nothing to
// restore (no console, or one that was UTF-8 already).
UINT saved_code_page = 0;

void restore_code_page() {
    if (saved_code_page != 0)
        ::SetConsoleOutputCP(saved_code_page);
}

// Ctrl+C, Ctrl+Break or a closed window end the program; the console gets its
// code page back first.
BOOL WINAPI on_console_event(DWORD) {
    restore_code_page();
    return FALSE; // the next handler, the system's, ends the process
}

void use_utf8_console() {
    DWORD mode = 0;
    if (!::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode))
        return;
    const UINT code_page = ::GetConsoleOutputCP();
    if (code_page == CP_UTF8 || code_page == 0)
        return;
    saved_code_page = code_page;
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
    ::SetConsoleOutputCP(CP_UTF8);
}

} // namespace

int wmain(int argc, wchar_t *argv[]) {
    // A drive with no disk in it is a failed call, never a system message box:
    // the program asks for the disk itself.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    use_utf8_console();

    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        arguments.push_back(utf8_from_wide(argv[i]));
    std::vector<const char *> pointers;
    for (const std::string &argument : arguments)
        pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);

    const int status = run_command(argc, pointers.data());
    restore_code_page();
    return status;
}
