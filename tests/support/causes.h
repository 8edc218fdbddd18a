// What a run says on standard error: the cause of each failure and of each
// prompt, one line each, 'dorvane: <path>: <cause>'.
#pragma once

#include <string>

// The lines of `text` that start with `prefix`, each with its line end.
std::string lines_starting(const std::string &text, const std::string &prefix);

// What is wrong with standard error `err` of a run whose standard output is
// `out`; empty when nothing is. Every line not from the fault layer ('fault:
// ') is a cause line, 'dorvane: <path>: <cause>'; there is one for each disk
// prompt and for each failure message ("Bad parameters !" to "Saving error
// !"), and an abort may add one (the cause that its last look found). A run
// with no prompt and no failure says nothing there.
std::string causes_misfit(const std::string &out, const std::string &err);

// The system's message for errno `error`, as the program gives it.
std::string system_message(int error);

// The cause line of a prompt for `path` that says `cause`, with the answers.
std::string prompt_cause(const std::string &path, const std::string &cause, bool may_skip = false);

// The cause lines of `err` that are not a prompt's.
std::string failure_causes(const std::string &err);
