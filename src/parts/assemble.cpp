#include "parts/assemble.h"

#include "console/cause.h"
#include "console/keys.h"
#include "files/host.h"
#include "files/names.h"
#include "files/stop.h"
#include "parts/copy_steps.h"
#include "parts/format.h"
#include "parts/join_check.h"
#include "parts/medium.h"
#include "parts/output_guard.h"
#include "parts/same_place.h"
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

// The working state of one assembly.
struct Join {
    explicit Join(Host &host) : host(host), medium(host), streams(host) {}
    Host &host;
    Medium medium;                  // what was put on the medium, and how
    StandardStreams streams;        // the files the standard streams are
    SetNames set;                   // the parts' stem, and their count once part 1 is read
    std::string output;             // the rebuilt file, its extension added from the header
    std::string target;             // where it is written: `output`, links followed
    std::string temporary;          // where it is written until it is whole
    std::uint64_t first_length = 0; // of part 1
    std::uint64_t total = 0;        // bytes of the whole file, from the header
    std::uint64_t left = 0;         // bytes of the whole file not yet written
    std::uint64_t handed = 0;       // bytes of the rebuilt file handed to writeback
    std::unique_ptr<unsigned char[]> buffer;
    Stream rebuilt; // the temporary file
    // The temporary file's identity, taken once when it was created.
    std::optional<FileId> rebuilt_id;
    // The manifest and recovery volume next to the parts, if any.
    JoinCheck check;
};

// The rebuilt file takes its name only when it is whole. Until then it is
// written under a name of its own in the same folder, which no part (its
// name ends in digits) and no rebuilt file (an extension of four characters
// at most, or none) takes: '.toto.zip.dorvane~', then '.toto.zip.2.dorvane~'
// and so on past names already taken (what a run that could not clean up
// left). A long name gives up its own name in it, which might not fit.
constexpr std::size_t LONGEST_NAME_KEPT = 200;
constexpr int TEMPORARY_TRIES = 100;

// The rebuilt file is handed to writeback in steps of this many bytes as it
// grows, so that its data is on its way to the medium during the join.
constexpr std::uint64_t WRITEBACK_STEP = 8 << 20;

// Hands what was written of the rebuilt file since the last step to
// writeback, once it makes a step.
void hand_to_writeback(Join &join) {
    const std::uint64_t written = join.total - join.left;
    if (join.rebuilt && written - join.handed >= WRITEBACK_STEP) {
        join.rebuilt->start_writeback(join.handed, written - join.handed);
        join.handed = written;
    }
}

// Part `path` open for reading, or null when it is not there, and then why
// in `cause`. The file being written is no part of the set: it is not there.
// Its name (a temporary one, ending in no digits) is no part's, and the
// rebuilt file's name was checked against the parts' names once, before it
// was created; so a part opened by name is that file only through a link to
// it, which its identity shows.
Stream open_part(Join &join, const std::string &path, std::string &cause) {
    std::error_code why;
    Stream part = open_file(join.host, path, OpenMode::read, &why);
    if (part && same_file(join.rebuilt_id, file_facts(part).id)) {
        part.reset();
        cause = "the file being rebuilt, not a part";
    } else if (!part) {
        cause = why == std::errc::no_such_file_or_directory ? "not found" : cause_text(why);
    }
    return part;
}

// Part `number` open for reading, and its name on the console. While it is
// not there its disk is asked for, again after each answer that did not bring
// it: status_aborted when the user quits, or when it is still not there at
// the end of input. A part of a recovery set still missing then is lost:
// `part` is null, and the join goes on without it. status_loading_error when
// the part is one of the standard streams.
StatusCode find_part(Join &join, PartNumber number, Stream &part) {
    const std::string path = join.set.stem + part_suffix(number);
    std::string cause;
    part = open_part(join, path, cause);
    const bool prompted = !part;
    while (!part) {
        // A recovery set may go on without one part, rebuilt at the end.
        const bool may_skip = may_lose_part(join.check, number, true);
        report_cause(
            path, cause + "; " + PROMPT_ANSWERS +
                      (may_skip ? ", s goes on without it (the recovery volume rebuilds it)" : ""));
        std::printf("Insert disk to load %s...", path.c_str());
        const Answer answer = wait_for_answer();
        if (answer == Answer::quit)
            return report_status(status_aborted);
        if (answer == Answer::skip && may_skip)
            break;
        part = open_part(join, path, cause);
        if (!part && answer == Answer::input_ended)
            break;
    }
    if (!part && may_lose_part(join.check, number, true))
        return status_ok;
    if (!part && join.check.lost)
        return report_failure(path, "lost, and another part is lost too", status_loading_error);
    if (!part)
        return report_status(status_aborted);
    if (const unsigned streams = standard_streams_on(join.streams, file_facts(part)))
        return refuse_standard_streams(join.streams, streams, status_loading_error, path);
    std::printf("Loading %s\n", path.c_str());
    look_at_folder(join.host, join.check, prompted);
    // Part 1's check starts with its first block, once its header is read.
    if (number == 1 || start_part_check(join.host, join.check, path, nullptr, 0))
        return status_ok;
    return report_failure(path, FileError::digest_failed, status_loading_error);
}

