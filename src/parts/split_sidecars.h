// What a split writes besides its parts: the SHA-256 manifest '<stem>.sha256'
// in each folder that receives parts (in sha256sum's format, so that one disk
// is checked on its own), and for a recovery set the PAR2 index '<stem>.par2'
// on every disk and the recovery volume '<stem>.vol0+1.par2' after the last
// part. A plain split has none of this, and costs nothing more for it.
#pragma once

#include "console/status.h"
#include "digest/digest.h"
#include "files/host.h"
#include "parts/format.h"
#include "parts/medium.h"
#include "parts/par2_format.h"
#include "parts/part_create.h"
#include "parts/recovery_slice.h"
#include "parts/split_extras.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SplitSidecars {
    SplitExtras extras;
    std::string stem;                  // every part's path less its suffix
    Par2Set par2;                      // a recovery set's files, once the source was read
    std::vector<PartBytes> parts;      // a recovery set's parts, where they lie in the source
    std::vector<unsigned char> header; // part 1's header, encoded
    // The disk now in place: its manifest, open once a part is whole on it,
    // the bytes written to it and their running SHA-256.
    Stream manifest;
    std::uint64_t manifest_length = 0;
    Hash manifest_hash;
    // Each manifest this run closed when a disk prompt came: what it holds.
    // The disk it is on may come back (or stay in, with room freed on it),
    // and the run then meets it at the manifest's name: a file that holds
    // exactly these bytes is this run's own, and is carried on. Its content
    // tells it, not its identity, which a file system may renumber when the
    // disk is mounted again.
    struct LeftManifest {
        Hash running; // goes on from the last byte
        Digest digest;
        std::uint64_t length = 0;
    };
    std::vector<LeftManifest> left;
    // The PAR2 index was written on some disk: its bytes are `par2.critical`.
    bool index_written = false;
    // The part being written, as it goes through the buffer.
    Hash part_hash;
};

// Gets ready to write what `extras` asks for, besides the parts of `stem`
// (`part_size` bytes, the first carrying `header`) cut from `source`. A
// recovery set is refused, before anything is written, when it would have
// more parts than PAR2 can hold (status_bad_parameters, the cause on standard
// error); its parts' digests are read from the source first, since each disk's
// index lists them all, and the source is then back at its start.
[[nodiscard]] StatusCode prepare_sidecars(SplitSidecars &sidecars, const SplitExtras &extras,
                                          const std::string &stem, const PartHeader &header,
                                          std::uint64_t part_size, const Stream &source);

// The paths of the files that `extras` has a split of `stem` write next to
// the parts.
std::vector<std::string> sidecar_paths(const SplitExtras &extras, const std::string &stem);

// Removes the files that an older split of `stem` left beside its parts in
// the parts' folder on the disk now in place, where this run replaced that
// set's part 1 (`rules` say so): its manifest and PAR2 files that this run
// does not write itself describe parts no longer there, and would make the
// join of the new set find it damaged. Only what the write-over rule would
// let a part be written over goes (never a link, a file with other names,
// the source or a standard stream). Silent, as the old parts' replacement
// is; a removal that fails is reported, status_saving_error.
[[nodiscard]] StatusCode remove_stale_sidecars(Host &host, const SplitSidecars &sidecars,
                                               const PartRules &rules);

// The room the files next to the parts will take on the disk now in place
// once `part` is on it too, beyond what they already take there, in whole
// units of `block` bytes (the volume's block), as a file takes them: a line
// that fits in the manifest's last block takes none, one that does not takes
// a new block, and so does a new manifest. `part` is a part, never the
// recovery volume, which no manifest lists.
std::uint64_t sidecar_room(const SplitSidecars &sidecars, const std::string &part,
                           std::uint64_t block);

// `bytes` rounded up to whole units of `block` bytes.
std::uint64_t in_blocks(std::uint64_t bytes, std::uint64_t block);

// Starts the digest of a part whose first `length` bytes are in `first`: false
// when the digest cannot be had.
[[nodiscard]] bool start_part_digest(SplitSidecars &sidecars, const unsigned char *first,
                                     std::size_t length);

// Lists part `part`, now whole on the disk, in the manifest of that disk,
// which is created (with the PAR2 index for a recovery set) with its first
// part. Reports and returns what fails.
// A manifest that this run closed at a prompt and finds again at the name,
// holding exactly what it wrote there, is carried on from its end; an index
// that holds exactly this set's is left as it is: the disk came back, or
// stayed in with room freed. Anything else that stands at a sidecar's name
// is written over only where `rules` let a part be (a disk that held this
// set's old part 1); elsewhere the create fails, status_cannot_create, and
// that file is kept.
[[nodiscard]] StatusCode note_part_written(Medium &medium, SplitSidecars &sidecars,
                                           const std::string &part, const PartRules &rules);

// Closes the manifest of the disk now in place before it is taken out or the
// split ends: status_saving_error, not yet reported, when that fails.
[[nodiscard]] StatusCode leave_disk(Medium &medium, SplitSidecars &sidecars);

// The recovery volume's path and length.
std::string recovery_volume_path(const SplitSidecars &sidecars);
std::uint64_t recovery_volume_size(const SplitSidecars &sidecars);

// Writes the recovery volume, its slice computed from the source of `rules`
// (never null here) a chunk at a time. Reports and returns what fails.
[[nodiscard]] StatusCode write_recovery_volume(Medium &medium, SplitSidecars &sidecars,
                                               const PartRules &rules);
