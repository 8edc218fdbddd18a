// Telling removable media on Linux from the kernel's tables, read from copies
// of them: the mount table's text and a small sysfs tree.
#include "files/removable_linux.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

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
    // A mapped device (dm-crypt, LVM) numbered `number`, onto the devices
    // (paths under devices/) in `slaves`.
    void mapped(const std::string &name, const std::string &number,
                const std::vector<std::string> &slaves) {
        const fs::path device = fs::path(sys) / "devices/virtual/block" / name;
        fs::create_directories(device / "slaves");
        std::ofstream(device / "removable") << "0\n";
        for (const std::string &slave : slaves) {
            const fs::path target = fs::path(sys) / "devices" / slave;
            fs::create_symlink(target, device / "slaves" / target.filename());
        }
        fs::create_directories(fs::path(sys) / "dev/block");
        fs::create_symlink(device, fs::path(sys) / "dev/block" / number);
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

// What desktops mount for an encrypted stick is /dev/mapper/luks-...: the
// stick is found below it, through the mapper's slaves, however deep (LVM on
// LUKS). SD cards in a reader say they are fixed.
TEST_F(Sysfs, MappedDevicesAndMemoryCardsAreFollowedToTheirMedium) {
    const std::string stick = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0";
    disk(stick + "/block/sdb", "8:17", "0");
    disk("pci0000:00/0000:00:05.0/virtio1/block/vda", "254:1", "0");
    disk("platform/fe320000.mmc/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0", "179:1", "0");
    mapped("dm-0", "253:0", {stick + "/block/sdb/sdb1"});
    mapped("dm-1", "253:1", {"virtual/block/dm-0"});
    mapped("dm-2", "253:2", {"pci0000:00/0000:00:05.0/virtio1/block/vda/vda1"});
    mapped("dm-3", "253:3",
           {"pci0000:00/0000:00:05.0/virtio1/block/vda/vda1", stick + "/block/sdb/sdb1"});
    mapped("dm-4", "253:4", {});
    EXPECT_TRUE(removable_block_device(sys, 253, 0)) << "LUKS on a USB stick";
    EXPECT_TRUE(removable_block_device(sys, 253, 1)) << "LVM on LUKS on a USB stick";
    EXPECT_FALSE(removable_block_device(sys, 253, 2)) << "LUKS on a fixed disk";
    EXPECT_TRUE(removable_block_device(sys, 253, 3)) << "a volume that spans a stick";
    EXPECT_FALSE(removable_block_device(sys, 253, 4)) << "a mapper onto nothing";
    EXPECT_TRUE(removable_block_device(sys, 179, 1)) << "an SD card that says it is fixed";
    // A card on the MMC bus, whatever its block device's name.
    disk("platform/sdhci.1/mmc_host/mmc1/mmc1:0001/block/card0", "180:1", "0");
    EXPECT_FALSE(removable_block_device(sys, 180, 1)) << "no bus known yet";
    fs::create_directories(fs::path(sys) / "bus/mmc");
    fs::create_symlink(fs::path(sys) / "bus/mmc",
                       fs::path(sys) /
                           "devices/platform/sdhci.1/mmc_host/mmc1/mmc1:0001/subsystem");
    EXPECT_TRUE(removable_block_device(sys, 180, 1)) << "a card on the MMC bus";
}

// A mapper tree that loops is walked a bounded number of times.
TEST_F(Sysfs, AMapperLoopEnds) {
    mapped("dm-5", "253:5", {});
    fs::create_symlink(fs::path(sys) / "devices/virtual/block/dm-5",
                       fs::path(sys) / "devices/virtual/block/dm-5/slaves/dm-5");
    EXPECT_FALSE(removable_block_device(sys, 253, 5));
}

} // namespace
