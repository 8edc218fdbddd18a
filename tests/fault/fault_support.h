// Shared pieces of the failure tests: the console text of a run, an injected
// fault, a file-size limit; part sets and small disks come from support/.
#pragma once

#include "support/disk.h"
#include "support/expect.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <vector>

// What a run prints: the banner, the lines of the command, the closing line.
std::string console(const std::string &lines);

// `text` with each "$" replaced by `folder`.
std::string with_folder(const std::string &text, const std::string &folder);

// Writes parts[k] as `folder`/toto.00(k+1), the folder created if missing.
void write_set(const std::string &folder, const std::vector<std::string> &parts);
// Every part that write_set put in `folder` still holds the same bytes.
void expect_set_untouched(const std::string &folder, const std::vector<std::string> &parts);

// The parts toto.00k in `folder` are as `kept[k-1]` says: a byte count that
// the part holds, the first bytes of the part it should be, or -1 for a part
// never created (or removed); nothing else is there.
void expect_parts(const std::string &folder, const std::vector<std::string> &parts,
                  const std::vector<long> &kept);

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

// Truncates the file at `path` to `length` bytes.
bool truncate_to(const std::string &path, std::uint64_t length);
