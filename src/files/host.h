// The host layer: the only place where files and disks are touched, as one
// interface. Each call does one thing and gives its value, or the cause of its
// failure as a std::error_code: the system's own error (errno on POSIX,
// GetLastError on Windows), taken once where the call failed, so that the
// cause can reach the user. The operations above decide what a failure means
// and what to do next; the host only reports facts (what a file is, how long,
// when changed, where; a volume's free space and its kind of drive).
//
// Each host (POSIX, Windows) implements it once (host_posix.cpp,
// host_windows.cpp); the tests add one in memory. What the hosts share, on top
// of the interface, is written once in host.cpp.
#pragma once

#include "files/names.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

// A value, or the cause of the call that failed to give it.
template <typename T> class [[nodiscard]] ErrorOr {
  public:
    ErrorOr(T value) : value_(std::move(value)) {}
    // `error` is set: a failure always has a cause.
    ErrorOr(std::error_code error) : error_(error) {}

    explicit operator bool() const { return value_.has_value(); }
    T &operator*() { return *value_; }
    const T &operator*() const { return *value_; }
    T *operator->() { return &*value_; }
    const T *operator->() const { return &*value_; }
    const std::error_code &error() const { return error_; }
    // The value, or none: for a caller to whom the cause does not matter.
    std::optional<T> value() && { return std::move(value_); }

  private:
    std::optional<T> value_;
    std::error_code error_;
};

// The causes that are the program's own, for failures with no system call
// behind them.
enum class FileError {
    end_of_file = 1, // the file ends before the block asked for
    not_regular,     // not a regular file: a folder, a FIFO, a device
    not_open,        // no file was open to work on
    // A file stands at the name that the operation's rules do not let it
    // write over.
    not_written_over,
    // The digest of what was read could not be taken (the library failed).
    digest_failed,
};
const std::error_category &file_error_category();
std::error_code make_error_code(FileError error);
template <> struct std::is_error_code_enum<FileError> : std::true_type {};

// True when `error` says that the volume is full or the user's quota spent:
// another disk may take what this one cannot.
[[nodiscard]] bool is_no_room(const std::error_code &error);

// True when `error` says that an exclusive create met a name already there.
[[nodiscard]] bool is_name_taken(const std::error_code &error);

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

// True when both identities are known and are of one file.
[[nodiscard]] inline bool same_file(const std::optional<FileId> &a,
                                    const std::optional<FileId> &b) {
    return a && b && *a == *b;
}

// What the system says of one file.
struct FileFacts {
    std::optional<FileId> id;
    std::uint64_t length = 0;
    std::uint64_t allocated = 0; // the room it takes on its volume, freed when it is emptied
    std::int64_t changed = 0;    // its last change of content, in seconds
    bool stamped = false;        // `changed` is known
    std::uint64_t links = 1;     // its number of names
    bool regular = false;
    // Mounted at its name (a bind mount): the folder lists another file there.
    bool mount_root = false;
    // A link itself, not what it points to (a symbolic link looked at as
    // itself, a Windows reparse point opened as itself).
    bool link = false;
};

// What a volume has left for this user: bytes (disk quotas count), its whole
// size (to tell a part that no disk of its kind will ever hold), and
// whether one more file can be made there, on a file system that counts its
// files (inodes) and may have none left whatever its free bytes; and the
// unit of its room.
struct FreeSpace {
    std::uint64_t bytes = 0;
    std::uint64_t total = 0; // the volume's whole size, free or not; 0 when not known
    bool new_file = true;
    // The unit the volume hands room out in (its block, or cluster): a file
    // takes a whole number of them. 1 where the host cannot tell.
    std::uint64_t block = 1;
};

// How a folder stands on its volume: the root of a volume of its own (a mount
// point, a drive's root), or a folder within the volume above it. A mount
// folder whose medium was taken out is then within the volume it sits on.
enum class FolderKind { missing, volume_root, within_volume };

// The root of the volume that holds a folder. `whole_tree` is set for the
// root of the whole tree of folders ('/' on POSIX; Windows has none, each
// drive's root is a volume root of its own).
struct VolumeRoot {
    std::string path;
    bool whole_tree = false;
};

// The kind of drive a volume is on, where the host can tell: removable media
// (a floppy, a USB stick, an SD card) is one the user takes out.
enum class DriveKind { fixed, removable };

enum class OpenMode {
    read,           // an existing regular file, for reading
    create,         // created, or an existing regular file emptied; links followed
    create_new,     // created only where the name is free; never through a link
    write_existing, // an existing file, not emptied; a link is opened as itself
};

