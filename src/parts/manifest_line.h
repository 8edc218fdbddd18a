// The lines of a SHA-256 manifest, as sha256sum writes and reads them: the
// one the split writes for a part, and every form `sha256sum -c` takes back.
#pragma once

#include "digest/digest.h"

#include <cstddef>
#include <string>

// The line of `name` (a file name, no folder) whose SHA-256 is `digest`, its
// LF included: 64 lowercase hex digits, two spaces, the name. A name holding a
// backslash, a line feed or a carriage return is written escaped ('\\', '\n',
// '\r') behind a backslash that starts the line, as sha256sum writes it: the
// name can then hold no line end of its own.
std::string manifest_line(const Digest &digest, const std::string &name);

// The manifest of the set whose parts' path less the suffix is `stem`:
// '<stem>.sha256', beside the parts.
std::string manifest_name(const std::string &stem);

// The bytes of that line, the same for every SHA-256.
std::size_t manifest_line_size(const std::string &name);

// What one line of a manifest lists.
struct ManifestEntry {
    bool found = false; // the line lists a file
    Digest digest;
    std::string name; // unescaped
};

// Reads `line` (its LF taken off) in any form `sha256sum -c` reads: the text
// and binary forms ('<hash>  name', '<hash> *name'), the BSD forms
// ('SHA256 (name) = <hash>', and '<hash> name' as 'sha256 -r' writes it), each escaped or not,
// after spaces or tabs, with one carriage return at its end (a manifest with DOS line ends).
// Anything else lists nothing, as a comment or a blank line does.
ManifestEntry read_manifest_line(std::string line);
