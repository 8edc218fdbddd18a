// POSIX host layer: unbuffered descriptors (the operations already move whole
// blocks of up to 58 Kb, so a second buffer would only copy), a kernel-side
// copy for blocks that go straight from one file to another, statvfs for free
// space, syncfs before a disk is swapped, device and inode for file identity.
#include "files/host.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

struct HostFile {
    int fd;
    // The length measured when a file was opened for reading.
    std::uint64_t length = 0;
    // The file's identity, from the status taken when it was opened.
    std::optional<FileId> id;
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

FileId id_of(const struct stat &st) {
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// `fd` as a stream that knows its file's identity, when it is open on a
// regular file; else it is closed and the stream null.
Stream regular_stream(int fd, const struct stat &st) {
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return Stream(new HostFile{fd, static_cast<std::uint64_t>(st.st_size), id_of(st)});
}

// Opens `path` with `flags`, never blocking on a FIFO (O_NONBLOCK: a FIFO
// with no other end fails or opens at once, and is then refused as not
// regular), and takes its status. The flag stays: it changes nothing for a
// regular file.
int open_and_stat(const std::string &path, int flags, struct stat &st) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// `fd`, open for writing on the regular file of status `st`, emptied.
Stream emptied(int fd, const struct stat &st) {
    Stream stream = regular_stream(fd, st);
    if (stream && st.st_size > 0 && ::ftruncate(fd, 0) != 0)
        return nullptr;
    return stream;
}

} // namespace

void HostFileCloser::operator()(HostFile *file) const {
    close_descriptor(file);
}

Stream open_file(const std::string &path, OpenMode mode) {
    struct stat st;
    if (mode == OpenMode::read) {
        int fd = open_and_stat(path, O_RDONLY, st);
        if (fd < 0)
            return nullptr;
        Stream stream = regular_stream(fd, st);
        if (stream && st.st_size >= ADVICE_THRESHOLD)
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return stream;
    }
    // Not truncated at the open: whatever is there is emptied only once it is
    // known to be a regular file.
    int fd = open_and_stat(path, O_WRONLY | O_CREAT, st);
    return fd < 0 ? nullptr : emptied(fd, st);
}

Stream create_part_file(const std::string &path, const Stream &source) {
    // Most parts are new, and a new file is none of the above: one exclusive
    // create answers every question. It never follows a symbolic link.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        return Stream(new HostFile{fd, 0, std::nullopt});
    if (errno != EEXIST)
        return nullptr;
    struct stat st;
    fd = open_and_stat(path, O_WRONLY | O_NOFOLLOW, st);
    if (fd < 0)
        return nullptr;
    if (st.st_nlink != 1 || same_file(file_id(source), id_of(st))) {
        ::close(fd);
        return nullptr;
    }
    return emptied(fd, st);
}

bool close_file(Stream &stream) {
    if (!stream)
        return true;
    return close_descriptor(stream.release()) == 0;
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
CopyOutcome copy_block(unsigned char *buffer, std::size_t capacity, std::size_t length,
                       const Stream &from, const Stream &to) {
    if (!from || !to || length == 0 || to->no_kernel_copy)
        return copy_through_buffer(buffer, capacity, length, from, to);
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
    return copy_through_buffer(buffer, capacity, length, from, to);
}

// Measured when the file was opened: the operations ask right after the open.
std::uint64_t file_length(const Stream &stream) {
    return stream ? stream->length : 0;
}

namespace {

// The folder the parts go into, held open while they do, so that the free
// space asked before each part needs no look-up of its name. It is let go of
// before any disk prompt: an open folder would keep its medium busy.
struct HeldFolder {
    std::string name;
    int fd = -1;
};
HeldFolder held;

void let_go_of_folder() {
    if (held.fd >= 0)
        ::close(held.fd);
    held = HeldFolder{};
}

} // namespace

std::uint64_t free_bytes_at(const std::string &path) {
    const std::string folder = folder_of(path, host_path_style);
    if (held.fd < 0 || held.name != folder) {
        let_go_of_folder();
        held.fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (held.fd < 0)
            return 0;
        held.name = folder;
    }
    struct statvfs vfs;
    if (::fstatvfs(held.fd, &vfs) != 0)
        return 0;
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

bool ready_for_swap(const std::string &path, bool flush) {
    let_go_of_folder();
    if (!flush)
        return true;
    int fd = ::open(folder_of(path, host_path_style).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
#ifdef __linux__
    // The one file system the parts went to, and its write-back errors.
    int result = ::syncfs(fd);
#else
    ::sync();
    int result = 0;
#endif
    return ::close(fd) == 0 && result == 0;
}

// POSIX has one tree and no drive letters; it stands as drive C:, where DOS
// kept its system.
int current_drive() {
    return 2;
}

std::optional<FileId> file_id(const std::string &path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return id_of(st);
}

std::optional<FileId> file_id(const Stream &stream) {
    return stream ? stream->id : std::nullopt;
}

std::string resolved_path(const std::string &path) {
    // As many links as the kernel itself follows; past that, creating fails.
    constexpr int MAX_LINKS = 40;
    std::string resolved = path;
    for (int i = 0; i < MAX_LINKS; ++i) {
        struct stat st;
        if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        std::string target(PATH_MAX, '\0');
        ssize_t n = ::readlink(resolved.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            break;
        target.resize(static_cast<std::size_t>(n));
        // A relative target is read from the link's own folder.
        resolved = target[0] == '/'
                       ? target
                       : join_path(folder_of(resolved, host_path_style), target, host_path_style);
    }
    return resolved;
}

bool same_name(const std::string &a, const std::string &b) {
    return a == b;
}

std::optional<std::vector<std::string>> entries_that_may_be(const std::string &folder,
                                                            const FileId &file) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return std::nullopt;
    while (const struct dirent *entry = ::readdir(dir.get())) {
        const bool other_file = entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN &&
                                static_cast<std::uint64_t>(entry->d_ino) != file.index;
        const std::string name = entry->d_name;
        if (!other_file && name != "." && name != "..")
            names.push_back(name);
    }
    return names;
}

void prepare_process() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // Opened at the lowest free number, which is `fd` itself.
            if (::open("/dev/null", O_RDWR) != fd)
                break;
        }
    ::signal(SIGXFSZ, SIG_IGN);
}
