/*
 * Makes one temporary root per process on first use, with a "box" folder inside, silences standard
 * input and output, and removes the root at exit; empty_folder clears a folder's contents, and
 * broken reports a failed check and aborts.
 */
#include "sandbox.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

// Null until the first sandbox_root call, which sets it before remove_root can run.
std::string *root = nullptr;

void remove_root() {
    std::error_code ignored;
    if (root)
        fs::remove_all(*root, ignored);
}

} // namespace

const std::string &sandbox_root() {
    if (!root) {
        char name[] = "/tmp/dorvane-fuzz-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so name must be a writable array.
        if (!mkdtemp(name))
            broken("cannot make a temporary folder");
        root = new std::string(name);
        fs::create_directory(*root + "/box");
        std::atexit(remove_root);
        if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("/dev/null", "w", stdout))
            broken("cannot silence the console");
    }
    return *root;
}

std::string sandbox_box() {
    return sandbox_root() + "/box";
}

void empty_folder(const std::string &folder) {
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(folder, ignored))
        fs::remove_all(entry.path(), ignored);
}

void broken(const std::string &what) {
    std::fprintf(stderr, "broken: %s\n", what.c_str());
    std::abort();
}
