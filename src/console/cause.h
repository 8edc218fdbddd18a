// The cause of a failure or of a prompt, said on standard error in one line,
// 'dorvane: <path>: <cause>', so that standard output keeps its own text for
// scripts and the user still learns what went wrong and where.
#pragma once

#include "console/status.h"

#include <string>
#include <system_error>

// What to answer at a prompt that asks for a disk or a part.
constexpr const char *PROMPT_ANSWERS = "Enter looks again, q gives up";

// `text` with each control character (0x00 to 0x1F, and 0x7F) written as an
// escape: '\n', '\r', '\t', or '\xNN' in uppercase hexadecimal. Everything
// else stays as it is, backslashes too, since Windows paths are made of them:
// a path that holds a line end still gives one line.
[[nodiscard]] std::string escape_controls(const std::string &text);

// Writes 'dorvane: <path>: <cause>' and a line end to standard error, the
// control characters of the path and cause escaped. What is
// still buffered for standard output goes out first, so that on a shared
// terminal the line stands after the text it is about; the line itself goes
// out in one write, so that it is never cut by other output.
void report_cause(const std::string &path, const std::string &cause);

// A host whose standard error reaches a console in its own way (Windows: the
// console is given characters, after all that standard output sent before
// the line is shown) writes the line here, and says true; false leaves it to
// be written as bytes. Null for none.
void set_cause_writer(bool (*writer)(const std::string &line));

// The system's message for `error`, as one line: what a host layer gives
// (strerror on POSIX, FormatMessage on Windows), without a line end.
[[nodiscard]] std::string cause_text(const std::error_code &error);

// Reports a failure met at `path`: its cause (the system's message for
// `error`, or the program's own text) on standard error, then the message of
// `status` on standard output. Hands `status` back, as report_status does.
StatusCode report_failure(const std::string &path, const std::error_code &error, StatusCode status);
StatusCode report_failure(const std::string &path, const std::string &cause, StatusCode status);
