#include "files/host.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class HostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/dorvane-host-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string file(const std::string &name, const std::string &bytes) {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string dir;
};

TEST_F(HostTest, AShortReadFails) {
    Stream s = open_file(file("nine", "123456789"), OpenMode::read);
    ASSERT_TRUE(s);
    unsigned char buf[16];
    EXPECT_FALSE(transfer_block(Direction::read, buf, 10, s));
}

TEST_F(HostTest, AWholeReadSucceedsAndAReadOfZeroFails) {
    Stream s = open_file(file("nine", "123456789"), OpenMode::read);
    ASSERT_TRUE(s);
    unsigned char buf[16];
    EXPECT_FALSE(transfer_block(Direction::read, buf, 0, s));
    EXPECT_TRUE(transfer_block(Direction::read, buf, 9, s));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 9), "123456789");
}

TEST_F(HostTest, AWriteOfZeroSucceedsAndWritesNothing) {
    std::string path = dir + "/out";
    Stream s = open_file(path, OpenMode::create);
    ASSERT_TRUE(s);
    unsigned char buf[1] = {'x'};
    EXPECT_TRUE(transfer_block(Direction::write, buf, 0, s));
    EXPECT_TRUE(close_file(s));
    EXPECT_FALSE(s);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(HostTest, CreateEmptiesAnExistingFile) {
    std::string path = file("old", "old contents");
    Stream s = open_file(path, OpenMode::create);
    ASSERT_TRUE(s);
    unsigned char buf[3] = {'n', 'e', 'w'};
    EXPECT_TRUE(transfer_block(Direction::write, buf, 3, s));
    EXPECT_TRUE(close_file(s));
    Stream r = open_file(path, OpenMode::read);
    EXPECT_EQ(file_length(r), 3u);
}

TEST_F(HostTest, LengthOfAnEmptyFileIsZeroAndReadingStartsAtTheFront) {
    Stream empty = open_file(file("empty", ""), OpenMode::read);
    ASSERT_TRUE(empty);
    EXPECT_EQ(file_length(empty), 0u);
    Stream s = open_file(file("abc", "abc"), OpenMode::read);
    EXPECT_EQ(file_length(s), 3u);
    unsigned char buf[1];
    ASSERT_TRUE(transfer_block(Direction::read, buf, 1, s));
    EXPECT_EQ(buf[0], 'a');
}

TEST_F(HostTest, OnlyRegularFilesOpenForReading) {
    EXPECT_FALSE(file_exists(dir));
    EXPECT_FALSE(open_file(dir, OpenMode::read));
    EXPECT_FALSE(file_exists(dir + "/missing"));
    EXPECT_FALSE(open_file(dir + "/missing", OpenMode::read));
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(file_exists(fifo)); // and does not hang waiting for a writer
    EXPECT_TRUE(file_exists(file("here", "x")));
}

TEST_F(HostTest, CreateFailsInAMissingFolder) {
    EXPECT_FALSE(open_file(dir + "/no/such/file", OpenMode::create));
}

TEST_F(HostTest, FreeBytesAreThoseOfTheFolderWrittenInto) {
    std::uint64_t here = free_bytes_at(dir + "/part.001");
    EXPECT_GT(here, 0u);
    EXPECT_LT(here, UINT64_MAX);
    // A folder that cannot be queried does not stand in the way.
    EXPECT_EQ(free_bytes_at(dir + "/missing/part.001"), UINT64_MAX);
}

TEST_F(HostTest, SameFileFollowsIdentityNotNames) {
    std::string a = file("a", "x");
    std::string link = dir + "/link";
    ASSERT_EQ(::link(a.c_str(), link.c_str()), 0);
    EXPECT_TRUE(same_file(a, link));
    EXPECT_TRUE(same_file(a, dir + "/./a"));
    EXPECT_FALSE(same_file(a, file("b", "x")));
    EXPECT_FALSE(same_file(a, dir + "/missing"));
}

} // namespace
