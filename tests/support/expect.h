// What the program is expected to print and write, built from the part-file
// format as a user would describe it, not from the program's own code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The 8-byte header: the extension zero-filled to four bytes, then the
// length, lowest byte first.
std::string header_bytes(const std::string &extension, std::uint64_t length);

// The 16-byte header of a file of 4 GiB or more: '/' and three zero bytes,
// the extension zero-filled to four bytes, then the length in 64 bits, lowest
// byte first.
std::string long_header_bytes(const std::string &extension, std::uint64_t length);

// The header part 1 of a file of `length` bytes starts with: the 8-byte one
// below 4 GiB, else the 16-byte one.
std::string set_header(const std::string &extension, std::uint64_t length);

// The contents of each part of `data` cut into parts of `part_size` bytes.
std::vector<std::string> expected_parts(const std::string &data, const std::string &extension,
                                        std::uint64_t part_size);

// `stem` with the suffixes of parts 1 to `count`.
std::vector<std::string> part_names(const std::string &stem, std::size_t count);

// The report of a run that succeeds.
extern const char *const success;

// What the console shows of a part, in the order it happens: the disk prompt
// for it, or its progress line ("Saving" or "Loading"). A part written again
// after a prompt shows both, each in its place.
struct PartEvent {
    enum class Kind { prompted, done } kind;
    std::string part;
};
PartEvent prompted(const std::string &part);
PartEvent done(const std::string &part);

// The whole console text of a disassembly whose parts go as `events` say,
// ending with `tail`.
std::string split_console(const std::string &source, const std::string &kb,
                          const std::vector<PartEvent> &events, const std::string &tail = success);

// The whole console text of an assembly whose parts go as `events` say,
// ending with `tail`.
std::string join_console(const std::string &stem, const std::string &output,
                         const std::vector<PartEvent> &events, const std::string &tail = success);

// The whole console text of a disassembly that saves `parts`, the `prompted`
// ones after a disk prompt, and ends with `tail`.
std::string disassembly_log(const std::string &source, const std::string &kb,
                            const std::vector<std::string> &parts,
                            const std::string &tail = success,
                            const std::vector<std::string> &prompted = {});

// The whole console text of an assembly that loads `parts`, the `prompted`
// ones after a disk prompt, and ends with `tail`.
std::string assembly_log(const std::string &stem, const std::string &output,
                         const std::vector<std::string> &parts, const std::string &tail = success,
                         const std::vector<std::string> &prompted = {});

// The program's banner, as every run prints it first.
std::string banner();
// The line that ends every command: 39 hyphens and an empty line.
std::string closing_line();
