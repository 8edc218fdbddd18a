/*
 * Computes the exponent-0 recovery slice a chunk at a time. part_layout maps where each part's
 * bytes lie, and xor_parts folds one chunk of every part into a buffer through xor_into. The
 * caller zeroes that buffer and steps `at` across the slice size.
 */
#include "parts/recovery_slice.h"

#include "parts/format.h"

#include <algorithm>
#include <cstring>

void xor_into(unsigned char *into, const unsigned char *from, std::size_t length) {
    std::size_t i = 0;
    // Eight bytes at a time: the loop the compiler turns into vector code.
    for (; i + 8 <= length; i += 8) {
        // memcpy in and out of the words keeps the 8-byte loads legal at any alignment of `into`
        // and `from`.
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, into + i, 8);
        std::memcpy(&b, from + i, 8);
        a ^= b;
        std::memcpy(into + i, &a, 8);
    }
    for (; i < length; ++i)
        into[i] ^= from[i];
}

bool xor_parts(const Stream &data, const std::vector<PartBytes> &parts, std::size_t skip,
               const unsigned char *header, std::uint64_t at, unsigned char *into,
               unsigned char *scratch, std::size_t length) {
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const PartBytes &part = parts[index];
        if (index == skip || at >= part.length)
            continue;
        std::uint64_t from = at;
        const std::uint64_t end = std::min<std::uint64_t>(part.length, at + length);
        // Part 1's header comes from memory, not the data file. For example, with header_bytes
        // 100, at 0 and length 4096, the first 100 bytes come from the header, and the data file
        // is then read from offset 0 into into + 100.
        if (from < part.header_bytes) {
            const std::size_t held =
                static_cast<std::size_t>(std::min<std::uint64_t>(part.header_bytes, end) - from);
            xor_into(into, header + from, held);
            from += held;
        }
        // A part that ends inside the chunk leaves the rest of `into` as it is, which stands for
        // its zero padding.
        if (from >= end)
            continue;
        const std::size_t step = static_cast<std::size_t>(end - from);
        if (seek_to(data, part.offset + from - part.header_bytes) ||
            read_block(data, scratch, step))
            return false;
        xor_into(into + (from - at), scratch, step);
    }
    return true;
}

std::vector<PartBytes> part_layout(std::uint64_t total, std::uint64_t part_size,
                                   std::size_t header_bytes) {
    std::vector<PartBytes> parts;
    for (std::uint64_t left = total; left > 0;) {
        PartBytes part;
        const PartNumber number = parts.size() + 1;
        part.header_bytes = number == 1 ? header_bytes : 0;
        // `offset` counts data bytes only; that is why xor_parts subtracts header_bytes when it
        // seeks.
        part.offset = total - left;
        const std::uint64_t data = data_in_part(number, part_size, part.header_bytes, left);
        part.length = part.header_bytes + data;
        parts.push_back(part);
        left -= data;
    }
    return parts;
}
