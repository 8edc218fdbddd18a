// What the two hosts share inside the host layer: the stream's state, and the
// calls each host supplies to the portable half (host.cpp). Nothing above the
// host layer includes this.
#pragma once

#include "files/host.h"

#ifdef _WIN32
using NativeFile = void *; // a HANDLE
#else
using NativeFile = int; // a descriptor
#endif

// The facts of a regular file just created: empty, with one name.
inline FileFacts new_file_facts() {
    FileFacts facts;
    facts.regular = true;
    return facts;
}

struct HostFile {
    explicit HostFile(NativeFile file) : native(file) {}
    NativeFile native;
    // What the system said of the file when it was opened; its length is 0
    // once the file is emptied. A file just created exclusively is a new
    // regular file with one name and nothing in it.
    FileFacts facts = new_file_facts();
    // Set once the kernel has refused to copy into this file directly.
    bool no_kernel_copy = false;
    // A part: put on the medium before it is closed, where the host cannot
    // flush a drive whole.
    bool flush_at_close = false;
#ifdef _WIN32
    // The name it was opened by, as the system reads it.
    std::wstring system_path;
#endif
};

// One system read or write of at most `length` bytes: the bytes it moved in
// `moved` (0 at the end of a file), or its cause. Each host supplies these.
IoError read_some(const HostFile &file, unsigned char *buffer, std::size_t length,
                  std::size_t &moved);
IoError write_some(const HostFile &file, const unsigned char *buffer, std::size_t length,
                   std::size_t &moved);

// What copy_block does where the kernel cannot copy: reads into `buffer`,
// each followed by a write from it.
CopyOutcome copy_through_buffer(unsigned char *buffer, std::size_t capacity, std::size_t length,
                                const Stream &from, const Stream &to);