// Closes the rebuilt file once the whole file is out, its data put on the
// medium first: it is about to take the place of what stands at its name,
// and a crash must find there the old file or the whole new one, never an
// empty one. The close is checked, since data that did not reach the file
// shows only there; it is reported even after a failed write, which it may
// well add to. Until then, each step of it goes to writeback.
StatusCode end_output(Join &join, StatusCode result) {
    if (result == status_ok)
        hand_to_writeback(join);
    if (join.left != 0)
        return result;
    // A file that failed is removed: it need not reach the medium.
    if (result != status_ok) {
        const std::error_code closed = close_file(join.rebuilt);
        return closed ? report_failure(join.output, closed, status_saving_error) : result;
    }
    if (const std::error_code closed = close_on_medium(join.medium, join.rebuilt, join.temporary))
        return report_failure(join.output, closed, status_saving_error);
    return result;
}

// Writes `length` bytes of `block` to the rebuilt file, never more than the
// header promised, whatever the parts hold.
StatusCode write_output(Join &join, const unsigned char *block, std::size_t length) {
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, join.left));
    join.left -= length;
    StatusCode result = status_ok;
    if (const std::error_code written = write_block(join.rebuilt, block, length))
        result = report_failure(join.output, written, status_saving_error);
    return end_output(join, result);
}

// Reads part 1's first block and its header: the rebuilt file's name and
// length, and the number of parts in the set. Part 1 is closed once read
// whole, so its disk can be taken out. Returns the header's size in `header`.
StatusCode read_header(Join &join, Stream &part, std::size_t &block, std::size_t &header) {
    join.first_length = file_length(part);
    block =
        static_cast<std::size_t>(std::min<std::uint64_t>(TRANSFER_BUFFER_SIZE, join.first_length));
    const std::string first = join.set.stem + part_suffix(1);
    const std::error_code unread = read_block(part, join.buffer.get(), block);
    if (block == join.first_length)
        part.reset();
    if (join.first_length == 0)
        return report_failure(first, "empty: no part 1", status_loading_error);
    if (unread)
        return report_failure(first, unread, status_loading_error);
    const DecodedHeader decoded = decode_header(join.buffer.get(), block);
    if (!decoded.found)
        return report_failure(first, "no part 1: it holds no header", status_loading_error);
    if (!first_part_fits(decoded, join.first_length))
        return report_failure(first, "its header claims less than the part holds",
                              status_loading_error);
    // An extension with a separator would put the output elsewhere.
    const std::string extension = extension_text(decoded.header);
    if (!extension_is_safe(extension, host_path_style))
        return report_failure(first, "its header names an extension that is no extension",
                              status_loading_error);
    join.output = rebuilt_name(join.output, extension, host_path_style);
    join.total = decoded.header.total_length;
    join.left = join.total;
    join.set.part_count = count_parts(decoded.header, join.first_length);
    header = decoded.size;
    join.check.header.assign(join.buffer.get(), join.buffer.get() + header);
    join.check.parts = join.set.part_count;
    if (!start_part_check(join.host, join.check, first, join.buffer.get(), block))
        return report_failure(first, FileError::digest_failed, status_loading_error);
    return status_ok;
}

// The name the rebuilt file is written under until it is whole, its `attempt`th
// choice (from 0).
std::string temporary_name(const std::string &target, int attempt) {
    const std::string base = base_name(target, host_path_style);
    const std::string kept = base.size() <= LONGEST_NAME_KEPT ? base : "dorvane";
    const std::string number = attempt == 0 ? "" : "." + std::to_string(attempt + 1);
    return target.substr(0, target.size() - base.size()) + "." + kept + number + TEMPORARY_END;
}

