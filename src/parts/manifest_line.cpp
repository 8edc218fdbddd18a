#include "parts/manifest_line.h"

#include <cstddef>

namespace {

constexpr std::size_t HEX_DIGITS = 64;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool needs_escape(const std::string &name) {
    return name.find_first_of("\\\n\r") != std::string::npos;
}

// `name` as sha256sum escapes it; false when it holds an escape sha256sum
// does not write (the line is then none of its).
bool unescape(const std::string &escaped, std::string &name) {
    name.clear();
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            name += escaped[i];
            continue;
        }
        if (++i == escaped.size())
            return false;
        switch (escaped[i]) {
        case '\\':
            name += '\\';
            break;
        case 'n':
            name += '\n';
            break;
        case 'r':
            name += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

// The entry of `hex` and `name` as they stand in a line.
ManifestEntry entry_of(const std::string &hex, const std::string &name, bool escaped) {
    ManifestEntry entry;
    const Finished digest = digest_of_hex(hex, 32);
    if (hex.size() != HEX_DIGITS || !digest.found || name.empty())
        return entry;
    if (!escaped)
        entry.name = name;
    else if (!unescape(name, entry.name))
        return entry;
    entry.digest = digest.digest;
    entry.found = true;
    return entry;
}

// 'SHA256 (name) = <hash>', from just past the tag's name: the file's name
// ends at the line's last ')'.
ManifestEntry read_tag_form(const std::string &line, std::size_t at, bool escaped) {
    if (at < line.size() && line[at] == ' ')
        ++at;
    if (at >= line.size() || line[at] != '(')
        return {};
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close <= at)
        return {};
    std::size_t hash = close + 1;
    while (hash < line.size() && is_blank(line[hash]))
        ++hash;
    if (hash >= line.size() || line[hash] != '=')
        return {};
    ++hash;
    while (hash < line.size() && is_blank(line[hash]))
        ++hash;
    return entry_of(line.substr(hash), line.substr(at + 1, close - at - 1), escaped);
}

} // namespace

std::string manifest_line(const Digest &digest, const std::string &name) {
    if (!needs_escape(name))
        return hex_of(digest) + "  " + name + "\n";
    std::string escaped;
    for (const char c : name) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped += c;
    }
    return "\\" + hex_of(digest) + "  " + escaped + "\n";
}

std::size_t manifest_line_size(const std::string &name) {
    Digest any;
    any.size = 32;
    return manifest_line(any, name).size();
}

ManifestEntry read_manifest_line(std::string line) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::size_t at = 0;
    while (at < line.size() && is_blank(line[at]))
        ++at;
    const bool escaped = at < line.size() && line[at] == '\\';
    if (escaped)
        ++at;
    static const std::string TAG = "SHA256";
    if (line.compare(at, TAG.size(), TAG) == 0)
        return read_tag_form(line, at + TAG.size(), escaped);
    // '<hash>', a blank, then ' ' (text) or '*' (binary), then the name; or
    // the reversed BSD form '<hash> name', whose name starts with neither.
    const std::size_t blank = at + HEX_DIGITS;
    if (line.size() <= blank + 1 || !is_blank(line[blank]))
        return {};
    const bool marked = line[blank + 1] == ' ' || line[blank + 1] == '*';
    return entry_of(line.substr(at, HEX_DIGITS), line.substr(blank + (marked ? 2 : 1)), escaped);
}

std::string manifest_name(const std::string &stem) {
    return stem + ".sha256";
}
