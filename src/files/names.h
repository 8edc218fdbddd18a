// Text rules that build every file name the operations use. Both '\' and '/'
// separate path components; a drive prefix such as 'a:' is recognised.
#pragma once

#include <array>
#include <string>

constexpr std::size_t EXTENSION_FIELD_SIZE = 4;
using ExtensionField = std::array<char, EXTENSION_FIELD_SIZE>;

bool is_separator(char c);

// The last component of `path`: 'f:\toto.zip' and 'c:toto.zip' give 'toto.zip'.
std::string base_name(const std::string &path);

// `path` without a short extension (a dot and at most three characters) in its
// last component: 'toto.zip' gives 'toto', 'toto.jpeg' stays as it is.
std::string strip_short_extension(const std::string &path);

// The suffix of part `number`: '.001', '.042', '.100', '.1000'.
std::string part_suffix(long number);

// `source` with a short extension stripped and, unless `number` is 0, the
// suffix of part `number` appended: ('toto.zip', 1) gives 'toto.001'.
std::string make_part_name(const std::string &source, long number);

// The extension of the last component (at most three characters), zero-filled
// to four bytes; four zeros when there is none or it is longer.
ExtensionField extension_field(const std::string &path);

// The drive index of a path with a drive prefix ('a:' is 0), else the current
// drive of the host.
int drive_of_path(const std::string &path);

// `dir` and `name` joined with the host's separator unless `dir` already ends
// with one; an empty `dir` gives `name` alone.
std::string join_path(const std::string &dir, const std::string &name);

// The folder a path will be written into: the text before its last separator
// (the separator kept, so '/x' gives '/'), or '.' when it has none.
std::string folder_of(const std::string &path);
