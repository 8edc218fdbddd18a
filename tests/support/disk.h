// A small real disk for tests: a tmpfs mounted on a folder, swapped while a
// prompt waits. Mounting needs root.
#pragma once

#include <string>

class SmallDisk {
  public:
    // Mounts a tmpfs with `options` such as "size=64k,nr_inodes=3" on `folder`
    // (created if missing); `why_not` says why that did not happen.
    SmallDisk(const std::string &folder, const std::string &options);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return mounted_; }
    const std::string &why_not() const { return why_not_; }
    // Unmounts it and mounts a fresh one with `options` (a disk swap).
    bool swap(const std::string &options);
    // Takes the disk out (unmounts it; the folder stays, bare), or puts a
    // fresh one with `options` in.
    bool pull();
    bool plug(const std::string &options);

  private:
    std::string folder_;
    bool mounted_ = false;
    std::string why_not_;
};
