#include "fault_support.h"

#include "support/run.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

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

bool truncate_to(const std::string &path, std::uint64_t length) {
    return ::truncate(path.c_str(), static_cast<off_t>(length)) == 0;
}
