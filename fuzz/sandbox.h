// A folder the fuzz targets work in. The console is silenced (standard output
// to /dev/null) and standard input is at its end, so every disk prompt returns
// at once. Files are read, written and listed with the tests' own helpers.
#pragma once

#include "support/tree.h"

#include <string>

// Creates a fresh folder under /tmp once per process (removed at exit) with an
// empty folder "box" in it, and silences the console. Returns the root.
const std::string &sandbox_root();
// The folder the program under test may write to: root + "/box".
std::string sandbox_box();

// Empties `folder`, keeping the folder itself.
void empty_folder(const std::string &folder);

// Reports a broken promise of the program and stops, so the fuzzer keeps the
// input that showed it.
[[noreturn]] void broken(const std::string &what);
