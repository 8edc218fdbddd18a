// The host layer: the only place where files and disks are touched. It holds
// primitives only: each call does one thing and says how it went, and the
// operations above decide what a failure means. The portable half is in
// host.cpp; each host (POSIX, Windows) supplies the rest.
#pragma once

#include "files/names.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// How a call on a file went. The cause is kept where the operations act on it:
// a disk that is full asks for another disk, a name already taken is looked at
// before it is written over.
enum class IoError {
    none,
    exists,  // an exclusive create met a name already there
    no_room, // the volume is full, or the user's quota is spent
    other,
};

struct HostFile;
struct HostFileCloser {
    void operator()(HostFile *file) const;
};
// A stream open on one file, or null. A stream that a failure leaves open is
// closed when its owner goes out of scope.
using Stream = std::unique_ptr<HostFile, HostFileCloser>;

enum class OpenMode {
    read,           // an existing regular file, for reading
    create,         // created, or an existing regular file emptied; links followed
    create_new,     // created only where the name is free; never through a link
    write_existing, // an existing file, not emptied; a link is opened as itself
};

// How this host spells paths.
extern const PathStyle host_path_style;

// Opens `path` in `mode`. Only regular files open: anything else (a folder, a
// FIFO, a device) gives null at once; what an existing name holds is looked
// at before it is opened, so a FIFO is never opened (that would wake a process
// waiting at its other end). A stream takes
// its file's length, identity and number of names when it is opened. On null,
// `why` (when given) holds the cause. A file created or written in the modes
// meant for parts (create_new, write_existing) is put on the medium before it
// is closed where the host cannot flush a drive whole: a prompt to take the
// medium out may follow any part.
[[nodiscard]] Stream open_file(const std::string &path, OpenMode mode, IoError *why = nullptr);

// Empties the file open for writing in `stream`; its length is then 0.
[[nodiscard]] IoError empty_file(const Stream &stream);

// Moves the next read or write of `stream` to byte `offset` from its start.
[[nodiscard]] bool seek_to(const Stream &stream, std::uint64_t offset);

// Removes the file `path` (never a folder).
[[nodiscard]] bool remove_file(const std::string &path);

// Closes the stream, which becomes null. A failure here is data that did not
// reach the file.
[[nodiscard]] IoError close_file(Stream &stream);

// Reads exactly `length` bytes: a short read fails, and so does a read of
// nothing, since every block asked for is one the file should hold.
[[nodiscard]] IoError read_block(const Stream &stream, unsigned char *buffer, std::size_t length);

// Writes exactly `length` bytes; a write of nothing succeeds.
[[nodiscard]] IoError write_block(const Stream &stream, const unsigned char *buffer,
                                  std::size_t length);

// How copy_block went: whole, or the step that failed and its cause.
struct CopyOutcome {
    enum class Step { done, read, write } failed = Step::done;
    IoError error = IoError::none;
};

// Moves `length` bytes from `from` to `to`, as read_block reads into `buffer`
// (`capacity` bytes at most each), each followed by a write_block of what it
// read, would. The bytes may go across without passing through `buffer`,
// whose content is then unspecified. A failure that the plain path would meet
// as well is final: nothing is tried again.
[[nodiscard]] CopyOutcome copy_block(unsigned char *buffer, std::size_t capacity,
                                     std::size_t length, const Stream &from, const Stream &to);

// Puts the data of the file open in `stream` on the medium, and waits for it:
// a file about to take another's name is whole there before it does.
[[nodiscard]] IoError put_on_medium(const Stream &stream);

// Gives the file `from` the name `to` in one step, in place of any file
// there (rename on POSIX, MoveFileExW with replace on Windows): `to` names
// the old file or the new one, never a file in between. Both are in one
// folder.
[[nodiscard]] bool replace_file(const std::string &from, const std::string &to);

// Gives the file open in `to` the permissions of the file open in `from` (its
// read and write bits on POSIX; nothing on Windows, where a new file takes
// its folder's). The set-user and set-group bits are not given.
void copy_permissions(const Stream &from, const Stream &to);

// The length of the file behind a stream: as opened, 0 once emptied.
std::uint64_t file_length(const Stream &stream);

// A folder whose volume is asked about, held open where the host can (so that
// no name is looked up again for each question), or null when it is not
// there. Holding it keeps its medium busy: let go of it before the user is
// asked to take the medium out.
struct HostFolder;
struct HostFolderCloser {
    void operator()(HostFolder *folder) const;
};
using Folder = std::unique_ptr<HostFolder, HostFolderCloser>;

[[nodiscard]] Folder open_folder(const std::string &path);

// What a volume has left for this user: bytes (disk quotas count), and
// whether one more file can be made there, on a file system that counts its
// files (inodes) and may have none left whatever its free bytes.
struct FreeSpace {
    std::uint64_t bytes = 0;
    bool new_file = true;
};

// What is left on the volume of `folder`; none when the system gives no
// answer (no medium in the drive, the folder gone).
std::optional<FreeSpace> free_space(const Folder &folder);

// How a folder stands on its volume: the root of a volume of its own (a mount
// point, a drive's root), or a folder within the volume above it. A mount
// folder whose medium was taken out is then within the volume it sits on.
enum class FolderKind { missing, volume_root, within_volume };
FolderKind folder_kind(const std::string &path);

// The root of the volume that holds the folder `path`: the nearest folder at
// or above its full path that folder_kind calls a volume root, as a full path
// that folder_kind takes. `whole_tree` is set for the root of the whole tree
// of folders ('/' on POSIX; Windows has none, each drive's root is a volume
// root of its own). None when `path` is not a folder, or the folders above it
// cannot be looked at.
struct VolumeRoot {
    std::string path;
    bool whole_tree = false;
};
std::optional<VolumeRoot> volume_root_of(const std::string &path);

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

