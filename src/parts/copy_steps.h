// The copy of a part's bytes, with its progress shown while it goes on.
#pragma once

#include "digest/digest.h"
#include "files/host.h"

#include <cstddef>
#include <cstdint>

// Progress on a terminal comes after each step of this many bytes: a few
// times a second on a stick that writes 10 MB/s, and still at least once a
// second on one ten times slower.
constexpr std::size_t PROGRESS_STEP = 1 << 20;

// Moves `length` bytes from `from` to `to` as Host::copy does, with the same
// outcome (a null stream fails the step it stands for). When standard output is a terminal, the
// copy goes in steps and the line below the last one printed shows how far the file of `whole`
// bytes, `done` of which were there before, has come; the line is empty again when this returns,
// however the copy went. Otherwise it is one Host::copy.
[[nodiscard]] CopyOutcome copy_showing_progress(Host &host, unsigned char *buffer,
                                                std::size_t capacity, std::size_t length,
                                                const Stream &from, const Stream &to,
                                                std::uint64_t done, std::uint64_t whole);

// Moves `length` bytes as copy_showing_progress does and, when `hash` is
// given, adds each of them to it: the bytes then pass through `buffer`, block
// by block, so that what is hashed is what was written. A hash that the
// library fails to take is a failed read, since a digest of it would lie.
[[nodiscard]] CopyOutcome copy_part_bytes(Host &host, unsigned char *buffer, std::size_t capacity,
                                          std::size_t length, const Stream &from, const Stream &to,
                                          const Hash *hash, std::uint64_t done,
                                          std::uint64_t whole);
