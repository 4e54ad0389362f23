// Reading a 256 MiB recording through `jekt mount` with cat, against
// `jekt get` of the same file and cat of the same bytes in a plain file.
// The image and the plain file are warm in the page cache; the mount is made
// afresh for every round, so its first read goes through the card library
// (first read), and a second cat in the same mount is served from the
// kernel's cache of the mounted file (again). Best of five rounds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "bench_common.hpp"

namespace jektbench {
namespace {

namespace fs = std::filesystem;

constexpr const char *kImage = "bench-mount.img";
constexpr const char *kFolder = "DRIVING";
constexpr const char *kName = "20240101_120000_R1.mp4";
constexpr const char *kPlain = "bench-mount-plain.mp4";
constexpr const char *kMountPoint = "bench-mount-mnt";
constexpr uint64_t kFileBytes = 256 * kMiB;
constexpr int kRounds = 5;

void shell(const std::string &command) {
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// BENCH_COLD=1 (root): every timed read starts with an empty page cache, as
// a card just plugged in does; the warm figures flatter the plain file, whose
// bytes the kernel hands out without any file system work.
bool cold() {
    const char *v = std::getenv("BENCH_COLD");
    return v && std::string(v) == "1";
}

double timed(const std::string &command) {
    if (cold())
        shell("sync && echo 3 > /proc/sys/vm/drop_caches");
    Stopwatch watch;
    shell(command);
    return watch.seconds();
}

void make_image() {
    if (fs::exists(kImage))
        return;
    std::printf("making %s (2 GiB card with one 256 MiB file)\n", kImage);
    const std::string part = std::string(kImage) + ".part";
    make_card_image(part, 2048);
    {
        jektcli::Library library;
        jektcli::Card card(part, jektcli::Card::Use::write);
        if (!write_card_file(card, std::string("/") + kFolder + "/" + kName, kFileBytes, 1 << 20, 7))
            throw std::runtime_error("cannot write the 256 MiB file");
    }
    fs::rename(part, kImage);
}

int run() {
    warn_if_instrumented();
    make_image();
    const std::string jekt = JEKT_CLI_PATH;
    const std::string card_path = std::string("/") + kFolder + "/" + kName;
    fs::create_directories(kMountPoint);
    shell(jekt + " get " + kImage + " " + card_path + " " + kPlain + " --force > /dev/null");
    shell("cat " + std::string(kImage) + " > /dev/null"); // warm, as the plain file is

    double mount = 1e9, again = 1e9, get = 1e9, plain = 1e9;
    const std::string mounted = std::string(kMountPoint) + "/" + kFolder + "/" + kName;
    for (int round = 0; round < kRounds; ++round) {
        shell(jekt + " mount " + kImage + " " + kMountPoint);
        mount = std::min(mount, timed("cat " + mounted + " > /dev/null"));
        again = std::min(again, timed("cat " + mounted + " > /dev/null"));
        shell(jekt + " umount " + kMountPoint);
        get = std::min(get,
                       timed(jekt + " get " + kImage + " " + card_path + " bench-mount-get.mp4 --force > /dev/null"));
        plain = std::min(plain, timed("cat " + std::string(kPlain) + " > /dev/null"));
    }
    const double mib = double(kFileBytes) / double(kMiB);
    char figures[256];
    std::snprintf(figures, sizeof figures,
                  "cat through the mount %.0f MiB/s (first read), %.0f MiB/s (again); jekt get %.0f MiB/s; "
                  "cat of a plain file %.0f MiB/s",
                  mib / mount, mib / again, mib / get, mib / plain);
    char ratio[96];
    std::snprintf(ratio, sizeof ratio, "mount / plain file %.2f (first read), %.2f (again)", plain / mount,
                  plain / again);
    report(cold() ? "bench_mount (cold page cache)" : "bench_mount (warm page cache)", figures, ratio, ">= 0.80",
           plain / mount >= 0.8);
    fs::remove("bench-mount-get.mp4");
    return 0;
}

} // namespace
} // namespace jektbench

int main() {
    return jektbench::bench_main("bench_mount", jektbench::run);
}
