#include "parts/assemble.h"

#include "console/keys.h"
#include "files/host.h"
#include "files/names.h"
#include "parts/format.h"
#include "parts/output_guard.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace {

// The working state of one assembly.
struct Join {
    SetNames set;                   // the parts' stem, and their count once part 1 is read
    std::string output;             // the rebuilt file, its extension added from the header
    std::uint64_t first_length = 0; // of part 1
    std::uint64_t total = 0;        // bytes of the whole file, from the header
    std::uint64_t left = 0;         // bytes of the whole file not yet written
    std::uint64_t handed = 0;       // bytes of the rebuilt file handed to writeback
    std::unique_ptr<unsigned char[]> buffer;
    Stream rebuilt;
};

// The rebuilt file is handed to writeback in steps of this many bytes as it
// grows, so that its data is on its way to the medium during the join.
constexpr std::uint64_t WRITEBACK_STEP = 8 << 20;

// Hands what was written of the rebuilt file since the last step to
// writeback, once it makes a step.
void hand_to_writeback(Join &join) {
    const std::uint64_t written = join.total - join.left;
    if (join.rebuilt && written - join.handed >= WRITEBACK_STEP) {
        start_writeback(join.rebuilt, join.handed, written - join.handed);
        join.handed = written;
    }
}

// Part `path` open for reading, or null when it is not there. The rebuilt
// file itself, under a part's name, is no part of the set: it is not there.
Stream open_part(const std::string &path, const Stream &rebuilt) {
    Stream part = open_file(path, OpenMode::read);
    if (part && rebuilt && same_file(file_facts(part).id, file_facts(rebuilt).id))
        part.reset();
    return part;
}

// Part `number` open for reading, and its name on the console. While it is
// not there its disk is asked for, again after each answer that did not bring
// it: status_aborted when the user quits, or when it is still not there at
// the end of input.
StatusCode find_part(const Join &join, PartNumber number, Stream &part) {
    const std::string path = join.set.stem + part_suffix(number);
    part = open_part(path, join.rebuilt);
    while (!part) {
        std::printf("Insert disk to load %s...", path.c_str());
        const Answer answer = wait_for_answer();
        if (answer == Answer::quit)
            return report_status(status_aborted);
        part = open_part(path, join.rebuilt);
        if (!part && answer == Answer::input_ended)
            return report_status(status_aborted);
    }
    std::printf("Loading %s\n", path.c_str());
    return status_ok;
}

// Closes the rebuilt file once the whole file is out: a checked close, since
// data that did not reach it shows only there. It is reported even after a
// failed write, which it may well add to. Until then, each step of it goes
// to writeback.
StatusCode end_output(Join &join, StatusCode result) {
    if (result == status_ok)
        hand_to_writeback(join);
    if (join.left == 0 && close_file(join.rebuilt) != IoError::none)
        return report_status(status_saving_error);
    return result;
}

// Writes `length` bytes of `block` to the rebuilt file, never more than the
// header promised, whatever the parts hold.
StatusCode write_output(Join &join, const unsigned char *block, std::size_t length) {
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, join.left));
    join.left -= length;
    StatusCode result = status_ok;
    if (write_block(join.rebuilt, block, length) != IoError::none)
        result = report_status(status_saving_error);
    return end_output(join, result);
}

// Reads part 1's first block and its header: the rebuilt file's name and
// length, and the number of parts in the set. Part 1 is closed once read
// whole, so its disk can be taken out. Returns the header's size in `header`.
StatusCode read_header(Join &join, Stream &part, std::size_t &block, std::size_t &header) {
    join.first_length = file_length(part);
    block =
        static_cast<std::size_t>(std::min<std::uint64_t>(TRANSFER_BUFFER_SIZE, join.first_length));
    const bool read = read_block(part, join.buffer.get(), block) == IoError::none;
    if (block == join.first_length)
        part.reset();
    const DecodedHeader decoded = decode_header(join.buffer.get(), read ? block : 0);
    if (!decoded.found || !first_part_fits(decoded, join.first_length))
        return report_status(status_loading_error);
    // An extension with a separator would put the output elsewhere.
    const std::string extension = extension_text(decoded.header);
    if (!extension_is_safe(extension, host_path_style))
        return report_status(status_loading_error);
    join.output = rebuilt_name(join.output, extension, host_path_style);
    join.total = decoded.header.total_length;
    join.left = join.total;
    join.set.part_count = count_parts(decoded.header, join.first_length);
    header = decoded.size;
    return status_ok;
}

