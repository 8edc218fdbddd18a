// The portable half of the digests: zlib's CRC-32 and the hexadecimal text.
#include "digest/digest.h"

#include <zlib.h>

// STEP is 1 GiB, so a 3 GiB block goes as three calls, each carrying on the CRC of the one before.
std::uint32_t crc32_of(std::uint32_t crc, const unsigned char *bytes, std::size_t length) {
    // zlib counts in uInt: a larger block goes in steps.
    constexpr std::size_t STEP = 1u << 30;
    uLong value = crc;
    while (length > 0) {
        const std::size_t step = length < STEP ? length : STEP;
        value = ::crc32(value, bytes, static_cast<uInt>(step));
        bytes += step;
        length -= step;
    }
    return static_cast<std::uint32_t>(value);
}

std::string hex_of(const Digest &digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < digest.size; ++i) {
        // High nibble first: byte 0x3F gives "3f".
        text += digits[digest.bytes[i] >> 4];
        text += digits[digest.bytes[i] & 0xF];
    }
    return text;
}

namespace {

int nibble(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

Finished digest_of_hex(const std::string &hex, std::size_t size) {
    Finished out;
    // More bytes than the 32-byte array holds, or a text that is not exactly two digits a byte,
    // leaves found false and size 0. For example, size 16 needs exactly 32 characters.
    if (size > out.digest.bytes.size() || hex.size() != 2 * size)
        return out;
    for (std::size_t i = 0; i < size; ++i) {
        const int high = nibble(hex[2 * i]);
        const int low = nibble(hex[2 * i + 1]);
        // A character that is no hex digit stops the parse, with found false.
        if (high < 0 || low < 0)
            return out;
        out.digest.bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    out.digest.size = size;
    out.found = true;
    return out;
}