// Whether a look at a path follows a symbolic link at its end.
enum class Follow { links, no_link };

// What a path resolves to.
enum class PathForm {
    // Where a file created at the path is really written: on POSIX its
    // symbolic links followed, dangling ones too, as creating the file would;
    // on Windows its full path, as the system reads it.
    created,
    // Its full path with its links followed, as the system reads it; the path
    // itself when that cannot be had.
    full,
};

// An open file. Closing it is checked with close(); one that is let go of
// unclosed is closed unchecked.
class File {
  public:
    virtual ~File() = default;

    // One read of at most `length` bytes: the bytes it moved, 0 at the end
    // of the file.
    virtual ErrorOr<std::size_t> read_some(unsigned char *buffer, std::size_t length) = 0;
    // One write of at most `length` bytes: the bytes it moved.
    virtual ErrorOr<std::size_t> write_some(const unsigned char *buffer, std::size_t length) = 0;
    // Moves the next read or write to byte `offset` from the start.
    virtual std::error_code seek(std::uint64_t offset) = 0;
    // Empties the file open for writing; its length is then 0.
    virtual std::error_code empty() = 0;
    // Puts the file's data on the medium, and waits for it.
    virtual std::error_code put_on_medium() = 0;
    // Starts writing `length` bytes from `offset` (0: to the end) to the
    // medium, without waiting, so that a flush later waits for little. Where
    // the host has no such call it does nothing: its system writes the data
    // back of its own accord. A failure here shows again at the flush or the
    // close, which are checked.
    virtual void start_writeback(std::uint64_t offset, std::uint64_t length) = 0;
    // Closes the file; a failure here is data that did not reach it.
    virtual std::error_code close() = 0;
    // The facts of the file as the system gives them now (its length and time
    // of change may have moved since it was opened).
    virtual ErrorOr<FileFacts> current_facts() const = 0;

    // The facts of the file when it was opened; its length is 0 once it is
    // emptied. Asking costs no call.
    const FileFacts &facts() const { return facts_; }

  protected:
    FileFacts facts_;
};

// A file open, or null.
using Stream = std::unique_ptr<File>;

// A folder whose volume is asked about, held open where the host can (so that
// no name is looked up again for each question). Holding it keeps its medium
// busy: let go of it before the user is asked to take the medium out.
class Folder {
  public:
    virtual ~Folder() = default;
    // What is left on the folder's volume.
    virtual ErrorOr<FreeSpace> free_space() const = 0;
};

// A folder being listed, one entry at a time: no listing is ever held whole,
// so a folder of millions of parts costs no more memory than one of three.
class Listing {
  public:
    virtual ~Listing() = default;
    // The next name ('.' and '..' left out; on Windows an entry's short (8.3)
    // name follows its long one); none at the end.
    virtual std::optional<std::string> next() = 0;
};

// How a copy of a block went: whole, or the step that failed and its cause.
struct CopyOutcome {
    enum class Step { done, read, write } failed = Step::done;
    std::error_code error;
};

class Host {
  public:
    virtual ~Host() = default;

    // Opens `path` in `mode`. Only regular files open: anything else (a folder,
    // a FIFO, a device) is refused at once; what an existing name holds is
    // looked at before it is opened, so a FIFO is never opened (that would
    // wake a process waiting at its other end).
    virtual ErrorOr<Stream> open(const std::string &path, OpenMode mode) = 0;

    // Removes the file `path` (never a folder).
    virtual std::error_code remove(const std::string &path) = 0;

    // Gives the file `from` the name `to` in one step, in place of any file
    // there: `to` names the old file or the new one, never a file in between.
    // Both are in one folder.
    virtual std::error_code replace(const std::string &from, const std::string &to) = 0;

    // Moves `length` bytes from `from` to `to`, as reads into `buffer`
    // (`capacity` bytes at most each), each followed by a write of what it
    // read, would. The bytes may go across without passing through `buffer`,
    // whose content is then unspecified. A failure that the plain path would
    // meet as well is final: nothing is tried again. This one goes through
    // `buffer`.
    virtual CopyOutcome copy(unsigned char *buffer, std::size_t capacity, std::size_t length,
                             File &from, File &to);

    // Gives `to` the permissions of `from` (the read and write bits on POSIX;
    // nothing on Windows, where a new file takes its folder's). The set-user
    // and set-group bits are not given.
    virtual std::error_code copy_permissions(const File &from, File &to) = 0;

    // The facts of what `path` names.
    virtual ErrorOr<FileFacts> look(const std::string &path, Follow follow) = 0;

