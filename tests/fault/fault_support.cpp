/*
 * Helpers for the failure tests: building expected console text, laying out and checking part sets
 * by the names part_names gives, and scoped objects that change the test process's own environment
 * or limits so that the runs it starts inherit them. Each scoped object undoes its change in its
 * destructor, so a setting lasts only while the object lives.
 */
#include "fault_support.h"

#include "support/run.h"

#include "support/tree.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

std::string console(const std::string &lines) {
    return banner() + lines + closing_line();
}

// Every '$' is replaced, not just the first: "$/a $" with folder "d" gives "d/a d".
std::string with_folder(const std::string &text, const std::string &folder) {
    std::string out;
    for (char c : text)
        out += c == '$' ? folder : std::string(1, c);
    return out;
}

void write_set(const std::string &folder, const std::vector<std::string> &parts) {
    // mkdir's result is not looked at, so a folder that already exists is used as it is.
    mkdir(folder.c_str(), 0755);
    const std::vector<std::string> names = part_names(folder + "/toto", parts.size());
    for (std::size_t k = 0; k < parts.size(); ++k)
        write_file(names[k], parts[k]);
}

void expect_set_untouched(const std::string &folder, const std::vector<std::string> &parts) {
    const std::vector<std::string> names = part_names(folder + "/toto", parts.size());
    for (std::size_t k = 0; k < parts.size(); ++k)
        EXPECT_TRUE(read_file(names[k]) == parts[k]) << "part " << k + 1 << " must never change";
}

void expect_parts(const std::string &folder, const std::vector<std::string> &parts,
                  const std::vector<long> &kept) {
    std::string listing;
    // kept.size() sets how many parts are checked, so `parts` must hold at least that many
    // entries.
    const std::vector<std::string> names = part_names("toto", kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::string &name = names[k];
        if (kept[k] < 0) {
            EXPECT_FALSE(exists(folder + "/" + name)) << name << " must not be created";
            continue;
        }
        // Kept names are joined with single spaces, in part order, to match list_dir's text as a
        // whole.
        listing += (listing.empty() ? "" : " ") + name;
        std::string bytes = read_file(folder + "/" + name);
        // ASSERT_EQ returns at once on a size mismatch, so later parts and the listing go
        // unchecked.
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kept[k])) << name;
        EXPECT_TRUE(bytes == parts[k].substr(0, bytes.size())) << name << " is not what was cut";
    }
    EXPECT_EQ(list_dir(folder), listing) << "nothing else is written";
}

FaultRules::FaultRules(const std::string &rules) {
    // The final 1 overwrites any earlier value, and the destructor unsets the variable instead of
    // restoring that value.
    setenv("DORVANE_FAULT", rules.c_str(), 1);
}
FaultRules::~FaultRules() {
    unsetenv("DORVANE_FAULT");
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    // Only the soft limit changes; the hard limit stays, and the destructor puts back both from
    // saved_.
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
