// Text rules that build every file name the operations use. They are pure
// text: what differs between hosts comes in as a PathStyle. Both '\' and '/'
// separate path components in either style.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr std::size_t EXTENSION_FIELD_SIZE = 4;
using ExtensionField = std::array<char, EXTENSION_FIELD_SIZE>;

// How a host spells paths: POSIX appends '/'; DOS appends '\' and knows
// drive prefixes such as 'a:'.
enum class PathStyle { posix, dos };

// The separator appended when a folder needs one.
char separator_of(PathStyle style);

bool is_separator(char c);

// The last component of `path`: 'f:\toto.zip' and, in the DOS style,
// 'c:toto.zip' give 'toto.zip'.
std::string base_name(const std::string &path, PathStyle style);

// `path` without a short extension (a dot and at most three characters) in its
// last component: 'toto.zip' gives 'toto', 'toto.jpeg' stays as it is.
std::string strip_short_extension(const std::string &path, PathStyle style);

// A part's number, from 1. A set of 1 Kb parts of a file of many terabytes
// has billions of parts: 64 bits, on every host.
using PartNumber = std::uint64_t;

// The suffix of part `number`: '.001', '.042', '.100', '.1000', '.5242881'.
std::string part_suffix(PartNumber number);

// The stem of the parts of `source`: its path less a short extension, the
// name of every part less its suffix ('toto.zip' gives 'toto'). In the DOS
// style the name is taken as Windows reads it, trailing dots and spaces left
// out ('toto.zip.' gives 'toto' too).
std::string part_stem(const std::string &source, PathStyle style);

// The name of part `number` (1 or more) of `source`: ('toto.zip', 1) gives
// 'toto.001'.
std::string make_part_name(const std::string &source, PartNumber number, PathStyle style);

// The extension of the last component (at most three bytes), zero-filled to
// four bytes; four zeros when there is none or it is longer. In the DOS style
// trailing dots and spaces are no part of it, as for part_stem.
ExtensionField extension_field(const std::string &path, PathStyle style);

// `dir` and `name` joined with the style's separator unless `dir` already ends
// with one; an empty `dir` gives `name` alone.
std::string join_path(const std::string &dir, const std::string &name, PathStyle style);

// The folder a path will be written into: the text before its last separator
// (the separator kept, so '/x' gives '/'); in the DOS style a bare drive prefix
// ('d:' for 'd:toto', the current folder of D:); else '.'.
std::string folder_of(const std::string &path, PathStyle style);

// A character as the up-case tables of FAT, exFAT and NTFS give it: its simple
// upper case where those tables have one ('ς' and 'σ' give 'Σ'), else itself
// ('ß' stays, and so do 'ı' and 'İ', which the tables leave alone).
char32_t upper_case(char32_t c);

// The longest name of a folder entry: 255 bytes on POSIX (the NAME_MAX of
// its file systems), 255 UTF-16 units on Windows.
constexpr std::size_t LONGEST_NAME = 255;

// True when `name`, one component in UTF-8, fits in a folder entry on a host
// of `style`: counted in bytes on POSIX, in UTF-16 units on Windows (a byte
// that starts no character stands for one).
[[nodiscard]] bool name_fits(const std::string &name, PathStyle style);

// True when two names may name the same entry of a folder, or two paths the
// same place, on a file system that folds case: equal once each character is
// upper-cased as above. Names are UTF-8; a byte that starts no character
// stands for itself.
[[nodiscard]] bool same_name(const std::string &a, const std::string &b);

// The length in bytes of the start of `name` that is `prefix` as same_name
// compares names; std::string::npos when `name` does not start with it.
std::size_t name_prefix_length(const std::string &name, const std::string &prefix);
