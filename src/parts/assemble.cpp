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
    std::string stem;   // the parts' path without a suffix
    std::string output; // the rebuilt file, its extension added from the header
    std::unique_ptr<unsigned char[]> buffer;
};

// True when part `part_path` is there, after asking for its disk once if not.
bool ensure_part(const std::string &part_path) {
    if (file_exists(part_path))
        return true;
    std::printf("Insert disk to load %s...", part_path.c_str());
    wait_for_key();
    return file_exists(part_path);
}

// True when creating the output would empty a part of the set.
bool output_is_a_part(const Join &join) {
    if (!file_exists(join.output))
        return false;
    for (long number = 1;; ++number) {
        std::string part_path = join.stem + part_suffix(number);
        if (!file_exists(part_path))
            return false;
        if (same_file(join.output, part_path))
            return true;
    }
}

// True when the rebuilt file would take the name of a part of its own set, in
// the parts' folder ('toto.002' next to 'toto.001'), even one not there yet:
// it would then be read back as that part.
bool output_named_as_a_part(const Join &join) {
    const std::string base = base_name(join.stem, host_path_style);
    const std::string name = base_name(join.output, host_path_style);
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 ||
        name[base.size()] != '.')
        return false;
    const std::string digits = name.substr(base.size() + 1);
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long number = std::stol(digits);
    return number >= 1 && base + part_suffix(number) == name &&
           same_file(folder_of(join.output), folder_of(join.stem));
}

// The one place where the rebuilt file is created.
Stream create_output(const Join &join) {
    if (output_is_a_part(join) || output_named_as_a_part(join))
        return nullptr;
    return open_file(join.output, OpenMode::create);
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
            if (!ensure_part(part_path))
                return report_status(status_aborted);
            std::printf("Loading %s\n", part_path.c_str());
            part = open_file(part_path, OpenMode::read);
            if (!part) {
                result = report_status(status_file_missing);
                break;
            }
            left_in_part = file_length(part);
        }
        std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(TRANSFER_BUFFER_SIZE, left_in_part));
        left_in_part -= size;
        // Past the header, a block that goes whole into the output is copied
        // in one step; any other is read into the buffer first.
        const bool whole = output && size <= expected;
        CopyOutcome moved = CopyOutcome::done;
        if (whole)
            moved = copy_block(buffer, size, part, output);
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
    join.output = *destination ? join_path(destination, base_name(join.stem, host_path_style),
                                           host_path_style)
                               : join.stem;
    std::printf("Assemble file %s\nto %s\n\n", join.stem.c_str(), join.output.c_str());

    join.buffer.reset(new (std::nothrow) unsigned char[TRANSFER_BUFFER_SIZE]);
    if (!join.buffer)
        return report_status(status_no_memory);

    StatusCode result = read_parts(join);
    if (result == status_ok)
        report_status(status_ok);
    return result;
}
