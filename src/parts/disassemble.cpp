#include "parts/disassemble.h"

#include "console/cause.h"
#include "console/keys.h"
#include "files/host.h"
#include "files/names.h"
#include "files/stop.h"
#include "parts/copy_steps.h"
#include "parts/format.h"
#include "parts/medium.h"
#include "parts/part_create.h"
#include "parts/same_place.h"
#include "parts/size_text.h"
#include "parts/source_guard.h"
#include "parts/split_sidecars.h"
#include "parts/stream_guard.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>

namespace {

// The working state of one disassembly.
struct Split {
    explicit Split(Host &host) : host(host), medium(host), streams(host) {}
    Host &host;
    Medium medium;           // what was put on the medium, and how
    StandardStreams streams; // the files the standard streams are
    std::string source;      // as typed
    std::string typed_destination;
    std::string parts_stem; // every part's path less its suffix, in the destination
    std::string folder;     // the destination folder, where every part goes
    std::uint64_t part_size = 0;
    std::size_t block_size = 0; // the buffer's: a block, or a whole part when smaller
    PartHeader header;          // part 1's
    std::unique_ptr<unsigned char[]> buffer;
    Stream input;
    // Held for the free-space question before each part, and let go of
    // whenever the user may take the medium out.
    std::unique_ptr<Folder> destination;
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
    // The status a failed part reported.
    StatusCode failure = status_ok;
    // Why the next prompt asks for another disk, and of what path.
    std::string why_path;
    std::string why;
};

// Notes why the disk in place is no place for what comes next; false, for
// the caller to return.
bool no_place(Split &split, const std::string &path, std::string cause) {
    split.why_path = path;
    split.why = std::move(cause);
    return false;
}

// The destination folder as the user typed it, or the folder the parts go to.
std::string folder_shown(const Split &split) {
    return split.typed_destination.empty() ? split.folder : split.typed_destination;
}

// Why the destination folder cannot be held, in the user's words.
std::string folder_cause(const std::error_code &error) {
    if (error == std::errc::no_such_file_or_directory)
        return "folder not found";
    if (error == std::errc::not_a_directory)
        return "not a folder";
    return cause_text(error);
}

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
PartRules rules_for(Split &split, const PartHeader *header = nullptr) {
    PartRules rules;
    rules.source = &split.input;
    rules.source_path = split.source;
    rules.header = header;
    rules.set_found = split.set_found;
    rules.streams = &split.streams;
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

// Why `part` does not fit on a disk with `free` of its `total` bytes free.
std::string room_cause(const Split &split, const PartPlan &part, std::uint64_t needed,
                       std::uint64_t free, std::uint64_t total) {
    const bool volume = part.number == 0;
    if (total > 0 && needed > total)
        return std::string(volume ? "the recovery volume" : "this part") +
               " is larger than the whole disk: choose a smaller size";
    const std::string what = volume ? std::string("the recovery volume")
                                    : "a part of " + std::to_string(split.part_size / 1024) + " Kb";
    // A host that cannot tell the whole size gives 0: left unsaid.
    return what + " needs " + std::to_string(needed) + " bytes, " + std::to_string(free) +
           " are free" +
           (total > 0 ? "; this disk holds " + std::to_string(total) + " in all" : "");
}

// True when the data of `part` fits on the destination's volume. A folder
// that is not there, or a volume that gives no answer, has no room: the user
// is asked for the disk. A file at the part's name that the part will be
// written over (by the one rule, may_write_over: the previous set's part) is
// emptied when the part is created: its room counts as free, and the part
// takes its place in the folder. Any other file there frees nothing.
bool has_room(Split &split, const PartPlan &part) {
    if (!split.destination) {
        ErrorOr<std::unique_ptr<Folder>> opened = split.host.open_folder(split.folder);
        if (!opened)
            return no_place(split, folder_shown(split), folder_cause(opened.error()));
        split.destination = std::move(*opened);
    }
    const ErrorOr<FreeSpace> free = split.destination->free_space();
    if (!free)
        return no_place(split, folder_shown(split), folder_cause(free.error()));
    // A file takes whole blocks: a part that ends a byte into its last block
    // leaves the rest of it to no other file. The recovery volume (number 0)
    // is listed in no manifest.
    const std::uint64_t needed =
        in_blocks(part.data + part.header_bytes, free->block) +
        (part.number == 0 ? 0 : sidecar_room(split.sidecars, part.path, free->block));
    if (free->new_file && free->bytes >= needed)
        return true;
    const ErrorOr<FileFacts> there = split.host.look(part.path, Follow::no_link);
    const bool replaced =
        there &&
        may_write_over(split.host, part.path, *there,
                       rules_for(split, part.header_bytes > 0 ? &split.header : nullptr)) ==
            WriteOver::yes;
    if (replaced && free->bytes + there->allocated >= needed)
        return true;
    if (!replaced && !free->new_file)
        return no_place(split, part.path, "this disk can hold no more files");
    return no_place(split, part.path,
                    room_cause(split, part, needed, free->bytes + (replaced ? there->allocated : 0),
                               free->total));
}

// The folder a disk that holds `folder` is mounted in: the root of the volume
// of `folder`, which may be `folder` itself or a folder above it. Empty when
// there is none that a disk could be taken out of: the root of the whole tree
// is no stick's, and a folder that is not there is on no disk yet.
std::string mount_folder_of(Host &host, const std::string &folder) {
    const ErrorOr<VolumeRoot> root = host.volume_root(folder);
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
    if (const StatusCode left = leave_disk(split.medium, split.sidecars); left != status_ok)
        return left;
    if (split.wrote_to_disk)
        if (const std::error_code flushed =
                flush_medium(split.medium, split.folder, split.last_part)) {
            report_cause(folder_shown(split), cause_text(flushed));
            return status_saving_error;
        }
    const std::string mount_folder = mount_folder_of(split.host, split.folder);
    split.prompted = true;
    split.set_found = false;
    split.wrote_to_disk = false;
    split.last_part.clear();
    for (;;) {
        report_cause(split.why_path, split.why + "; " + PROMPT_ANSWERS);
        std::printf("Insert disk to save %s...", part.path.c_str());
        const Answer answer = wait_for_answer();
        if (answer == Answer::quit)
            return status_aborted;
        if (answer == Answer::input_ended)
            split.input_ended = true;
        const bool mounted =
            mount_folder.empty() || split.host.folder_kind(mount_folder) == FolderKind::volume_root;
        if (!mounted)
            no_place(split, mount_folder, "no disk in this mount folder");
        if (mounted && has_room(split, part))
            return status_ok;
        if (split.input_ended)
            return status_aborted;
        split.destination.reset(); // nothing held while the user swaps disks
    }
}

// How a try at writing a part ended.
enum class PartWritten {
    written, // whole, and closed
    no_room, // no place on the disk: out of room, or another set's part at its name
    failed,  // a failure, reported: its status is the split's `failure`
};

// Tries to write `part` whole on the disk in place: its first block read from
// the source behind its header, the part file created, that block written,
// the rest of its data copied across in one step, and a checked close, since
// data that did not reach the part shows only there (it is reported even
// after a failed write of the same part, which it may well add to).
//
// The part is created only once its first block is read, so a source that
// fails to read leaves no empty part behind. From its creation until it is
// whole, a stop removes it. A disk full at the create, at a write or at the
// close, or holding at a later part's name a plain file not shown to be this
// set's, is no place for the part: the unfinished part is removed (a failure
// to remove it is a failure of the split) and another disk is asked for. A
// large part is handed to writeback before its close, so that its data is on
// its way to the medium while the next part is cut.
PartWritten try_part(Split &split, const PartPlan &part) {
    const auto failed = [&split](StatusCode status, const std::string &path,
                                 const std::error_code &error) {
        split.failure = report_failure(path, error, status);
        return PartWritten::failed;
    };
    Stream file;
    // The unfinished part goes whatever its close says.
    const auto out_of_room = [&](const std::error_code &error) {
        static_cast<void>(close_written(split.medium, file, part.path));
        const std::error_code removed = split.host.remove(part.path);
        mark_unfinished("");
        no_place(split, part.path, cause_text(error));
        return removed ? failed(status_saving_error, part.path, removed) : PartWritten::no_room;
    };

    unsigned char *buffer = split.buffer.get();
    if (part.header_bytes > 0)
        encode_header(split.header, buffer);
    const std::size_t data = static_cast<std::size_t>(
        std::min<std::uint64_t>(split.block_size - part.header_bytes, part.data));
    if (const std::error_code read = read_block(split.input, buffer + part.header_bytes, data))
        return failed(status_loading_error, split.source, read);
    std::error_code why;
    bool replaced = false;
    hold_stops();
    file = create_part(split.medium, part.path,
                       rules_for(split, part.header_bytes > 0 ? &split.header : nullptr), &why,
                       &replaced);
    if (file)
        mark_unfinished(part.path);
    release_stops();
    if (!file && is_no_room(why)) {
        no_place(split, part.path, cause_text(why));
        return PartWritten::no_room;
    }
    if (!file && is_name_taken(why)) {
        no_place(split, part.path, "a file of another set, or not a part, stands at this name");
        return PartWritten::no_room;
    }
    if (!file) {
        if (const unsigned streams = standard_streams_at(split.streams, part.path)) {
            split.failure =
                refuse_standard_streams(split.streams, streams, status_cannot_create, part.path);
            return PartWritten::failed;
        }
        const ErrorOr<FileFacts> there = split.host.look(part.path, Follow::no_link);
        report_cause(part.path,
                     why == FileError::not_written_over && there
                         ? write_over_refusal(
                               split.host, part.path, *there,
                               rules_for(split, part.header_bytes > 0 ? &split.header : nullptr))
                         : cause_text(why));
        split.failure = report_status(status_cannot_create);
        return PartWritten::failed;
    }
    if (part.number == 1 && replaced) {
        split.set_found = true;
        const StatusCode stale =
            remove_stale_sidecars(split.host, split.sidecars, rules_for(split));
        if (stale != status_ok) {
            split.failure = stale;
            return PartWritten::failed;
        }
    }
    split.wrote_to_disk = true;

    const std::size_t first_block = part.header_bytes + data;
    const std::uint64_t rest = part.header_bytes + part.data - first_block;
    const std::error_code first = write_block(file, buffer, first_block);
    if (!start_part_digest(split.sidecars, buffer, first_block))
        return failed(status_loading_error, part.path, FileError::digest_failed);
    if (is_no_room(first))
        return out_of_room(first);
    StatusCode result = status_ok;
    if (first) {
        result = report_failure(part.path, first, status_saving_error);
        if (rest > 0) {
            split.failure = result;
            return PartWritten::failed;
        }
    } else if (rest > 0) {
        const CopyOutcome moved =
            copy_part_bytes(split.host, buffer, split.block_size, static_cast<std::size_t>(rest),
                            split.input, file, &split.sidecars.part_hash, first_block,
                            part.header_bytes + part.data); // progress: of this part
        if (moved.failed == CopyOutcome::Step::read)
            return failed(status_loading_error, split.source, moved.error);
        if (moved.failed == CopyOutcome::Step::write && is_no_room(moved.error))
            return out_of_room(moved.error);
        if (moved.failed == CopyOutcome::Step::write) {
            result = report_failure(part.path, moved.error, status_saving_error);
        }
    }

    if (result == status_ok && part.header_bytes + part.data >= WRITEBACK_PART)
        file->start_writeback(0, 0);
    hold_stops();
    const std::error_code closed = close_written(split.medium, file, part.path);
    if (!closed)
        mark_unfinished("");
    release_stops();
    if (is_no_room(closed) && result == status_ok)
        return out_of_room(closed);
    if (closed) {
        result = report_failure(part.path, closed, status_saving_error);
    }
    if (result != status_ok) {
        split.failure = result;
        return PartWritten::failed;
    }
    return PartWritten::written;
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
        const PartWritten written = try_part(split, part);
        if (written == PartWritten::written) {
            split.last_part = part.path;
            return note_part_written(split.medium, split.sidecars, part.path, rules_for(split));
        }
        if (written == PartWritten::failed)
            return split.failure;
        if (asked && split.input_ended) {
            return report_failure(split.why_path, split.why, status_aborted);
        }
        asked = true;
        room = ask_for_disk(split, part);
        if (room == status_ok)
            if (const std::error_code sought = seek_to(split.input, part.offset)) {
                return report_failure(split.source, sought, status_loading_error);
            }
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
    const StatusCode result = write_recovery_volume(split.medium, split.sidecars, rules_for(split));
    if (result == status_ok)
        split.last_part = volume.path;
    return result;
}

} // namespace

namespace {

// Every part's path less its suffix: the source's name less its extension, in
// the folder `destination`.
std::string parts_stem_of(const std::string &source, const char *destination) {
    return part_stem(join_path(destination, base_name(source, host_path_style), host_path_style),
                     host_path_style);
}

} // namespace

StatusCode refuse_split_streams(Host &host, const char *source, const char *destination) {
    StandardStreams streams(host);
    if (const unsigned on_source = standard_streams_at(streams, source))
        return silence_refused_streams(streams, on_source, status_loading_error, source,
                                       "a standard stream is this file");
    const std::string stem = parts_stem_of(source, destination);
    const unsigned parts = standard_streams_among(streams, stem, RunEntries::parts);
    return silence_refused_streams(streams, parts, status_cannot_create, stem,
                                   "a standard stream is a file beside this set's parts");
}

StatusCode disassemble_file(Host &host, const char *source, const char *size_text,
                            const char *destination, const SplitExtras &extras) {
    const SizeText size = parse_size_text(size_text);
    // A size that is no size (a fraction, a word, the source and the size
    // swapped) is a command line to type again: refused before anything is
    // said of the split, and nothing is touched.
    if (!size.valid) {
        return report_failure(size_text, "not a size: digits, with an optional unit K, M or G",
                              status_bad_parameters);
    }
    Split split(host);
    split.source = source;
    split.typed_destination = destination;
    split.part_size = part_size_of(size);
    std::printf("Disassemble file %s\nin %s Kb parts\n\n", source, size.shown.c_str());
    split.parts_stem = parts_stem_of(split.source, destination);
    split.folder = folder_of(split.parts_stem, host_path_style);

    split.block_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(TRANSFER_BUFFER_SIZE, split.part_size));
    if (split.block_size > 0)
        split.buffer.reset(new (std::nothrow) unsigned char[split.block_size]);
    if (!split.buffer) {
        report_cause(size_text,
                     split.block_size == 0
                         ? "a part of 0 Kb holds nothing"
                         : cause_text(std::make_error_code(std::errc::not_enough_memory)));
        return report_status(status_no_memory);
    }