    // The folder `path`, held for questions about its volume.
    virtual ErrorOr<std::unique_ptr<Folder>> open_folder(const std::string &path) = 0;

    // How the folder `path` stands on its volume.
    virtual FolderKind folder_kind(const std::string &path) = 0;

    // The root of the volume that holds the folder `path`: the nearest folder
    // at or above its full path that folder_kind calls a volume root, as a
    // full path that folder_kind takes. Fails when `path` is not a folder, or
    // the folders above it cannot be looked at.
    virtual ErrorOr<VolumeRoot> volume_root(const std::string &path) = 0;

    // The kind of drive the volume of the folder `path` is on: removable for a
    // drive Windows calls removable; on Linux a block device marked
    // removable, on a USB bus or an SD card, below a device mapper too, or a
    // FUSE file system mounted from one. Fixed where the host cannot tell.
    virtual DriveKind drive_kind(const std::string &path) = 0;

    // True when the host can put a whole volume on its medium (flush_volume
    // flushes it); false where it can only flush one file at a time, as
    // Windows without an administrator's rights.
    virtual bool flushes_volumes() const = 0;

    // Puts on the medium everything written so far to the volume that holds
    // the folder `path`. A folder that may be written to but not read is
    // reached through `file_on_it`, a file written there, when one is given.
    // Where the host cannot flush a volume, `file_on_it` alone is flushed
    // (nothing when none is given). A failure means that the files written
    // may not be whole on it.
    virtual std::error_code flush_volume(const std::string &path,
                                         const std::string &file_on_it) = 0;

    // `path` resolved as `form` says.
    virtual std::string resolve(const std::string &path, PathForm form) = 0;

    // Starts listing the folder `folder`.
    virtual ErrorOr<std::unique_ptr<Listing>> list(const std::string &folder) = 0;

    // The facts of the regular file that standard input (0), output (1) or
    // error (2) is; none when it is anything else (a terminal, a pipe, a
    // device) or closed. Asked of the system at each call.
    virtual std::optional<FileFacts> standard_stream_facts(int stream) = 0;

    // Sends whatever is written to standard output (1) or error (2) from here
    // on, what is still buffered included, to nowhere.
    virtual void silence_standard_stream(int stream) = 0;
};

// The host of the system the program runs on.
Host &system_host();

// How this host spells paths.
extern const PathStyle host_path_style;

// What every host does alike, on top of the interface.

// Opens as Host::open does; null when that fails, the cause then in `why`
// when given.
[[nodiscard]] Stream open_file(Host &host, const std::string &path, OpenMode mode,
                               std::error_code *why = nullptr);

// Reads exactly `length` bytes: a short read fails, and so does a read of
// nothing, since every block asked for is one the file should hold.
[[nodiscard]] std::error_code read_block(const Stream &stream, unsigned char *buffer,
                                         std::size_t length);

// Writes exactly `length` bytes; a write of nothing succeeds.
[[nodiscard]] std::error_code write_block(const Stream &stream, const unsigned char *buffer,
                                          std::size_t length);

// Moves `length` bytes from `from` to `to` through `buffer`, as Host::copy
// does without the kernel.
[[nodiscard]] CopyOutcome copy_through_buffer(unsigned char *buffer, std::size_t capacity,
                                              std::size_t length, File &from, File &to);

// Moves the next read or write of `stream` to byte `offset` from its start.
[[nodiscard]] std::error_code seek_to(const Stream &stream, std::uint64_t offset);

// Closes the stream, which becomes null. A failure here is data that did not
// reach the file.
[[nodiscard]] std::error_code close_file(Stream &stream);

// The length of the file behind a stream: as opened, 0 once emptied; 0 for
// a null stream.
std::uint64_t file_length(const Stream &stream);

// The facts of the file open in `stream` when it was opened; those of no
// file for a null stream.
FileFacts file_facts(const Stream &stream);

// The facts of what `path` names, links followed; none when it cannot be
// looked at.
std::optional<FileFacts> file_facts(Host &host, const std::string &path);

// The identity of what `path` names, links followed; none when it cannot be
// looked at.
std::optional<FileId> file_id(Host &host, const std::string &path);

// Readies the process to work on files: on POSIX the standard streams are
// open (a closed one would be taken by the first file opened, and console
// text written into that file; without /dev/null a descriptor on which every
// read and write fails holds its place) and the file-size signal ignored (a
// write past the limit then fails as a write, instead of ending the program
// unannounced); on Windows a drive with no disk fails a call instead of
// showing a message box.
void prepare_process();
