/*
 * Wraps the card library's start, card open and file open in objects that undo them on
 * destruction, and turns its return codes into Failure messages. The library explains damage and
 * refusals only in its log lines, so a handler installed by Library picks these out into one
 * process-wide log. Card and CardFile consult that log after a failed open to say why. A Library
 * must therefore exist before a Card, and a Card must outlive its CardFiles.
 */
#include "library.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "card_lock.h"

#include "device.hpp"
#include "errors.hpp"
#include "printable.hpp"

namespace jektcli {

namespace {

const char *code_text(int code) {
    switch (code) {
    case JEKT_E_NOMEM:
        return "out of memory";
    case JEKT_E_NO_HANDLE:
        return "no device handle";
    case JEKT_E_PARTITION_SETUP:
        return "the partition cannot be set up";
    case JEKT_E_EMPTY_FOLDER_NAME:
        return "empty folder name";
    case JEKT_E_TOO_MANY_FOLDERS:
        return "too many folders on the card";
    case JEKT_E_CLOSE_NO_PARTITION:
        return "no partition to close";
    case JEKT_E_SEEK:
        return "positioning on the device failed";
    case JEKT_E_READ:
        return "reading the device failed";
    case JEKT_E_WRITE:
        return "writing the device failed";
    case JEKT_E_OPEN:
        return "the device cannot be opened or its folders cannot be mounted";
    case JEKT_E_NO_PARTITION:
        return "no mounted partition";
    case JEKT_E_NO_FOLDER:
        return "no such folder";
    case JEKT_E_UNKNOWN_DEVICE:
        return "unknown device";
    case JEKT_E_BUSY:
        return "the card is in use by another process";
    default:
        return "library error";
    }
}

constexpr std::string_view kDamagePrefix = "[ERROR]damaged ";
constexpr std::string_view kRefusalPrefix = "[ERROR]refused card: ";

// What the library found damaged: "file /FOLDER/NAME: why" or "entry ...".
struct DamageLog {
    std::mutex lock;
    std::vector<std::string> lines;
    std::string refusal; // why the last open refused the card
};
// Created on first use and shared by the handler and the static Library functions; each of them
// takes the lock before touching it.
DamageLog &damage_log() {
    static DamageLog log;
    return log;
}

// Every line is echoed first when JEKT_LOG is exactly "1", a setting read once per process. After
// that only two prefixes matter: a refusal replaces the previous one, and a damage line is stored
// without its prefix. Other lines are dropped.
void on_library_line(const char *line, void *) {
    static const bool show = [] {
        const char *v = std::getenv("JEKT_LOG");
        return v && std::strcmp(v, "1") == 0;
    }();
    if (show)
        std::fputs(line, stderr);
    std::string_view text(line);
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    DamageLog &log = damage_log();
    std::lock_guard<std::mutex> guard(log.lock);
    if (text.starts_with(kRefusalPrefix)) {
        log.refusal = text.substr(kRefusalPrefix.size());
        return;
    }
    if (!text.starts_with(kDamagePrefix))
        return;
    text.remove_prefix(kDamagePrefix.size());
    // The same damage can be logged again, for example at the mount and at a later read, and is
    // kept only once.
    for (const std::string &known : log.lines)
        if (known == text)
            return;
    log.lines.emplace_back(text);
}

} // namespace

std::vector<std::string> Library::damage_found() {
    DamageLog &log = damage_log();
    std::lock_guard<std::mutex> guard(log.lock);
    std::vector<std::string> lines;
    for (const std::string &line : log.lines)
        lines.push_back(printable(line));
    return lines;
}

// The ": " at the end of the prefix makes the whole path match: a search for /REC/clip1 does not
// pick up a line about /REC/clip10. The first matching line wins, and an empty result means
// nothing was logged against this file.
std::string Library::damage_of(const std::string &card_path) {
    const std::string prefix = "file " + card_path + ": ";
    DamageLog &log = damage_log();
    std::lock_guard<std::mutex> guard(log.lock);
    for (const std::string &line : log.lines)
        if (line.starts_with(prefix))
            return printable(line.substr(prefix.size()));
    return {};
}

std::string Library::refusal() {
    DamageLog &log = damage_log();
    std::lock_guard<std::mutex> guard(log.lock);
    return printable(log.refusal);
}

std::string describe_code(int code) {
    return "code " + std::to_string(code) + " (" + code_text(code) + ")";
}

// The handler is installed before the start so that lines logged during the start are caught as
// well. The destructor goes the other way round and removes it only after the stop.
Library::Library() {
    jekt_set_log_handler(on_library_line, nullptr);
    int code = CL_Marl_Start();
    if (code != JEKT_OK)
        throw Failure("cannot start the card library: " + describe_code(code));
}

Library::~Library() {
    CL_Marl_Stop();
    jekt_set_log_handler(nullptr, nullptr);
}

// Two checks on the path come before the library is asked for the disk information, so an
// unsuitable path gets its own message instead of a library code.
uint32_t probe_card_disk(const std::string &path, bool write) {
    check_card_device(path);
    check_device_path(path, write);
    stDEVICE_INFO info{};
    int code = CL_Marl_Get_Master_Device_Info(path.c_str(), &info);
    if (code != JEKT_OK)
        throw Failure("cannot open card " + path + ": " + describe_code(code));
    return info.sectors;
}

// Probes the disk, then looks for a card file system partition, and only then mounts. Anything
// other than Use::read also asks the probe for write access.
Card::Card(std::string path, Use use) : path_(std::move(path)) {
    probe_card_disk(path_, use != Use::read);
    if (CL_Marl_Check_Marl_partition(path_.c_str()) != JEKT_PARTITION_PRESENT)
        throw Failure("cannot open card " + path_ + ": no card file system partition");
    // A repair passes no flag at all, which is the ordinary open that writes its repairs to the
    // card.
    const int flags = use == Use::read ? JEKT_OPEN_READONLY : use == Use::write ? JEKT_OPEN_WRITE : 0;
    int code = CL_Marl_Device_Open(path_.c_str(), path_.c_str(), flags, &dev_);
    // The lock holder is looked up only for the message, and "another process" stands in when no
    // name comes back.
    if (code == JEKT_E_BUSY) {
        std::string holder = jekt::card_holder(path_);
        throw Failure("cannot open card " + path_ + ": in use by " +
                      (holder.empty() ? std::string("another process") : holder) + "; waited " +
                      std::to_string(jekt::lock_wait_ms()) + " ms, try again when it is done");
    }
    if (code != JEKT_OK) {
        // The logged refusal says more than the code, so the code is used only when there is none.
        const std::string why = Library::refusal();
        throw Failure("cannot open card " + path_ + ": " + (why.empty() ? describe_code(code) : why));
    }
    // The mount may succeed although some files are damaged. These are warnings on stderr, so they
    // do not mix with a command's normal output.
    for (const std::string &line : Library::damage_found())
        std::fprintf(stderr, "jekt: warning: damaged %s\n", line.c_str());
}

Card::~Card() {
    CL_Marl_Device_Close(&dev_);
}

CardFile::CardFile(Card &card, const std::string &card_path, const char *mode) : card_(card), card_path_(card_path) {
    fd_ = CL_Marl_File_Open(card.dev(), card_path.c_str(), mode, 0, 0, 0);
    if (fd_ == 0) // never a handle; keep the destructor from closing it
        fd_ = -1;
    // Both 0 and -1 end here as a failed open. The reason is added only if the library has logged
    // damage for this very path.
    if (fd_ == -1) {
        std::string why = Library::damage_of(card_path);
        throw Failure("cannot open " + printable(card_path) + " on " + card.path() +
                      (why.empty() ? std::string() : ": the file is damaged: " + why));
    }
}

CardFile::~CardFile() {
    if (fd_ != -1)
        CL_Marl_File_Close(card_.dev(), fd_);
}

// The handle is forgotten before the close is attempted, so when a failed close throws, the
// destructor does not close it a second time.
void CardFile::close() {
    int fd = fd_;
    fd_ = -1;
    if (CL_Marl_File_Close(card_.dev(), fd) != 0)
        throw Failure("closing " + card_path_ + " on " + card_.path() + " failed");
}

} // namespace jektcli
