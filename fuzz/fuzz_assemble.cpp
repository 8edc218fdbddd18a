// Turns its input into a part set in a temporary folder and assembles it.
//
// Input: byte 0 holds the number of parts less one (bits 0-2), the number of
// a part that is a folder instead (bits 3-5, 0 for none) and whether the file
// is rebuilt next to its parts (bit 6); byte 1 chooses how the set is named
// ('toto', 'toto.001' or 'toto.zip'); then, for each part but the last, its
// length (2 bytes, little-endian, cut to what is left); the rest is the bytes
// of the parts in order, part 1 starting with its header.
//
// What must hold, whatever the parts: a status of the failure tables; no part
// changed; nothing written outside the destination; the rebuilt file named
// from the header and holding the parts' data in order, never more than the
// header's length; all of it when the run succeeds.
#include "sandbox.h"

#include "parts/assemble.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Part {
    std::string bytes;
    bool folder = false;
};

std::string part_name(std::size_t k) {
    std::string digits = std::to_string(k);
    return "toto." + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

// True when `extension` makes the rebuilt file a part's name ('toto.002').
bool names_a_part(const std::string &extension) {
    if (extension.empty() || extension.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::size_t number = std::stoul(extension);
    return number >= 1 && part_name(number) == "toto." + extension;
}

bool unsafe(const std::string &extension) {
    for (unsigned char c : extension)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::string box = sandbox_box();
    const std::string set = box + "/set";
    const std::string out = box + "/out";
    empty_folder(box);
    mkdir(set.c_str(), 0755);
    mkdir(out.c_str(), 0755);

    const std::size_t count = (data[0] & 7u) + 1;
    const std::size_t folder_part = (data[0] >> 3) & 7u;
    const bool next_to_parts = (data[0] & 0x40u) != 0;
    const char *const namings[] = {"toto", "toto.001", "toto.zip"};
    const std::string named = set + "/" + namings[data[1] % 3];
    std::size_t at = 2;
    std::vector<Part> parts(count);
    for (std::size_t k = 0; k + 1 < count; ++k) {
        std::size_t length = 0;
        if (at + 2 <= size)
            length = data[at] | static_cast<std::size_t>(data[at + 1]) << 8;
        at = std::min(at + 2, size);
        length = std::min(length, size - at);
        parts[k].bytes.assign(reinterpret_cast<const char *>(data + at), length);
        at += length;
    }
    parts[count - 1].bytes.assign(reinterpret_cast<const char *>(data + at), size - at);
    if (folder_part >= 1 && folder_part <= count)
        parts[folder_part - 1] = Part{"", true};
    for (std::size_t k = 0; k < count; ++k) {
        std::string path = set + "/" + part_name(k + 1);
        if (parts[k].folder)
            mkdir(path.c_str(), 0755);
        else
            write_file(path, parts[k].bytes);
    }

    const int result = assemble_file(named.c_str(), next_to_parts ? "" : out.c_str());

    // What the parts promise: the header of part 1, and the data that follows
    // it in the parts that are there, up to the first missing one.
    const Part &first = parts[0];
    const bool has_header = !first.folder && first.bytes.size() >= 8;
    std::string extension;
    std::uint32_t total = 0;
    std::string stream;
    bool empty_part = false;
    if (has_header) {
        extension.assign(first.bytes, 0, 4);
        extension = extension.substr(0, extension.find('\0'));
        for (int i = 0; i < 4; ++i)
            total |= static_cast<std::uint32_t>(static_cast<unsigned char>(first.bytes[4 + i]))
                     << (8 * i);
        stream = first.bytes.substr(8);
        for (std::size_t k = 1; k < count && !parts[k].folder; ++k) {
            empty_part = empty_part || parts[k].bytes.empty();
            stream += parts[k].bytes;
        }
    }
    const std::string rebuilt_name = extension.empty() ? "toto" : "toto." + extension;

    if (result != 0 && result != 2 && result != 6 && result != 8)
        broken("status " + std::to_string(result) + " cannot come from a part set");
    if (dir_names(sandbox_root()) != std::vector<std::string>{"box"} ||
        dir_names(box) != std::vector<std::string>{"out", "set"})
        broken("something was written outside the destination");
    std::vector<std::string> expected_set;
    for (std::size_t k = 0; k < count; ++k) {
        std::string path = set + "/" + part_name(k + 1);
        expected_set.push_back(part_name(k + 1));
        bool changed = parts[k].folder
                           ? !is_folder(path)
                           : !exists(path) || is_folder(path) || read_file(path) != parts[k].bytes;
        if (changed)
            broken(part_name(k + 1) + " was changed");
    }

    // The rebuilt file, if one was made.
    const std::string rebuilt_folder = next_to_parts ? set : out;
    std::vector<std::string> made = dir_names(rebuilt_folder);
    if (next_to_parts) {
        std::vector<std::string> rest;
        for (const std::string &name : made)
            if (std::find(expected_set.begin(), expected_set.end(), name) == expected_set.end())
                rest.push_back(name);
        made = rest;
    } else if (!dir_names(set).empty() && dir_names(set) != expected_set) {
        broken("a file was added among the parts");
    }
    if (made.size() > 1)
        broken("more than one file was rebuilt");
    if (!made.empty()) {
        if (next_to_parts && names_a_part(extension))
            broken("the rebuilt file took the name of a part");
        if (!has_header || unsafe(extension))
            broken("a file was rebuilt without a sound header");
        if (made[0] != rebuilt_name)
            broken("the rebuilt file is not named from the header: " + made[0]);
        std::string rebuilt = read_file(rebuilt_folder + "/" + made[0]);
        if (rebuilt.size() > total)
            broken("the rebuilt file is longer than the header says");
        if (stream.compare(0, rebuilt.size(), rebuilt) != 0)
            broken("the rebuilt file is not the parts' data");
    }

    switch (result) {
    case 0:
        if (made.empty() || read_file(rebuilt_folder + "/" + made[0]).size() != total)
            broken("success without the whole file");
        break;
    case 2:
        // Next to its parts, the rebuilt file never takes a part's name.
        if (!next_to_parts || !names_a_part(extension))
            broken("the rebuilt file could not be created for no reason");
        break;
    case 6:
        if (has_header && !unsafe(extension) && !empty_part && !first.bytes.empty())
            broken("a loading error with every part sound");
        break;
    case 8:
        if (!made.empty() && read_file(rebuilt_folder + "/" + made[0]).size() >= total)
            broken("a disk was asked for after the whole file was out");
        break;
    }
    return 0;
}
