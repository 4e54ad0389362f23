// Scoped use of the card library: the library itself, an open card and an
// open card file. Each closes what it opened when it goes out of scope.
#pragma once

#include <string>

#include "jekt.h"

namespace jektcli {

// "code 45 (no such folder)".
std::string describe_code(int code);

class Library {
public:
    Library();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

class Card {
public:
    enum class Use { read, write };
    // Refuses paths that cannot be opened read-write, fixed disks and
    // cards without a card file system partition, then mounts the card:
    // shared with other readers, or alone to write it.
    explicit Card(std::string path, Use use = Use::read);
    ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    stDEV_DESC* dev() { return &dev_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    stDEV_DESC dev_{};
};

class CardFile {
public:
    // mode "r" or "w"; throws Failure when the library refuses.
    CardFile(Card& card, const std::string& card_path, const char* mode);
    ~CardFile();
    CardFile(const CardFile&) = delete;
    CardFile& operator=(const CardFile&) = delete;

    int fd() const { return fd_; }
    // Closes now and reports a failed close, which a destructor cannot.
    void close();
    // The handle, which the caller now closes (or discards) itself.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    Card& card_;
    std::string card_path_;
    int fd_;
};

} // namespace jektcli
