// The host layer: the only place where files and disks are touched. Each host
// (POSIX, Windows) supplies its own implementation of these functions.
#pragma once

#include "files/names.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct HostFile;
struct HostFileCloser {
    void operator()(HostFile *file) const;
};
// A stream open on one file, or null. A stream that a failure leaves open is
// closed when its owner goes out of scope.
using Stream = std::unique_ptr<HostFile, HostFileCloser>;

enum class OpenMode { read, create };
enum class Direction { read, write };

// How this host spells paths.
extern const PathStyle host_path_style;

// `read` opens an existing regular file for reading: null for anything else
// (missing, a folder, a FIFO, a device), without waiting on it. `create`
// creates the file for writing, or empties an existing regular file, symbolic
// links followed: null when that fails, or at once when the name holds
// something that is not a regular file. Either way the stream takes the
// identity of its file.
[[nodiscard]] Stream open_file(const std::string &path, OpenMode mode);

// Creates part file `path` for writing. Part names are the program's own, so
// what already stands there is overwritten only when it is a plain file: a
// regular file with one link that is not `source`. A symbolic link (dangling
// or not), a file with another name, or anything that is not a regular file
// gives null, and nothing is written through it.
[[nodiscard]] Stream create_part_file(const std::string &path, const Stream &source);

// Closes the stream, which becomes null; false when the close fails (data not
// written out shows here).
[[nodiscard]] bool close_file(Stream &stream);

// Reads or writes exactly `length` bytes. True when the whole block was
// transferred: a short read fails, a read of zero bytes fails, a write of zero
// bytes succeeds.
[[nodiscard]] bool transfer_block(Direction direction, unsigned char *buffer, std::size_t length,
                                  const Stream &stream);

// What copy_block reports: the block went across whole, or the step that
// failed as a read or a write of `transfer_block` would have.
enum class CopyOutcome { done, read_failed, write_failed };

// Reads `length` bytes from `from` and writes them to `to`, with the outcome of
// transfer_block reads into `buffer` (`capacity` bytes at most each), each
// followed, when it succeeded, by a transfer_block write of what it read. The
// bytes may go across without passing through `buffer`, whose content is then
// unspecified.
[[nodiscard]] CopyOutcome copy_block(unsigned char *buffer, std::size_t capacity,
                                     std::size_t length, const Stream &from, const Stream &to);

// What copy_block does where the kernel cannot copy: reads into `buffer`,
// each followed by a write from it.
[[nodiscard]] inline CopyOutcome copy_through_buffer(unsigned char *buffer, std::size_t capacity,
                                                     std::size_t length, const Stream &from,
                                                     const Stream &to) {
    std::size_t done = 0;
    do { // once at least: a read of nothing fails, as it does alone
        const std::size_t step = length - done < capacity ? length - done : capacity;
        if (!transfer_block(Direction::read, buffer, step, from))
            return CopyOutcome::read_failed;
        if (!transfer_block(Direction::write, buffer, step, to))
            return CopyOutcome::write_failed;
        done += step;
    } while (done < length);
    return CopyOutcome::done;
}

// The length of the file behind a stream that was just opened; the next read
// starts at its first byte.
std::uint64_t file_length(const Stream &stream);

// Bytes available to this user on the volume where `path` will be written; 0
// when that cannot be asked (the folder is not there, no medium in the drive):
// no answer means no room, so the user is asked for the disk. The folder may
// be held open between calls for the same folder, until ready_for_swap.
std::uint64_t free_bytes_at(const std::string &path);

// Readies the volume where `path` goes for the user to take its medium out:
// lets go of the folder free_bytes_at holds, and when `flush` puts on the
// medium everything written to that volume so far. False when the flush
// fails: the files written may not be whole on it.
[[nodiscard]] bool ready_for_swap(const std::string &path, bool flush);

// The drive that a path without a drive prefix is on (0 for A:).
int current_drive();

// The identity of a file, the same whatever name reaches it: device and inode
// on POSIX, volume serial and file index on Windows.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId &other) const {
        return volume == other.volume && index == other.index;
    }
    bool operator!=(const FileId &other) const { return !(*this == other); }
};

// The identity of the file or folder `path` names, symbolic links followed;
// none when it does not exist.
std::optional<FileId> file_id(const std::string &path);

// The identity of the file open in `stream`, taken when it was opened (it asks
// the system nothing); none for a stream that did not take it.
std::optional<FileId> file_id(const Stream &stream);

// True when both identities are known and are of one file.
[[nodiscard]] inline bool same_file(const std::optional<FileId> &a,
                                    const std::optional<FileId> &b) {
    return a && b && *a == *b;
}

// The path a file created at `path` is really written to: on POSIX symbolic
// links are followed, dangling ones too, as creating the file would; on
// Windows the full path, as the system reads it.
std::string resolved_path(const std::string &path);

// True when two names of entries in one folder name the same entry: bytes
// equal on POSIX, equal without regard to case on Windows.
[[nodiscard]] bool same_name(const std::string &a, const std::string &b);

// The names of the entries of folder `folder` that may be the file `file`:
// on POSIX those with its inode number, symbolic links and entries of unknown
// type (every other entry is another file, known from the listing alone); on
// Windows every entry ('.' and '..' left out). None when the folder cannot be
// read.
std::optional<std::vector<std::string>> entries_that_may_be(const std::string &folder,
                                                            const FileId &file);

// Readies the process to work on files: on POSIX the standard streams are
// open (a closed one would be taken by the first file opened, and console
// text written into that file) and the file-size signal ignored (a write past
// the limit then fails as a write, instead of ending the program unannounced).
void prepare_process();
