// A host in memory, for running the operations in the test's own process:
// folders and files, symbolic and hard links, volumes of a given room mounted
// on folders and taken out or put in while a prompt waits, a volume that says
// it has more room than it has, and failures by cause (EIO, ENOSPC, EDQUOT...)
// at the read, write, close or flush of a given file. Paths are POSIX paths;
// a relative one is read from '/'. Every volume starts with its root folder.
#pragma once

#include "files/host.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

class MemoryDisk : public Host {
  public:
    struct Data;
    struct Node;

    // A volume: what a disk holds, whether it is in a drive or not.
    struct Volume {
        std::uint64_t capacity = UINT64_MAX; // bytes its files may hold
        // When set, what its free-space question answers instead of the truth:
        // a disk that says it has room and then has none.
        std::optional<std::uint64_t> claimed_free;
        std::uint64_t files_left = UINT64_MAX; // new files it can still make (inodes)
        DriveKind kind = DriveKind::fixed;
        std::uint64_t serial = 0;
        std::map<std::string, Node> entries; // by path within the volume, '' its root
        std::uint64_t used() const;
    };
    using Disk = std::shared_ptr<Volume>;

    // What a path holds within its volume.
    struct Node {
        enum class Kind { folder, file, link } kind = Kind::folder;
        std::shared_ptr<Data> data; // a file's, shared by its hard links
        std::string target;         // a link's
    };
    struct Data {
        std::string bytes;
        std::uint64_t index = 0;
        std::int64_t changed = 0;
        std::uint64_t names = 0;
    };

    // A system call that is made to fail: the `nth` call (from 1) of `op` on
    // the file `path`, or, with `offset`, the read or write whose bytes reach
    // that offset of the file; `times` times (0: every time after).
    enum class Op { open, create, read, write, close, flush };
    struct Fault {
        Op op = Op::open;
        std::string path;
        std::error_code error;
        std::uint64_t nth = 1;
        std::optional<std::uint64_t> offset;
        int times = 1;
        std::uint64_t seen = 0;
    };

    MemoryDisk();

    // A new volume of `capacity` bytes; not in a drive until put in.
    Disk new_disk(std::uint64_t capacity, DriveKind kind = DriveKind::fixed);
    // Puts `disk` in the drive of mount folder `folder` (created if missing),
    // in place of any there; takes it out (the folder stays, bare).
    void put_in(const std::string &folder, const Disk &disk);
    void take_out(const std::string &folder);

    // Content, as a test sets it up and reads it back.
    void make_folder(const std::string &path);
    void write(const std::string &path, const std::string &bytes);
    std::optional<std::string> read(const std::string &path);
    void symlink(const std::string &target, const std::string &path);
    void hard_link(const std::string &existing, const std::string &path);
    // The names in folder `path`, in order, separated by spaces.
    std::string names_in(const std::string &path);

    void add_fault(const Fault &fault) { faults_.push_back(fault); }
    // The system calls made so far that a test watches: "flush_volume <folder>",
    // "put_on_medium <file>", "writeback <file>", "remove <file>".
    const std::vector<std::string> &log() const { return log_; }
    // As on Windows: no volume flushes whole.
    void set_flushes_volumes(bool flushes) { flushes_volumes_ = flushes; }
    // The facts the standard streams give.
    std::optional<FileFacts> stream_facts[3];

    // Host.
    ErrorOr<Stream> open(const std::string &path, OpenMode mode) override;
    std::error_code remove(const std::string &path) override;
    std::error_code replace(const std::string &from, const std::string &to) override;
    std::error_code copy_permissions(const File &, File &) override { return {}; }
    ErrorOr<FileFacts> look(const std::string &path, Follow follow) override;
    ErrorOr<std::unique_ptr<Folder>> open_folder(const std::string &path) override;
    FolderKind folder_kind(const std::string &path) override;
    ErrorOr<VolumeRoot> volume_root(const std::string &path) override;
    DriveKind drive_kind(const std::string &path) override;
    bool flushes_volumes() const override { return flushes_volumes_; }
    std::error_code flush_volume(const std::string &path, const std::string &file_on_it) override;
    std::string resolve(const std::string &path, PathForm form) override;
    ErrorOr<std::unique_ptr<Listing>> list(const std::string &folder) override;
    std::optional<FileFacts> standard_stream_facts(int stream) override;
    void silence_standard_stream(int) override {}

    // Inside the disk, for its files and folders.
    struct Place {
        Disk disk;
        std::string inner; // the path within it
    };
    // The volume and inner path of the absolute, clean `path`.
    Place place_of(const std::string &path) const;
    // `path` made absolute and clean, its links followed (the last one too
    // when `follow_last`), dangling ones as far as they go.
    std::string follow(const std::string &path, bool follow_last) const;
    Node *node_at(const std::string &path, bool follow_last);
    // True when `disk` is in a drive.
    bool in_drive(const Disk &disk) const;
    std::optional<std::error_code> fault(Op op, const std::string &path, std::uint64_t from,
                                         std::uint64_t length);
    void note(const std::string &call) { log_.push_back(call); }
    std::int64_t tick() { return ++clock_; }
    std::uint64_t next_index() { return ++index_; }

    FileFacts facts_of(const Disk &disk, const Node &node) const;

  private:
    // Makes the file `path` (clean, links followed), in a folder that is there.
    ErrorOr<Node *> create_file(const std::string &path);
    std::map<std::string, Disk> mounts_; // by mount folder; '/' always
    std::vector<Fault> faults_;
    std::vector<std::string> log_;
    bool flushes_volumes_ = true;
    std::int64_t clock_ = 1000000000;
    std::uint64_t index_ = 0;
    std::uint64_t serials_ = 0;
};
