#include "front/command.h"

#include "console/cause.h"
#include "console/keys.h"
#include "front/options.h"
#include "parts/assemble.h"
#include "parts/disassemble.h"

#include <cctype>
#include <cstdio>
#include <string>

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

// What --help prints: how to run the program, for someone at a shell.
const char *const help_text =
    "Usage: dorvane d[h] FILE SIZE [DEST] [OPTION]...\n"
    "  or:  dorvane a[h] PART [DEST]\n"
    "Cut a file into numbered parts that fit on smaller disks, and join them back.\n"
    "\n"
    "Commands:\n"
    "  d FILE SIZE [DEST]  cut FILE into parts of SIZE each, named after FILE less\n"
    "                      its extension: NAME.001, NAME.002, ... in the folder\n"
    "                      DEST, or in the current folder\n"
    "  a PART [DEST]       join the parts of a set, named by any part or by NAME,\n"
    "                      into the folder DEST, or beside the parts\n"
    "  h                   show the banner\n"
    "An 'h' after the command letter (dh, ah) holds the screen until Enter at the end.\n"
    "\n"
    "Options of d:\n"
    "  --check             also write a sha256sum list of the parts, NAME.sha256\n"
    "  --recovery          also write a PAR2 recovery set, which rebuilds one lost\n"
    "                      or damaged part\n"
    "\n"
    "  -h, --help          display this help and exit\n"
    "      --version       output version information and exit\n"
    "\n"
    "SIZE is a number of Kb (1024 bytes), or a number with a unit K, M or G\n"
    "(1024-based, either case, with an optional b): 1440, 64K, 64Kb, 100M, 100mb, 4G.\n"
    "\n"
    "When a part has no room or cannot be found, a prompt asks for another disk:\n"
    "Enter looks again, q (or the end of input) gives up; at a join of a set with\n"
    "a recovery volume, s goes on without the part, which the volume rebuilds.\n"
    "The cause of a prompt or of a failure is on standard error.\n"
    "\n"
    "Exit status:\n"
    " 0  No problem          3  No enough memory       6  Loading error\n"
    " 1  Bad parameters      4  File does not exist    7  Saving error\n"
    " 2  Cannot create file  5  File is too small      8  Program aborted\n";

// What --version prints.
const char *const version_text =
    "dorvane " DORVANE_VERSION "\n"
    "Copyright (c) 1993, 2026 The Dorvane authors\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Refuses the command line, its cause on standard error for `what`.
StatusCode refuse(const char *what, const char *cause) {
    report_cause(what, cause);
    return report_status(status_bad_parameters);
}

// The join takes no option: it checks and repairs with what it finds next to
// the parts.
StatusCode dispatch(Host &host, char command, const CommandLine &line) {
    const std::size_t argc = line.args.size();
    const char *const *argv = line.args.data();
    const SplitExtras extras{line.check || line.recovery, line.recovery};
    if (line.first_unknown)
        return refuse(line.first_unknown, "unknown option; 'dorvane --help' lists them");
    if (command == 'A' && (line.check || line.recovery))
        return refuse(line.check ? "--check" : "--recovery", "an option of d only");
    if (command == 'D' && argc == 5)
        return disassemble_file(host, argv[2], argv[3], argv[4], extras);
    if (command == 'D' && argc == 4)
        return disassemble_file(host, argv[2], argv[3], "", extras);
    if (command == 'A' && argc == 4)
        return assemble_file(host, argv[2], argv[3]);
    if (command == 'A' && argc == 3)
        return assemble_file(host, argv[2], "");
    if (command == 'D')
        return refuse(argv[1], "takes FILE SIZE [DEST]");
    if (command == 'A')
        return refuse(argv[1], "takes PART [DEST]");
    return refuse(argv[1], "unknown command; 'dorvane --help' lists them");
}

// The status that a command dispatch would run is refused with over its
// standard streams, before anything is printed; status_ok when it is not.
StatusCode refuse_streams(Host &host, char command, const CommandLine &line) {
    const std::size_t argc = line.args.size();
    const char *const *argv = line.args.data();
    if (line.first_unknown || (command == 'A' && (line.check || line.recovery)))
        return status_ok;
    if (command == 'D' && (argc == 4 || argc == 5))
        return refuse_split_streams(host, argv[2], argc == 5 ? argv[4] : "");
    if (command == 'A' && (argc == 3 || argc == 4))
        return refuse_join_streams(host, argv[2], argc == 4 ? argv[3] : "");
    return status_ok;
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

namespace {

// Answers --help, -h and --version as the first argument, as other command
// line tools do: the text alone on standard output, status 0, no banner and
// no wait, so that a script or a shell user gets it at once. True when the
// first argument was one of them. They begin with '-', which is no command
// letter, so they take nothing from the commands.
bool answer_help(int argc, const char *const argv[]) {
    if (argc < 2)
        return false;
    const std::string first = argv[1];
    const char *text = first == "--help" || first == "-h" ? help_text
                       : first == "--version"             ? version_text
                                                          : nullptr;
    if (text)
        std::fputs(text, stdout);
    return text != nullptr;
}

} // namespace

StatusCode run_command(Host &host, int argc, const char *const argv[]) {
    if (answer_help(argc, argv)) {
        std::fflush(stdout);
        return status_ok;
    }
    bool hold = true;
    StatusCode result = status_ok;
    char command = 'H';
    CommandLine line;
    // A standard stream that is one of the command's files is refused before
    // the banner: once text is written to it, any flush puts it in the file.
    StatusCode refused = status_ok;
    if (argc > 1) {
        const char *first = argv[1];
        // Only the first two characters count; an empty argument has neither.
        command = upper(first[0]);
        hold = command != '\0' && upper(first[1]) == 'H';
        if (command != 'H') {
            line = take_options(argc, argv);
            refused = refuse_streams(host, command, line);
        }
    }
    print_banner();
    if (command != 'H') {
        result = refused != status_ok ? report_status(refused) : dispatch(host, command, line);
        print_closing_line();
    }
    if (hold)
        wait_for_key();
    std::fflush(stdout);
    return result;
}
