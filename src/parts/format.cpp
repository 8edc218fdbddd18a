#include "parts/format.h"

#include <algorithm>
#include <cstring>

namespace {

// The header of every set: the extension field, then the total length in 32
// bits, lowest byte first.
constexpr std::size_t HEADER_SIZE = 8;
constexpr std::size_t LENGTH_BYTES = 4;
constexpr std::uint64_t MAX_TOTAL_LENGTH = 0xFFFFFFFFu;

static_assert(HEADER_SIZE <= MAX_HEADER_SIZE, "a buffer leaves room for every header");
static_assert(HEADER_SIZE < TRANSFER_BUFFER_SIZE, "part 1's first block holds its header");

} // namespace

bool header_can_hold(std::uint64_t total_length) {
    return total_length <= MAX_TOTAL_LENGTH;
}

std::size_t header_size(const PartHeader &) {
    return HEADER_SIZE;
}

std::size_t encode_header(const PartHeader &header, unsigned char *out) {
    std::memcpy(out, header.extension.data(), EXTENSION_FIELD_SIZE);
    for (std::size_t i = 0; i < LENGTH_BYTES; ++i)
        out[EXTENSION_FIELD_SIZE + i] = static_cast<unsigned char>(header.total_length >> (8 * i));
    return HEADER_SIZE;
}

DecodedHeader decode_header(const unsigned char *in, std::size_t available) {
    DecodedHeader decoded;
    if (available < HEADER_SIZE)
        return decoded;
    std::memcpy(decoded.header.extension.data(), in, EXTENSION_FIELD_SIZE);
    for (std::size_t i = 0; i < LENGTH_BYTES; ++i)
        decoded.header.total_length |= static_cast<std::uint64_t>(in[EXTENSION_FIELD_SIZE + i])
                                       << (8 * i);
    decoded.found = true;
    decoded.size = HEADER_SIZE;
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

std::uint64_t data_in_part(long number, std::uint64_t part_size, std::size_t header_bytes,
                           std::uint64_t left) {
    return number == 1 ? part_size - header_bytes : std::min(part_size, left);
}

long count_parts(const PartHeader &header, std::uint64_t first_length) {
    return static_cast<long>((header.total_length + header_size(header) + first_length - 1) /
                             first_length);
}

bool part_length_fits(long number, long count, std::uint64_t length, std::uint64_t first_length,
                      std::uint64_t left) {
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
