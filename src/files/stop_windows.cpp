// Windows stops: Ctrl-C, Ctrl-Break and closing the console call a handler on
// a thread of its own. It waits while the main thread holds stops, removes
// the unfinished file (opened with delete sharing, so it goes as the process
// ends) and ends the process with the code Windows gives a program ended by
// Ctrl-C. The main thread, once it sees the stop, waits for that end.
#include "files/host_windows.h"
#include "files/stop.h"

#include <atomic>
#include <windows.h>

namespace {

// The longest path the wide calls take, with its terminator.
wchar_t unfinished[32768];
std::atomic<bool> has_unfinished{false};
std::atomic<bool> held{false};
std::atomic<bool> stopping{false};

// STATUS_CONTROL_C_EXIT, as the default handler ends the process.
constexpr UINT STOPPED_CODE = 0xC000013Au;

BOOL WINAPI on_stop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    stopping.store(true);
    while (held.load())
        ::Sleep(1);
    if (has_unfinished.load())
        ::DeleteFileW(unfinished);
    ::ExitProcess(STOPPED_CODE);
    return TRUE;
}

// The main thread met a stop under way: it goes no further.
void wait_for_the_end() {
    held.store(false);
    for (;;)
        ::Sleep(INFINITE);
}

} // namespace

void catch_stops() {
    ::SetConsoleCtrlHandler(on_stop, TRUE);
}

void hold_stops() {
    held.store(true);
    if (stopping.load())
        wait_for_the_end();
}

void release_stops() {
    held.store(false);
    if (stopping.load())
        wait_for_the_end();
}

void mark_unfinished(const std::string &path) {
    has_unfinished.store(false);
    const std::wstring name = path.empty() ? std::wstring() : system_path_of(path);
    if (name.empty() || name.size() >= sizeof unfinished / sizeof unfinished[0])
        return;
    name.copy(unfinished, name.size());
    unfinished[name.size()] = L'\0';
    has_unfinished.store(true);
}
