// Telling removable media on Linux from the kernel's tables, read from copies
// of them: the mount table's text and a small sysfs tree.
#include "files/removable_linux.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(MountSource, IsReadFromTheLineOfTheDevice) {
    const std::string mountinfo =
        "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
        "61 22 0:52 / /media/me/STICK rw,nosuid shared:30 master:2 - fuseblk /dev/sdb1 rw\n"
        "70 22 0:60 / /mnt/ram rw - tmpfs tmpfs rw,size=64k\n";
    EXPECT_EQ(mount_source(mountinfo, 0, 52), "/dev/sdb1");
    EXPECT_EQ(mount_source(mountinfo, 254, 1), "/dev/vda1");
    EXPECT_EQ(mount_source(mountinfo, 0, 60), "tmpfs");
    EXPECT_EQ(mount_source(mountinfo, 0, 5), "");
    EXPECT_EQ(mount_source("61 22 0:52 / /m rw\n", 0, 52), "") << "a line cut short";
}

class Sysfs : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/dorvane-sysfs-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        sys = name;
    }
    void TearDown() override { fs::remove_all(sys); }
    // A disk at `device` (under devices/) with one partition, numbered
    // `number` (major:minor) and marked removable or not.
    void disk(const std::string &device, const std::string &number, const char *removable) {
        const fs::path disk_path = fs::path(sys) / "devices" / device;
        fs::create_directories(disk_path / (disk_path.filename().string() + "1"));
        std::ofstream(disk_path / "removable") << removable << "\n";
        fs::create_directories(fs::path(sys) / "dev/block");
        fs::create_symlink(disk_path / (disk_path.filename().string() + "1"),
                           fs::path(sys) / "dev/block" / number);
    }
    std::string sys;
};

TEST_F(Sysfs, ADiskMarkedRemovableOrOnAUsbBusIsRemovable) {
    disk("pci0000:00/0000:00:05.0/virtio1/block/vda", "254:1", "0");
    disk("platform/floppy.0/block/fd0", "2:1", "1");
    disk("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "8:17",
         "0");
    EXPECT_FALSE(removable_block_device(sys, 254, 1)) << "a fixed disk";
    EXPECT_TRUE(removable_block_device(sys, 2, 1)) << "marked removable";
    EXPECT_TRUE(removable_block_device(sys, 8, 17)) << "a USB disk that says it is fixed";
    EXPECT_FALSE(removable_block_device(sys, 7, 0)) << "a device not in the tree";
}

} // namespace
