// POSIX host layer: unbuffered descriptors (the operations already move whole
// blocks of up to 58 Kb, so a second buffer would only copy), a kernel-side
// copy for blocks that go straight from one file to another, statvfs for free
// space, syncfs to put a volume on its medium and sync_file_range to start
// writing a file to it, device and inode for file identity.
#include "files/host_file.h"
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
IoError error_of(int error) {
    switch (error) {
    case EEXIST:
        return IoError::exists;
    case ENOSPC:
    case EDQUOT:
        return IoError::no_room;
    default:
        return IoError::other;
    }
}

IoError last_error() {
    return error_of(errno);
}

int close_descriptor(HostFile *file) {
    int fd = file->native;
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

// What a status says of a file.
FileFacts facts_of(const struct statx &sx) {
    FileFacts facts;
    facts.id = FileId{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
    facts.length = sx.stx_size;
    facts.changed = sx.stx_mtime.tv_sec;
    facts.stamped = (sx.stx_mask & STATX_MTIME) != 0;
    facts.links = sx.stx_nlink;
    facts.regular = S_ISREG(sx.stx_mode);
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

// `fd` as a stream on the file of `facts`, when that is a regular file; else
// it is closed and the stream null.
Stream regular_stream(int fd, const FileFacts &facts) {
    if (!facts.regular) {
        ::close(fd);
        return nullptr;
    }
    HostFile file(fd);
    file.facts = facts;
    return Stream(new HostFile(file));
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

// A file just created exclusively is known without asking: a new regular
// file, empty, with one name. Most parts are such files, so the call is saved.
Stream created_stream(int fd) {
    return Stream(new HostFile(fd));
}

} // namespace

void HostFileCloser::operator()(HostFile *file) const {
    close_descriptor(file);
}

Stream open_file(const std::string &path, OpenMode mode, IoError *why) {
    if (mode == OpenMode::create_new) {
        int fd = ::open(path.c_str(), flags_of(mode) | O_CLOEXEC, 0666);
        if (fd < 0 && why)
            *why = last_error();
        return fd < 0 ? nullptr : created_stream(fd);
    }
    // What the name holds is looked at first: only a regular file, or no file
    // at all where one is created, is ever opened.
    FileFacts facts;
    const int look_flags = mode == OpenMode::write_existing ? AT_SYMLINK_NOFOLLOW : 0;
    const bool there = look_at(AT_FDCWD, path.c_str(), look_flags, facts);
    const bool may_open = there ? facts.regular : errno == ENOENT && mode == OpenMode::create;
    IoError error = there ? IoError::other : last_error();
    Stream stream;
    if (may_open && mode == OpenMode::read) {
        // Most files a run opens are parts read once: the facts looked at
        // stand for the file opened, which saves a call a part.
        int fd = ::open(path.c_str(), flags_of(mode) | O_NONBLOCK | O_CLOEXEC);
        error = last_error();
        if (fd >= 0 && (stream = regular_stream(fd, facts)) &&
            facts.length >= static_cast<std::uint64_t>(ADVICE_THRESHOLD))
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    } else if (may_open) {
        int fd = open_and_look(path, flags_of(mode), facts);
        error = fd < 0 ? last_error() : IoError::other;
        stream = fd < 0 ? nullptr : regular_stream(fd, facts);
        if (stream && mode == OpenMode::create && facts.length > 0) {
            error = empty_file(stream);
            if (error != IoError::none)
                stream.reset();
        }
    }
    if (!stream && why)
        *why = error;
    return stream;
}

IoError empty_file(const Stream &stream) {
    if (!stream)
        return IoError::other;
    if (::ftruncate(stream->native, 0) != 0)
        return last_error();
    stream->facts.length = 0;
    return IoError::none;
}

bool seek_to(const Stream &stream, std::uint64_t offset) {
    return stream && ::lseek(stream->native, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool remove_file(const std::string &path) {
    return ::unlink(path.c_str()) == 0;
}

IoError close_file(Stream &stream) {
    if (!stream)
        return IoError::none;
    return close_descriptor(stream.release()) == 0 ? IoError::none : last_error();
}

namespace {

// The outcome of one read or write call, `n` as it returned, tried again
// while a signal interrupts it.
template <typename Call> IoError one_call(Call call, std::size_t &moved) {
    ssize_t n;
    while ((n = call()) < 0 && errno == EINTR)
        ;
    if (n < 0)
        return last_error();
    moved = static_cast<std::size_t>(n);
    return IoError::none;
}

} // namespace

IoError read_some(const HostFile &file, unsigned char *buffer, std::size_t length,
                  std::size_t &moved) {
    return one_call([&] { return ::read(file.native, buffer, length); }, moved);
}

IoError write_some(const HostFile &file, const unsigned char *buffer, std::size_t length,
                   std::size_t &moved) {
    return one_call([&] { return ::write(file.native, buffer, length); }, moved);
}

namespace {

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

} // namespace

// The kernel copies between the page caches of the two files (copy_file_range),
// which saves a pass through `buffer`. Whenever it does not move the whole
// block, what it moved is taken back and the block goes through `buffer` with
// read and write from its first byte, so every failure and every byte left in
// `to` are those of the plain path; a full disk is met once, where it is.
CopyOutcome copy_block(unsigned char *buffer, std::size_t capacity, std::size_t length,
                       const Stream &from, const Stream &to) {
    if (!from || !to || length == 0 || to->no_kernel_copy)
        return copy_through_buffer(buffer, capacity, length, from, to);
    std::size_t done = 0;
    int error = 0;
    while (done < length) {
        ssize_t n = ::copy_file_range(from->native, nullptr, to->native, nullptr, length - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        error = n < 0 ? errno : 0;
        if (n < 0 && done == 0 && copy_unsupported(error))
            to->no_kernel_copy = true;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (done == length)
        return CopyOutcome{};
    if (copy_error_is_final(error))
        return CopyOutcome{CopyOutcome::Step::write, error_of(error)};
    if (done > 0) {
        off_t back = -static_cast<off_t>(done);
        off_t end = ::lseek(to->native, back, SEEK_CUR);
        if (::lseek(from->native, back, SEEK_CUR) < 0 || end < 0 ||
            ::ftruncate(to->native, end) != 0)
            return CopyOutcome{CopyOutcome::Step::write, last_error()};
    }
    return copy_through_buffer(buffer, capacity, length, from, to);
}

IoError put_on_medium(const Stream &stream) {
    if (!stream)
        return IoError::other;
    // The data and what reads it back (its length); not its times.
    return ::fdatasync(stream->native) == 0 ? IoError::none : last_error();
}

bool replace_file(const std::string &from, const std::string &to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void copy_permissions(const Stream &from, const Stream &to) {
    struct stat st;
    if (from && to && ::fstat(from->native, &st) == 0)
        static_cast<void>(::fchmod(to->native, st.st_mode & 0777));
}

std::optional<FileFacts> standard_stream_facts(int stream) {
    static const std::vector<std::optional<FileFacts>> files = [] {
        std::vector<std::optional<FileFacts>> found(3);
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
            FileFacts facts;
            if (look_at(fd, "", AT_EMPTY_PATH, facts) && facts.regular)
                found[static_cast<std::size_t>(fd)] = facts;
        }
        return found;
    }();
    if (stream < 0 || stream > 2)
        return std::nullopt;
    return files[static_cast<std::size_t>(stream)];
}

void silence_standard_stream(int stream) {
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        null = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (null >= 0 && null != stream) {
        ::dup2(null, stream);
        ::close(null);
    }
}

struct HostFolder {
    int fd;
};

void HostFolderCloser::operator()(HostFolder *folder) const {
    ::close(folder->fd);
    delete folder;
}

// O_PATH: the folder is held without reading it, which needs no permission
// on it, only a way to it.
Folder open_folder(const std::string &path) {
    int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? nullptr : Folder(new HostFolder{fd});
}

std::optional<FreeSpace> free_space(const Folder &folder) {
    struct statvfs vfs;
    if (!folder || ::fstatvfs(folder->fd, &vfs) != 0)
        return std::nullopt;
    FreeSpace free;
    free.bytes =
        static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
    // A file system that keeps no count of its files says it has none.
    free.new_file = vfs.f_files == 0 || vfs.f_favail > 0;
    return free;
}

FolderKind folder_kind(const std::string &path) {
    struct stat folder, above;
    if (::stat(path.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return FolderKind::missing;
    if (::stat((path + "/..").c_str(), &above) != 0)
        return FolderKind::within_volume;
    // Another device above it, or none at all (the root of the tree).
    const bool root = folder.st_dev != above.st_dev || folder.st_ino == above.st_ino;
    return root ? FolderKind::volume_root : FolderKind::within_volume;
}

// Up the full path, one folder at a time, while the device stays that of the
// folder: the first folder whose parent is on another device is the root, as
// folder_kind tells it. '/' is its own parent.
std::optional<VolumeRoot> volume_root_of(const std::string &path) {
    std::unique_ptr<char, void (*)(void *)> full(::realpath(path.c_str(), nullptr), std::free);
    struct stat folder;
    if (!full || ::stat(full.get(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return std::nullopt;
    std::string at = full.get();
    while (at != "/") {
        const std::size_t slash = at.rfind('/');
        const std::string above_path = slash == 0 ? "/" : at.substr(0, slash);
        struct stat above;
        if (::stat(above_path.c_str(), &above) != 0)
            return std::nullopt;
        if (above.st_dev != folder.st_dev)
            return VolumeRoot{at, false};
        at = above_path;
        folder = above;
    }
    return VolumeRoot{at, true};
}

std::optional<FileRoom> file_room(const std::string &path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    FileRoom room;
    // st_blocks counts 512-byte units whatever the file system's block size.
    room.bytes = static_cast<std::uint64_t>(st.st_blocks) * 512;
    room.links = static_cast<std::uint64_t>(st.st_nlink);
    room.id = id_of(st);
    return room;
}

namespace {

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

} // namespace

bool on_removable_media(const std::string &path) {
#ifdef __linux__
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // A file system without a block device of its own (FUSE, a network)
    // says in the mount table what it was mounted from.
    dev_t device = st.st_dev;
    if (major(device) == 0) {
        const std::string source =
            mount_source(text_of("/proc/self/mountinfo"), major(device), minor(device));
        struct stat from;
        if (source.compare(0, 5, "/dev/") != 0 || ::stat(source.c_str(), &from) != 0 ||
            !S_ISBLK(from.st_mode))
            return false;
        device = from.st_rdev;
    }
    return removable_block_device("/sys", major(device), minor(device));
#else
    static_cast<void>(path);
    return false;
#endif
}

namespace {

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

} // namespace

bool flush_volume(const std::string &path, const std::string &file_on_it) {
    int fd = descriptor_on_volume(path, file_on_it);
    if (fd < 0 && errno == EACCES) {
        // Nothing on that volume can be opened: the whole system is flushed,
        // which waits as long but cannot say whether it failed.
        ::sync();
        return true;
    }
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

void start_writeback(const Stream &stream, std::uint64_t offset, std::uint64_t length) {
#ifdef __linux__
    if (stream)
        static_cast<void>(::sync_file_range(stream->native, static_cast<off64_t>(offset),
                                            static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE));
#else
    // No call starts writeback without waiting for it here: the system's
    // own writeback takes the data, and the flush waits for what is left.
    static_cast<void>(stream);
    static_cast<void>(offset);
    static_cast<void>(length);
#endif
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

std::optional<FileFacts> file_facts(const std::string &path) {
    FileFacts facts;
    if (!look_at(AT_FDCWD, path.c_str(), 0, facts))
        return std::nullopt;
    return facts;
}

std::optional<FileFacts> current_facts(const Stream &stream) {
    FileFacts facts;
    if (!stream || !look_at(stream->native, "", AT_EMPTY_PATH, facts))
        return std::nullopt;
    return facts;
}

std::string full_path_of(const std::string &path) {
    std::unique_ptr<char, void (*)(void *)> full(::realpath(path.c_str(), nullptr), std::free);
    return full ? std::string(full.get()) : path;
}

struct HostListing {
    DIR *dir;
};

void HostListingCloser::operator()(HostListing *listing) const {
    ::closedir(listing->dir);
    delete listing;
}

Listing open_listing(const std::string &folder) {
    DIR *dir = ::opendir(folder.c_str());
    return dir ? Listing(new HostListing{dir}) : nullptr;
}

std::optional<std::string> next_entry(const Listing &listing) {
    while (const struct dirent *entry = listing ? ::readdir(listing->dir) : nullptr) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            return name;
    }
    return std::nullopt;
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