// The room that a file takes on its volume, freed when it is emptied, and
// what tells whether it may be written over.
struct FileRoom {
    std::uint64_t bytes = 0; // allocated to it, not its length
    std::uint64_t links = 0; // its number of names
    FileId id;
};

// The room of the regular file `path`, a link not followed; none for anything
// else (nothing there, a link, a folder).
std::optional<FileRoom> file_room(const std::string &path);

// True when the volume of folder `path` is on removable media, where the
// host can tell: a drive Windows calls removable; on Linux a block device
// marked removable, on a USB bus or an SD card, below a device mapper too, or
// a FUSE file system mounted from one.
bool on_removable_media(const std::string &path);

// Puts on the medium everything written so far to the volume that holds the
// folder `path`. A folder that may be written to but not read is reached
// through `file_on_it`, a file written there, when one is given; where the
// host cannot flush a volume (Windows, without an administrator's rights),
// that file is flushed, the parts having been flushed as they were closed. False when
// that fails: the files written may not be whole on it.
[[nodiscard]] bool flush_volume(const std::string &path, const std::string &file_on_it = "");

// Starts writing `length` bytes of the file of `stream` from `offset` (0: to
// its end) to the medium, without waiting, so that a flush later waits for
// little. Where the host has no such call it does nothing: its system writes
// the data back of its own accord. A failure here shows again at the flush or
// the close, which are checked.
void start_writeback(const Stream &stream, std::uint64_t offset, std::uint64_t length);

// The identity of the file or folder `path` names, symbolic links followed;
// none when it does not exist.
std::optional<FileId> file_id(const std::string &path);

// True when both identities are known and are of one file.
[[nodiscard]] inline bool same_file(const std::optional<FileId> &a,
                                    const std::optional<FileId> &b) {
    return a && b && *a == *b;
}

// What the system says of one file, enough to tell whether two names may reach
// it.
struct FileFacts {
    std::optional<FileId> id;
    std::uint64_t length = 0;
    std::int64_t changed = 0; // its last change of content, in seconds
    bool stamped = false;     // `changed` is known
    std::uint64_t links = 1;
    bool regular = false;
    // Mounted at its name (a bind mount): the folder lists another file there.
    bool mount_root = false;
    // A link itself, not what it points to (a Windows reparse point opened in
    // write_existing mode).
    bool link = false;
};

// The facts of what `path` names, symbolic links followed; none when it does
// not exist or cannot be looked at.
std::optional<FileFacts> file_facts(const std::string &path);

// The facts of the file open in `stream`, taken when it was opened (it asks
// the system nothing; its length is 0 once emptied); those of no file for a
// null stream.
FileFacts file_facts(const Stream &stream);

// The facts of the file open in `stream` as the system gives them now (its
// length and time of change may have moved since it was opened); none for a
// null stream, or when the system gives no answer.
std::optional<FileFacts> current_facts(const Stream &stream);

// True when `a` and `b` may be one file. Inode numbers alone do not tell it
// everywhere: a FUSE file system (exFAT on a stick) numbers each spelling of
// a name apart, and an overlay shows its upper folder's files under another
// device (with the same inode number, and, after a copy of its metadata
// only, another time of change). So two files of the same length are taken
// as one as well when they were last changed in the same second, or carry
// the same inode number on two devices: a rare pair of other files is
// refused, never one file written over by another name.
[[nodiscard]] inline bool may_be_one_file(const FileFacts &a, const FileFacts &b) {
    if (same_file(a.id, b.id))
        return true;
    if (!a.stamped || !b.stamped || a.length != b.length)
        return false;
    return a.changed == b.changed || (a.id && b.id && a.id->index == b.id->index);
}

// The facts of the regular file that standard input (0), output (1) or error
// (2) is; none when it is anything else (a terminal, a pipe, a device) or
// closed. They are taken once, when first asked: the identity of a stream's
// file does not change, and no question after costs a call (its length, say,
// is that of then).
std::optional<FileFacts> standard_stream_facts(int stream);

// Sends whatever is written to standard output (1) or error (2) from here on,
// what is still buffered included, to nowhere.
void silence_standard_stream(int stream);

// The path a file created at `path` is really written to: on POSIX symbolic
// links are followed, dangling ones too, as creating the file would; on
// Windows the full path, as the system reads it.
std::string resolved_path(const std::string &path);

// The full path of `path` with its links followed, as the system reads it;
// `path` itself when that cannot be had.
std::string full_path_of(const std::string &path);

// A folder being listed, one entry at a time: no listing is ever held whole,
// so a folder of millions of parts costs no more memory than one of three.
struct HostListing;
struct HostListingCloser {
    void operator()(HostListing *listing) const;
};
using Listing = std::unique_ptr<HostListing, HostListingCloser>;

// Starts listing the folder `folder`; null when it cannot be read.
[[nodiscard]] Listing open_listing(const std::string &folder);

// The next name in `listing` ('.' and '..' left out; on Windows an entry's
// short (8.3) name follows its long one); none at the end.
std::optional<std::string> next_entry(const Listing &listing);

// Readies the process to work on files: on POSIX the standard streams are
// open (a closed one would be taken by the first file opened, and console
// text written into that file; without /dev/null a descriptor on which every
// read and write fails holds its place) and the file-size signal ignored (a
// write past the limit then fails as a write, instead of ending the program
// unannounced).
void prepare_process();