// Creates the file the join writes to (the one place where it is created):
// a new file beside the rebuilt file's place, made exclusively, never through
// a link. A file already at that place is left as it is: it is replaced only
// once the new one is whole. It must be a regular file that could be written
// (as it once was, in place), and none of the standard streams; the new one
// takes its permissions.
StatusCode create_output(Join &join) {
    join.target = join.host.resolve(join.output, PathForm::created);
    Stream existing;
    if (const std::optional<FileFacts> facts = file_facts(join.host, join.target)) {
        if (const unsigned streams = standard_streams_on(join.streams, *facts))
            return refuse_standard_streams(join.streams, streams, status_cannot_create,
                                           join.output);
        std::error_code why;
        if (!(existing = open_to_write(join.medium, join.target, OpenMode::write_existing, &why)))
            return report_failure(join.output, why, status_cannot_create);
    }
    std::error_code why = std::make_error_code(std::errc::file_exists);
    for (int attempt = 0; !join.rebuilt && is_name_taken(why) && attempt < TEMPORARY_TRIES;
         ++attempt) {
        const std::string name = temporary_name(join.target, attempt);
        // From its creation until it takes its name, a stop removes it.
        hold_stops();
        join.rebuilt = open_to_write(join.medium, name, OpenMode::create_new, &why);
        if (join.rebuilt) {
            join.temporary = name;
            mark_unfinished(name);
        }
        release_stops();
    }
    if (!join.rebuilt)
        return report_failure(join.output, why, status_cannot_create);
    // Without its identity no part could be told apart from it.
    const ErrorOr<FileFacts> created = join.rebuilt->current_facts();
    if (!created || !created->id)
        return report_failure(join.output,
                              created ? std::error_code(FileError::not_open) : created.error(),
                              status_cannot_create);
    join.rebuilt_id = created->id;
    if (existing)
        static_cast<void>(join.host.copy_permissions(*existing, *join.rebuilt));
    return status_ok;
}

// Opens part 1, decodes its header, creates the file the join writes to and
// writes the data of part 1's first block. The rebuilt file is never written
// over a part of its own set, nor over a standard stream. `part` is left open
// on the rest of part 1, or null when it was read whole.
StatusCode start_output(Join &join, Stream &part, std::uint64_t &left_in_part) {
    StatusCode result = find_part(join, 1, part);
    std::size_t block = 0;
    std::size_t header = 0;
    if (result == status_ok)
        result = read_header(join, part, block, header);
    if (result != status_ok)
        return result;
    left_in_part = join.first_length - block;
    if (!can_be_rebuilt(join.output, host_path_style))
        return report_failure(join.output, "a folder's name, under which no file is rebuilt",
                              status_cannot_create);
    if (!output_may_be_created(join.host, join.output, join.set))
        return report_failure(join.output, "a part of this set may stand at this name",
                              status_cannot_create);
    if (const unsigned streams = standard_streams_on_parts(join.streams, join.set))
        return refuse_standard_streams(join.streams, streams, status_loading_error, join.set.stem,
                                       "a part of this set is a standard stream");
    if ((result = create_output(join)) != status_ok)
        return result;
    return write_output(join, join.buffer.get() + header, block - header);
}

// Copies the `left_in_part` bytes of `part` from where it stands into the
// rebuilt file in one step, and closes the part once it is read, so its disk
// can be taken out (a file only read loses nothing if its close fails). The
// lengths the set was checked against (part 1 holds no more than the whole
// file, every other part exactly its share) keep a rest within what the file
// still needs; the copy never goes past it all the same.
StatusCode copy_rest(Join &join, Stream &part, const std::string &path,
                     std::uint64_t left_in_part) {
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(left_in_part, join.left));
    if (size == 0)
        return status_ok;
    const CopyOutcome moved =
        copy_part_bytes(join.host, join.buffer.get(), TRANSFER_BUFFER_SIZE, size, part,
                        join.rebuilt, &join.check.part_hash, file_length(part) - left_in_part,
                        file_length(part)); // progress: of the part
    part.reset();
    if (moved.failed == CopyOutcome::Step::read)
        return report_failure(path, moved.error, status_loading_error);
    join.left -= size;
    StatusCode result = status_ok;
    if (moved.failed == CopyOutcome::Step::write)
        result = report_failure(join.output, moved.error, status_saving_error);
    return end_output(join, result);
}

// Leaves room in the rebuilt file for part `number`, lost: rebuilt once
// every other part is in.
StatusCode skip_lost_part(Join &join, PartNumber number) {
    join.check.lost = number;
    const std::uint64_t length = number < join.set.part_count ? join.first_length : join.left;
    join.left -= std::min(length, join.left);
    if (join.left > 0)
        if (const std::error_code sought = seek_to(join.rebuilt, join.total - join.left))
            return report_failure(join.output, sought, status_saving_error);
    return end_output(join, status_ok);
}

