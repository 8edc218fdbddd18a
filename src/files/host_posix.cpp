// POSIX host layer: unbuffered descriptors (the operations already move whole
// blocks of up to 58 Kb, so a second buffer would only copy), a kernel-side
// copy for blocks that go straight from one file to another, statvfs for free
// space, device and inode for file identity.
#include "files/host.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

struct HostFile {
    int fd;
    // The length measured when a file was opened for reading.
    std::uint64_t length = 0;
    // Set once the kernel has refused to copy into this file directly.
    bool no_kernel_copy = false;
};

const PathStyle host_path_style = PathStyle::posix;

namespace {

int close_descriptor(HostFile *file) {
    int fd = file->fd;
    delete file;
    // After EINTR the descriptor is gone on Linux: retrying could close another.
    return ::close(fd);
}

// Below this length a file is read in a block or two and the advice is not
// worth its system call.
constexpr off_t ADVICE_THRESHOLD = 1 << 20;

// True when both statuses are of one file, whatever its names.
bool same_identity(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An existing regular file opened for reading, its status in `st`; -1 when
// that fails. Non-blocking, so that a FIFO does not hang the open; it is
// refused.
int open_regular(const std::string &path, struct stat &st) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void HostFileCloser::operator()(HostFile *file) const {
    close_descriptor(file);
}

Stream open_file(const std::string &path, OpenMode mode) {
    if (mode == OpenMode::read) {
        struct stat st;
        int fd = open_regular(path, st);
        if (fd < 0)
            return nullptr;
        if (::fcntl(fd, F_SETFL, 0) != 0) {
            ::close(fd);
            return nullptr;
        }
        if (st.st_size >= ADVICE_THRESHOLD)
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return Stream(new HostFile{fd, static_cast<std::uint64_t>(st.st_size)});
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    return Stream(new HostFile{fd});
}

Stream create_file_except(const std::string &path, const Stream &keep) {
    // Most files created are new, and a new file cannot be the one kept: one
    // exclusive create answers both questions.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        return Stream(new HostFile{fd});
    if (errno != EEXIST)
        return nullptr;
    struct stat existing, kept;
    if (keep && ::fstat(keep->fd, &kept) == 0 && ::stat(path.c_str(), &existing) == 0 &&
        same_identity(existing, kept))
        return nullptr;
    return open_file(path, OpenMode::create);
}

bool close_file(Stream &stream) {
    if (!stream)
        return true;
    return close_descriptor(stream.release()) == 0;
}

bool file_exists(const std::string &path) {
    struct stat st;
    int fd = open_regular(path, st);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool transfer_block(Direction direction, unsigned char *buffer, std::size_t length,
                    const Stream &stream) {
    if (!stream)
        return false;
    if (direction == Direction::read && length == 0)
        return false;
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = direction == Direction::read
                        ? ::read(stream->fd, buffer + done, length - done)
                        : ::write(stream->fd, buffer + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Errors that say this pair of files cannot be copied in the kernel at all
// (another file system, an old kernel, a file system without support).
bool copy_unsupported(int error) {
    return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP ||
           error == ENOTSUP || error == EBADF || error == EPERM;
}

} // namespace

// The kernel copies between the page caches of the two files (copy_file_range),
// which saves a pass through `buffer`. Whenever it does not move the whole
// block, what it moved is taken back and the block goes through `buffer` with
// read and write from its first byte, so every failure and every byte left in
// `to` are those of the plain path.
CopyOutcome copy_block(unsigned char *buffer, std::size_t length, const Stream &from,
                       const Stream &to) {
    if (!from || !to || length == 0 || to->no_kernel_copy)
        return copy_through_buffer(buffer, length, from, to);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::copy_file_range(from->fd, nullptr, to->fd, nullptr, length - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && done == 0 && copy_unsupported(errno))
            to->no_kernel_copy = true;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (done == length)
        return CopyOutcome::done;
    if (done > 0) {
        off_t back = -static_cast<off_t>(done);
        off_t end = ::lseek(to->fd, back, SEEK_CUR);
        if (::lseek(from->fd, back, SEEK_CUR) < 0 || end < 0 || ::ftruncate(to->fd, end) != 0)
            return CopyOutcome::write_failed;
    }
    return copy_through_buffer(buffer, length, from, to);
}

// Measured when the file was opened: the operations ask right after the open.
std::uint64_t file_length(const Stream &stream) {
    return stream ? stream->length : 0;
}

std::uint64_t free_bytes_at(const std::string &path) {
    struct statvfs vfs;
    if (::statvfs(folder_of(path).c_str(), &vfs) != 0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

// POSIX has one tree and no drive letters; it stands as drive C:, where DOS
// kept its system.
int current_drive() {
    return 2;
}

bool same_file(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return same_identity(sa, sb);
}
