#include "parts/disassemble.h"

#include "console/keys.h"
#include "files/host.h"
#include "files/names.h"
#include "parts/format.h"
#include "parts/size_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace {

// The working state of one disassembly.
struct Split {
    std::string source; // as typed
    std::string stem;   // destination and the source's base name
    std::uint64_t part_size = 0;
    std::size_t block_size = 0;
    std::uint64_t length = 0;
    std::unique_ptr<unsigned char[]> buffer;
    Stream input;
};

// The part size in bytes: a negative Kb wraps to a size no source is longer
// than, as it did with 32-bit arithmetic.
std::uint64_t part_size_of(std::int16_t kb) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(kb) * 1024);
}

// Makes sure `need` bytes fit on the volume of `part_path`, asking for
// another disk once if they do not: status_ok, or status_aborted when they
// still do not fit. Before the user is asked to swap the disk, what was
// written to it is put on the medium (`written` tells whether anything was);
// status_saving_error when that fails.
StatusCode ensure_room(const std::string &part_path, std::uint64_t need, bool written) {
    if (free_bytes_at(part_path) >= need)
        return status_ok;
    if (!ready_for_swap(part_path, written))
        return status_saving_error;
    std::printf("Insert disk to save %s...", part_path.c_str());
    wait_for_key();
    return free_bytes_at(part_path) >= need ? status_ok : status_aborted;
}

// The one place where a part file is created; it never overwrites the source,
// nor writes through a link or into a file that has another name.
Stream create_part(const Split &split, const std::string &part_path) {
    return create_part_file(part_path, split.input);
}

// Copies the source into its parts, front to back, one block per pass.
StatusCode write_parts(Split &split) {
    unsigned char *buffer = split.buffer.get();
    const PartHeader header{safe_extension_field(split.source, host_path_style),
                            static_cast<std::uint32_t>(split.length)};
    std::uint64_t remaining = split.length; // source bytes not yet read
    std::uint64_t left_in_part = 0;
    long number = 0;
    bool first = true;
    std::string part_path;
    Stream part;
    StatusCode result = status_ok;
    do {
        if (left_in_part == 0) {
            part_path = make_part_name(split.stem, ++number, host_path_style);
            left_in_part =
                first ? split.part_size - HEADER_SIZE : std::min(split.part_size, remaining);
            StatusCode room = ensure_room(part_path, left_in_part, number > 1);
            if (room != status_ok)
                return report_status(room);
            std::printf("Saving %s\n", part_path.c_str());
        }
        // The first block leaves room for the header in front of its data.
        std::size_t offset = first ? HEADER_SIZE : 0;
        // Once its part is open, the rest of the part goes across in one step.
        std::size_t size =
            first ? split.block_size - HEADER_SIZE
                  : static_cast<std::size_t>(
                        part ? left_in_part
                             : std::min<std::uint64_t>(split.block_size, left_in_part));
        if (first)
            encode_header(header, buffer);
        remaining -= size;
        left_in_part -= size;
        if (part) {
            CopyOutcome moved = copy_block(buffer, split.block_size, size, split.input, part);
            if (moved == CopyOutcome::read_failed) {
                result = report_status(status_loading_error);
                break;
            }
            if (moved == CopyOutcome::write_failed)
                result = report_status(status_saving_error);
        } else {
            if (!transfer_block(Direction::read, buffer + offset, size, split.input)) {
                result = report_status(status_loading_error);
                break;
            }
            if (!(part = create_part(split, part_path))) {
                result = report_status(status_cannot_create);
                break;
            }
            if (!transfer_block(Direction::write, buffer, size + offset, part))
                result = report_status(status_saving_error);
        }
        if (left_in_part == 0 && !close_file(part))
            result = report_status(status_saving_error);
        first = false;
    } while (result == status_ok && remaining > 0);
    return result;
}

} // namespace

StatusCode disassemble_file(const char *source, const char *size_text, const char *destination) {
    std::int16_t kb = parse_size_text(size_text);
    Split split;
    split.source = source;
    split.part_size = part_size_of(kb);
    std::printf("Disassemble file %s\nin %i Kb parts\n\n", source, static_cast<int>(kb));
    split.stem = join_path(destination, base_name(split.source, host_path_style), host_path_style);

    split.block_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(TRANSFER_BUFFER_SIZE, split.part_size));
    if (split.block_size > 0)
        split.buffer.reset(new (std::nothrow) unsigned char[split.block_size]);
    if (!split.buffer)
        return report_status(status_no_memory);

    split.input = open_file(split.source, OpenMode::read);
    if (!split.input)
        return report_status(status_file_missing);
    split.length = file_length(split.input);
    // A negative size is never a part size, however long the file.
    if (kb < 0 || split.part_size >= split.length)
        return report_status(status_file_too_small);
    if (split.length > MAX_TOTAL_LENGTH)
        return report_status(status_file_too_large);

    StatusCode result = write_parts(split);
    split.input.reset();
    // The medium may come out as soon as the split ends, even while the screen
    // is held: nothing of the destination stays open. Nothing is flushed.
    static_cast<void>(ready_for_swap(split.stem, false));
    if (result == status_ok)
        report_status(status_ok);
    return result;
}
