// Runs the front end on an argument list made from its input: the arguments
// are separated by zero bytes. Paths are kept inside a temporary folder (a
// leading drive or separator and '..' components are dropped, the folder put
// in front), which holds a small source file and a part set to work on.
//
// What must hold: the size text reads as its number, never wrapped (shown as
// typed, less leading zeros; any count past 2^53 Kb is one past it); the
// status is one of the table, 0 to 8; a source is never changed; nothing is
// written outside the folder; and a successful cut assembles back to the
// source byte for byte.
#include "sandbox.h"

#include "files/names.h"
#include "front/command.h"
#include "parts/assemble.h"
#include "parts/size_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// `digits` (decimal) doubled, in decimal.
std::string doubled(const std::string &digits) {
    std::string twice;
    int carry = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        const int value = (digits[i] - '0') * 2 + carry;
        twice.insert(0, 1, static_cast<char>('0' + value % 10));
        carry = value / 10;
    }
    if (carry)
        twice.insert(0, 1, '1');
    return twice;
}

// The size text's value by another road: its digits as text, doubled ten
// times for each step of its unit, compared with the largest count as text.
SizeText size_model(const std::string &text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    const bool minus = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    const std::size_t end = std::min(text.find_first_not_of("0123456789", i), text.size());
    std::string digits = text.substr(i, end - i);
    const std::string unit = text.substr(end);
    const std::size_t power = std::string("kKmMgG").find(unit.empty() ? 'k' : unit[0]) / 2;
    const bool unit_ok =
        unit.empty() || (power <= 2 && (unit.size() == 1 ||
                                        (unit.size() == 2 && (unit[1] == 'b' || unit[1] == 'B'))));
    if (digits.empty() || !unit_ok)
        return SizeText{};
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    for (std::size_t step = 0; step < 10 * power && !digits.empty(); ++step)
        digits = doubled(digits);
    SizeText model;
    model.valid = true;
    model.negative = minus && !digits.empty();
    model.shown = digits.empty() ? "0" : (model.negative ? "-" : "") + digits;
    const std::string largest = std::to_string(MAX_SIZE_KB);
    if (digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest))
        model.kb = MAX_SIZE_KB + 1;
    else
        model.kb = digits.empty() ? 0 : std::stoull(digits);
    return model;
}

// `text` made into a path inside `box`: a drive prefix and '..' components
// dropped, the rest joined to `box` (by '/', which alone separates for the
// kernel) with the separators as typed. The empty text stays empty.
std::string confined(const std::string &text, const std::string &box) {
    if (text.empty())
        return text;
    const std::string rest = text.size() >= 2 && text[1] == ':' ? text.substr(2) : text;
    std::string path = box;
    std::string component;
    char separator = '/';
    for (char c : rest + '/') {
        if (c != '/' && c != '\\') {
            component += c;
            continue;
        }
        if (!component.empty() && component != "..") {
            path += (path == box ? '/' : separator) + component;
        }
        component.clear();
        separator = c;
    }
    if (path == box)
        path += '/';
    else if (rest.back() == '/' || rest.back() == '\\')
        path += rest.back();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string box = sandbox_box();
    static const std::string check = sandbox_root() + "/check";
    static const std::string home = std::filesystem::current_path().string();
    empty_folder(box);

    // A source and a part set of another file to work on.
    std::string source_bytes;
    for (int i = 0; i < 3000; ++i)
        source_bytes += static_cast<char>((i * 7919) >> 3);
    write_file(box + "/src.bin", source_bytes);
    std::string set_bytes(8, '\0');
    set_bytes.replace(0, 3, "txt");
    set_bytes[4] = static_cast<char>(3000 & 0xFF);
    set_bytes[5] = static_cast<char>(3000 >> 8);
    set_bytes += source_bytes;
    write_file(box + "/set.001", set_bytes.substr(0, 2048));
    write_file(box + "/set.002", set_bytes.substr(2048));
    mkdir((box + "/sub").c_str(), 0755);

    std::vector<std::string> texts(1);
    for (std::size_t i = 0; i < size && texts.size() <= 6; ++i) {
        if (data[i] == 0)
            texts.emplace_back();
        else
            texts.back() += static_cast<char>(data[i]);
    }
    if (texts.size() > 6)
        texts.pop_back();

    for (const std::string &text : texts) {
        const SizeText read = parse_size_text(text.c_str());
        const SizeText model = size_model(text);
        if (read.valid != model.valid || read.shown != model.shown ||
            read.negative != model.negative || read.kb != model.kb)
            broken("size text '" + text + "' misread");
    }

    // argv[1] is the command; for 'd' the third argument is the size text.
    const char command = texts[0].empty() ? '\0' : static_cast<char>(texts[0][0] & ~0x20);
    std::vector<std::string> args{"dorvane", texts[0]};
    for (std::size_t i = 1; i < texts.size(); ++i)
        args.push_back(command == 'D' && i == 2 ? texts[i] : confined(texts[i], box));
    std::vector<const char *> argv;
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());

    bool source_missing = true;
    std::string source_before;
    if (command == 'D' && argc >= 4) {
        source_missing = !exists(args[2]) || is_folder(args[2]);
        source_before = read_file(args[2]);
    }

    // The empty destination means the current folder: the box, for this run.
    if (chdir(box.c_str()) != 0)
        broken("cannot enter the folder");
    const int result = run_command(system_host(), argc, argv.data());
    if (chdir(home.c_str()) != 0)
        broken("cannot come back to the starting folder");

    if (result < 0 || result > 8)
        broken("status " + std::to_string(result) + " is not in the table");
    if (dir_names(sandbox_root()) != std::vector<std::string>{"box"})
        broken("something was written outside the folder");
    if (command == 'D' && !source_missing && read_file(args[2]) != source_before)
        broken("the source was changed");

    // A successful cut comes back whole.
    if (command == 'D' && result == 0) {
        if (source_missing)
            broken("a missing source was cut");
        mkdir(check.c_str(), 0755);
        const std::string dest = argc == 5 && !args[4].empty() ? args[4] : box + "/";
        const std::string stem =
            join_path(dest, base_name(args[2], PathStyle::posix), PathStyle::posix);
        const int joined = assemble_file(system_host(), stem.c_str(), check.c_str());
        std::vector<std::string> made = dir_names(check);
        std::string rebuilt = made.size() == 1 ? read_file(check + "/" + made[0]) : "";
        empty_folder(check);
        rmdir(check.c_str());
        if (joined != 0 || made.size() != 1 || rebuilt != source_before)
            broken("a successful cut does not assemble back to its source");
    }
    return 0;
}
