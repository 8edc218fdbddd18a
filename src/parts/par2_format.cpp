/*
 * Writes and reads the PAR2 packets of a recovery set. build_par2_set first computes each file's
 * ID, then the main packet, whose MD5 becomes the set ID, and only then the packets that carry
 * that ID in their headers; it ends with a creator packet and puts them all in set.critical.
 * Reading runs the other way: parse_par2_header checks a 64-byte header, par2_wants_body says
 * whether its body is worth reading, and parse_par2_body fills a Par2Volume. The main packet must
 * come first, since file descriptions are matched only against the file IDs it lists.
 */
#include "parts/par2_format.h"

#include "parts/format.h"

#include <algorithm>
#include <cstring>

namespace {

// Puts `value` at the end of `out` as `size` bytes, lowest first.
void put_le(std::string &out, std::uint64_t value, std::size_t size) {
    // Large enough for any size up to 8; only the first `size` bytes are appended.
    unsigned char bytes[8];
    put_little_endian(value, size, bytes);
    out.append(reinterpret_cast<const char *>(bytes), size);
}

const unsigned char MAGIC[8] = {'P', 'A', 'R', '2', 0, 'P', 'K', 'T'};
const unsigned char MAIN_TYPE[16] = {'P', 'A', 'R', ' ', '2', '.', '0', 0,
                                     'M', 'a', 'i', 'n', 0,   0,   0,   0};
const unsigned char FILE_TYPE[16] = {'P', 'A', 'R', ' ', '2', '.', '0', 0,
                                     'F', 'i', 'l', 'e', 'D', 'e', 's', 'c'};
const unsigned char SLICES_TYPE[16] = {'P', 'A', 'R', ' ', '2', '.', '0', 0,
                                       'I', 'F', 'S', 'C', 0,   0,   0,   0};
const unsigned char CREATOR_TYPE[16] = {'P', 'A', 'R', ' ', '2', '.', '0', 0,
                                        'C', 'r', 'e', 'a', 't', 'o', 'r', 0};

// Who wrote the set, shown by a PAR2 client that cannot use it.
const char CREATOR[] = "Dorvane 1.0 (file splitter and joiner)";

std::string bytes_of(const Digest &digest) {
    return std::string(reinterpret_cast<const char *>(digest.bytes.data()), digest.size);
}

std::string bytes_of(const unsigned char type[16]) {
    return std::string(reinterpret_cast<const char *>(type), 16);
}

// Zero bytes up to the next multiple of 4: every packet body is that long.
void pad_to_4(std::string &body) {
    // A 10-byte body gets 2 zero bytes, giving 12; a 12-byte body gets (4 - 0) % 4 = 0.
    body.append((4 - body.size() % 4) % 4, '\0');
}

bool md5_of(const std::string &bytes, Digest &out) {
    const Hash hash = start_hash(DigestKind::md5);
    if (!add_to_hash(hash, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()))
        return false;
    const Finished done = finish_hash(hash);
    out = done.digest;
    return done.found;
}

// A whole packet of `body` (its length a multiple of 4); false when the MD5
// cannot be had.
bool append_packet(std::string &out, const Digest &set_id, const unsigned char type[16],
                   const std::string &body) {
    Digest md5;
    // The packet MD5 covers the set ID, the type and the body, which are the header fields that
    // follow it, together with the body.
    if (!md5_of(bytes_of(set_id) + bytes_of(type) + body, md5))
        return false;
    out += par2_packet_header(set_id, type, body.size(), md5);
    out += body;
    return true;
}

// The file ID: the MD5 of the 16-KiB MD5, the length and the name.
bool file_id_of(const Par2File &file, Digest &id) {
    std::string fields = bytes_of(file.md5_16k);
    put_le(fields, file.length, 8);
    return md5_of(fields + file.name, id);
}

// File IDs in the order PAR2 lists them: as 16-byte unsigned integers, their
// bytes read lowest first, as every number in the format is.
bool id_before(const Digest &a, const Digest &b) {
    // rend() - 16 points at byte 15, so each range runs from byte 15 down to byte 0 and the
    // highest byte decides first, as with little-endian integers.
    return std::lexicographical_compare(a.bytes.rend() - 16, a.bytes.rend(), b.bytes.rend() - 16,
                                        b.bytes.rend());
}

} // namespace

const unsigned char PAR2_RECOVERY_TYPE[16] = {'P', 'A', 'R', ' ', '2', '.', '0', 0,
                                              'R', 'e', 'c', 'v', 'S', 'l', 'i', 'c'};

std::uint64_t par2_slice_size(std::uint64_t longest) {
    // Rounds up to a multiple of 4: 10 gives 12, and 12 stays 12.
    return (longest + 3) / 4 * 4;
}

std::string par2_index_name(const std::string &stem) {
    return stem + ".par2";
}

std::string par2_volume_name(const std::string &stem) {
    return stem + ".vol0+1.par2";
}

std::string par2_packet_header(const Digest &set_id, const unsigned char type[16],
                               std::uint64_t body_length, const Digest &packet_md5) {
    std::string header(reinterpret_cast<const char *>(MAGIC), sizeof MAGIC);
    // The length field counts the header as well as the body.
    put_le(header, PAR2_HEADER_SIZE + body_length, 8);
    header += bytes_of(packet_md5);
    header += bytes_of(set_id);
    header += bytes_of(type);
    return header;
}

