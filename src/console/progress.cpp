#include "console/progress.h"

#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

enum class Shown { unknown, no, yes };
Shown shown_state = Shown::unknown;

// The whole percent that `done` is of `whole`, rounded down; 100 for a file
// of nothing.
unsigned percent_of(std::uint64_t done, std::uint64_t whole) {
    if (whole == 0 || done >= whole)
        return 100;
    if (whole <= UINT64_MAX / 100)
        return static_cast<unsigned>(done * 100 / whole);
    return static_cast<unsigned>(done / (whole / 100));
}

} // namespace

bool stdout_is_terminal() {
#ifdef _WIN32
    // _isatty is true for the NUL device as well: only a console has a mode.
    const intptr_t handle = ::_get_osfhandle(::_fileno(stdout));
    DWORD mode = 0;
    return handle != -1 && ::GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
#else
    return ::isatty(STDOUT_FILENO) == 1;
#endif
}

void set_progress_shown(bool shown) {
    shown_state = shown ? Shown::yes : Shown::no;
}

bool progress_shown() {
    if (shown_state == Shown::unknown)
        set_progress_shown(stdout_is_terminal());
    return shown_state == Shown::yes;
}

std::int64_t clock_millis() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

Progress start_progress(std::uint64_t done, std::uint64_t whole, std::int64_t now) {
    Progress progress;
    progress.whole = whole;
    progress.done = done;
    progress.first = done;
    progress.started = now;
    progress.shown = now;
    return progress;
}

std::string progress_line(const Progress &progress, std::int64_t now) {
    char line[64];
    int length =
        std::snprintf(line, sizeof line, "  %3u%%", percent_of(progress.done, progress.whole));
    const std::int64_t elapsed = now - progress.started;
    if (elapsed > 0 && progress.done > progress.first) {
        // Bytes a millisecond are kB a second.
        const double kb_per_second =
            static_cast<double>(progress.done - progress.first) / static_cast<double>(elapsed);
        if (kb_per_second >= 1000)
            length += std::snprintf(line + length, sizeof line - length, "  %.1f MB/s",
                                    kb_per_second / 1000);
        else
            length +=
                std::snprintf(line + length, sizeof line - length, "  %.0f kB/s", kb_per_second);
    }
    return std::string(line, static_cast<std::size_t>(length));
}

bool progress_due(const Progress &progress, std::int64_t now) {
    return progress.width == 0 || now - progress.shown >= PROGRESS_INTERVAL_MS;
}

std::string progress_update(Progress &progress, std::int64_t now) {
    std::string text = "\r" + progress_line(progress, now);
    const std::size_t width = text.size() - 1;
    if (width < progress.width)
        text.append(progress.width - width, ' ');
    progress.width = width;
    progress.shown = now;
    return text;
}

std::string progress_erasure(Progress &progress) {
    if (progress.width == 0)
        return std::string();
    std::string text = "\r" + std::string(progress.width, ' ') + "\r";
    progress.width = 0;
    return text;
}

void show_progress_text(const std::string &text) {
    if (text.empty())
        return;
    // A terminal that fails a write loses a line of progress, nothing else:
    // the copy goes on, and what it writes is checked where it is written.
    static_cast<void>(std::fwrite(text.data(), 1, text.size(), stdout));
    static_cast<void>(std::fflush(stdout));
}
