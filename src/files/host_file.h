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

struct HostFile {
    explicit HostFile(NativeFile file) : native(file) {}
    NativeFile native;
    // The length measured when the file was opened; 0 once emptied.
    std::uint64_t length = 0;
    // The file's identity, from the status taken when it was opened.
    std::optional<FileId> id;
    // Its number of names then.
    std::uint64_t links = 1;
    // Its last change of content, in seconds, where the host keeps it.
    std::int64_t changed = 0;
    bool stamped = false;
    // Mounted at its name.
    bool mount_root = false;
    // Open on a link itself, not on what it points to.
    bool link = false;
    // Set once the kernel has refused to copy into this file directly.
    bool no_kernel_copy = false;
    // A part on a removable drive: put on the medium before it is closed.
    bool flush_at_close = false;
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
