// The host layer: the only place where files and disks are touched. Each host
// (POSIX, Windows) supplies its own implementation of these functions.
#pragma once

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

constexpr int MODE_READ = 0;
constexpr int MODE_CREATE = 1;
constexpr int DIRECTION_READ = 0;
constexpr int DIRECTION_WRITE = 1;

// The separator appended when a destination needs one.
extern const char host_separator;

// True for a character that changes what a path names on this host, besides
// the separators (on Windows a colon names a drive or a stream of a file).
bool host_reserved_in_name(char c);

// Mode 0 opens an existing regular file for reading; any other mode creates
// the file for writing, emptying it if it exists. Null when that fails.
Stream open_file(const std::string &path, int mode);

// Creates `path` for writing like open_file, unless it names the very file
// open in `keep`, whatever the name: null then, as when creating fails.
Stream create_file_except(const std::string &path, const Stream &keep);

// Closes the stream, which becomes null; 0 on success, non-zero on failure
// (data not written out shows here).
int close_file(Stream &stream);

// 1 when `path` opens as a regular file for reading, else 0.
int file_exists(const std::string &path);

// Direction 0 reads, any other writes, exactly `length` bytes. 1 when the
// whole block was transferred, 0 otherwise: a short read fails, a read of
// zero bytes fails, a write of zero bytes succeeds.
int transfer_block(int direction, unsigned char *buffer, std::size_t length, const Stream &stream);

// What copy_block reports: the block went across whole, or the step that
// failed as a read or a write of `transfer_block` would have.
constexpr int COPY_DONE = 0;
constexpr int COPY_READ_FAILED = 1;
constexpr int COPY_WRITE_FAILED = 2;

// Reads `length` bytes from `from` and writes them to `to`, with the outcome of
// a transfer_block read into `buffer` followed, when the read succeeded, by a
// transfer_block write of them. The bytes may go across without passing
// through `buffer`, whose content is then unspecified.
int copy_block(unsigned char *buffer, std::size_t length, const Stream &from, const Stream &to);

// What copy_block does where the kernel cannot copy: a read into `buffer`,
// then a write from it.
inline int copy_through_buffer(unsigned char *buffer, std::size_t length, const Stream &from,
                               const Stream &to) {
    if (!transfer_block(DIRECTION_READ, buffer, length, from))
        return COPY_READ_FAILED;
    return transfer_block(DIRECTION_WRITE, buffer, length, to) ? COPY_DONE : COPY_WRITE_FAILED;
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
bool same_file(const std::string &a, const std::string &b);
