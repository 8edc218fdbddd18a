#include "parts/disassemble.h"

#include "console/keys.h"
#include "files/host.h"
#include "files/names.h"
#include "files/stop.h"
#include "parts/copy_steps.h"
#include "parts/format.h"
#include "parts/part_create.h"
#include "parts/same_place.h"
#include "parts/size_text.h"
#include "parts/split_sidecars.h"
#include "parts/stream_guard.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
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
    // A part was created on the disk now in place (one that failed too).
    bool wrote_to_disk = false;
    // The last part written whole on that disk, if any.
    std::string last_part;
    // A save prompt was shown: disks were swapped.
    bool prompted = false;
    // An old part 1 of this file's set was written over on the disk now in
    // place: the plain files at its later parts' names are that set's.
    bool set_found = false;
    // The manifest and recovery files, when asked for.
    SplitSidecars sidecars;
    // A prompt met the end of input: no answer will bring another disk.
    bool input_ended = false;
};

// Where one part lies: the cutting decides this and nothing else.
struct PartPlan {
    PartNumber number = 0;
    std::string path;
    std::uint64_t offset = 0;     // in the source, of its first byte
    std::uint64_t data = 0;       // bytes of the source it carries
    std::size_t header_bytes = 0; // in front of them: part 1's header
};

// What decides whether a file at the name of a part (`header` given for part
// 1) or of a sidecar may be written over on the disk now in place.
PartRules rules_for(const Split &split, const PartHeader *header = nullptr) {
    PartRules rules;
    rules.source = &split.input;
    rules.source_path = split.source;
    rules.header = header;
    rules.set_found = split.set_found;
    return rules;
}

// Parts of this size or more are handed to writeback as they are finished;
// smaller ones are left to the system, which writes many together better than
// one call each would.
constexpr std::uint64_t WRITEBACK_PART = 1 << 20;

// The part size in bytes. A negative size, or one past the largest count,
// is no part size: it stands as a size that no file is longer than.
std::uint64_t part_size_of(const SizeText &size) {
    if (size.negative || size.kb > MAX_SIZE_KB)
        return UINT64_MAX;
    return size.kb * 1024;
}

// True when the data of `part` fits on the destination's volume. A folder
// that is not there, or a volume that gives no answer, has no room: the user
// is asked for the disk. A plain file at the part's name that the part will
// be written over (the previous set's part) is emptied when the part is
// created: its room counts as free, and the part takes its place in the folder.
bool has_room(Split &split, const PartPlan &part) {
    if (!split.destination)
        split.destination = open_folder(split.folder);
    const std::optional<FreeSpace> free = free_space(split.destination);
    if (!free)
        return false;
    const std::uint64_t needed = part.data + sidecar_room(split.sidecars, part.path);
    if (free->new_file && free->bytes >= needed)
        return true;
    const std::optional<FileRoom> replaced = file_room(part.path);
    if (!replaced || replaced->links != 1 || (part.number > 1 && !split.set_found))
        return false;
    const std::optional<FileFacts> there = file_facts(part.path);
    if (!there || may_be_held_file(part.path, *there, split.input, split.source))
        return false;
    return free->bytes + replaced->bytes >= needed;
}

// The folder a disk that holds `folder` is mounted in: the root of the volume
// of `folder`, which may be `folder` itself or a folder above it. Empty when
// there is none that a disk could be taken out of: the root of the whole tree
// is no stick's, and a folder that is not there is on no disk yet.
std::string mount_folder_of(const std::string &folder) {
    const std::optional<VolumeRoot> root = volume_root_of(folder);
    return root && !root->whole_tree ? root->path : std::string();
}

// Asks the user for another disk for `part` until one with room for it is in
// place: status_ok then, status_aborted when the user quits, or when the disk
// still has no room at the end of input. Before the first prompt nothing of
// the disk is held open and what was written to it is put on the medium:
// status_saving_error when that fails. The mount folder of the disk that
// holds the destination (the destination itself, or a folder above it) that
// is left bare after the key has no disk in it, whatever the room of the
// volume it sits on or of a folder of the destination's name there. A disk
// mounted again in it, holding the destination, is used.
StatusCode ask_for_disk(Split &split, const PartPlan &part) {
    split.destination.reset();
    if (const StatusCode left = leave_disk(split.sidecars); left != status_ok)
        return left;
    if (split.wrote_to_disk && !flush_volume(split.folder, split.last_part))
        return status_saving_error;
    const std::string mount_folder = mount_folder_of(split.folder);
    split.prompted = true;
    split.set_found = false;
    split.wrote_to_disk = false;
    split.last_part.clear();
    for (;;) {
        std::printf("Insert disk to save %s...", part.path.c_str());
        const Answer answer = wait_for_answer();
        if (answer == Answer::quit)
            return status_aborted;
        if (answer == Answer::input_ended)
            split.input_ended = true;
        const bool mounted =
            mount_folder.empty() || folder_kind(mount_folder) == FolderKind::volume_root;
        if (mounted && has_room(split, part))
            return status_ok;
        if (split.input_ended)
            return status_aborted;
        split.destination.reset(); // nothing held while the user swaps disks
    }
}

