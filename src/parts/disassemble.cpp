#include "parts/disassemble.h"

#include "console/keys.h"
#include "files/host.h"
#include "files/names.h"
#include "parts/format.h"
#include "parts/part_create.h"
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
    std::string source;     // as typed
    std::string parts_stem; // every part's path less its suffix, in the destination
    std::string folder;     // the destination folder, where every part goes
    std::uint64_t part_size = 0;
    std::size_t block_size = 0; // the buffer's: a block, or a whole part when smaller
    PartHeader header;          // part 1's
    std::unique_ptr<unsigned char[]> buffer;
    Stream input;
    // Held for the free-space question before each part, and let go of
    // whenever the user may take the medium out.
    Folder destination;
};

// Where one part lies: the cutting decides this and nothing else.
struct PartPlan {
    long number = 0;
    std::string path;
    std::uint64_t data = 0;       // bytes of the source it carries
    std::size_t header_bytes = 0; // in front of them: part 1's header
};

// The part size in bytes: a negative Kb wraps to a size no source is longer
// than, as it did with 32-bit arithmetic.
std::uint64_t part_size_of(std::int16_t kb) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(kb) * 1024);
}

// True when `need` bytes fit on the destination's volume. A folder that is not
// there, or a volume that gives no answer, has no room: the user is asked for
// the disk.
bool has_room(Split &split, std::uint64_t need) {
    if (!split.destination)
        split.destination = open_folder(split.folder);
    const std::optional<std::uint64_t> free = free_bytes(split.destination);
    return free && *free >= need;
}

// Makes sure the data of `part` fits on the destination's volume, asking for
// another disk once if it does not: status_ok, or status_aborted when it still
// does not fit. Before the user is asked to swap the disk, nothing of it is
// held open and what the earlier parts wrote to it is put on the medium:
// status_saving_error when that fails.
StatusCode ensure_room(Split &split, const PartPlan &part) {
    if (has_room(split, part.data))
        return status_ok;
    split.destination.reset();
    const bool wrote_to_it = part.number > 1;
    if (wrote_to_it && !flush_volume(split.folder))
        return status_saving_error;
    std::printf("Insert disk to save %s...", part.path.c_str());
    wait_for_key();
    return has_room(split, part.data) ? status_ok : status_aborted;
}

// A part being written: its file, and the bytes of its first block.
struct OpenPart {
    Stream file;
    std::size_t first_block = 0;
};

// Starts `part`: room for it (after a prompt if need be), its name on the
// console, its first block read from the source behind its header, and the
// part file created. The part is created only once that block is read, so a
// source that fails to read leaves no empty part behind.
StatusCode begin_part(Split &split, const PartPlan &part, OpenPart &open) {
    const StatusCode room = ensure_room(split, part);
    if (room != status_ok)
        return report_status(room);
    std::printf("Saving %s\n", part.path.c_str());
    unsigned char *buffer = split.buffer.get();
    if (part.header_bytes > 0)
        encode_header(split.header, buffer);
    const std::size_t data = static_cast<std::size_t>(
        std::min<std::uint64_t>(split.block_size - part.header_bytes, part.data));
    if (read_block(split.input, buffer + part.header_bytes, data) != IoError::none)
        return report_status(status_loading_error);
    const PartHeader *header = part.header_bytes > 0 ? &split.header : nullptr;
    if (!(open.file = create_part(part.path, split.input, header)))
        return report_status(status_cannot_create);
    open.first_block = part.header_bytes + data;
    return status_ok;
}

// Ends a part whose every byte was handed to it: a checked close, since data
// that did not reach the part shows only there. It is reported even after a
// failed write of the same part, which it may well add to.
StatusCode end_part(OpenPart &open, StatusCode result) {
    if (close_file(open.file) != IoError::none)
        return report_status(status_saving_error);
    return result;
}

// Writes `part` whole: the first block that begin_part read, then the rest of
// its data, which goes across in one copy.
StatusCode write_part(Split &split, const PartPlan &part) {
    OpenPart open;
    if (StatusCode begun = begin_part(split, part, open); begun != status_ok)
        return begun;
    unsigned char *buffer = split.buffer.get();
    const std::uint64_t rest = part.header_bytes + part.data - open.first_block;
    if (write_block(open.file, buffer, open.first_block) != IoError::none) {
        const StatusCode result = report_status(status_saving_error);
        return rest == 0 ? end_part(open, result) : result;
    }
    StatusCode result = status_ok;
    if (rest > 0) {
        const CopyOutcome moved = copy_block(
            buffer, split.block_size, static_cast<std::size_t>(rest), split.input, open.file);
        if (moved.failed == CopyOutcome::Step::read)
            return report_status(status_loading_error);
        if (moved.failed == CopyOutcome::Step::write)
            result = report_status(status_saving_error);
    }
    return end_part(open, result);
}

// Cuts the source into its parts, front to back.
StatusCode write_parts(Split &split) {
    std::uint64_t left = split.header.total_length; // source bytes not yet in a part
    for (long number = 1; left > 0; ++number) {
        PartPlan part;
        part.number = number;
        part.path = split.parts_stem + part_suffix(number);
        part.header_bytes = number == 1 ? header_size(split.header) : 0;
        part.data = data_in_part(number, split.part_size, part.header_bytes, left);
        const StatusCode result = write_part(split, part);
        if (result != status_ok)
            return result;
        left -= part.data;
    }
    return status_ok;
}

} // namespace

StatusCode disassemble_file(const char *source, const char *size_text, const char *destination) {
    std::int16_t kb = parse_size_text(size_text);
    Split split;
    split.source = source;
    split.part_size = part_size_of(kb);
    std::printf("Disassemble file %s\nin %i Kb parts\n\n", source, static_cast<int>(kb));
    split.parts_stem =
        part_stem(join_path(destination, base_name(split.source, host_path_style), host_path_style),
                  host_path_style);
    split.folder = folder_of(split.parts_stem, host_path_style);

    split.block_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(TRANSFER_BUFFER_SIZE, split.part_size));
    if (split.block_size > 0)
        split.buffer.reset(new (std::nothrow) unsigned char[split.block_size]);
    if (!split.buffer)
        return report_status(status_no_memory);

    split.input = open_file(split.source, OpenMode::read);
    if (!split.input)
        return report_status(status_file_missing);
    split.header.extension = safe_extension_field(split.source, host_path_style);
    split.header.total_length = file_length(split.input);
    // A negative size is never a part size, however long the file.
    if (kb < 0 || split.part_size >= split.header.total_length)
        return report_status(status_file_too_small);
    if (!header_can_hold(split.header.total_length))
        return report_status(status_file_too_large);
    // What the split writes, the join rebuilds: never a set that would come
    // back under a folder's name ('..' for the file '..\x01', whose extension
    // the header cannot keep).
    if (!can_be_rebuilt(
            rebuilt_name(split.parts_stem, extension_text(split.header), host_path_style),
            host_path_style))
        return report_status(status_cannot_create);

    StatusCode result = write_parts(split);
    // The medium may come out as soon as the split ends, even while the screen
    // is held: nothing of the destination stays open. Nothing is flushed.
    split.input.reset();
    split.destination.reset();
    if (result == status_ok)
        report_status(status_ok);
    return result;
}
