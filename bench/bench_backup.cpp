// Backup of recordings off the card: the verified copy (card read, PC write,
// fsync, read back from the disk, SHA-256 of both, NAME.sha256) against `cp`
// of the same bytes from the PC copy, and against `cp` followed by `sync` of
// the copy, which puts the bytes on the disk as the backup does. Two inputs:
// every recording of the demo card, and one 256 MiB generated file on a card
// of its own. Best of three rounds, sources warm.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "backup_copy.h"
#include "bench_common.hpp"
#include "card_file_source.h"
#include "listing.hpp"
#include "programs.hpp"

namespace fs = std::filesystem;

namespace jektbench {
namespace {

constexpr int kRounds = 3;
constexpr const char *kLargeFile = "bench-backup-large.mp4";
constexpr uint64_t kLargeBytes = 256 * kMiB;
constexpr const char *kLargeCard = "bench-backup.img";
constexpr const char *kLargeCardPath = "/DRIVING/20240101_120000_NF_C1.mp4";

struct Item {
    std::string cardPath; // "/FOLDER/NAME"
    std::string pcPath;   // the same bytes on the PC
    uint64_t bytes = 0;
};

std::string tool(const char *name) {
    return jektcli::find_program(name).value_or(std::string("/bin/") + name);
}

void run(const std::vector<std::string> &argv) {
    jektcli::ProgramResult r = jektcli::run_program(argv);
    if (r.exit_code != 0)
        throw std::runtime_error(argv[0] + " failed: " + r.output);
}

void fresh_folder(const fs::path &folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

double backup_seconds(jektcli::Card &card, const std::vector<Item> &items, const fs::path &out) {
    fresh_folder(out);
    Stopwatch watch;
    for (const Item &item : items) {
        dashview::backup::CardFileSource source(card.dev(), item.cardPath);
        if (!source.IsOpen())
            throw std::runtime_error("cannot open " + item.cardPath);
        const std::string dest = (out / fs::path(item.cardPath).filename()).string();
        auto result = dashview::backup::CopyVerified(source, dest, {});
        if (result.status != dashview::backup::CopyStatus::kOk)
            throw std::runtime_error(item.cardPath + ": " + dashview::backup::DescribeCopyStatus(result.status));
    }
    return watch.seconds();
}

double cp_seconds(const std::vector<Item> &items, const fs::path &out, bool sync) {
    fresh_folder(out);
    Stopwatch watch;
    std::vector<std::string> argv{tool("cp")};
    for (const Item &item : items)
        argv.push_back(item.pcPath);
    argv.push_back(out.string());
    run(argv);
    if (sync) {
        std::vector<std::string> files{tool("sync")};
        for (const Item &item : items)
            files.push_back((out / fs::path(item.pcPath).filename()).string());
        run(files);
    }
    return watch.seconds();
}

void measure(const std::string &name, const std::string &image, const std::vector<Item> &items) {
    uint64_t bytes = 0;
    for (const Item &item : items)
        bytes += item.bytes;
    jektcli::Library library;
    jektcli::Card card(image);
    double backup = 1e9, cp = 1e9, cpSync = 1e9;
    backup_seconds(card, items, "bench-backup-out"); // warms the sources
    cp_seconds(items, "bench-backup-cp", false);
    for (int round = 0; round < kRounds; ++round) {
        backup = std::min(backup, backup_seconds(card, items, "bench-backup-out"));
        cp = std::min(cp, cp_seconds(items, "bench-backup-cp", false));
        cpSync = std::min(cpSync, cp_seconds(items, "bench-backup-cp", true));
    }
    fs::remove_all("bench-backup-out");
    fs::remove_all("bench-backup-cp");
    const double mib = double(bytes) / double(kMiB);
    char figures[256];
    std::snprintf(figures, sizeof figures,
                  "%zu files, %.1f MiB: backup %.1f MiB/s, cp %.1f MiB/s, cp + sync %.1f MiB/s", items.size(), mib,
                  mib / backup, mib / cp, mib / cpSync);
    const double ratio = cpSync / backup;
    char result[64];
    std::snprintf(result, sizeof result, "ratio to cp + sync %.2f", ratio);
    // Beyond cp + sync the backup reads every byte back from the disk and
    // hashes it twice; a quarter of that speed still outruns a card reader.
    report(name, figures, result, ">= 0.25", ratio >= 0.25);
}

std::vector<Item> demo_items(const std::string &image) {
    jektcli::Library library;
    jektcli::Card card(image);
    std::vector<Item> items;
    for (const char *folder : {"DRIVING", "EVENT", "PARKED"})
        jektcli::for_each_file(card, folder, false, [&](const jektcli::FileEntry &f) {
            const fs::path pc = fs::path(DASHVIEW_DEMO_DIR) / "recordings" / folder / f.name;
            if (f.size > 0 && fs::exists(pc)) // a never-closed file has no PC copy of its size
                items.push_back({std::string("/") + folder + "/" + f.name, pc.string(), f.size});
        });
    return items;
}

// A recording-sized file (256 MiB, the most a card file holds), made once on
// the PC and put onto a card of its own. Generated bytes rather than an
// encoded video: the generator's pictures compress to a few MiB a minute.
std::vector<Item> large_items() {
    if (!fs::exists(kLargeFile)) {
        std::printf("making %s (256 MiB; once)\n", kLargeFile);
        std::fflush(stdout);
        std::ofstream out(std::string(kLargeFile) + ".part", std::ios::binary);
        std::vector<unsigned char> chunk(kMiB);
        for (uint64_t at = 0; at < kLargeBytes; at += kMiB) {
            fill_pattern(chunk, at);
            out.write(reinterpret_cast<const char *>(chunk.data()), std::streamsize(chunk.size()));
        }
        if (!out.flush())
            throw std::runtime_error("cannot write the large file");
        fs::rename(std::string(kLargeFile) + ".part", kLargeFile);
    }
    make_card_image(kLargeCard, 2048);
    jektcli::Library library;
    jektcli::Card card(kLargeCard, jektcli::Card::Use::write);
    jektcli::CardFile file(card, kLargeCardPath, "w");
    std::ifstream in(kLargeFile, std::ios::binary);
    std::vector<char> chunk(kMiB);
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
        const int n = int(in.gcount());
        if (CL_Marl_File_Write(card.dev(), chunk.data(), n, file.fd()) != n)
            throw std::runtime_error("cannot write the large file onto the card");
    }
    file.close();
    return {{kLargeCardPath, kLargeFile, kLargeBytes}};
}

int run() {
    warn_if_instrumented();
    // The demo card is copied: opening a card can commit a never-closed file.
    run({tool("cp"), "--sparse=always", DASHVIEW_DEMO_DIR "/card.img", "bench-backup-demo.img"});
    measure("backup, demo card", "bench-backup-demo.img", demo_items("bench-backup-demo.img"));
    fs::remove("bench-backup-demo.img");
    measure("backup, 256 MiB file", kLargeCard, large_items());
    fs::remove(kLargeCard);
    return 0;
}

} // namespace
} // namespace jektbench

int main() {
    return jektbench::bench_main("bench_backup", jektbench::run);
}