bool build_par2_set(Par2Set &set) {
    // ids stays in the files' order to pair each ID with its description, and the sorted copy is
    // only for the main packet.
    std::vector<Digest> ids(set.files.size());
    for (std::size_t i = 0; i < set.files.size(); ++i)
        if (!file_id_of(set.files[i], ids[i]))
            return false;
    std::vector<Digest> sorted = ids;
    std::sort(sorted.begin(), sorted.end(), id_before);

    std::string main;
    put_le(main, set.slice_size, 8);
    put_le(main, set.files.size(), 4);
    for (const Digest &id : sorted)
        main += bytes_of(id);
    // Every packet header carries the set ID, so it must be known before any packet is appended.
    if (!md5_of(main, set.set_id))
        return false;

    std::string packets;
    if (!append_packet(packets, set.set_id, MAIN_TYPE, main))
        return false;
    for (std::size_t i = 0; i < set.files.size(); ++i) {
        const Par2File &file = set.files[i];
        // Body layout: ID at 0, MD5 at 16, 16-KiB MD5 at 32, length at 48, name from 56, the
        // offsets parse_par2_body reads back.
        std::string description = bytes_of(ids[i]) + bytes_of(file.md5) + bytes_of(file.md5_16k);
        put_le(description, file.length, 8);
        description += file.name;
        pad_to_4(description);
        // One slice per file: a single MD5 and CRC describe the whole file.
        std::string slices = bytes_of(ids[i]) + bytes_of(file.slice_md5);
        put_le(slices, file.slice_crc, 4);
        if (!append_packet(packets, set.set_id, FILE_TYPE, description) ||
            !append_packet(packets, set.set_id, SLICES_TYPE, slices))
            return false;
    }
    std::string creator = CREATOR;
    pad_to_4(creator);
    if (!append_packet(packets, set.set_id, CREATOR_TYPE, creator))
        return false;
    // set.critical is replaced only when every packet was built; on failure it keeps what it held.
    set.critical = std::move(packets);
    return true;
}

Par2PacketHeader parse_par2_header(const unsigned char *bytes) {
    Par2PacketHeader header;
    // A wrong magic leaves found false, and so does a length below the header size or not a
    // multiple of 4.
    if (std::memcmp(bytes, MAGIC, sizeof MAGIC) != 0)
        return header;
    header.length = get_little_endian(bytes + 8, 8);
    if (header.length < PAR2_HEADER_SIZE || header.length % 4 != 0)
        return header;
    header.packet_md5.size = 16;
    std::memcpy(header.packet_md5.bytes.data(), bytes + 16, 16);
    header.set_id.size = 16;
    std::memcpy(header.set_id.bytes.data(), bytes + 32, 16);
    std::memcpy(header.type, bytes + 48, 16);
    header.found = true;
    return header;
}

bool par2_wants_body(Par2Volume &volume, const Par2PacketHeader &header) {
    // A main packet has been accepted once the volume's set ID is set.
    const bool main = volume.set_id.size != 0;
    if (std::memcmp(header.type, MAIN_TYPE, 16) == 0)
        return !main && (volume.wanted_set.size == 0 || header.set_id == volume.wanted_set);
    if (std::memcmp(header.type, FILE_TYPE, 16) != 0)
        return false;
    // A description seen before the main packet cannot be matched to any ID; missed records that
    // one was passed over.
    if (!main)
        volume.missed = true;
    return main && header.set_id == volume.set_id;
}

void parse_par2_body(const Par2PacketHeader &header, const std::string &body, Par2Volume &volume) {
    const auto *in = reinterpret_cast<const unsigned char *>(body.data());
    if (std::memcmp(header.type, MAIN_TYPE, 16) == 0 && body.size() >= 12 &&
        volume.set_id.size == 0) {
        const std::uint64_t count = get_little_endian(in + 8, 4);
        Digest id;
        // The count must match the set's parts, the body must hold every ID, and the body's MD5
        // must equal the set ID the header claims.
        if (count != volume.part_count || body.size() < 12 + 16 * count || !md5_of(body, id) ||
            id != header.set_id)
            return;
        volume.slice_size = get_little_endian(in, 8);
        volume.set_id = id;
        volume.file_ids.assign(count, Digest{});
        for (std::size_t i = 0; i < count; ++i) {
            volume.file_ids[i].size = 16;
            std::memcpy(volume.file_ids[i].bytes.data(), in + 12 + 16 * i, 16);
        }
        // Sorted so that descriptions can find their ID with lower_bound under the same order.
        std::sort(volume.file_ids.begin(), volume.file_ids.end(), id_before);
        volume.described.assign(count, false);
    } else if (std::memcmp(header.type, FILE_TYPE, 16) == 0 && body.size() >= 56 &&
               volume.set_id.size != 0 && header.set_id == volume.set_id) {
        Par2File file;
        Digest id;
        id.size = 16;
        std::memcpy(id.bytes.data(), in, 16);
        const auto at =
            std::lower_bound(volume.file_ids.begin(), volume.file_ids.end(), id, id_before);
        // An ID the main packet does not list is ignored.
        if (at == volume.file_ids.end() || *at != id)
            return;
        const std::size_t index = static_cast<std::size_t>(at - volume.file_ids.begin());
        // Only the first description of each file is kept; repeats are dropped.
        if (volume.described[index])
            return;
        file.md5.size = 16;
        std::memcpy(file.md5.bytes.data(), in + 16, 16);
        file.md5_16k.size = 16;
        std::memcpy(file.md5_16k.bytes.data(), in + 32, 16);
        file.length = get_little_endian(in + 48, 8);
        file.name = body.substr(56);
        // The name ends at its first zero byte, which drops the padding to 4 bytes.
        file.name.erase(std::find(file.name.begin(), file.name.end(), '\0'), file.name.end());
        // The ID is the digest of the fields: a description that does not
        // give its own is no description of this file.
        Digest own;
        if (!file_id_of(file, own) || own != id)
            return;
        volume.described[index] = true;
        volume.files.push_back(file);
    }
}
