/*
 * Mounts a tmpfs on a folder for the lifetime of a test; when that is not possible it records the
 * reason in why_not_ instead. pull and plug unmount and remount it so a disk can be changed while
 * a prompt waits, and mounted_ tracks which of the two states it is in.
 */
#include "support/disk.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

SmallDisk::SmallDisk(const std::string &folder, const std::string &options) : folder_(folder) {
    if (geteuid() != 0) {
        why_not_ = "needs root to mount a small tmpfs disk";
        return;
    }
    mkdir(folder.c_str(), 0755);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        why_not_ = std::string("cannot mount a tmpfs disk here: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH detaches even a busy mount, so the destructor does not leave it mounted.
    if (mounted_)
        umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallDisk::swap(const std::string &options) {
    return pull() && plug(options);
}

bool SmallDisk::pull() {
    // A plain umount fails while the disk is busy; mounted_ then stays true.
    if (!mounted_ || umount(folder_.c_str()) != 0)
        return false;
    mounted_ = false;
    return true;
}

bool SmallDisk::plug(const std::string &options) {
    // Once the constructor has failed, plug never mounts; a failed mount here leaves why_not_
    // unchanged.
    if (mounted_ || !why_not_.empty())
        return false;
    mkdir(folder_.c_str(), 0755);
    mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    return mounted_;
}
