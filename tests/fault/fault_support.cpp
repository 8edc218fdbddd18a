#include "fault_support.h"

#include "support/run.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

std::string header_bytes(const std::string &extension_field, std::uint32_t total_length) {
    std::string header = extension_field;
    header.resize(4, '\0');
    for (int i = 0; i < 4; ++i)
        header += static_cast<char>((total_length >> (8 * i)) & 0xFF);
    return header;
}

std::vector<std::string> cut_into_parts(const std::string &data, const std::string &extension,
                                        std::size_t part_size) {
    std::string stream = header_bytes(extension, static_cast<std::uint32_t>(data.size())) + data;
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < stream.size(); at += part_size)
        parts.push_back(stream.substr(at, part_size));
    return parts;
}

std::string console(const std::string &lines) {
    return banner() + lines + closing_line();
}

FaultRules::FaultRules(const std::string &rules) {
    setenv("DORVANE_FAULT", rules.c_str(), 1);
}
FaultRules::~FaultRules() {
    unsetenv("DORVANE_FAULT");
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    // An ignored signal stays ignored across exec.
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_handler_);
}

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
    if (mounted_)
        umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallDisk::swap(const std::string &options) {
    if (!mounted_ || umount(folder_.c_str()) != 0)
        return false;
    mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    return mounted_;
}

bool truncate_to(const std::string &path, std::uint64_t length) {
    return ::truncate(path.c_str(), static_cast<off_t>(length)) == 0;
}
