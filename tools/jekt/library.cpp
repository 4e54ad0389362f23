#include "library.hpp"

#include "card_lock.h"

#include "device.hpp"
#include "errors.hpp"

namespace jektcli {

namespace {

const char* code_text(int code) {
    switch (code) {
    case JEKT_E_NOMEM: return "out of memory";
    case JEKT_E_NO_HANDLE: return "no device handle";
    case JEKT_E_PARTITION_SETUP: return "the partition cannot be set up";
    case JEKT_E_EMPTY_FOLDER_NAME: return "empty folder name";
    case JEKT_E_TOO_MANY_FOLDERS: return "too many folders on the card";
    case JEKT_E_CLOSE_NO_PARTITION: return "no partition to close";
    case JEKT_E_SEEK: return "positioning on the device failed";
    case JEKT_E_READ: return "reading the device failed";
    case JEKT_E_WRITE: return "writing the device failed";
    case JEKT_E_OPEN: return "the device cannot be opened or its folders cannot be mounted";
    case JEKT_E_NO_PARTITION: return "no mounted partition";
    case JEKT_E_NO_FOLDER: return "no such folder";
    case JEKT_E_UNKNOWN_DEVICE: return "unknown device";
    case JEKT_E_BUSY: return "the card is in use by another process";
    default: return "library error";
    }
}

} // namespace

std::string describe_code(int code) {
    return "code " + std::to_string(code) + " (" + code_text(code) + ")";
}

Library::Library() {
    int code = CL_Marl_Start();
    if (code != JEKT_OK)
        throw Failure("cannot start the card library: " + describe_code(code));
}

Library::~Library() { CL_Marl_Stop(); }

Card::Card(std::string path, Use use) : path_(std::move(path)) {
    check_card_device(path_);
    check_device_path(path_);
    if (CL_Marl_Check_Marl_partition(path_.c_str()) != JEKT_PARTITION_PRESENT)
        throw Failure("cannot open card " + path_ + ": no card file system partition");
    int code = CL_Marl_Device_Open(path_.c_str(), path_.c_str(), use == Use::write ? JEKT_OPEN_WRITE : 0, &dev_);
    if (code == JEKT_E_BUSY) {
        std::string holder = jekt::card_holder(path_);
        throw Failure("cannot open card " + path_ + ": in use by " +
                      (holder.empty() ? std::string("another process") : holder) + "; waited " +
                      std::to_string(jekt::lock_wait_ms()) + " ms, try again when it is done");
    }
    if (code != JEKT_OK)
        throw Failure("cannot open card " + path_ + ": " + describe_code(code));
}

Card::~Card() { CL_Marl_Device_Close(&dev_); }

CardFile::CardFile(Card& card, const std::string& card_path, const char* mode)
    : card_(card), card_path_(card_path) {
    fd_ = CL_Marl_File_Open(card.dev(), card_path.c_str(), mode, 0, 0, 0);
    if (fd_ == 0) // never a handle; keep the destructor from closing it
        fd_ = -1;
    if (fd_ == -1)
        throw Failure("cannot open " + card_path + " on " + card.path());
}

CardFile::~CardFile() {
    if (fd_ != -1)
        CL_Marl_File_Close(card_.dev(), fd_);
}

void CardFile::close() {
    int fd = fd_;
    fd_ = -1;
    if (CL_Marl_File_Close(card_.dev(), fd) != 0)
        throw Failure("closing " + card_path_ + " on " + card_.path() + " failed");
}

} // namespace jektcli
