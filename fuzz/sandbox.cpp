#include "sandbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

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

void put_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        broken("cannot write " + path);
}

std::string get_file(const std::string &path, bool *missing) {
    std::ifstream in(path, std::ios::binary);
    if (missing)
        *missing = !in || is_folder(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool is_folder(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void broken(const std::string &what) {
    std::fprintf(stderr, "broken: %s\n", what.c_str());
    std::abort();
}
