#include "support/expect.h"

#include "support/run.h"

#include <algorithm>
#include <cstdio>

std::string header_bytes(const std::string &extension, std::uint64_t length) {
    std::string header = extension;
    header.resize(4, '\0');
    for (int i = 0; i < 4; ++i)
        header += static_cast<char>((length >> (8 * i)) & 0xFF);
    return header;
}

std::vector<std::string> expected_parts(const std::string &data, const std::string &extension,
                                        std::uint64_t part_size) {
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
        std::snprintf(suffix, sizeof suffix, ".%03zu", k);
        names.push_back(stem + suffix);
    }
    return names;
}

const char *const success = "\nNo problem !\n";

namespace {

// One progress line a part, each prompted one preceded by its disk prompt.
std::string progress(const char *prompt, const char *verb, const std::vector<std::string> &parts,
                     const std::vector<std::string> &prompted) {
    std::string lines;
    for (const std::string &p : parts) {
        if (std::find(prompted.begin(), prompted.end(), p) != prompted.end())
            lines += prompt + p + "...";
        lines += verb + p + "\n";
    }
    return lines;
}

} // namespace

std::string disassembly_log(const std::string &source, const std::string &kb,
                            const std::vector<std::string> &parts, const std::string &tail,
                            const std::vector<std::string> &prompted) {
    return banner() + "Disassemble file " + source + "\nin " + kb + " Kb parts\n\n" +
           progress("Insert disk to save ", "Saving ", parts, prompted) + tail + closing_line();
}

std::string assembly_log(const std::string &stem, const std::string &output,
                         const std::vector<std::string> &parts, const std::string &tail,
                         const std::vector<std::string> &prompted) {
    return banner() + "Assemble file " + stem + "\nto " + output + "\n\n" +
           progress("Insert disk to load ", "Loading ", parts, prompted) + tail + closing_line();
}
