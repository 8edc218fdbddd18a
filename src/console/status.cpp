/*
 * Prints the fixed message for a status code on standard output and hands the code back. A code
 * outside the table, negative or 9 and up, prints nothing.
 */
#include "console/status.h"

#include <cstdio>

namespace {

const char *const messages[] = {
    "No problem !",       "Bad parameters !",      "Cannot create file !",
    "No enough memory !", "File does not exist !", "File is too small !",
    "Loading error !",    "Saving error !",        "Program aborted !",
};

constexpr int message_count = sizeof messages / sizeof messages[0];

} // namespace

StatusCode report_status(StatusCode code) {
    if (code < 0 || code >= message_count)
        return code;
    if (code == status_ok)
        std::fputs("\n", stdout);
    std::fputs(messages[code], stdout);
    std::fputs("\n", stdout);
    return code;
}