    std::error_code why;
    split.input = open_file(host, split.source, OpenMode::read, &why);
    if (!split.input) {
        return report_failure(split.source, why, status_file_missing);
    }
    if (const unsigned streams = standard_streams_on(split.streams, file_facts(split.input)))
        return refuse_standard_streams(split.streams, streams, status_loading_error, split.source);
    split.header.extension = safe_extension_field(split.source, host_path_style);
    split.header.total_length = file_length(split.input);
    // The header holds any length (64 bits from 4 GiB on): only a part that
    // is not shorter than the file is refused.
    if (split.part_size >= split.header.total_length) {
        report_cause(split.source, std::to_string(split.header.total_length) +
                                       " bytes, not more than one part holds");
        return report_status(status_file_too_small);
    }
    // What the split writes, the join rebuilds: never a set that would come
    // back under a folder's name ('..' for the file '..\x01', whose extension
    // the header cannot keep).
    if (!can_be_rebuilt(
            rebuilt_name(split.parts_stem, extension_text(split.header), host_path_style),
            host_path_style)) {
        return report_failure(split.source, "its set would be rebuilt under a folder's name",
                              status_cannot_create);
    }

    const SetNames set{split.parts_stem, count_parts(split.header, split.part_size)};
    if (const unsigned streams = standard_streams_on_parts(split.streams, set))
        return refuse_standard_streams(split.streams, streams, status_cannot_create,
                                       split.parts_stem, "a part of this set is a standard stream");
    // A part, or a file beside the parts, that would be the source itself is
    // refused before anything is written, not when it is reached.
    std::vector<std::string> names = sidecar_paths(extras, split.parts_stem);
    if (source_among_parts(host, split.input, split.source, set, names)) {
        return report_failure(split.source, "a part of this set would be written over the source",
                              status_cannot_create);
    }

    // A name that no folder entry holds would fail only once the parts
    // before it are written: the longest part name (the last part's) and the
    // names beside the parts are looked at before anything is.
    names.insert(names.begin(), split.parts_stem + part_suffix(set.part_count));
    for (const std::string &name : names)
        if (!name_fits(base_name(name, host_path_style), host_path_style)) {
            return report_failure(name, std::make_error_code(std::errc::filename_too_long),
                                  status_cannot_create);
        }

    StatusCode result = prepare_sidecars(split.sidecars, extras, split.parts_stem, split.header,
                                         split.part_size, split.input);
    if (result == status_ok)
        result = write_parts(split);
    if (result == status_ok && leave_disk(split.medium, split.sidecars) != status_ok)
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
    if (result == status_ok &&
        (split.prompted || host.drive_kind(split.folder) == DriveKind::removable))
        if (const std::error_code flushed =
                flush_medium(split.medium, split.folder, split.last_part)) {
            result = report_failure(folder_shown(split), flushed, status_saving_error);
        }
    if (result == status_ok)
        report_status(status_ok);
    return result;
}