// A part being written: its file, and the bytes of its first block.
struct OpenPart {
    Stream file;
    std::size_t first_block = 0;
};

// How a try at writing a part ended: written, failed (reported), or no place
// on the disk, out of room or holding another set's part (not reported:
// another disk is asked for).
struct Written {
    StatusCode status = status_ok;
    bool no_room = false;
};

// A try that met a full disk: the unfinished part is not left on it.
Written out_of_room(const PartPlan &part, OpenPart &open) {
    static_cast<void>(close_file(open.file)); // the part goes whatever its close says
    const bool removed = remove_file(part.path);
    mark_unfinished("");
    if (!removed)
        return Written{report_status(status_saving_error)};
    return Written{status_ok, true};
}

// Starts `part`: its first block read from the source behind its header, and
// the part file created. The part is created only once that block is read, so
// a source that fails to read leaves no empty part behind. A disk full at the
// create, or holding at a later part's name a plain file not shown to be this
// set's, is no place for the part: another disk is asked for.
Written begin_part(Split &split, const PartPlan &part, OpenPart &open) {
    unsigned char *buffer = split.buffer.get();
    if (part.header_bytes > 0)
        encode_header(split.header, buffer);
    const std::size_t data = static_cast<std::size_t>(
        std::min<std::uint64_t>(split.block_size - part.header_bytes, part.data));
    if (read_block(split.input, buffer + part.header_bytes, data) != IoError::none)
        return Written{report_status(status_loading_error)};
    const PartRules rules = rules_for(split, part.header_bytes > 0 ? &split.header : nullptr);
    IoError why = IoError::none;
    bool replaced = false;
    // From its creation until it is whole, a stop removes the part.
    hold_stops();
    open.file = create_part(part.path, rules, &why, &replaced);
    if (open.file)
        mark_unfinished(part.path);
    release_stops();
    if (!open.file && (why == IoError::no_room || why == IoError::exists))
        return Written{status_ok, true};
    if (!open.file)
        return Written{
            refuse_standard_streams(standard_streams_at(part.path), status_cannot_create)};
    if (part.number == 1 && replaced)
        split.set_found = true;
    split.wrote_to_disk = true;
    open.first_block = part.header_bytes + data;
    return Written{};
}

// Ends a part whose every byte was handed to it: a checked close, since data
// that did not reach the part shows only there. It is reported even after a
// failed write of the same part, which it may well add to. A large part is
// first handed to writeback, so that its data is on its way to the medium
// while the next part is cut.
Written end_part(const PartPlan &part, OpenPart &open, StatusCode result) {
    if (result == status_ok && part.header_bytes + part.data >= WRITEBACK_PART)
        start_writeback(open.file, 0, 0);
    hold_stops();
    const IoError closed = close_file(open.file);
    if (closed == IoError::none)
        mark_unfinished("");
    release_stops();
    if (closed == IoError::no_room && result == status_ok)
        return out_of_room(part, open);
    if (closed != IoError::none)
        return Written{report_status(status_saving_error)};
    return Written{result};
}

// Tries to write `part` whole: the first block that begin_part read, then the
// rest of its data, which goes across in one copy.
Written try_part(Split &split, const PartPlan &part) {
    OpenPart open;
    if (Written begun = begin_part(split, part, open); begun.no_room || begun.status != status_ok)
        return begun;
    unsigned char *buffer = split.buffer.get();
    const std::uint64_t rest = part.header_bytes + part.data - open.first_block;
    const IoError first = write_block(open.file, buffer, open.first_block);
    if (!start_part_digest(split.sidecars, buffer, open.first_block))
        return Written{report_status(status_loading_error)};
    if (first == IoError::no_room)
        return out_of_room(part, open);
    if (first != IoError::none) {
        const StatusCode result = report_status(status_saving_error);
        return rest == 0 ? end_part(part, open, result) : Written{result};
    }
    StatusCode result = status_ok;
    if (rest > 0) {
        const CopyOutcome moved =
            copy_part_bytes(buffer, split.block_size, static_cast<std::size_t>(rest), split.input,
                            open.file, &split.sidecars.part_hash, open.first_block,
                            part.header_bytes + part.data); // progress: of this part
        if (moved.failed == CopyOutcome::Step::read)
            return Written{report_status(status_loading_error)};
        if (moved.failed == CopyOutcome::Step::write && moved.error == IoError::no_room)
            return out_of_room(part, open);
        if (moved.failed == CopyOutcome::Step::write)
            result = report_status(status_saving_error);
    }
    return end_part(part, open, result);
}

