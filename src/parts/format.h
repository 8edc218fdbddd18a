// The part file format: part 1 starts with an 8-byte header, the whole file's
// extension and its total length; the data of all parts in order, less that
// header, is the whole file.
#pragma once

#include "files/names.h"

#include <cstdint>
#include <string>

// The header's size in bytes.
constexpr std::size_t HEADER_SIZE = 8;
// The largest total length the header's 32 bits can hold.
constexpr std::uint64_t MAX_TOTAL_LENGTH = 0xFFFFFFFFu;
// The largest block read or written at once (58 Kb): part 1's first block is
// this long when a part is at least that large.
constexpr std::size_t TRANSFER_BUFFER_SIZE = 59392;

struct PartHeader {
    ExtensionField extension; // zero-terminated within its four bytes, or all four used
    std::uint32_t total_length;
};

// Writes the header into the first HEADER_SIZE bytes of `out`.
void encode_header(const PartHeader &header, unsigned char *out);

// Reads a header from the first HEADER_SIZE bytes of `in`.
PartHeader decode_header(const unsigned char *in);

// The extension text: up to the first zero byte, never past the field.
std::string extension_text(const PartHeader &header);

// False for an extension that would change the folder of the rebuilt file
// (a separator), name something else in the DOS style (a colon names a drive
// or a Windows stream; a trailing dot or space is dropped from a name, which
// would then be another), or hold a control character.
bool extension_is_safe(const std::string &extension, PathStyle style);

// The extension field of the header of `source`: its short extension, or the
// empty field when the reader would refuse that extension, so that every set
// written can be rebuilt.
ExtensionField safe_extension_field(const std::string &source, PathStyle style);
