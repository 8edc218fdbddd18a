// Turns its input into a part set in a temporary folder and assembles it.
//
// Input: byte 0 holds the number of parts less one (bits 0-2), the number of
// a part that is a folder instead (bits 3-5, 0 for none) and whether the file
// is rebuilt next to its parts (bit 6); byte 1 chooses how the set is named
// ('toto', 'toto.001' or 'toto.zip': bits 0-1, modulo 3), an oddity of the
// layout (bits 2-4, see Oddity) and the part it concerns (bits 5-7, part 1
// to 8); then, for each part but the last, its length (2 bytes,
// little-endian, cut to what is left); the rest is the bytes of the parts in
// order, part 1 starting with its header: the 8-byte one (extension field,
// 32-bit length) or, when its first byte is '/', the 16-byte one ('/', three
// zero bytes, extension field, 64-bit length of 4 GiB or more).
//
// What must hold, whatever the parts and links: a status of the failure
// tables; no file of the set changed (a file past the set's part count that
// the rebuilt file is named or linked as is no part of it); nothing written
// outside the destination; the rebuilt file named from the header and holding
// the parts' data in order, never more than the header's length; all of it
// when the run succeeds, and never a byte of the rebuilt file read back as a
// part. A part 1 that starts with '/' and is not exactly the 16-byte header
// is a loading error with nothing made; a sound one is never read as an
// 8-byte header (its data starts at byte 16, and a file of 4 GiB or more is
// never called rebuilt from the few bytes here).
#include "sandbox.h"

#include "parts/assemble.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Part {
    std::string bytes;
    bool folder = false;
};

// What stands among the parts or at the rebuilt file's name besides plain
// files.
enum class Oddity {
    none,
    part_links_to_output, // part k is a symbolic link to the rebuilt file's name
    output_is_part,       // the rebuilt file's name is a hard link to part k
    output_links_to_part, // the rebuilt file's name is a symbolic link to part k
    fifo_at_output,       // a FIFO stands at the rebuilt file's name
    fifo_at_part,         // part k is a FIFO
    part_is_part_one,     // part k is a hard link to part 1
    count
};

