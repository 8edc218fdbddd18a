// Progress of a long copy on the current line of a terminal: the percentage
// and the speed, a few times a second, erased before the next line. Only a
// terminal shows it: output to a file or a pipe stays what scripts read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Updates of the line come no closer together than this, in milliseconds:
// four a second at most, which a terminal shows at no cost worth counting.
constexpr std::int64_t PROGRESS_INTERVAL_MS = 250;

// How far one file has come, and what its line shows now.
struct Progress {
    std::uint64_t whole = 0;  // bytes of the file the line is about
    std::uint64_t done = 0;   // of them, there so far
    std::uint64_t first = 0;  // done when the copy began: the speed counts what came after
    std::int64_t started = 0; // clock_millis when the copy began
    std::int64_t shown = 0;   // clock_millis when the line was last shown
    std::size_t width = 0;    // characters the line holds now; 0: no line is shown
};

// True when standard output is a terminal (a console on Windows), asked once.
[[nodiscard]] bool progress_shown();

// Whether standard output is a terminal now, asked of the system.
[[nodiscard]] bool stdout_is_terminal();

// A host that puts something else in the place of a terminal's standard
// output (the Windows console relay, a pipe to the console) says here, before
// it does, whether progress is shown.
void set_progress_shown(bool shown);

// Milliseconds of a clock that only goes forward: wall-clock changes do not
// move it.
[[nodiscard]] std::int64_t clock_millis();

// The progress of a copy that begins at `now`, with `done` of the `whole`
// bytes of its file already there.
[[nodiscard]] Progress start_progress(std::uint64_t done, std::uint64_t whole, std::int64_t now);

// The line for `progress` at `now`, as '  45%  12.3 MB/s': the whole percent
// reached (100 only when all is there), then the average speed of the copy
// so far, in MB of 1,000,000 bytes a second, or kB of 1,000 below 1 MB/s, as
// disk makers give speeds. No speed before any time has passed.
[[nodiscard]] std::string progress_line(const Progress &progress, std::int64_t now);

// True when the line may be shown again at `now`: at the start, and then once
// an interval has passed since it was last shown.
[[nodiscard]] bool progress_due(const Progress &progress, std::int64_t now);

// The text that shows the line for `now` over the one on screen: a carriage
// return, the line, and spaces over what remains of a longer line before it.
// Notes the time and width shown.
[[nodiscard]] std::string progress_update(Progress &progress, std::int64_t now);

// The text that leaves the line empty, the cursor at its start, so the next
// line prints as if none had been there: a carriage return, spaces over the
// line, a carriage return (what both Windows consoles and VT terminals
// understand). Empty when no line is shown.
[[nodiscard]] std::string progress_erasure(Progress &progress);

// Writes `text` to standard output and sends it to the screen at once, so
// that it comes before anything written to standard error after it. Nothing
// for an empty text.
void show_progress_text(const std::string &text);
