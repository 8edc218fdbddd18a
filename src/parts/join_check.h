// What the join does with the files a checked split left next to the parts:
// a part listed in the '<stem>.sha256' of its folder is checked as it is
// copied, and one part lost or damaged is rebuilt in place in the rebuilt
// file from the recovery volume '<stem>.vol0+1.par2' and the other parts. A
// set without these files is joined as it always was.
#pragma once

#include "console/status.h"
#include "digest/digest.h"
#include "files/host.h"
#include "files/names.h"
#include "parts/medium.h"
#include "parts/par2_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct JoinCheck {
    std::string stem;
    bool looked = false;           // the parts' folder was looked at on the disk in place
    bool manifest = false;         // that folder holds '<stem>.sha256'
    bool unlisted_said = false;    // a part it does not list was said to go unchecked
    bool recovery = false;         // a folder of the set held its PAR2 index or volume
    std::uint64_t manifest_at = 0; // where the next part's line is looked for first
    Hash part_hash;                // the part being copied, when its manifest lists it
    Digest expected;
    PartNumber parts = 0;              // in the set, once part 1's header is read
    bool par2_here = false;            // the parts' folder holds the PAR2 index or volume
    bool par2_read = false;            // and what they describe was read
    std::vector<Par2File> par2_files;  // the parts they describe, at most the set's
    PartNumber lost = 0;               // the one part lost or damaged, if any
    bool damaged = false;              // that part was there, but damaged
    std::vector<unsigned char> header; // part 1's header, as read
};

// Looks at the parts' folder for the set's files once a part was found there:
// the first time, and again after a disk prompt (another disk).
void look_at_folder(Host &host, JoinCheck &check, bool prompted);

// True when part `number` may go missing or be found damaged and the join go
// on: a recovery set with no part lost yet. Part 1 may be damaged but not
// missing: its header names the rebuilt file.
bool may_lose_part(const JoinCheck &check, PartNumber number, bool missing);

// Starts checking `part` when the manifest of its folder lists it (its
// SHA-256), or else the set's PAR2 index or volume there (its MD5); its first
// `length` bytes are in `first`. A part that the manifest beside it does not
// list, and nothing else describes, goes unchecked: standard error says so,
// once a folder, since a manifest that lists none of the parts (damaged,
// written in another encoding, another set's) would otherwise pass every
// part unseen. False when the check cannot be made (the digest library
// fails).
[[nodiscard]] bool start_part_check(Host &host, JoinCheck &check, const std::string &part,
                                    const unsigned char *first, std::size_t length);

// True when the part being checked differs from its manifest line; false for
// a part that matches or was not checked.
[[nodiscard]] bool part_is_damaged(JoinCheck &check);

// The shape of the set, as part 1 gave it.
struct JoinLayout {
    std::uint64_t first_length = 0;
    std::uint64_t total = 0;
    PartNumber count = 0;
};

// Rebuilds the lost part in place in `output`, which holds every other part's
// data, from the recovery volume (asked for once when it is not next to the
// parts) and says which part it rebuilt. On failure the cause goes to standard
// error and the status is returned, not yet reported.
[[nodiscard]] StatusCode rebuild_lost_part(Medium &medium, JoinCheck &check,
                                           const std::string &output, const JoinLayout &layout);
