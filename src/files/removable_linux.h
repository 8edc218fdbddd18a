// Whether a Linux volume is on removable media, read from the kernel's own
// tables: the mount table and the device tree in sysfs. The tables come in as
// text and a root folder, so that the reading can be tried on copies of them.
// Nothing above the host layer includes this.
#pragma once

#include <string>

// The source (a device path such as /dev/sdb1) of the mount whose device
// number is major:minor in `mountinfo`, the text of /proc/self/mountinfo;
// empty when no mount has that number.
std::string mount_source(const std::string &mountinfo, unsigned major, unsigned minor);

// True when the block device major:minor, in the sysfs tree at `sys` (/sys),
// is removable media: it or a device it hangs from is marked removable, hangs
// from a USB bus or is an SD or MMC card (USB disks and card readers often say
// they are fixed); or a device it is mapped onto is, down through dm-crypt
// and LVM to the physical device.
bool removable_block_device(const std::string &sys, unsigned major, unsigned minor);
