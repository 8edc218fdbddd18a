// POSIX host layer: unbuffered descriptors (the operations already move whole
// blocks of up to 58 Kb, so a second buffer would only copy), a kernel-side
// copy for blocks that go straight from one file to another, statvfs for free
// space, syncfs to put a volume on its medium and sync_file_range to start
// writing a file to it, device and inode for file identity. A failed call's
// cause is its errno, as a code of the generic category.
#include "files/host.h"
#include "files/removable_linux.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

const PathStyle host_path_style = PathStyle::posix;

namespace {

// The cause of the failed call that left `errno`.
std::error_code last_error() {
    return {errno, std::generic_category()};
}

// Below this length a file is read in a block or two and the advice is not
// worth its system call.
constexpr off_t ADVICE_THRESHOLD = 1 << 20;

// What a status says of a file.
FileFacts facts_of(const struct statx &sx) {
    FileFacts facts;
    facts.id = FileId{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
    facts.length = sx.stx_size;
    // stx_blocks counts 512-byte units whatever the file system's block size.
    facts.allocated = sx.stx_blocks * 512;
    facts.changed = sx.stx_mtime.tv_sec;
    facts.stamped = (sx.stx_mask & STATX_MTIME) != 0;
    facts.links = sx.stx_nlink;
    facts.regular = S_ISREG(sx.stx_mode);
    facts.link = S_ISLNK(sx.stx_mode);
    facts.mount_root = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                       (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return facts;
}

// The facts of what `path` names (from folder `at`, or of `at` itself when
// `path` is empty); false, errno set, when it cannot be looked at.
bool look_at(int at, const char *path, int flags, FileFacts &facts) {
    struct statx sx;
    if (::statx(at, path, flags | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS,
                &sx) != 0)
        return false;
    facts = facts_of(sx);
    return true;
}

// The facts of a regular file just created: empty, with one name.
FileFacts new_file_facts() {
    FileFacts facts;
    facts.regular = true;
    return facts;
}

// The outcome of one read or write call, tried again while a signal
// interrupts it.
template <typename Call> ErrorOr<std::size_t> one_call(Call call) {
    ssize_t n;
    while ((n = call()) < 0 && errno == EINTR)
        ;
    if (n < 0)
        return last_error();
    return static_cast<std::size_t>(n);
}

class PosixFile : public File {
  public:
    PosixFile(int fd, const FileFacts &facts) : fd_(fd) { facts_ = facts; }
    ~PosixFile() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PosixFile(const PosixFile &) = delete;
    PosixFile &operator=(const PosixFile &) = delete;

    ErrorOr<std::size_t> read_some(unsigned char *buffer, std::size_t length) override {
        return one_call([&] { return ::read(fd_, buffer, length); });
    }

    ErrorOr<std::size_t> write_some(const unsigned char *buffer, std::size_t length) override {
        return one_call([&] { return ::write(fd_, buffer, length); });
    }

    std::error_code seek(std::uint64_t offset) override {
        return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0 ? std::error_code()
                                                                       : last_error();
    }

    std::error_code empty() override {
        if (::ftruncate(fd_, 0) != 0)
            return last_error();
        facts_.length = 0;
        return {};
    }

    // The data and what reads it back (its length); not its times.
    std::error_code put_on_medium() override {
        return ::fdatasync(fd_) == 0 ? std::error_code() : last_error();
    }

    void start_writeback(std::uint64_t offset, std::uint64_t length) override {
#ifdef __linux__
        static_cast<void>(::sync_file_range(fd_, static_cast<off64_t>(offset),
                                            static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE));
#else
        // No call starts writeback without waiting for it here: the system's
        // own writeback takes the data, and the flush waits for what is left.
        static_cast<void>(offset);
        static_cast<void>(length);
#endif
    }

    // After EINTR the descriptor is gone on Linux: retrying could close another.
    std::error_code close() override {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? std::error_code() : last_error();
    }

    ErrorOr<FileFacts> current_facts() const override {
        FileFacts facts;
        if (!look_at(fd_, "", AT_EMPTY_PATH, facts))
            return last_error();
        return facts;
    }

    int descriptor() const {
        return fd_;
    }
    // Set once the kernel has refused to copy into this file directly.
    bool no_kernel_copy = false;

  private:
    int fd_;
};

// `fd` as a stream on the file of `facts`, when that is a regular file; else
// it is closed and the open fails.
ErrorOr<Stream> regular_stream(int fd, const FileFacts &facts) {
    if (!facts.regular) {
        ::close(fd);
        return make_error_code(FileError::not_regular);
    }
    return Stream(new PosixFile(fd, facts));
}

// Opens `path` with `flags`, never blocking (O_NONBLOCK: a FIFO put at the
// name since it was looked at fails or opens at once, and is then refused as
// not regular), and takes the facts of what was opened. The flag stays: it
// changes nothing for a regular file.
int open_and_look(const std::string &path, int flags, FileFacts &facts) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    if (!look_at(fd, "", AT_EMPTY_PATH, facts)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int flags_of(OpenMode mode) {
    switch (mode) {
    case OpenMode::read:
        return O_RDONLY;
    case OpenMode::create:
        // Not truncated at the open: whatever is there is emptied only once
        // it is known to be a regular file.
        return O_WRONLY | O_CREAT;
    case OpenMode::create_new:
        // Never follows a symbolic link, dangling or not.
        return O_WRONLY | O_CREAT | O_EXCL;
    case OpenMode::write_existing:
        return O_WRONLY | O_NOFOLLOW;
    }
    return O_RDONLY;
}

// Errors that say this pair of files cannot be copied in the kernel at all
// (another file system, an old kernel, a file system without support).
bool copy_unsupported(int error) {
    return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP ||
           error == ENOTSUP || error == EBADF || error == EPERM;
}

// A full disk: the plain path would meet it at the same byte, so it is not
// tried; what went across stays, as it would have.
bool copy_error_is_final(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// The full path of `path`, its links followed, as realpath gives it; none
// when it cannot be had.
std::optional<std::string> real_path(const std::string &path) {
    std::unique_ptr<char, void (*)(void *)> full(::realpath(path.c_str(), nullptr), std::free);
    return full ? std::optional<std::string>(full.get()) : std::nullopt;
}

// The whole text of the small system file `path`, read with plain calls.
std::string text_of(const char *path) {
    std::string text;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// A descriptor on the volume of folder `path`, for syncfs, or -1. A folder
// that may be written to but not read (mode 0300) does not open itself: a
// file written there does, and failing one, an unnamed file made in it where
// the file system has them (it vanishes when closed).
int descriptor_on_volume(const std::string &path, const std::string &file_on_it) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES)
        return fd;
    for (int access : {O_RDONLY, O_WRONLY})
        if (!file_on_it.empty() &&
            (fd = ::open(file_on_it.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) >= 0)
            return fd;
#ifdef O_TMPFILE
    fd = ::open(path.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
#endif
    if (fd < 0)
        errno = EACCES;
    return fd;
}

// O_PATH: the folder is held without reading it, which needs no permission
// on it, only a way to it.
class PosixFolder : public Folder {
  public:
    explicit PosixFolder(int fd) : fd_(fd) {}
    ~PosixFolder() override { ::close(fd_); }
    PosixFolder(const PosixFolder &) = delete;
    PosixFolder &operator=(const PosixFolder &) = delete;

    ErrorOr<FreeSpace> free_space() const override {
        struct statvfs vfs;
        if (::fstatvfs(fd_, &vfs) != 0)
            return last_error();
        FreeSpace free;
        free.bytes =
            static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
        free.total =
            static_cast<std::uint64_t>(vfs.f_blocks) * static_cast<std::uint64_t>(vfs.f_frsize);
        // A file system that keeps no count of its files says it has none.
        free.new_file = vfs.f_files == 0 || vfs.f_favail > 0;
        free.block = vfs.f_frsize > 0 ? static_cast<std::uint64_t>(vfs.f_frsize) : 1;
        return free;
    }

  private:
    int fd_;
};

class PosixListing : public Listing {
  public:
    explicit PosixListing(DIR *dir) : dir_(dir) {}
    ~PosixListing() override { ::closedir(dir_); }
    PosixListing(const PosixListing &) = delete;
    PosixListing &operator=(const PosixListing &) = delete;

    std::optional<std::string> next() override {
        while (const struct dirent *entry = ::readdir(dir_)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                return name;
        }
        return std::nullopt;
    }

  private:
    DIR *dir_;
};

class PosixHost : public Host {
  public:
    ErrorOr<Stream> open(const std::string &path, OpenMode mode) override {
        if (mode == OpenMode::create_new) {
            // A file just created exclusively is known without asking: a new
            // regular file, empty, with one name. Most parts are such files,
            // so the call is saved.
            int fd = ::open(path.c_str(), flags_of(mode) | O_CLOEXEC, 0666);
            if (fd < 0)
                return last_error();
            return Stream(new PosixFile(fd, new_file_facts()));
        }
        // What the name holds is looked at first: only a regular file, or no
        // file at all where one is created, is ever opened.
        FileFacts facts;
        const int look_flags = mode == OpenMode::write_existing ? AT_SYMLINK_NOFOLLOW : 0;
        const bool there = look_at(AT_FDCWD, path.c_str(), look_flags, facts);
        if (!there && !(errno == ENOENT && mode == OpenMode::create))
            return last_error();
        if (there && !facts.regular)
            return make_error_code(FileError::not_regular);
        if (mode == OpenMode::read) {
            // Most files a run opens are parts read once: the facts looked at
            // stand for the file opened, which saves a call a part.
            int fd = ::open(path.c_str(), flags_of(mode) | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                return last_error();
            ErrorOr<Stream> stream = regular_stream(fd, facts);
            if (stream && facts.length >= static_cast<std::uint64_t>(ADVICE_THRESHOLD))
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            return stream;
        }
        int fd = open_and_look(path, flags_of(mode), facts);
        if (fd < 0)
            return last_error();
        ErrorOr<Stream> stream = regular_stream(fd, facts);
        if (stream && mode == OpenMode::create && facts.length > 0)
            if (const std::error_code emptied = (*stream)->empty())
                return emptied;
        return stream;
    }

    std::error_code remove(const std::string &path) override {
        return ::unlink(path.c_str()) == 0 ? std::error_code() : last_error();
    }

    std::error_code replace(const std::string &from, const std::string &to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_error();
    }

    // The kernel copies between the page caches of the two files
    // (copy_file_range), which saves a pass through `buffer`. Whenever it does
    // not move the whole block, what it moved is taken back and the block goes
    // through `buffer` with read and write from its first byte, so every
    // failure and every byte left in `to` are those of the plain path; a full
    // disk is met once, where it is.
    CopyOutcome copy(unsigned char *buffer, std::size_t capacity, std::size_t length, File &from,
                     File &to) override {
        auto *source = dynamic_cast<PosixFile *>(&from);
        auto *target = dynamic_cast<PosixFile *>(&to);
        if (!source || !target || length == 0 || target->no_kernel_copy)
            return copy_through_buffer(buffer, capacity, length, from, to);
        std::size_t done = 0;
        int error = 0;
        while (done < length) {
            ssize_t n = ::copy_file_range(source->descriptor(), nullptr, target->descriptor(),
                                          nullptr, length - done, 0);
            if (n < 0 && errno == EINTR)
                continue;
            error = n < 0 ? errno : 0;
            if (n < 0 && done == 0 && copy_unsupported(error))
                target->no_kernel_copy = true;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        if (done == length)
            return CopyOutcome{};
        if (copy_error_is_final(error))
            return CopyOutcome{CopyOutcome::Step::write, {error, std::generic_category()}};
        if (done > 0) {
            off_t back = -static_cast<off_t>(done);
            off_t end = ::lseek(target->descriptor(), back, SEEK_CUR);
            if (::lseek(source->descriptor(), back, SEEK_CUR) < 0 || end < 0 ||
                ::ftruncate(target->descriptor(), end) != 0)
                return CopyOutcome{CopyOutcome::Step::write, last_error()};
        }
        return copy_through_buffer(buffer, capacity, length, from, to);
    }

    std::error_code copy_permissions(const File &from, File &to) override {
        const auto *source = dynamic_cast<const PosixFile *>(&from);
        const auto *target = dynamic_cast<const PosixFile *>(&to);
        struct stat st;
        if (!source || !target)
            return make_error_code(FileError::not_open);
        if (::fstat(source->descriptor(), &st) != 0 ||
            ::fchmod(target->descriptor(), st.st_mode & 0777) != 0)
            return last_error();
        return {};
    }

    ErrorOr<FileFacts> look(const std::string &path, Follow follow) override {
        FileFacts facts;
        if (!look_at(AT_FDCWD, path.c_str(), follow == Follow::links ? 0 : AT_SYMLINK_NOFOLLOW,
                     facts))
            return last_error();
        return facts;
    }

    ErrorOr<std::unique_ptr<Folder>> open_folder(const std::string &path) override {
        int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return last_error();
        return std::unique_ptr<Folder>(new PosixFolder(fd));
    }

    FolderKind folder_kind(const std::string &path) override {
        struct stat folder, above;
        if (::stat(path.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
            return FolderKind::missing;
        if (::stat((path + "/..").c_str(), &above) != 0)
            return FolderKind::within_volume;
        // Another device above it, or none at all (the root of the tree).
        const bool root = folder.st_dev != above.st_dev || folder.st_ino == above.st_ino;
        return root ? FolderKind::volume_root : FolderKind::within_volume;
    }

    // Up the full path, one folder at a time, while the device stays that of
    // the folder: the first folder whose parent is on another device is the
    // root, as folder_kind tells it. '/' is its own parent.
    ErrorOr<VolumeRoot> volume_root(const std::string &path) override {
        const std::optional<std::string> full = real_path(path);
        if (!full)
            return last_error();
        struct stat folder;
        if (::stat(full->c_str(), &folder) != 0)
            return last_error();
        if (!S_ISDIR(folder.st_mode))
            return std::make_error_code(std::errc::not_a_directory);
        std::string at = *full;
        while (at != "/") {
            const std::size_t slash = at.rfind('/');
            const std::string above_path = slash == 0 ? "/" : at.substr(0, slash);
            struct stat above;
            if (::stat(above_path.c_str(), &above) != 0)
                return last_error();
            if (above.st_dev != folder.st_dev)
                return VolumeRoot{at, false};
            at = above_path;
            folder = above;
        }
        return VolumeRoot{at, true};
    }

    DriveKind drive_kind(const std::string &path) override {
#ifdef __linux__
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            return DriveKind::fixed;
        // A file system without a block device of its own (FUSE, a network)
        // says in the mount table what it was mounted from.
        dev_t device = st.st_dev;
        if (major(device) == 0) {
            const std::string source =
                mount_source(text_of("/proc/self/mountinfo"), major(device), minor(device));
            struct stat from;
            if (source.compare(0, 5, "/dev/") != 0 || ::stat(source.c_str(), &from) != 0 ||
                !S_ISBLK(from.st_mode))
                return DriveKind::fixed;
            device = from.st_rdev;
        }
        return removable_block_device("/sys", major(device), minor(device)) ? DriveKind::removable
                                                                            : DriveKind::fixed;
#else
        static_cast<void>(path);
        return DriveKind::fixed;
#endif
    }

    bool flushes_volumes() const override {
        return true;
    }

    std::error_code flush_volume(const std::string &path, const std::string &file_on_it) override {
        int fd = descriptor_on_volume(path, file_on_it);
        if (fd < 0 && errno == EACCES) {
            // Nothing on that volume can be opened: the whole system is
            // flushed, which waits as long but cannot say whether it failed.
            ::sync();
            return {};
        }
        if (fd < 0)
            return last_error();
#ifdef __linux__
        // The one file system the parts went to, and its write-back errors.
        const std::error_code synced = ::syncfs(fd) == 0 ? std::error_code() : last_error();
#else
        ::sync();
        const std::error_code synced;
#endif
        const std::error_code closed = ::close(fd) == 0 ? std::error_code() : last_error();
        return synced ? synced : closed;
    }

    std::string resolve(const std::string &path, PathForm form) override {
        if (form == PathForm::full)
            return real_path(path).value_or(path);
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
            resolved = target[0] == '/' ? target
                                        : join_path(folder_of(resolved, host_path_style), target,
                                                    host_path_style);
        }
        return resolved;
    }

    ErrorOr<std::unique_ptr<Listing>> list(const std::string &folder) override {
        DIR *dir = ::opendir(folder.c_str());
        if (!dir)
            return last_error();
        return std::unique_ptr<Listing>(new PosixListing(dir));
    }

    std::optional<FileFacts> standard_stream_facts(int stream) override {
        FileFacts facts;
        if (stream < STDIN_FILENO || stream > STDERR_FILENO ||
            !look_at(stream, "", AT_EMPTY_PATH, facts) || !facts.regular)
            return std::nullopt;
        return facts;
    }

    void silence_standard_stream(int stream) override {
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0)
            null = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (null >= 0 && null != stream) {
            ::dup2(null, stream);
            ::close(null);
        }
    }
};

} // namespace

Host &system_host() {
    static PosixHost host;
    return host;
}

void prepare_process() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // Opened at the lowest free number, which is `fd` itself. Where
            // /dev/null is missing (a bare container, a namespace without
            // /dev), the root folder held without access (O_PATH) stands in:
            // every read and write on it fails, and no file is ever written.
            int held = ::open("/dev/null", O_RDWR);
            if (held < 0)
                held = ::open("/", O_PATH | O_DIRECTORY);
            if (held != fd)
                break;
        }
    ::signal(SIGXFSZ, SIG_IGN);
}
