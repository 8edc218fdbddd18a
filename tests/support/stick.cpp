/*
 * Builds an exFAT image on a loop device and mounts it through FUSE by running shell commands. The
 * constructor stores the first missing requirement or failed step in why_not_, and sets device_
 * only once losetup prints a device. plug mounts that device, pull unmounts it, and the destructor
 * pulls before detaching, so the mount always goes before the loop device does.
 */
#include "support/stick.h"

#include <cstdio>
#include <cstdlib>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool found(const char *program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// The first line that `command` prints, without its newline.
std::string first_line(const std::string &command) {
    // Only the first 255 bytes of a line fit in the buffer; the newline is stripped so the result
    // can go straight into later commands as a device path.
    std::string line;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, pipe))
            line = buffer;
        ::pclose(pipe);
    }
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

} // namespace

Stick::Stick(const std::string &image, std::uint64_t bytes) : image_(image) {
    if (geteuid() != 0)
        why_not_ = "needs root to attach a loop device and mount a FUSE stick";
    else if (access("/dev/fuse", R_OK | W_OK) != 0)
        why_not_ = "needs /dev/fuse to mount an exFAT stick";
    else if (!found("mkfs.exfat") || !found("mount.exfat-fuse") || !found("losetup"))
        why_not_ = "needs mkfs.exfat (exfatprogs), mount.exfat-fuse (exfat-fuse) and losetup";
    if (!why_not_.empty())
        return;
    if (std::system(("truncate -s " + std::to_string(bytes) + " '" + image + "' && mkfs.exfat '" +
                     image + "' >/dev/null 2>&1")
                        .c_str()) != 0)
        why_not_ = "mkfs.exfat failed on " + image;
    else if ((device_ = first_line("losetup -f --show '" + image + "' 2>/dev/null")).empty())
        why_not_ = "no free loop device for " + image;
}

Stick::~Stick() {
    pull();
    if (!device_.empty())
        if (std::system(("losetup -d " + device_ + " 2>/dev/null").c_str()) != 0)
            std::fprintf(stderr, "cannot detach %s\n", device_.c_str());
}

bool Stick::plug(const std::string &folder) {
    if (!ready() || !folder_.empty())
        return false;
    // The result is ignored, so an existing folder is fine; any real failure shows up as the mount
    // failing.
    mkdir(folder.c_str(), 0755);
    if (std::system(
            ("mount.exfat-fuse " + device_ + " '" + folder + "' >/dev/null 2>&1").c_str()) != 0)
        return false;
    folder_ = folder;
    return true;
}

bool Stick::pull() {
    if (folder_.empty())
        return false;
    // As a user ejects it: unmounted, which waits for FUSE to write back.
    bool done = umount(folder_.c_str()) == 0 || umount2(folder_.c_str(), MNT_DETACH) == 0;
    // Cleared even when both unmounts fail, so a later plug may try again and the destructor does
    // not repeat the attempt.
    folder_.clear();
    return done;
}
