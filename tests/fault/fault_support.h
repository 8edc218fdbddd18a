// Shared pieces of the failure tests: a sample file and its part set as the
// format lays them out, the console text of a run, an injected fault, a
// file-size limit, and a small tmpfs disk mounted for the length of a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <vector>

// The part set of `data` cut into parts of `part_size` bytes, part 1 starting
// with the 8-byte header (`extension` zero-filled, the length little-endian).
std::vector<std::string> cut_into_parts(const std::string &data, const std::string &extension,
                                        std::size_t part_size);

// The 8-byte header: four extension bytes as given, then `total_length`.
std::string header_bytes(const std::string &extension_field, std::uint32_t total_length);

// What a run prints: the banner, the lines of the command, the closing line.
std::string console(const std::string &lines);

// Sets DORVANE_FAULT for the runs started while it lives.
class FaultRules {
  public:
    explicit FaultRules(const std::string &rules);
    ~FaultRules();
    FaultRules(const FaultRules &) = delete;
    FaultRules &operator=(const FaultRules &) = delete;
};

// Limits the size of files that runs started while it lives may write, with
// SIGXFSZ ignored, so that a write past the limit fails with EFBIG.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    rlimit saved_{};
    void (*saved_handler_)(int) = nullptr;
};

// A tmpfs disk mounted on `folder` (created if missing) with tmpfs `options`
// such as "size=64k,nr_inodes=3", unmounted when it goes. Mounting needs root:
// `why_not` says why it did not happen.
class SmallDisk {
  public:
    SmallDisk(const std::string &folder, const std::string &options);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return mounted_; }
    const std::string &why_not() const { return why_not_; }
    // Unmounts it and mounts a fresh one with `options` (a disk swap).
    bool swap(const std::string &options);

  private:
    std::string folder_;
    bool mounted_ = false;
    std::string why_not_;
};

// Truncates the file at `path` to `length` bytes.
bool truncate_to(const std::string &path, std::uint64_t length);