// Opens part 1, decodes its header, creates the rebuilt file (the one place
// where it is created: never over a part of its own set, and only as a regular
// file) and writes the data of part 1's first block. `part` is left open on
// the rest of part 1, or null when it was read whole.
StatusCode start_output(Join &join, Stream &part, std::uint64_t &left_in_part) {
    StatusCode result = find_part(join, 1, part);
    std::size_t block = 0;
    std::size_t header = 0;
    if (result == status_ok)
        result = read_header(join, part, block, header);
    if (result != status_ok)
        return result;
    left_in_part = join.first_length - block;
    if (!can_be_rebuilt(join.output, host_path_style) ||
        !output_may_be_created(join.output, join.set) ||
        !(join.rebuilt = open_file(join.output, OpenMode::create)))
        return report_status(status_cannot_create);
    return write_output(join, join.buffer.get() + header, block - header);
}

// Copies the `left_in_part` bytes of `part` from where it stands into the
// rebuilt file in one step, and closes the part once it is read, so its disk
// can be taken out (a file only read loses nothing if its close fails). The
// lengths the set was checked against (part 1 holds no more than the whole
// file, every other part exactly its share) keep a rest within what the file
// still needs; the copy never goes past it all the same.
StatusCode copy_rest(Join &join, Stream &part, std::uint64_t left_in_part) {
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(left_in_part, join.left));
    if (size == 0)
        return status_ok;
    const CopyOutcome moved =
        copy_block(join.buffer.get(), TRANSFER_BUFFER_SIZE, size, part, join.rebuilt);
    part.reset();
    if (moved.failed == CopyOutcome::Step::read)
        return report_status(status_loading_error);
    join.left -= size;
    StatusCode result = status_ok;
    if (moved.failed == CopyOutcome::Step::write)
        result = report_status(status_saving_error);
    return end_output(join, result);
}

// Rebuilds the whole file: part 1's first block, then the rest of each part in
// turn until the header's total length is out.
StatusCode read_parts(Join &join) {
    Stream part;
    std::uint64_t left_in_part = 0;
    StatusCode result = start_output(join, part, left_in_part);
    for (PartNumber number = 1; result == status_ok && join.left > 0; ++number) {
        if (number > 1) {
            result = find_part(join, number, part);
            if (result != status_ok)
                return result;
            left_in_part = file_length(part);
            if (!part_length_fits(number, join.set.part_count, left_in_part, join.first_length,
                                  join.left))
                return report_status(status_loading_error);
        }
        result = copy_rest(join, part, left_in_part);
    }
    return result;
}

} // namespace

StatusCode assemble_file(const char *first_part, const char *destination) {
    Join join;
    join.set.stem = part_stem(first_part, host_path_style);
    const std::string base = base_name(join.set.stem, host_path_style);
    join.output = *destination ? join_path(destination, base, host_path_style) : join.set.stem;
    std::printf("Assemble file %s\nto %s\n\n", join.set.stem.c_str(), join.output.c_str());

    join.buffer.reset(new (std::nothrow) unsigned char[TRANSFER_BUFFER_SIZE]);
    if (!join.buffer)
        return report_status(status_no_memory);

    StatusCode result = read_parts(join);
    // A rebuilt file on removable media is put on it before the join says it
    // went well, so that the medium can come out then.
    const std::string folder = folder_of(join.output, host_path_style);
    if (result == status_ok && on_removable_media(folder) && !flush_volume(folder, join.output))
        result = report_status(status_saving_error);
    if (result == status_ok)
        report_status(status_ok);
    return result;
}
