#include "files/removable_linux.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

std::string mount_source(const std::string &mountinfo, unsigned major, unsigned minor) {
    const std::string device = std::to_string(major) + ":" + std::to_string(minor);
    std::istringstream lines(mountinfo);
    std::string line;
    while (std::getline(lines, line)) {
        // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the
        // third field is the device, and after the lone "-", the type and source.
        std::istringstream fields(line);
        std::string id, parent, number;
        if (!(fields >> id >> parent >> number) || number != device)
            continue;
        std::string field;
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        if (field == "-" && fields >> type >> source)
            return source;
    }
    return "";
}

namespace {

// True when the file `path` holds "1", as sysfs marks a removable device.
bool marked_removable(const std::string &path) {
    std::ifstream in(path);
    std::string value;
    return in >> value && value == "1";
}

// The name of what the link `path` points to ('mmc' for a device's
// subsystem link into class/ or bus/mmc); empty when it is no link.
std::string link_target_name(const std::string &path) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return "";
    const std::string text(target, static_cast<std::size_t>(n));
    return text.substr(text.rfind('/') + 1);
}

// Device mappers (dm-crypt, LVM) stack this deep at most here; the bound
// keeps a tree that loops from being walked for ever.
constexpr int MAX_STACK = 8;

// True when the device at `device` (a real path under `top`, the devices/
// folder) is removable media: it or a device it hangs from is marked
// removable, hangs from a USB bus, or is an SD or MMC card (a card reader
// often says it is fixed); or one of the devices it is mapped onto (its
// slaves/, as for dm-crypt and LVM) is.
bool removable_at(const std::string &device, const std::string &top, int depth) {
    for (std::string at = device; at.size() > top.size(); at.erase(at.rfind('/'))) {
        const std::string name = at.substr(at.rfind('/') + 1);
        if (name.compare(0, 3, "usb") == 0 || name.compare(0, 6, "mmcblk") == 0 ||
            marked_removable(at + "/removable") || link_target_name(at + "/subsystem") == "mmc")
            return true;
    }
    if (depth >= MAX_STACK)
        return false;
    const std::string slaves = device + "/slaves";
    DIR *listing = ::opendir(slaves.c_str());
    if (!listing)
        return false;
    bool removable = false;
    while (const struct dirent *entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        char resolved[PATH_MAX];
        if (name == "." || name == ".." || !::realpath((slaves + "/" + name).c_str(), resolved))
            continue;
        if (removable_at(resolved, top, depth + 1)) {
            removable = true;
            break;
        }
    }
    ::closedir(listing);
    return removable;
}

} // namespace

bool removable_block_device(const std::string &sys, unsigned major, unsigned minor) {
    const std::string link =
        sys + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    char resolved[PATH_MAX];
    char root[PATH_MAX];
    if (!::realpath(link.c_str(), resolved) || !::realpath(sys.c_str(), root))
        return false;
    return removable_at(resolved, std::string(root) + "/devices", 0);
}
