// Temporary folders and files for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// `length` bytes of a fixed pseudo-random sequence chosen by `seed`.
std::string random_bytes(std::size_t length, std::uint32_t seed = 1);
void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);
bool exists(const std::string &path);
bool is_folder(const std::string &path);
std::uint64_t size_of(const std::string &path);
// A file of `length` bytes that takes next to no room: a hole, with `bytes`
// written at each of the `marks` (offset, bytes).
struct Mark {
    std::uint64_t offset;
    std::string bytes;
};
void write_sparse_file(const std::string &path, std::uint64_t length,
                       const std::vector<Mark> &marks = {});
// `length` bytes of file `path` from `offset` (fewer at its end).
std::string read_range(const std::string &path, std::uint64_t offset, std::size_t length);
// Names in a folder, sorted; the same joined by spaces.
std::vector<std::string> dir_names(const std::string &path);
std::string list_dir(const std::string &path);
