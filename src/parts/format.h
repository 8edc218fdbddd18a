// The part file format: part 1 starts with a header, the whole file's
// extension and its total length; the data of all parts in order, less that
// header, is the whole file. Every part but the last is as long as part 1; the
// last holds exactly what is left. This file owns the header's layout and the
// shape of a set; nothing else counts the header's bytes.
//
// A file under 4 GiB has the 8-byte header that every version wrote: the
// extension field, then the length in 32 bits. A file of 4 GiB or more has a
// 16-byte one: '/' and three zero bytes, the extension field, then the length
// in 64 bits. No reader takes '/' for an extension (a reader of the 8-byte
// header alone refuses it or fails to create 'name./'), so a set of a large
// file is never rebuilt cut short by a reader that does not know its header.
#pragma once

#include "files/names.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The largest header a set carries: what a buffer must leave room for.
constexpr std::size_t MAX_HEADER_SIZE = 16;
// The smallest: fewer bytes than this at the start of a file hold no header.
constexpr std::size_t MIN_HEADER_SIZE = 8;

// The largest block read or written at once: 58 Kb, the block the program has
// always moved. Part 1's first block is this long when a part is at least
// that large, so the bytes a failure leaves in a part stay those of every
// earlier version.
constexpr std::size_t TRANSFER_BUFFER_SIZE = 59392;

struct PartHeader {
    ExtensionField extension; // zero-terminated within its four bytes, or all four used
    std::uint64_t total_length = 0;
};

// The bytes `header` takes in front of part 1's data: chosen by the length
// alone.
std::size_t header_size(const PartHeader &header);

// Writes the header into `out` (MAX_HEADER_SIZE bytes of room) and returns
// how many bytes it took.
std::size_t encode_header(const PartHeader &header, unsigned char *out);

// What the first bytes of part 1 hold: a header and its size, or none when
// they are too few to be one or are not exactly one of the two layouts (a
// 16-byte header with a length under 4 GiB is none).
struct DecodedHeader {
    bool found = false;
    PartHeader header;
    std::size_t size = 0;
};

// Reads a header from the first `available` bytes of `in`.
DecodedHeader decode_header(const unsigned char *in, std::size_t available);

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

// `bytes` bytes (8 at most) of `value` into `out`, lowest first, as the
// header and PAR2 hold their numbers; and the number they hold.
void put_little_endian(std::uint64_t value, std::size_t bytes, unsigned char *out);
std::uint64_t get_little_endian(const unsigned char *in, std::size_t bytes);

// How many bytes of the whole file part `number` carries when parts are
// `part_size` bytes long, `left` bytes of it not yet in a part: part 1 has
// the header in front of its data, the last part holds what is left.
std::uint64_t data_in_part(PartNumber number, std::uint64_t part_size, std::size_t header_bytes,
                           std::uint64_t left);

// The number of parts in a set whose part 1 is `first_length` bytes long (at
// least its header), whatever the header's length says: no wrap.
PartNumber count_parts(const PartHeader &header, std::uint64_t first_length);

// True when part `number` of `count`, `length` bytes long, has the length its
// place in the set gives it: as long as part 1 before the last part, and
// exactly the `left` bytes still due for the last, which the writer cuts to
// what is left. A part cut short, or one of another set, would shift every
// byte after it; a longer last part is stale, left by a split of another
// version that ended before its last part.
[[nodiscard]] bool part_length_fits(PartNumber number, PartNumber count, std::uint64_t length,
                                    std::uint64_t first_length, std::uint64_t left);

// True when part 1, `first_length` bytes long, carries no more data than the
// whole file its header `decoded` gives: more is a damaged length.
[[nodiscard]] bool first_part_fits(const DecodedHeader &decoded, std::uint64_t first_length);

// The rebuilt file's path: the parts' stem, a dot and the header's extension;
// no dot for an empty extension, unless the name would then be dots only.
std::string rebuilt_name(const std::string &stem, const std::string &extension, PathStyle style);

// False for a rebuilt path whose last component is empty, '.' or '..': it
// names a folder, never a file.
[[nodiscard]] bool can_be_rebuilt(const std::string &name, PathStyle style);
