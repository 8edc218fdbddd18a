// Digests of file contents: SHA-256 and MD5 from the system's own library
// (OpenSSL's libcrypto on POSIX, CNG on Windows) and zlib's CRC-32. No hash
// is written here by hand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class DigestKind { sha256, md5 };

// A digest's bytes: 32 for SHA-256, the first 16 for MD5.
struct Digest {
    std::array<unsigned char, 32> bytes{};
    std::size_t size = 0;
    bool operator==(const Digest &other) const {
        return size == other.size && bytes == other.bytes;
    }
    bool operator!=(const Digest &other) const { return !(*this == other); }
};

struct HashState;
struct HashStateCloser {
    void operator()(HashState *state) const;
};
// A hash being computed, or null when the library could not start one.
using Hash = std::unique_ptr<HashState, HashStateCloser>;

[[nodiscard]] Hash start_hash(DigestKind kind);

// Adds `length` bytes to `hash`; false when the library fails (the hash is
// then worth nothing).
[[nodiscard]] bool add_to_hash(const Hash &hash, const unsigned char *bytes, std::size_t length);

// A second hash that goes on from where `hash` stands; null on failure.
[[nodiscard]] Hash copy_hash(const Hash &hash);

// The digest of everything added; `found` false on failure. The hash is
// finished and takes nothing more.
struct Finished {
    bool found = false;
    Digest digest;
};
[[nodiscard]] Finished finish_hash(const Hash &hash);

// The CRC-32 of PKZIP and Ethernet, `crc` (0 to start) carried on over
// `length` more bytes.
std::uint32_t crc32_of(std::uint32_t crc, const unsigned char *bytes, std::size_t length);

// The digest in lowercase hexadecimal, two digits a byte.
std::string hex_of(const Digest &digest);

// The digest that `hex` spells (either case), of `size` bytes; `found` false
// when it spells none.
Finished digest_of_hex(const std::string &hex, std::size_t size);
