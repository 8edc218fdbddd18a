// Entry logic: banner, hold switch, dispatch, closing line.
#pragma once

#include "console/status.h"
#include "files/host.h"

void print_banner();
void print_closing_line();

// Runs one command from the argument list (argv[0] is the program's name) and
// returns the exit status; the operations touch files and disks through
// `host`.
StatusCode run_command(Host &host, int argc, const char *const argv[]);