std::string part_name(std::size_t k) {
    std::string digits = std::to_string(k);
    return "toto." + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

// The part number that `extension` makes the rebuilt file's name ('toto.002'
// is 2), or 0.
std::size_t part_named(const std::string &extension) {
    if (extension.empty() || extension.size() > 9 ||
        extension.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const std::size_t number = std::stoul(extension);
    return number >= 1 && part_name(number) == "toto." + extension ? number : 0;
}

bool unsafe(const std::string &extension) {
    for (unsigned char c : extension)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return true;
    return false;
}

bool is_link(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool is_fifo(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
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
    const std::string named = set + "/" + namings[(data[1] & 3u) % 3];
    const auto oddity =
        static_cast<Oddity>(((data[1] >> 2) & 7u) % static_cast<unsigned>(Oddity::count));
    const std::size_t odd = ((data[1] >> 5) & 7u) + 1; // the part it concerns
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

    // The rebuilt file's name, as the header will make it.
    const Part &first = parts[0];
    const bool marked = !first.folder && !first.bytes.empty() && first.bytes[0] == '/';
    const std::size_t header_size = marked ? 16 : 8;
    bool has_header = !first.folder && first.bytes.size() >= header_size;
    std::string extension;
    std::uint64_t total = 0;
    if (has_header) {
        const std::size_t field = marked ? 4 : 0;
        extension.assign(first.bytes, field, 4);
        extension = extension.substr(0, extension.find('\0'));
        for (std::size_t i = 0; i < header_size - field - 4; ++i)
            total |= std::uint64_t{static_cast<unsigned char>(first.bytes[field + 4 + i])}
                     << (8 * i);
        // The 16-byte header is exactly its layout, for a length of 4 GiB or more.
        if (marked && (first.bytes.compare(0, 4, std::string("/\0\0\0", 4)) != 0 ||
                       total < (std::uint64_t{1} << 32)))
            has_header = false;
    }
    const bool damaged_mark = marked && !has_header;
    const std::string rebuilt_name = extension.empty() ? "toto" : "toto." + extension;
    const std::string rebuilt_folder = next_to_parts ? set : out;
    const std::string rebuilt_path = rebuilt_folder + "/" + rebuilt_name;
    // The set's part count, as the header and part 1's length give it.
    // In 128 bits: a 16-byte header's length may be anything up to 2^64 - 1.
    __extension__ using Wide = unsigned __int128;
    const std::uint64_t part_count =
        has_header ? static_cast<std::uint64_t>(
                         (Wide{total} + header_size + first.bytes.size() - 1) / first.bytes.size())
                   : 0;

    // The oddity, where it can stand: never over part 1's header or in a
    // name that leaves the folders.
    const std::string odd_path = set + "/" + part_name(odd);
    const bool odd_is_part = odd <= count && !parts[odd - 1].folder;
    const bool output_is_plain_name =
        has_header && !unsafe(extension) && rebuilt_path != odd_path && !part_named(extension);
    bool odd_done = false;
    switch (oddity) {
    case Oddity::part_links_to_output:
        if (odd >= 2 && odd_is_part && output_is_plain_name) {
            unlink(odd_path.c_str());
            odd_done = symlink(rebuilt_path.c_str(), odd_path.c_str()) == 0;
            if (!odd_done)
                write_file(odd_path, parts[odd - 1].bytes);
        }
        break;
    case Oddity::output_is_part:
        if (odd_is_part && output_is_plain_name)
            odd_done = link(odd_path.c_str(), rebuilt_path.c_str()) == 0;
        break;
    case Oddity::output_links_to_part:
        if (output_is_plain_name)
            odd_done = symlink(odd_path.c_str(), rebuilt_path.c_str()) == 0;
        break;
    case Oddity::fifo_at_output:
        if (output_is_plain_name)
            odd_done = mkfifo(rebuilt_path.c_str(), 0600) == 0;
        break;
    case Oddity::fifo_at_part:
        if (odd >= 2 && odd_is_part) {
            unlink(odd_path.c_str());
            odd_done = mkfifo(odd_path.c_str(), 0600) == 0;
            if (odd_done)
                parts[odd - 1] = Part{"", true}; // never read: like a folder
            else
                write_file(odd_path, parts[odd - 1].bytes);
        }
        break;
    case Oddity::part_is_part_one:
        if (odd >= 2 && odd_is_part && !first.folder) {
            unlink(odd_path.c_str());
            odd_done = link((set + "/" + part_name(1)).c_str(), odd_path.c_str()) == 0;
            if (odd_done)
                parts[odd - 1] = first;
            else
                write_file(odd_path, parts[odd - 1].bytes);
        }
        break;
    case Oddity::none:
    case Oddity::count:
        break;
    }
    const Oddity layout = odd_done ? oddity : Oddity::none;

    const int result =
        assemble_file(system_host(), named.c_str(), next_to_parts ? "" : out.c_str());

    // The part, if any, that is the rebuilt file itself: no part of the set,
    // never read as one.
    std::size_t output_part = 0;
    if (layout == Oddity::part_links_to_output || layout == Oddity::output_is_part ||
        layout == Oddity::output_links_to_part)
        output_part = odd;
    else if (next_to_parts && part_named(extension) > part_count)
        output_part = part_named(extension);
    // A file past the set's part count may be the rebuilt file: it is written.
    const std::size_t overwritable = output_part > part_count ? output_part : 0;

    // What the parts promise: the data after part 1's header in the parts
    // that are there, up to the first missing one.
    // A part whose length does not fit its place (as long as part 1 before
    // the last, exactly what is left for the last) is a loading error, and so
    // is a part 1 that holds more data than the header's length.
    std::string stream;
    bool empty_part = false;
    bool misfit = false;
    if (has_header) {
        stream = first.bytes.substr(header_size);
        misfit = stream.size() > total;
        std::uint64_t left = total > stream.size() ? total - stream.size() : 0;
        for (std::size_t k = 1; k < count && !parts[k].folder && k + 1 != output_part && left > 0;
             ++k) {
            const std::size_t length = parts[k].bytes.size();
            empty_part = empty_part || length == 0;
            misfit = misfit || (k + 1 < part_count ? length != first.bytes.size() : length != left);
            stream += parts[k].bytes;
            left -= std::min<std::uint64_t>(left, length);
        }
    }

    if (result != 0 && result != 2 && result != 6 && result != 8)
        broken("status " + std::to_string(result) + " cannot come from a part set");
    if (damaged_mark && result != 6)
        broken("a damaged 16-byte header was not a loading error");
    if (dir_names(sandbox_root()) != std::vector<std::string>{"box"} ||
        dir_names(box) != std::vector<std::string>{"out", "set"})
        broken("something was written outside the destination");
    for (std::size_t k = 1; k <= count; ++k) {
        const std::string path = set + "/" + part_name(k);
        if (k == overwritable || (layout == Oddity::part_links_to_output && k == odd))
            continue;
        bool changed = false;
        if (layout == Oddity::fifo_at_part && k == odd)
            changed = !is_fifo(path);
        else if (parts[k - 1].folder)
            changed = !is_folder(path);
        else
            changed = is_link(path) || !exists(path) || read_file(path) != parts[k - 1].bytes;
        if (changed)
            broken(part_name(k) + " was changed");
    }
    // Nothing is added but the rebuilt file, and what it is written through.
    auto expected_entry = [&](const std::string &folder, const std::string &name) {
        if (folder == rebuilt_folder && name == rebuilt_name)
            return true;
        if (folder != set)
            return false;
        for (std::size_t k = 1; k <= count; ++k)
            if (name == part_name(k))
                return true;
        return layout == Oddity::output_links_to_part && name == part_name(odd);
    };
    for (const std::string &folder : {set, out})
        for (const std::string &name : dir_names(folder))
            if (!expected_entry(folder, name))
                broken("a file other than the rebuilt one was made: " + name);

    // The rebuilt file, if one was made (through a link, the file linked to).
    const bool preexisting = layout == Oddity::output_is_part ||
                             layout == Oddity::output_links_to_part ||
                             layout == Oddity::fifo_at_output;
    const bool in_place_of_a_part =
        next_to_parts && part_named(extension) && part_named(extension) <= count && !overwritable;
    bool as_long_as_a_part = false;
    if (overwritable && overwritable <= count && !parts[overwritable - 1].folder)
        for (std::size_t k = 1; k <= std::min(count, part_count); ++k)
            as_long_as_a_part = as_long_as_a_part ||
                                (!parts[k - 1].folder &&
                                 parts[k - 1].bytes.size() == parts[overwritable - 1].bytes.size());
    // A file that stood at the rebuilt name and still holds its part's bytes
    // after a failed run was not written: the run ended before (a damaged
    // header, a part 1 that does not fit it) or refused it. That file is part
    // `odd` behind a link, or a part past the set's count named as the
    // rebuilt file.
    const auto still_holds_part = [&](std::size_t k) {
        return k >= 1 && k <= count && !parts[k - 1].folder &&
               read_file(rebuilt_path) == parts[k - 1].bytes;
    };
    const bool left_as_it_was =
        result != 0 && exists(rebuilt_path) &&
        (((layout == Oddity::output_is_part || layout == Oddity::output_links_to_part) &&
          still_holds_part(odd)) ||
         still_holds_part(overwritable));
    const bool made = exists(rebuilt_path) && !is_folder(rebuilt_path) && !is_fifo(rebuilt_path) &&
                      !in_place_of_a_part && !(preexisting && result == 2) && !left_as_it_was;
    if (layout == Oddity::fifo_at_output && !is_fifo(rebuilt_path))
        broken("the FIFO at the rebuilt file's name was replaced");
    if (made) {
        if (!has_header || unsafe(extension))
            broken("a file was rebuilt without a sound header");
        if (next_to_parts && part_named(extension) && part_named(extension) <= part_count)
            broken("the rebuilt file took the name of a part of its set");
        std::string rebuilt = read_file(rebuilt_path);
        if (rebuilt.size() > total)
            broken("the rebuilt file is longer than the header says");
        if (stream.compare(0, rebuilt.size(), rebuilt) != 0)
            broken("the rebuilt file is not the parts' data");
        if (result == 8 && rebuilt.size() >= total)
            broken("a disk was asked for after the whole file was out");
    }

    switch (result) {
    case 0:
        if (!made || read_file(rebuilt_path).size() != total)
            broken("success without the whole file");
        if (stream.size() != total)
            broken("success with a set whose data does not add up to its length");
        break;
    case 2:
        // Refused only where the rebuilt file would take a part's place, or
        // over a file that may be a part seen through another view: as long
        // as one, last changed in the same second as all of them here.
        if (!preexisting && layout != Oddity::part_links_to_output && !as_long_as_a_part &&
            !(next_to_parts && part_named(extension) &&
              (part_named(extension) <= part_count ||
               (part_named(extension) <= count && parts[part_named(extension) - 1].folder))))
            broken("the rebuilt file could not be created for no reason");
        break;
    case 6:
        if (has_header && !unsafe(extension) && !empty_part && !misfit && !first.bytes.empty())
            broken("a loading error with every part sound");
        break;
    }
    return 0;
}
