// Files around and past 4 GiB, split and joined as a user does: the header
// part 1 carries, every part's length and the bytes at the places where an
// offset taken in 32 bits would go wrong, and the file rebuilt byte for byte.
// Sources are sparse (random bytes at those places, holes elsewhere); the
// parts and the rebuilt file are real. Each case needs about twice its
// file's length free on the disk of /tmp and deletes what it wrote as it goes.
#include "support/expect.h"
#include "support/run.h"
#include "support/table.h"
#include "support/tree.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t KB = 1024;
constexpr std::uint64_t FOUR_GIB = std::uint64_t{1} << 32;

std::uint64_t free_bytes(const std::string &folder) {
    struct statvfs vfs;
    if (statvfs(folder.c_str(), &vfs) != 0)
        return 0;
    return std::uint64_t{vfs.f_bavail} * vfs.f_frsize;
}

// The sparse source: random bytes at its start and end, across 4 GiB, and
// across each place where the set cuts it into parts of `part` bytes after a
// header of `header` bytes.
std::vector<Mark> marks_for(std::uint64_t length, std::uint64_t part, std::uint64_t header) {
    std::vector<std::uint64_t> places{0, length - 4 * KB};
    if (length > FOUR_GIB + 2 * KB)
        places.push_back(FOUR_GIB - 2 * KB);
    for (std::uint64_t cut = part - header; cut < length; cut += part)
        places.push_back(cut > 2 * KB ? cut - 2 * KB : 0);
    std::sort(places.begin(), places.end());
    std::vector<Mark> marks;
    std::uint32_t seed = 50;
    std::uint64_t end = 0; // of the last mark: marks never overlap
    for (std::uint64_t at : places) {
        if (!marks.empty() && at < end)
            continue;
        end = std::min(at + 4 * KB, length);
        marks.push_back(Mark{at, random_bytes(end - at, ++seed)});
    }
    return marks;
}

// `length` bytes of the set `names`, whose parts are `part` bytes long, from
// `at` in the parts' data taken as one stream (part 1's header included).
std::string read_across(const std::vector<std::string> &names, std::uint64_t part, std::uint64_t at,
                        std::size_t length) {
    std::string bytes;
    while (bytes.size() < length) {
        const std::uint64_t k = at / part;
        if (k >= names.size())
            break;
        const std::string piece = read_range(names[k], at % part, length - bytes.size());
        if (piece.empty())
            break;
        bytes += piece;
        at += piece.size();
    }
    return bytes;
}

struct LargeCase {
    std::string name;
    std::uint64_t length;
    std::uint64_t kb;
};

void PrintTo(const LargeCase &c, std::ostream *os) {
    *os << c.length << " bytes in " << c.kb << " Kb parts";
}

class LargeFiles : public ::testing::TestWithParam<LargeCase> {
  protected:
    void SetUp() override {
        mkdir((dir / "parts").c_str(), 0755);
        mkdir((dir / "out").c_str(), 0755);
    }
    RunResult run(const std::vector<std::string> &args) {
        return run_dorvane(args, "", dir.path());
    }
    TempDir dir;
};

// Just under 4 GiB keeps the 8-byte header; 4 GiB and more take the 16-byte
// one. 4194303 Kb is the largest part a FAT32 volume holds.
std::vector<LargeCase> large_cases() {
    return {
        {"FourGiBLess1In4194303Kb", FOUR_GIB - 1, 4194303},
        {"FourGiBLess1In1000000Kb", FOUR_GIB - 1, 1000000},
        {"FourGiBIn4194303Kb", FOUR_GIB, 4194303},
        {"FourGiBIn1000000Kb", FOUR_GIB, 1000000},
        {"FourGiBPlus5In4194303Kb", FOUR_GIB + 5, 4194303},
        {"FourGiBPlus5In1000000Kb", FOUR_GIB + 5, 1000000},
    };
}

TABLE_ROWS(LargeFiles, large_cases());

