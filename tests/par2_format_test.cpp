// What the join keeps of a PAR2 file's packets: the set's main packet and one
// description of each of its files, whatever else the file holds.
#include "parts/par2_format.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// A set of `count` files named `<stem>.001` on, its packets built.
Par2Set set_of(const std::string &stem, std::size_t count) {
    Par2Set set;
    set.slice_size = 1024;
    for (std::size_t i = 1; i <= count; ++i) {
        Par2File file;
        file.name = stem + ".00" + std::to_string(i);
        file.length = 1000 + i;
        for (Digest *digest : {&file.md5, &file.md5_16k, &file.slice_md5}) {
            digest->size = 16;
            digest->bytes.fill(static_cast<unsigned char>(i));
        }
        set.files.push_back(file);
    }
    EXPECT_TRUE(build_par2_set(set));
    return set;
}

struct Packet {
    Par2PacketHeader header;
    std::string body;
};

std::vector<Packet> packets_of(const std::string &bytes) {
    std::vector<Packet> packets;
    for (std::size_t at = 0; at + PAR2_HEADER_SIZE <= bytes.size();) {
        Packet packet;
        packet.header = parse_par2_header(reinterpret_cast<const unsigned char *>(&bytes[at]));
        EXPECT_TRUE(packet.header.found);
        if (!packet.header.found)
            break;
        packet.body = bytes.substr(at + PAR2_HEADER_SIZE, packet.header.length - PAR2_HEADER_SIZE);
        packets.push_back(packet);
        at += packet.header.length;
    }
    return packets;
}

// Hands the packets to `volume` as the join's reading does.
void take(Par2Volume &volume, const std::vector<Packet> &packets) {
    for (const Packet &packet : packets)
        if (par2_wants_body(volume, packet.header))
            parse_par2_body(packet.header, packet.body, volume);
}

std::set<std::string> names_of(const Par2Volume &volume) {
    std::set<std::string> names;
    for (const Par2File &file : volume.files)
        names.insert(file.name);
    return names;
}

const std::set<std::string> TOTO = {"toto.001", "toto.002", "toto.003", "toto.004"};

TEST(Par2Reading, KeepsOneDescriptionOfEachFileWhateverTheRepeats) {
    const Par2Set ours = set_of("toto", 4);
    const std::vector<Packet> packets = packets_of(ours.critical);
    Par2Volume volume;
    volume.part_count = 4;
    for (int i = 0; i < 2000; ++i)
        take(volume, packets);
    EXPECT_TRUE(volume.set_id == ours.set_id);
    EXPECT_EQ(volume.slice_size, 1024u);
    EXPECT_EQ(volume.files.size(), 4u);
    EXPECT_EQ(names_of(volume), TOTO);
    EXPECT_FALSE(volume.missed);
}

TEST(Par2Reading, PassesOverAnotherSetsPackets) {
    const Par2Set ours = set_of("toto", 4);
    const Par2Set theirs = set_of("other", 4);
    Par2Volume volume;
    volume.part_count = 4;
    volume.wanted_set = ours.set_id; // the recovery slice came first
    for (int i = 0; i < 100; ++i)
        take(volume, packets_of(theirs.critical + ours.critical));
    EXPECT_TRUE(volume.set_id == ours.set_id);
    EXPECT_EQ(names_of(volume), TOTO);
    EXPECT_EQ(volume.files.size(), 4u);
}

TEST(Par2Reading, TakesNoMainPacketOfAnotherPartCount) {
    const Par2Set five = set_of("toto", 5);
    Par2Volume volume;
    volume.part_count = 4;
    take(volume, packets_of(five.critical));
    EXPECT_EQ(volume.set_id.size, 0u);
    EXPECT_TRUE(volume.files.empty());
}

// A description before the main packet is noted, so that the file is read
// again for it once the main packet is known.
TEST(Par2Reading, NotesADescriptionBeforeTheMainPacket) {
    const Par2Set ours = set_of("toto", 4);
    std::vector<Packet> packets = packets_of(ours.critical);
    std::vector<Packet> reordered(packets.begin() + 1, packets.end());
    reordered.push_back(packets.front());
    Par2Volume volume;
    volume.part_count = 4;
    take(volume, reordered);
    EXPECT_TRUE(volume.missed);
    EXPECT_TRUE(volume.files.empty());
    volume.missed = false;
    take(volume, reordered);
    EXPECT_EQ(names_of(volume), TOTO);
    EXPECT_FALSE(volume.missed);
}

} // namespace
