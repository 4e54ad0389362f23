// A card writer for the kill campaign: it writes SOURCE onto CARD as
// /FOLDER/NAME through the card library, one chunk each time it reads a byte
// from stdin, and says how far it got on stdout:
//
//   card_writer CARD SOURCE /FOLDER/NAME [DIE_AT_WRITE]
//
//   stdout: "wrote N" before each chunk (and once all is written), "deleted
//   /FOLDER/NAME" for each file the library deletes to make room, "closed after W
//   device writes" at the end. The test holds it between chunks, so a kill from outside
//   lands after exactly N bytes. With DIE_AT_WRITE the writer kills itself
//   just before its device write number DIE_AT_WRITE (counted from 1, mount
//   repairs included), which stops it inside a library call.
//
// exit status: 0 written and closed, 2 usage, 3 the library refused, 4 the
// test went away.
#include "device.h"
#include "jekt.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kChunk = 64 * 1024;
long g_writes = 0; // device writes so far

// The real device, with every write counted.
class CountingDevice final : public jekt::Device {
public:
    CountingDevice(std::unique_ptr<jekt::Device> real, long die_at) : real_(std::move(real)), die_at_(die_at) {}
    long long read_at(uint64_t offset, void *buffer, size_t length) override {
        return real_->read_at(offset, buffer, length);
    }
    long long write_at(uint64_t offset, const void *buffer, size_t length) override {
        if (++g_writes == die_at_)
            ::raise(SIGKILL);
        return real_->write_at(offset, buffer, length);
    }
    int geometry(uint64_t *size_bytes, uint32_t *sector_size) override {
        return real_->geometry(size_bytes, sector_size);
    }
    int lock(jekt::CardAccess access) override { return real_->lock(access); }
    void share() override { real_->share(); }
    std::string holder() override { return real_->holder(); }

private:
    std::unique_ptr<jekt::Device> real_;
    long die_at_;
};

void say(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Waits for the test's go-ahead; false when the test is gone.
bool go_on() {
    char byte;
    return ::read(STDIN_FILENO, &byte, 1) == 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: card_writer CARD SOURCE /FOLDER/NAME [DIE_AT_WRITE]\n");
        return 2;
    }
    const std::string card = argv[1], target = argv[3];
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<char> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const long die_at = argc == 5 ? std::atol(argv[4]) : 0;
    jekt::set_device_opener([card, die_at](const std::string &name, int *error) -> std::unique_ptr<jekt::Device> {
        auto real = jekt::open_system_device(name, error);
        if (!real || name != card)
            return real;
        return std::make_unique<CountingDevice>(std::move(real), die_at);
    });
    CL_Marl_Start();
    // Files deleted to make room, so that the test no longer expects them.
    CL_Marl_File_Delete_Callback_Register([](int, int length, const char *path) {
        std::printf("deleted %.*s\n", length, path);
        std::fflush(stdout);
    });
    stDEV_DESC dev{};
    if (int rc = CL_Marl_Device_Open(card.c_str(), card.c_str(), JEKT_OPEN_WRITE, &dev); rc != 0) {
        std::fprintf(stderr, "card_writer: cannot open %s: code %d\n", card.c_str(), rc);
        return 3;
    }
    const int fd = CL_Marl_File_Open(&dev, target.c_str(), "w", 0, 0, 0);
    if (fd == -1) {
        std::fprintf(stderr, "card_writer: cannot create %s\n", target.c_str());
        return 3;
    }
    for (size_t done = 0;;) {
        say("wrote " + std::to_string(done));
        if (!go_on())
            return 4;
        if (done == data.size())
            break;
        const int n = int(std::min(kChunk, data.size() - done));
        if (CL_Marl_File_Write(&dev, data.data() + done, n, fd) != n) {
            std::fprintf(stderr, "card_writer: writing %s failed after %zu bytes\n", target.c_str(), done);
            return 3;
        }
        done += size_t(n);
    }
    if (CL_Marl_File_Close(&dev, fd) != 0) {
        std::fprintf(stderr, "card_writer: closing %s failed\n", target.c_str());
        return 3;
    }
    CL_Marl_Device_Close(&dev);
    CL_Marl_Stop();
    say("closed after " + std::to_string(g_writes) + " device writes");
    return 0;
}
