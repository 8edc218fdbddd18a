// The recovery slice of exponent 0: the XOR of every part, each padded with
// zeros to the slice size. It is computed a chunk at a time, from a file that
// holds the parts' data in order (the source during the split, the rebuilt
// file during the join), so that memory stays the same whatever the part size.
#pragma once

#include "files/host.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the bytes of one part lie: its first `header_bytes` bytes are part
// 1's header, held in memory; each later byte b at `offset` + b -
// `header_bytes` in the data file.
struct PartBytes {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::size_t header_bytes = 0;
};

// Where each part of a set of `total` bytes cut in parts of `part_size`
// bytes lies, part 1 carrying a header of `header_bytes` in front of its data
// and the last part the rest: what the split writes and the join reads.
std::vector<PartBytes> part_layout(std::uint64_t total, std::uint64_t part_size,
                                   std::size_t header_bytes);

// The size of the chunks the slice is computed in.
constexpr std::size_t SLICE_CHUNK = 1 << 20;

// XORs into `into` the bytes from `at` to `at` + `length` of every part of
// `parts` but the one at index `skip` (none when past the end), read from
// `data` and `header`; bytes past a part's end are zeros. `scratch` holds
// `length` bytes. False when a read fails.
[[nodiscard]] bool xor_parts(const Stream &data, const std::vector<PartBytes> &parts,
                             std::size_t skip, const unsigned char *header, std::uint64_t at,
                             unsigned char *into, unsigned char *scratch, std::size_t length);

// `into` ^= `from`, `length` bytes.
void xor_into(unsigned char *into, const unsigned char *from, std::size_t length);
