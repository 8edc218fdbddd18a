#include "files/removable_linux.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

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

} // namespace

bool removable_block_device(const std::string &sys, unsigned major, unsigned minor) {
    const std::string link =
        sys + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    char resolved[PATH_MAX];
    char root[PATH_MAX];
    if (!::realpath(link.c_str(), resolved) || !::realpath(sys.c_str(), root))
        return false;
    // From the device (a partition) up the tree of devices it hangs from.
    const std::string top = std::string(root) + "/devices";
    for (std::string device = resolved; device.size() > top.size();
         device.erase(device.rfind('/'))) {
        const std::string name = device.substr(device.rfind('/') + 1);
        if (name.compare(0, 3, "usb") == 0 || marked_removable(device + "/removable"))
            return true;
    }
    return false;
}
