// The options of a command: arguments beginning with '--', taken out of the
// argument list before its arguments are counted.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    // The program's name, the command letter and the plain arguments, in order.
    std::vector<const char *> args;
    bool check = false;    // --check
    bool recovery = false; // --recovery
    // The first option that no command knows, as typed, if any: the whole
    // command is then refused.
    const char *first_unknown = nullptr;
};

// Splits `argv` (argv[0] the program's name, argv[1] the command letter) into
// plain arguments and options. Options are looked for after the command letter
// only; '--' ends them and is dropped, so a later '--x' is a plain argument.
CommandLine take_options(int argc, const char *const argv[]);
