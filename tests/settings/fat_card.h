// A small card image whose FAT32 partition holds SETTING, reached through
// mtools or through a mounted loop device (root only).
#pragma once

#include "loop_device.h"

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace settings_test {

class FatCard {
public:
    // An image with an MBR whose FAT32 partition starts at sector 2048;
    // `withSetting` creates the folder SETTING on it.
    explicit FatCard(bool withSetting = true);
    ~FatCard();

    const std::string &image() const { return image_; }
    bool ok() const { return ok_; }

    // Attaches the image with partition scanning and mounts its FAT32
    // partition; empty with *why set when that is impossible here.
    std::string Mount(std::string *why);
    // The device whose mount holds the file system: the card's loop device,
    // or one over the partition alone where the kernel makes no partitions.
    const std::string &loop() const { return device_; }

private:
    QTemporaryDir dir_;
    std::string image_;
    bool ok_ = false;
    std::unique_ptr<cardtools_test::LoopDevice> loop_;
    std::string mountPoint_;
    std::string offsetLoop_;
    std::string device_;
};

} // namespace settings_test
