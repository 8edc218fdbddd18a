#include "parts/assemble.h"

#include "console/keys.h"
#include "files/host.h"
#include "files/names.h"
#include "parts/format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace {

// The working state of one assembly.
struct Join {
    std::string stem;               // the parts' path without a suffix
    std::string base;               // its last component, the name of every part less its suffix
    std::string output;             // the rebuilt file, its extension added from the header
    std::uint64_t first_length = 0; // of part 1, known once it is found
    long part_count = 0;            // known once part 1's header is read
    std::unique_ptr<unsigned char[]> buffer;
};

// Part `path` open for reading, or null when it is not there. The rebuilt
// file itself, under a part's name, is no part of the set: it is not there.
Stream open_part(const std::string &path, const Stream &output) {
    Stream part = open_file(path, OpenMode::read);
    if (part && output && same_file(file_id(part), file_id(output)))
        part.reset();
    return part;
}

// Part `path` open for reading, after asking for its disk once if it is not
// there; null when it is still not there.
Stream find_part(const std::string &path, const Stream &output) {
    Stream part = open_part(path, output);
    if (part)
        return part;
    std::printf("Insert disk to load %s...", path.c_str());
    wait_for_key();
    return open_part(path, output);
}

// The number of the part of the set that the entry `name` of the parts'
// folder is, or 0 when it is none of parts 1 to `count`.
long part_number(const Join &join, const std::string &name) {
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos)
        return 0;
    const std::string digits = name.substr(dot + 1);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != digits.npos)
        return 0;
    const long number = std::stol(digits);
    if (number < 1 || number > join.part_count)
        return 0;
    return same_name(name, join.base + part_suffix(number)) ? number : 0;
}

// True when paths `a` and `b` are in one folder, whatever its names. Folders
// that cannot be looked at are taken as one when they are named alike.
bool same_folder(const std::string &a, const std::string &b) {
    const std::string folder_a = folder_of(a, host_path_style);
    const std::string folder_b = folder_of(b, host_path_style);
    const std::optional<FileId> id_a = file_id(folder_a);
    const std::optional<FileId> id_b = file_id(folder_b);
    if (id_a || id_b)
        return same_file(id_a, id_b);
    return folder_a == folder_b;
}

// True when the rebuilt file, written to `target` once links are followed,
// would take the name of a part of its own set in the parts' folder, there or
// not yet: it would then be read back as that part.
bool output_named_as_a_part(const Join &join, const std::string &target) {
    return part_number(join, base_name(target, host_path_style)) != 0 &&
           same_folder(target, join.stem);
}

// True when the existing file `target` is one of the parts of the set there,
// under any name of the parts' folder (a hard link, or a link to it).
bool output_is_a_part(const Join &join, const std::string &target) {
    const std::optional<FileId> output = file_id(target);
    if (!output)
        return false;
    // The parts' folder is read once; only its entries that may be the file
    // and are named as parts are looked at. A folder that cannot be read
    // (entered, not listed) has each part's name looked at instead.
    const std::string folder = folder_of(join.stem, host_path_style);
    const std::optional<std::vector<std::string>> names = entries_that_may_be(folder, *output);
    if (!names) {
        for (long number = 1; number <= join.part_count; ++number)
            if (same_file(file_id(join.stem + part_suffix(number)), output))
                return true;
        return false;
    }
    for (const std::string &name : *names)
        if (part_number(join, name) != 0 &&
            same_file(file_id(join_path(folder, name, host_path_style)), output))
            return true;
    return false;
}

// The one place where the rebuilt file is created: never over a part of its
// own set, whatever the names, and only as a regular file.
Stream create_output(const Join &join) {
    const std::string target = resolved_path(join.output);
    if (output_named_as_a_part(join, target) || output_is_a_part(join, target))
        return nullptr;
    return open_file(join.output, OpenMode::create);
}

// The number of parts in the set: part 1 holds the header and the first data,
// and every part but the last is as long as part 1.
long count_parts(const Join &join, std::uint64_t total_length) {
    return static_cast<long>((total_length + HEADER_SIZE + join.first_length - 1) /
                             join.first_length);
}

