// A run stopped from outside (Ctrl-C, a termination signal, the terminal or
// console closed) removes the one file it leaves unfinished, then ends as a
// stopped run. These are the primitives; which file is unfinished is for the
// operations to say.
#pragma once

#include <string>

// From here on a stop removes the file named by mark_unfinished, if any, and
// ends the process as stopped: on POSIX SIGINT, SIGTERM and SIGHUP are
// raised again with their default action, so the parent sees the signal; on
// Windows Ctrl-C, Ctrl-Break and closing the console end it with the code of
// an interrupted program. A signal ignored when the program started (nohup,
// a background job) stays ignored.
void catch_stops();

// A stop that comes between hold_stops and release_stops waits for
// release_stops: a file created and marked in between is never left
// unmarked, and a mark is never read half written.
void hold_stops();
void release_stops();

// Names `path` as the file a stop removes, in place of any before; the empty
// text names none. A file is named with stops held, from before it is
// created to after it is named; naming none may be done at any time.
void mark_unfinished(const std::string &path);
