#include "files/names.h"

namespace {

constexpr std::size_t MAX_SHORT_EXTENSION = 3;

// Index where the last component of `path` starts.
std::size_t last_component_start(const std::string &path, PathStyle style) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (is_separator(path[i - 1]))
            return i;
    if (style == PathStyle::dos && path.size() >= 2 && path[1] == ':')
        return 2;
    return 0;
}

// Index of the last dot of the last component, or npos.
std::size_t last_dot(const std::string &path, PathStyle style) {
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < last_component_start(path, style))
        return std::string::npos;
    return dot;
}

// `path` as Windows reads it in the DOS style: trailing dots and spaces of the
// last component are no part of its name ('toto.zip.' is 'toto.zip'), unless
// the component is nothing else.
std::string as_read(const std::string &path, PathStyle style) {
    if (style != PathStyle::dos)
        return path;
    const std::size_t start = last_component_start(path, style);
    std::size_t end = path.size();
    while (end > start && (path[end - 1] == '.' || path[end - 1] == ' '))
        --end;
    return end == start ? path : path.substr(0, end);
}

} // namespace

char separator_of(PathStyle style) {
    return style == PathStyle::dos ? '\\' : '/';
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::string base_name(const std::string &path, PathStyle style) {
    return path.substr(last_component_start(path, style));
}

std::string strip_short_extension(const std::string &path, PathStyle style) {
    std::size_t dot = last_dot(path, style);
    if (dot != std::string::npos && path.size() - dot - 1 <= MAX_SHORT_EXTENSION)
        return path.substr(0, dot);
    return path;
}

std::string part_suffix(PartNumber number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    return "." + digits;
}

std::string part_stem(const std::string &source, PathStyle style) {
    return strip_short_extension(as_read(source, style), style);
}

std::string make_part_name(const std::string &source, PartNumber number, PathStyle style) {
    return part_stem(source, style) + part_suffix(number);
}

ExtensionField extension_field(const std::string &source, PathStyle style) {
    const std::string path = as_read(source, style);
    ExtensionField field{};
    std::size_t dot = last_dot(path, style);
    if (dot != std::string::npos && path.size() - dot - 1 <= MAX_SHORT_EXTENSION)
        path.copy(field.data(), MAX_SHORT_EXTENSION, dot + 1);
    return field;
}

std::string join_path(const std::string &dir, const std::string &name, PathStyle style) {
    if (dir.empty() || is_separator(dir.back()))
        return dir + name;
    return dir + separator_of(style) + name;
}

std::string folder_of(const std::string &path, PathStyle style) {
    std::size_t start = last_component_start(path, style);
    return start > 0 ? path.substr(0, start) : ".";
}
