// A folder the fuzz targets work in, and the few file helpers they need. The
// console is silenced (standard output to /dev/null) and standard input is at
// its end, so every disk prompt returns at once.
#pragma once

#include <string>
#include <vector>

// Creates a fresh folder under /tmp once per process (removed at exit) with an
// empty folder "box" in it, and silences the console. Returns the root.
const std::string &sandbox_root();
// The folder the program under test may write to: root + "/box".
std::string sandbox_box();

// Empties `folder`, keeping the folder itself.
void empty_folder(const std::string &folder);
void put_file(const std::string &path, const std::string &bytes);
// The bytes of a file, or `missing` when it cannot be read as one.
std::string get_file(const std::string &path, bool *missing = nullptr);
// Names in a folder, sorted.
std::vector<std::string> names_in(const std::string &folder);
bool is_folder(const std::string &path);

// Reports a broken promise of the program and stops, so the fuzzer keeps the
// input that showed it.
[[noreturn]] void broken(const std::string &what);
