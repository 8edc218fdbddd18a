/*
 * Creates and inspects files for tests. TempDir makes a unique folder under /tmp and removes it
 * recursively when destroyed, and random_bytes gives repeatable content from a seed. The other
 * functions write, read and stat paths: the writers throw std::runtime_error on failure, while
 * exists, is_folder and size_of report a missing path as false or 0.
 */
#include "support/tree.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

TempDir::TempDir() {
    // mkdtemp replaces the XXXXXX in place, so name must be a writable array, not a string
    // literal.
    char name[] = "/tmp/dorvane-test-XXXXXX";
    if (!mkdtemp(name))
        throw std::runtime_error("mkdtemp failed");
    path_ = name;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string random_bytes(std::size_t length, std::uint32_t seed) {
    std::string bytes(length, '\0');
    // A 32-bit xorshift: each byte is the low 8 bits of the state after shifts of 13, 17 and 5, so
    // the same length and seed always give the same bytes.
    std::uint32_t x = seed * 2654435761u + 1;
    for (char &c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return bytes;
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_sparse_file(const std::string &path, std::uint64_t length,
                       const std::vector<Mark> &marks) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // ftruncate sets the full length without writing data, so every range not covered by a mark
    // reads back as zeros.
    bool ok = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(length)) == 0;
    for (const Mark &mark : marks)
        ok = ok &&
             ::pwrite(fd, mark.bytes.data(), mark.bytes.size(), static_cast<off_t>(mark.offset)) ==
                 static_cast<ssize_t>(mark.bytes.size());
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (!ok)
        throw std::runtime_error("cannot make sparse file " + path);
}

std::string read_range(const std::string &path, std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n = fd < 0 ? -1 : ::pread(fd, bytes.data(), length, static_cast<off_t>(offset));
    if (fd >= 0)
        ::close(fd);
    if (n < 0)
        throw std::runtime_error("cannot read " + path);
    // pread returns fewer bytes near the end of the file; for example, 10 bytes asked at offset 95
    // of a 100-byte file give 5.
    bytes.resize(static_cast<std::size_t>(n));
    return bytes;
}

bool exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool is_folder(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint64_t size_of(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::vector<std::string> dir_names(const std::string &path) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string list_dir(const std::string &path) {
    std::string joined;
    for (const std::string &n : dir_names(path))
        joined += (joined.empty() ? "" : " ") + n;
    return joined;
}
