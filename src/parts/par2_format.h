// The PAR2 2.0 files of a set: the index '<stem>.par2' (main, file
// description, input file slice checksum and creator packets) and the
// recovery volume '<stem>.vol0+1.par2' (those, and the recovery slice of
// exponent 0). Each part file is one file of the PAR2 recovery set, of one
// slice: the slice size is the longest part's length rounded up to a multiple
// of 4, so the recovery slice of exponent 0, where every constant raised to
// the exponent is 1, is the XOR of all parts, each padded with zeros.
#pragma once

#include "digest/digest.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The most slices a PAR2 2.0 recovery set has: one for each constant of its
// Reed-Solomon code. With one slice a part, the most parts.
constexpr std::uint64_t PAR2_MAX_SLICES = 32768;

constexpr std::size_t PAR2_HEADER_SIZE = 64;
// The recovery slice packet's body before its data: the exponent.
constexpr std::size_t PAR2_EXPONENT_SIZE = 4;

// What PAR2 says of one part file.
struct Par2File {
    std::string name; // the part's file name, no folder
    std::uint64_t length = 0;
    Digest md5;       // of the whole file
    Digest md5_16k;   // of its first 16 KiB
    Digest slice_md5; // of its slice: the file padded with zeros to the slice size
    std::uint32_t slice_crc = 0;
};

// The bytes of a file that the 16-KiB MD5 covers.
constexpr std::uint64_t PAR2_HASH_16K = 16384;

// The slice size of a set whose longest part is `longest` bytes.
std::uint64_t par2_slice_size(std::uint64_t longest);

// The names of the two files next to the parts of `stem`.
std::string par2_index_name(const std::string &stem);
std::string par2_volume_name(const std::string &stem);

// A set's packets, once its files are known.
struct Par2Set {
    std::uint64_t slice_size = 0;
    std::vector<Par2File> files; // in part order
    Digest set_id;               // the MD5 of the main packet's body
    std::string critical;        // main, file descriptions, slice checksums, creator
};

// Fills `set.set_id` and `set.critical` from the files and slice size; false
// when a digest cannot be had.
[[nodiscard]] bool build_par2_set(Par2Set &set);

// The type of the recovery slice packet, and the header of one carrying
// `data_length` bytes of recovery data whose packet MD5 is `packet_md5`.
extern const unsigned char PAR2_RECOVERY_TYPE[16];
std::string par2_packet_header(const Digest &set_id, const unsigned char type[16],
                               std::uint64_t body_length, const Digest &packet_md5);

// What a recovery volume's or an index's packets say of one set, as read by
// the join. Only what the set needs is kept, whatever the file holds: its
// main packet, and one file description for each file it lists.
struct Par2Volume {
    bool found = false;         // a main packet, and the recovery slice of exponent 0
    std::size_t part_count = 0; // the set's parts: a main packet listing more or fewer is another's
    Digest wanted_set; // when known before the main packet (the recovery slice's): the set's ID
    std::uint64_t slice_size = 0;
    Digest set_id;                     // of the main packet, once one was read
    std::vector<Digest> file_ids;      // the main packet's, in PAR2's order
    std::vector<bool> described;       // for each of them: its description was kept
    std::vector<Par2File> files;       // those kept (slice fields unset)
    bool missed = false;               // a file description went by before the main packet
    std::uint64_t recovery_offset = 0; // in the volume, of the recovery data
};

// One packet in a file: its header read, its body to check and parse.
struct Par2PacketHeader {
    bool found = false;
    std::uint64_t length = 0; // of the whole packet
    Digest packet_md5;
    Digest set_id;
    unsigned char type[16] = {};
};
Par2PacketHeader parse_par2_header(const unsigned char *bytes);

// True when the body of the packet `header` heads is of use: the set's main
// packet (of `wanted_set`, when that is known) while none was read, a file description of its set
// once it was. Notes a description that goes by before the main packet (`missed`): the file is then
// read again for it.
bool par2_wants_body(Par2Volume &volume, const Par2PacketHeader &header);

// Reads from a packet body that passed its MD5 check what the join needs:
// the main packet's slice size and file IDs, a file description's name,
// length and MD5 when its file is one of those and was not described yet.
void parse_par2_body(const Par2PacketHeader &header, const std::string &body, Par2Volume &volume);