TEST_P(LargeFiles, SplitAndJoinBackByteForByte) {
    const LargeCase c = GetParam();
    if (free_bytes(dir.path()) < 2 * c.length + 256 * KB * KB)
        GTEST_SKIP() << "needs " << (2 * c.length >> 30) << " GiB free in " << dir.path();
    const std::string header = set_header("img", c.length);
    const std::uint64_t part = c.kb * KB;
    const std::vector<Mark> marks = marks_for(c.length, part, header.size());
    write_sparse_file(dir / "disk.img", c.length, marks);
    const std::uint64_t count = (c.length + header.size() + part - 1) / part;
    const std::vector<std::string> names = part_names("parts/disk", count);
    std::vector<std::string> paths;
    for (const std::string &name : names)
        paths.push_back(dir / name);

    RunResult split = run({"d", "disk.img", std::to_string(c.kb), "parts"});
    EXPECT_EQ(split.out, disassembly_log("disk.img", std::to_string(c.kb), names));
    ASSERT_EQ(split.status, 0);
    std::string listing;
    for (std::size_t k = 0; k < count; ++k) {
        listing += (k ? " " : "") + names[k].substr(6);
        const std::uint64_t expected =
            k + 1 < count ? part : c.length + header.size() - (count - 1) * part;
        EXPECT_EQ(size_of(paths[k]), expected) << names[k];
    }
    EXPECT_EQ(list_dir(dir / "parts"), listing);
    EXPECT_TRUE(read_range(paths[0], 0, header.size()) == header) << "part 1's header";
    for (const Mark &mark : marks)
        EXPECT_TRUE(read_across(paths, part, mark.offset + header.size(), mark.bytes.size()) ==
                    mark.bytes)
            << "the source's bytes from " << mark.offset;

    RunResult join = run({"a", "parts/disk", "out"});
    EXPECT_EQ(join.out, assembly_log("parts/disk", "out/disk", names));
    EXPECT_EQ(join.status, 0);
    for (const std::string &path : paths)
        unlink(path.c_str());
    EXPECT_EQ(size_of(dir / "out/disk.img"), c.length);
    EXPECT_EQ(
        std::system(("cmp -s '" + dir / "disk.img" + "' '" + dir / "out/disk.img" + "'").c_str()),
        0)
        << "the rebuilt file differs from the source";
}

// A file past 4 GiB in parts of 256 Kb: 16,385 parts, numbered in full past
// 9999, the first with the 16-byte header and the last with the 21 bytes
// left. Only the split: the join of more than 999 parts is tested on small
// files, and the 16-byte header's join above.
TEST(LargeFileInSmallParts, NumbersRunPastTenThousand) {
    TempDir dir;
    mkdir((dir / "parts").c_str(), 0755);
    const std::uint64_t length = FOUR_GIB + 5;
    if (free_bytes(dir.path()) < length + 512 * KB * KB)
        GTEST_SKIP() << "needs " << (length >> 30) << " GiB free in " << dir.path();
    const std::string head = random_bytes(256 * KB, 61);
    const std::string tail = random_bytes(4 * KB, 62);
    write_sparse_file(dir / "disk.img", length, {{0, head}, {length - tail.size(), tail}});
    const std::vector<std::string> names = part_names("parts/disk", 16385);

    RunResult split = run_dorvane({"d", "disk.img", "256", "parts"}, "", dir.path());
    EXPECT_EQ(split.out, disassembly_log("disk.img", "256", names));
    ASSERT_EQ(split.status, 0);
    EXPECT_EQ(dir_names(dir / "parts").size(), 16385u);
    EXPECT_TRUE(read_file(dir / "parts/disk.001") ==
                long_header_bytes("img", length) + head.substr(0, 256 * KB - 16));
    EXPECT_EQ(size_of(dir / "parts/disk.10000"), 256 * KB);
    EXPECT_EQ(size_of(dir / "parts/disk.16384"), 256 * KB);
    EXPECT_TRUE(read_file(dir / "parts/disk.16385") == tail.substr(tail.size() - 21));
    EXPECT_FALSE(exists(dir / "parts/disk.16386"));
}

} // namespace
