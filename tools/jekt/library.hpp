// Scoped use of the card library: the library itself, an open card and an
// open card file. Each closes what it opened when it goes out of scope.
#pragma once

#include <string>
#include <vector>

#include "jekt.h"

namespace jektcli {

// "code 45 (no such folder)".
std::string describe_code(int code);

// Starts the card library and listens to its log: lines are shown on stderr
// with JEKT_LOG=1, and the files the mount or a read found damaged are kept
// so that every command reports them the same way.
class Library {
public:
    Library();
    ~Library();
    // "file /FOLDER/NAME: why" or "entry /FOLDER slot N: why" for everything
    // found damaged so far, names escaped.
    static std::vector<std::string> damage_found();
    // Why the library last refused to open a card, in words, or empty.
    static std::string refusal();
    // Why /FOLDER/NAME cannot be believed, or empty.
    static std::string damage_of(const std::string &card_path);
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
};

// Refuses what every command refuses before it mounts: fixed disks, paths
// that cannot be opened (for reading and writing when `write`), and disks
// whose partition table the library cannot read, with the same message for
// each. Returns the disk's size in sectors.
uint32_t probe_card_disk(const std::string &path, bool write = false);

class Card {
public:
    // read: read-only, nothing is written (repairs stay in memory);
    // write: alone, to write it; repair: the ordinary open, which writes
    // its repairs to the card.
    enum class Use { read, write, repair };
    // Refuses paths that cannot be opened as `use` needs, fixed disks and
    // cards without a card file system partition, then mounts the card:
    // shared with other readers, or alone to write it.
    explicit Card(std::string path, Use use = Use::read);
    ~Card();
    Card(const Card &) = delete;
    Card &operator=(const Card &) = delete;

    stDEV_DESC *dev() { return &dev_; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
    stDEV_DESC dev_{};
};

class CardFile {
public:
    // mode "r" or "w"; throws Failure when the library refuses.
    CardFile(Card &card, const std::string &card_path, const char *mode);
    ~CardFile();
    CardFile(const CardFile &) = delete;
    CardFile &operator=(const CardFile &) = delete;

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
    Card &card_;
    std::string card_path_;
    int fd_;
};

} // namespace jektcli