// Writes `part`, on this disk or, when it has no room, on another one the
// user is asked for: before the part is begun when the free space says so, or
// when the disk turns out to be full as the part is created, written or
// closed. The part is then written again from its first byte, the source read
// again from where the part starts. A disk that the user brought but that
// turns out full is asked for again, unless the input has ended: a disk that
// says it has room and then has none would be tried for ever.
StatusCode write_part(Split &split, const PartPlan &part) {
    bool asked = false;
    StatusCode room = status_ok;
    if (!has_room(split, part)) {
        asked = true;
        room = ask_for_disk(split, part);
    }
    while (room == status_ok) {
        std::printf("Saving %s\n", part.path.c_str());
        const Written written = try_part(split, part);
        if (!written.no_room) {
            if (written.status == status_ok)
                split.last_part = part.path;
            if (written.status == status_ok)
                return note_part_written(split.sidecars, part.path, rules_for(split));
            return written.status;
        }
        if (asked && split.input_ended)
            return report_status(status_aborted);
        asked = true;
        room = ask_for_disk(split, part);
        if (room == status_ok && !seek_to(split.input, part.offset))
            return report_status(status_loading_error);
    }
    return report_status(room);
}

// Cuts the source into its parts, front to back.
StatusCode write_parts(Split &split) {
    std::uint64_t left = split.header.total_length; // source bytes not yet in a part
    for (PartNumber number = 1; left > 0; ++number) {
        PartPlan part;
        part.number = number;
        part.path = split.parts_stem + part_suffix(number);
        part.offset = split.header.total_length - left;
        part.header_bytes = number == 1 ? header_size(split.header) : 0;
        part.data = data_in_part(number, split.part_size, part.header_bytes, left);
        const StatusCode result = write_part(split, part);
        if (result != status_ok)
            return result;
        left -= part.data;
    }
    return status_ok;
}

// The recovery volume, after the last part: on the disk in place when it has
// room there, else on another one asked for as a part's is.
StatusCode save_recovery_volume(Split &split) {
    PartPlan volume;
    volume.path = recovery_volume_path(split.sidecars);
    volume.data = recovery_volume_size(split.sidecars);
    if (!has_room(split, volume))
        if (const StatusCode room = ask_for_disk(split, volume); room != status_ok)
            return report_status(room);
    std::printf("Saving %s\n", volume.path.c_str());
    split.wrote_to_disk = true;
    const StatusCode result = write_recovery_volume(split.sidecars, rules_for(split));
    if (result == status_ok)
        split.last_part = volume.path;
    return result;
}

} // namespace

StatusCode disassemble_file(const char *source, const char *size_text, const char *destination,
                            const SplitExtras &extras) {
    const SizeText size = parse_size_text(size_text);
    // A size that is no size (a fraction, a word, the source and the size
    // swapped) is a command line to type again: refused before anything is
    // said of the split, and nothing is touched.
    if (!size.valid)
        return report_status(status_bad_parameters);
    Split split;
    split.source = source;
    split.part_size = part_size_of(size);
    std::printf("Disassemble file %s\nin %s Kb parts\n\n", source, size.shown.c_str());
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
    if (const unsigned streams = standard_streams_on(file_facts(split.input)))
        return refuse_standard_streams(streams, status_loading_error);
    split.header.extension = safe_extension_field(split.source, host_path_style);
    split.header.total_length = file_length(split.input);
    // The header holds any length (64 bits from 4 GiB on): only a part that
    // is not shorter than the file is refused.
    if (split.part_size >= split.header.total_length)
        return report_status(status_file_too_small);
    // What the split writes, the join rebuilds: never a set that would come
    // back under a folder's name ('..' for the file '..\x01', whose extension
    // the header cannot keep).
    if (!can_be_rebuilt(
            rebuilt_name(split.parts_stem, extension_text(split.header), host_path_style),
            host_path_style))
        return report_status(status_cannot_create);

    const SetNames set{split.parts_stem, count_parts(split.header, split.part_size)};
    if (const unsigned streams = standard_streams_on_parts(set))
        return refuse_standard_streams(streams, status_cannot_create);

    StatusCode result = prepare_sidecars(split.sidecars, extras, split.parts_stem, split.header,
                                         split.part_size, split.input);
    if (result == status_ok)
        result = write_parts(split);
    if (result == status_ok && leave_disk(split.sidecars) != status_ok)
        result = report_status(status_saving_error);
    if (result == status_ok && extras.recovery)
        result = save_recovery_volume(split);
    // A part a failure left unfinished stays, as the failure report says.
    mark_unfinished("");
    // The medium may come out as soon as the split ends, even while the screen
    // is held: nothing of the destination stays open. A disk that was swapped,
    // or that is removable, is flushed before the split says it went well;
    // a fixed disk is left to the system, as after any copy.
    split.input.reset();
    split.destination.reset();
    if (result == status_ok && (split.prompted || on_removable_media(split.folder)) &&
        !flush_volume(split.folder, split.last_part))
        result = report_status(status_saving_error);
    if (result == status_ok)
        report_status(status_ok);
    return result;
}
