/*
 * Sorts the arguments in one pass: plain ones keep their order in args, and each '--' argument
 * after the command letter sets a flag or is kept as the first unknown one.
 */
#include "front/options.h"

#include <cstring>

CommandLine take_options(int argc, const char *const argv[]) {
    CommandLine line;
    bool options_end = false;
    for (int i = 0; i < argc; ++i) {
        const char *arg = argv[i];
        // The program's name and the command letter are never options.
        if (i < 2 || options_end || std::strncmp(arg, "--", 2) != 0) {
            line.args.push_back(arg);
            continue;
        }
        // A repeated known option only sets its flag again.
        if (std::strcmp(arg, "--") == 0)
            options_end = true;
        else if (std::strcmp(arg, "--check") == 0)
            line.check = true;
        else if (std::strcmp(arg, "--recovery") == 0)
            line.recovery = true;
        else if (!line.first_unknown)
            line.first_unknown = arg;
    }
    return line;
}
