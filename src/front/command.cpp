#include "front/command.h"

#include "console/keys.h"
#include "front/options.h"
#include "parts/assemble.h"
#include "parts/disassemble.h"

#include <cctype>
#include <cstdio>

namespace {

const char *const hyphens = "---------------------------------------";

const char *const banner_lines[] = {
    "",
    "",
    "  Dorvane: file [dis]assemblor",
    hyphens,
    "  Version 1.0 - September 5th 1993",
    "  Written by the Dorvane authors",
    "     for everyone who carries files",
    "     too large for one disk",
    hyphens,
    "  Free software under the MIT licence:",
    "  copy it, share it, change it.",
    hyphens,
    "To disassemble file f:\\toto.zip in 75Kb",
    "to d:\\backup\\ type:",
    " DORVANE d f:\\toto.zip 75 d:\\backup\\",
    " DORVANE d[h] <file> <size> <dest>",
    "",
    "To assemble file d:\\backup\\toto.xxx to",
    "f:\\ type:",
    " DORVANE a d:\\backup\\toto f:\\",
    " DORVANE a[h] <file> <dest>",
    hyphens,
    "  Optionnal switch 'h' is used to hold",
    "  the screen until a keypress",
    hyphens,
};

char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// The join takes no option: it checks and repairs with what it finds next to
// the parts.
StatusCode dispatch(char command, const CommandLine &line) {
    const std::size_t argc = line.args.size();
    const char *const *argv = line.args.data();
    const SplitExtras extras{line.check || line.recovery, line.recovery};
    if (line.unknown_option || (command == 'A' && (line.check || line.recovery)))
        return report_status(status_bad_parameters);
    if (command == 'D' && argc == 5)
        return disassemble_file(argv[2], argv[3], argv[4], extras);
    if (command == 'D' && argc == 4)
        return disassemble_file(argv[2], argv[3], "", extras);
    if (command == 'A' && argc == 4)
        return assemble_file(argv[2], argv[3]);
    return report_status(status_bad_parameters);
}

} // namespace

void print_banner() {
    for (const char *line : banner_lines) {
        std::fputs(line, stdout);
        std::fputs("\n", stdout);
    }
}

void print_closing_line() {
    std::fputs(hyphens, stdout);
    std::fputs("\n\n", stdout);
}

StatusCode run_command(int argc, const char *const argv[]) {
    print_banner();
    bool hold = true;
    StatusCode result = status_ok;
    if (argc > 1) {
        const char *first = argv[1];
        // Only the first two characters count; an empty argument has neither.
        char command = upper(first[0]);
        hold = command != '\0' && upper(first[1]) == 'H';
        if (command != 'H') {
            result = dispatch(command, take_options(argc, argv));
            print_closing_line();
        }
    }
    if (hold)
        wait_for_key();
    std::fflush(stdout);
    return result;
}