// True when part `number`, `length` bytes long, has the length its place in
// the set gives it: as long as part 1 before the last part, and at least the
// `expected` bytes left for the last (more is ignored). A part cut short, or
// one of another set, would shift every byte after it.
bool part_length_fits(const Join &join, long number, std::uint64_t length, std::uint64_t expected) {
    if (number < join.part_count)
        return length == join.first_length;
    return length >= expected;
}

// Copies the data of the parts into the output until the header's total
// length is out, one block per pass.
StatusCode read_parts(Join &join) {
    unsigned char *buffer = join.buffer.get();
    std::uint64_t left_in_part = 0;
    std::uint64_t expected = 0; // output bytes still to write
    long number = 0;
    bool first = true;
    Stream part;
    Stream output;
    StatusCode result = status_ok;
    do {
        if (left_in_part == 0) {
            std::string part_path = join.stem + part_suffix(++number);
            if (!(part = find_part(part_path, output)))
                return report_status(status_aborted);
            std::printf("Loading %s\n", part_path.c_str());
            left_in_part = file_length(part);
            if (number == 1) {
                join.first_length = left_in_part;
            } else if (!part_length_fits(join, number, left_in_part, expected)) {
                result = report_status(status_loading_error);
                break;
            }
        }
        // Past the header, the rest of a part that goes whole into the output
        // is copied in one step; any other block is read into the buffer first.
        const bool whole = output && left_in_part <= expected;
        std::size_t size = static_cast<std::size_t>(
            whole ? left_in_part : std::min<std::uint64_t>(TRANSFER_BUFFER_SIZE, left_in_part));
        left_in_part -= size;
        CopyOutcome moved = CopyOutcome::done;
        if (whole)
            moved = copy_block(buffer, TRANSFER_BUFFER_SIZE, size, part, output);
        else if (!transfer_block(Direction::read, buffer, size, part))
            moved = CopyOutcome::read_failed;
        // Closed as soon as it is read, so its disk can be taken out; a file
        // only read loses nothing if its close fails.
        if (left_in_part == 0)
            part.reset();
        if (moved == CopyOutcome::read_failed || (first && size < HEADER_SIZE)) {
            result = report_status(status_loading_error);
            break;
        }
        std::size_t offset = 0;
        if (first) {
            PartHeader header = decode_header(buffer);
            std::string extension = extension_text(header);
            // An extension with a separator would put the output elsewhere.
            if (!extension_is_safe(extension, host_path_style)) {
                result = report_status(status_loading_error);
                break;
            }
            if (!extension.empty())
                join.output += "." + extension;
            expected = header.total_length;
            join.part_count = count_parts(join, expected);
            offset = HEADER_SIZE;
        }
        // Never more than the header promised, whatever the parts hold.
        std::size_t block =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, expected));
        expected -= block;
        if (!output && !(output = create_output(join))) {
            result = report_status(status_cannot_create);
            break;
        }
        if (whole ? moved == CopyOutcome::write_failed
                  : !transfer_block(Direction::write, buffer + offset, block, output))
            result = report_status(status_saving_error);
        if (expected == 0 && !close_file(output))
            result = report_status(status_saving_error);
        first = false;
    } while (result == status_ok && expected > 0);
    return result;
}

} // namespace

StatusCode assemble_file(const char *first_part, const char *destination) {
    Join join;
    join.stem = make_part_name(first_part, 0, host_path_style);
    join.base = base_name(join.stem, host_path_style);
    join.output = *destination ? join_path(destination, join.base, host_path_style) : join.stem;
    std::printf("Assemble file %s\nto %s\n\n", join.stem.c_str(), join.output.c_str());

    join.buffer.reset(new (std::nothrow) unsigned char[TRANSFER_BUFFER_SIZE]);
    if (!join.buffer)
        return report_status(status_no_memory);

    StatusCode result = read_parts(join);
    if (result == status_ok)
        report_status(status_ok);
    return result;
}
