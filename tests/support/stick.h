// A USB stick as people carry one: an exFAT file system in an image file on a
// loop device, mounted through FUSE (Debian's exfatprogs and exfat-fuse).
// Needs root, /dev/fuse and those tools; `why_not` says what is missing.
#pragma once

#include <cstdint>
#include <string>

class Stick {
  public:
    // Makes an exFAT image of `bytes` at `image`.
    Stick(const std::string &image, std::uint64_t bytes);
    ~Stick();
    Stick(const Stick &) = delete;
    Stick &operator=(const Stick &) = delete;
    bool ready() const { return why_not_.empty(); }
    const std::string &why_not() const { return why_not_; }
    // Plugs the stick in at `folder` (created if missing), or pulls it out.
    bool plug(const std::string &folder);
    bool pull();

  private:
    std::string image_;
    std::string device_;
    std::string folder_;
    std::string why_not_;
};
