// Console services shared by the front end and the operations.
#pragma once

#include <functional>

// Flushes standard output, so that a prompt printed without a newline is on
// screen, then waits for one line of standard input and discards it: a wait
// ends at a line end (Enter), at the end of input, or after 4096 bytes with no
// line end, which count as the end of input (such an input holds no answer).
// At the end of input every wait returns at once. On a terminal, what was
// typed before the wait began is dropped first, so it answers nothing; piped
// or scripted input is kept, one line for each wait.
void wait_for_key();

// What a line typed at a prompt asks for.
enum class Answer {
    go_on,       // any other line: look again
    quit,        // a line that starts with 'q' or 'Q': give up
    skip,        // a line that starts with 's' or 'S': go on without it, where that can be done
    input_ended, // the end of input, a read error or no line end: look once more, then give up
};

// Waits for a key as wait_for_key does, and tells what the line asked for.
[[nodiscard]] Answer wait_for_answer();

// A host whose console output does not reach the screen on the flush alone,
// or whose console keeps typed keys elsewhere, gives here what to do between
// the flush and the read (on Windows: the console relay shows all text sent
// so far, and the console's input buffer is emptied). Null for nothing.
void set_before_wait(void (*before_wait)());

// Where the waits take their answers: standard input, unless a source is set
// here (a test that runs an operation in the same process scripts its
// answers, and may swap disks as each prompt waits). The source is asked once
// a wait, after standard output is flushed; an empty one gives standard
// input back.
void set_answer_source(std::function<Answer()> source);
