#include "parts/format.h"

#include <cstring>

void encode_header(const PartHeader &header, unsigned char *out) {
    std::memcpy(out, header.extension.data(), EXTENSION_FIELD_SIZE);
    for (std::size_t i = 0; i < 4; ++i)
        out[EXTENSION_FIELD_SIZE + i] = static_cast<unsigned char>(header.total_length >> (8 * i));
}

PartHeader decode_header(const unsigned char *in) {
    PartHeader header{};
    std::memcpy(header.extension.data(), in, EXTENSION_FIELD_SIZE);
    for (std::size_t i = 0; i < 4; ++i)
        header.total_length |= static_cast<std::uint32_t>(in[EXTENSION_FIELD_SIZE + i]) << (8 * i);
    return header;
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
