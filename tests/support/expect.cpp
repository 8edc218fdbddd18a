/*
 * Builds the bytes and console text a run should produce. Part contents are the header followed by
 * the data, cut into fixed-size pieces named .001 onwards. Console text is the banner, then a
 * heading, then one progress line per PartEvent, then the tail, then the closing line. The log
 * helpers turn a list of parts and its prompted subset into events, and a prompted part gets its
 * prompt just before its own progress line.
 */
#include "support/expect.h"

#include <algorithm>
#include <cstdio>

std::string header_bytes(const std::string &extension, std::uint64_t length) {
    std::string header = extension;
    // resize cuts a longer extension down to four bytes and zero-fills a shorter one, so "zip"
    // becomes 'z','i','p',0.
    header.resize(4, '\0');
    // Least significant byte first: 200000 is 0x030D40, which gives the bytes 40 0D 03 00.
    for (int i = 0; i < 4; ++i)
        header += static_cast<char>((length >> (8 * i)) & 0xFF);
    return header;
}

std::string long_header_bytes(const std::string &extension, std::uint64_t length) {
    // The count is needed because the literal holds zero bytes; without it the string would stop
    // after '/'.
    std::string header("/\0\0\0", 4);
    header += extension;
    // Truncates or pads to eight bytes: the four marker bytes, then four extension bytes.
    header.resize(8, '\0');
    for (int i = 0; i < 8; ++i)
        header += static_cast<char>((length >> (8 * i)) & 0xFF);
    return header;
}

std::string set_header(const std::string &extension, std::uint64_t length) {
    // 2^32 - 1 still takes the 8-byte header; 2^32 is the first length that takes the 16-byte one.
    return length < (std::uint64_t{1} << 32) ? header_bytes(extension, length)
                                             : long_header_bytes(extension, length);
}

std::vector<std::string> expected_parts(const std::string &data, const std::string &extension,
                                        std::uint64_t part_size) {
    // Always uses the 8-byte header. For example, 200000 bytes plus 8 is 200008; cut at 76800 that
    // gives three parts of 76800, 76800 and 46408 bytes. Empty data still yields one 8-byte part.
    std::string whole = header_bytes(extension, data.size()) + data;
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < whole.size(); at += part_size)
        parts.push_back(whole.substr(at, part_size));
    return parts;
}

std::vector<std::string> part_names(const std::string &stem, std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t k = 1; k <= count; ++k) {
        char suffix[32];
        // %03zu pads to at least three digits and does not truncate, so part 1000 is named
        // ".1000".
        std::snprintf(suffix, sizeof suffix, ".%03zu", k);
        names.push_back(stem + suffix);
    }
    return names;
}

// The leading newline ends the line left open by the last progress line.
const char *const success = "\nNo problem !\n";

PartEvent prompted(const std::string &part) {
    return PartEvent{PartEvent::Kind::prompted, part};
}

PartEvent done(const std::string &part) {
    return PartEvent{PartEvent::Kind::done, part};
}

namespace {

// The lines of `events`: a prompt waits on its own line's end, a progress
// line ends its line.
std::string progress(const char *prompt, const char *verb, const std::vector<PartEvent> &events) {
    std::string lines;
    for (const PartEvent &e : events)
        lines +=
            e.kind == PartEvent::Kind::prompted ? prompt + e.part + "..." : verb + e.part + "\n";
    return lines;
}

// One progress line a part, each prompted one preceded by its disk prompt.
std::vector<PartEvent> events_of(const std::vector<std::string> &parts,
                                 const std::vector<std::string> &prompted_parts) {
    std::vector<PartEvent> events;
    for (const std::string &p : parts) {
        // A part found in prompted_parts gets its prompt every time it appears in parts.
        if (std::find(prompted_parts.begin(), prompted_parts.end(), p) != prompted_parts.end())
            events.push_back(prompted(p));
        events.push_back(done(p));
    }
    return events;
}

} // namespace

std::string split_console(const std::string &source, const std::string &kb,
                          const std::vector<PartEvent> &events, const std::string &tail) {
    return banner() + "Disassemble file " + source + "\nin " + kb + " Kb parts\n\n" +
           progress("Insert disk to save ", "Saving ", events) + tail + closing_line();
}

std::string join_console(const std::string &stem, const std::string &output,
                         const std::vector<PartEvent> &events, const std::string &tail) {
    return banner() + "Assemble file " + stem + "\nto " + output + "\n\n" +
           progress("Insert disk to load ", "Loading ", events) + tail + closing_line();
}

std::string disassembly_log(const std::string &source, const std::string &kb,
                            const std::vector<std::string> &parts, const std::string &tail,
                            const std::vector<std::string> &prompted) {
    return split_console(source, kb, events_of(parts, prompted), tail);
}

std::string assembly_log(const std::string &stem, const std::string &output,
                         const std::vector<std::string> &parts, const std::string &tail,
                         const std::vector<std::string> &prompted) {
    return join_console(stem, output, events_of(parts, prompted), tail);
}

std::string closing_line() {
    // The same 39 hyphens that separate the banner's sections.
    return std::string(39, '-') + "\n\n";
}

std::string banner() {
    const std::string hyphens(39, '-');
    return "\n\n"
           "  Dorvane: file [dis]assemblor\n" +
           hyphens +
           "\n"
           "  Version 1.0 - September 5th 1993\n"
           "  Written by the Dorvane authors\n"
           "     for everyone who carries files\n"
           "     too large for one disk\n" +
           hyphens +
           "\n"
           "  Free software under the MIT licence:\n"
           "  copy it, share it, change it.\n" +
           hyphens +
           "\n"
           "To disassemble file f:\\toto.zip in 75Kb\n"
           "to d:\\backup\\ type:\n"
           " DORVANE d f:\\toto.zip 75 d:\\backup\\\n"
           " DORVANE d[h] <file> <size> <dest>\n"
           "\n"
           "To assemble file d:\\backup\\toto.xxx to\n"
           "f:\\ type:\n"
           " DORVANE a d:\\backup\\toto f:\\\n"
           " DORVANE a[h] <file> <dest>\n" +
           hyphens +
           "\n"
           "  Optionnal switch 'h' is used to hold\n"
           "  the screen until a keypress\n" +
           hyphens + "\n";
}
