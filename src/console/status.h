// Status codes: the one integer every outcome of the program comes down to.
#pragma once

using StatusCode = int;

constexpr StatusCode status_ok = 0;
constexpr StatusCode status_bad_parameters = 1;
constexpr StatusCode status_cannot_create = 2;
constexpr StatusCode status_no_memory = 3;
constexpr StatusCode status_file_missing = 4;
constexpr StatusCode status_file_too_small = 5;
constexpr StatusCode status_loading_error = 6;
constexpr StatusCode status_saving_error = 7;
constexpr StatusCode status_aborted = 8;
// 9, "File is too large !", was a source of 4 GiB or more: the header now
// holds any length, and the code is no longer given.

// Prints the message of `code` on standard output (an empty line first for
// success) and hands the code back, so a caller stores and reports in one step.
// Codes without a message pass through silently.
StatusCode report_status(StatusCode code);
