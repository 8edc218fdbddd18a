#include "parts/format.h"

#include <algorithm>
#include <cstring>

namespace {

// The 8-byte header, of files under 4 GiB: the extension field, then the
// total length in 32 bits, lowest byte first.
constexpr std::size_t SHORT_HEADER_SIZE = 8;
constexpr std::size_t SHORT_LENGTH_BYTES = 4;
// The first length it cannot hold: 4 GiB.
constexpr std::uint64_t LONG_LENGTHS = std::uint64_t{1} << 32;

// The 16-byte header, of files of 4 GiB or more: its mark ('/', then three
// zero bytes), the extension field, then the total length in 64 bits, lowest
// byte first.
constexpr std::size_t LONG_HEADER_SIZE = 16;
constexpr std::size_t LONG_LENGTH_BYTES = 8;
constexpr unsigned char LONG_MARK[EXTENSION_FIELD_SIZE] = {'/', 0, 0, 0};

static_assert(LONG_HEADER_SIZE <= MAX_HEADER_SIZE, "a buffer leaves room for every header");
static_assert(SHORT_HEADER_SIZE == MIN_HEADER_SIZE, "no header is shorter than the short one");
static_assert(MAX_HEADER_SIZE < 1024, "part 1 of the smallest part size holds its header");

} // namespace

std::size_t header_size(const PartHeader &header) {
    return header.total_length < LONG_LENGTHS ? SHORT_HEADER_SIZE : LONG_HEADER_SIZE;
}

std::size_t encode_header(const PartHeader &header, unsigned char *out) {
    const std::size_t size = header_size(header);
    const bool long_header = size == LONG_HEADER_SIZE;
    if (long_header) {
        std::memcpy(out, LONG_MARK, EXTENSION_FIELD_SIZE);
        out += EXTENSION_FIELD_SIZE;
    }
    std::memcpy(out, header.extension.data(), EXTENSION_FIELD_SIZE);
    put_little_endian(header.total_length, long_header ? LONG_LENGTH_BYTES : SHORT_LENGTH_BYTES,
                      out + EXTENSION_FIELD_SIZE);
    return size;
}

DecodedHeader decode_header(const unsigned char *in, std::size_t available) {
    DecodedHeader decoded;
    // Told apart by the first byte, which no extension the writer keeps is.
    const bool long_header = available > 0 && in[0] == LONG_MARK[0];
    const std::size_t size = long_header ? LONG_HEADER_SIZE : SHORT_HEADER_SIZE;
    if (available < size)
        return decoded;
    if (long_header) {
        if (std::memcmp(in, LONG_MARK, EXTENSION_FIELD_SIZE) != 0)
            return decoded;
        in += EXTENSION_FIELD_SIZE;
    }
    std::memcpy(decoded.header.extension.data(), in, EXTENSION_FIELD_SIZE);
    decoded.header.total_length = get_little_endian(
        in + EXTENSION_FIELD_SIZE, long_header ? LONG_LENGTH_BYTES : SHORT_LENGTH_BYTES);
    // Each length has one header: a small file in the long one is a damaged set.
    if (header_size(decoded.header) != size)
        return decoded;
    decoded.found = true;
    decoded.size = size;
    return decoded;
}

std::string extension_text(const PartHeader &header) {
    const char *field = header.extension.data();
    const void *zero = std::memchr(field, '\0', EXTENSION_FIELD_SIZE);
    std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char *>(zero) - field)
                              : EXTENSION_FIELD_SIZE;
    return std::string(field, length);
}

bool extension_is_safe(const std::string &extension, PathStyle style) {
    for (unsigned char c : extension)
        if (is_separator(static_cast<char>(c)) || (style == PathStyle::dos && c == ':') ||
            c < 0x20 || c == 0x7F)
            return false;
    if (style == PathStyle::dos && !extension.empty() &&
        (extension.back() == '.' || extension.back() == ' '))
        return false;
    return true;
}

ExtensionField safe_extension_field(const std::string &source, PathStyle style) {
    ExtensionField field = extension_field(source, style);
    PartHeader header{field, 0};
    return extension_is_safe(extension_text(header), style) ? field : ExtensionField{};
}

std::uint64_t data_in_part(PartNumber number, std::uint64_t part_size, std::size_t header_bytes,
                           std::uint64_t left) {
    return number == 1 ? part_size - header_bytes : std::min(part_size, left);
}

PartNumber count_parts(const PartHeader &header, std::uint64_t first_length) {
    // ceil((length + header) / first_length), taken apart so that no sum
    // passes 64 bits whatever a damaged header says.
    const std::uint64_t whole = header.total_length / first_length;
    const std::uint64_t rest = header.total_length % first_length + header_size(header);
    return whole + (rest + first_length - 1) / first_length;
}

bool part_length_fits(PartNumber number, PartNumber count, std::uint64_t length,
                      std::uint64_t first_length, std::uint64_t left) {
    if (number < count)
        return length == first_length;
    return length == left;
}

bool first_part_fits(const DecodedHeader &decoded, std::uint64_t first_length) {
    return first_length - decoded.size <= decoded.header.total_length;
}

std::string rebuilt_name(const std::string &stem, const std::string &extension, PathStyle style) {
    const std::string name = extension.empty() ? stem : stem + "." + extension;
    const std::string last = base_name(name, style);
    // A name of dots only ('...' gives the stem '..') keeps its dot, or it
    // would name a folder.
    if (last.find_first_not_of('.') == std::string::npos && extension.empty())
        return stem + ".";
    return name;
}

bool can_be_rebuilt(const std::string &name, PathStyle style) {
    const std::string last = base_name(name, style);
    return !last.empty() && last != "." && last != "..";
}

void put_little_endian(std::uint64_t value, std::size_t bytes, unsigned char *out) {
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t get_little_endian(const unsigned char *in, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return value;
}