// Rebuilds the whole file: part 1's first block, then the rest of each part in
// turn until the header's total length is out. A part that its manifest shows
// damaged, or a missing one, is rebuilt at the end from the recovery volume.
StatusCode read_parts(Join &join) {
    Stream part;
    std::uint64_t left_in_part = 0;
    StatusCode result = start_output(join, part, left_in_part);
    for (PartNumber number = 1; result == status_ok && join.left > 0; ++number) {
        if (number > 1) {
            result = find_part(join, number, part);
            if (result != status_ok)
                return result;
            if (!part) {
                result = skip_lost_part(join, number);
                continue;
            }
            left_in_part = file_length(part);
            if (!part_length_fits(number, join.set.part_count, left_in_part, join.first_length,
                                  join.left)) {
                if (join.check.lost)
                    return report_failure(join.set.stem + part_suffix(number),
                                          "of another length than its place in "
                                          "the set, and another part is lost",
                                          status_loading_error);
                if (!may_lose_part(join.check, number, false))
                    return report_failure(join.set.stem + part_suffix(number),
                                          "of another length than its place in the set",
                                          status_loading_error);
                part.reset();
                result = skip_lost_part(join, number);
                join.check.damaged = true;
                continue;
            }
        }
        result = copy_rest(join, part, join.set.stem + part_suffix(number), left_in_part);
        if (result == status_ok && part_is_damaged(join.check)) {
            if (!may_lose_part(join.check, number, false))
                return report_failure(join.set.stem + part_suffix(number),
                                      join.check.lost
                                          ? "damaged, and another part is lost or damaged"
                                          : "damaged: its SHA-256 differs from "
                                            "the one listed next to it",
                                      status_loading_error);
            join.check.lost = number;
            join.check.damaged = true;
        }
    }
    if (result == status_ok && join.check.lost) {
        const JoinLayout layout{join.first_length, join.total, join.set.part_count};
        const StatusCode rebuilt =
            rebuild_lost_part(join.medium, join.check, join.temporary, layout);
        if (rebuilt != status_ok)
            return report_status(rebuilt);
    }
    return result;
}

} // namespace

namespace {

// The rebuilt file's path less its extension, as part 1's header will give it.
std::string output_stem(const std::string &parts_stem, const char *destination) {
    const std::string base = base_name(parts_stem, host_path_style);
    return *destination ? join_path(destination, base, host_path_style) : parts_stem;
}

} // namespace

StatusCode refuse_join_streams(Host &host, const char *first_part, const char *destination) {
    StandardStreams streams(host);
    const std::string stem = part_stem(first_part, host_path_style);
    if (const unsigned parts = standard_streams_among(streams, stem, RunEntries::parts))
        return silence_refused_streams(streams, parts, status_loading_error, stem,
                                       "a standard stream is a file beside this set's parts");
    const std::string output = output_stem(stem, destination);
    const unsigned rebuilt = standard_streams_among(streams, output, RunEntries::rebuilt);
    return silence_refused_streams(streams, rebuilt, status_cannot_create, output,
                                   "a standard stream is a file at the rebuilt file's name");
}

StatusCode assemble_file(Host &host, const char *first_part, const char *destination) {
    Join join(host);
    join.set.stem = part_stem(first_part, host_path_style);
    join.check.stem = join.set.stem;
    join.output = output_stem(join.set.stem, destination);
    std::printf("Assemble file %s\nto %s\n\n", join.set.stem.c_str(), join.output.c_str());

    join.buffer.reset(new (std::nothrow) unsigned char[TRANSFER_BUFFER_SIZE]);
    if (!join.buffer)
        return report_failure(join.set.stem, std::make_error_code(std::errc::not_enough_memory),
                              status_no_memory);

    StatusCode result = read_parts(join);
    // Whole and on the medium, the rebuilt file takes its name; a join that
    // failed removes it, and what stands at that name stays as it was.
    if (result == status_ok) {
        hold_stops();
        if (const std::error_code replaced = host.replace(join.temporary, join.target))
            result = report_failure(join.output, replaced, status_cannot_create);
        else
            join.temporary.clear();
        if (join.temporary.empty())
            mark_unfinished("");
        release_stops();
    }
    if (!join.temporary.empty()) {
        join.rebuilt.reset();
        static_cast<void>(host.remove(join.temporary)); // a leftover is no rebuilt file
    }
    mark_unfinished("");
    // A rebuilt file on removable media is put on it before the join says it
    // went well, so that the medium can come out then: its name with it.
    const std::string folder = folder_of(join.target, host_path_style);
    if (result == status_ok && host.drive_kind(folder) == DriveKind::removable)
        if (const std::error_code flushed = flush_medium(join.medium, folder, join.target))
            result = report_failure(join.output, flushed, status_saving_error);
    if (result == status_ok)
        report_status(status_ok);
    return result;
}
