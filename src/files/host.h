// The host layer: the only place where files and disks are touched. Each host
// (POSIX, Windows) supplies its own implementation of these functions.
#pragma once

#include "files/names.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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

// `read` opens an existing regular file for reading; `create` creates the file
// for writing, emptying it if it exists. Null when that fails.
[[nodiscard]] Stream open_file(const std::string &path, OpenMode mode);

// Creates `path` for writing like open_file, unless it names the very file
// open in `keep`, whatever the name: null then, as when creating fails.
[[nodiscard]] Stream create_file_except(const std::string &path, const Stream &keep);

// Closes the stream, which becomes null; false when the close fails (data not
// written out shows here).
[[nodiscard]] bool close_file(Stream &stream);

// True when `path` opens as a regular file for reading.
[[nodiscard]] bool file_exists(const std::string &path);

// Reads or writes exactly `length` bytes. True when the whole block was
// transferred: a short read fails, a read of zero bytes fails, a write of zero
// bytes succeeds.
[[nodiscard]] bool transfer_block(Direction direction, unsigned char *buffer, std::size_t length,
                                  const Stream &stream);

// What copy_block reports: the block went across whole, or the step that
// failed as a read or a write of `transfer_block` would have.
enum class CopyOutcome { done, read_failed, write_failed };

// Reads `length` bytes from `from` and writes them to `to`, with the outcome of
// a transfer_block read into `buffer` followed, when the read succeeded, by a
// transfer_block write of them. The bytes may go across without passing
// through `buffer`, whose content is then unspecified.
[[nodiscard]] CopyOutcome copy_block(unsigned char *buffer, std::size_t length, const Stream &from,
                                     const Stream &to);

// What copy_block does where the kernel cannot copy: a read into `buffer`,
// then a write from it.
[[nodiscard]] inline CopyOutcome copy_through_buffer(unsigned char *buffer, std::size_t length,
                                                     const Stream &from, const Stream &to) {
    if (!transfer_block(Direction::read, buffer, length, from))
        return CopyOutcome::read_failed;
    return transfer_block(Direction::write, buffer, length, to) ? CopyOutcome::done
                                                                : CopyOutcome::write_failed;
}

// The length of the file behind a stream that was just opened; the next read
// starts at its first byte.
std::uint64_t file_length(const Stream &stream);

// Bytes available to this user on the volume where `path` will be written;
// the largest value when that volume cannot be queried.
std::uint64_t free_bytes_at(const std::string &path);

// The drive that a path without a drive prefix is on (0 for A:).
int current_drive();

// True when both paths exist and name the same file, whatever the names.
[[nodiscard]] bool same_file(const std::string &a, const std::string &b);
