// Backup of recordings off the card: the verified copy (card read, PC write,
// fsync, read back from the disk, SHA-256 of both, NAME.sha256) against `cp`
// of the same bytes from the PC copy, and against `cp` followed by `sync` of
// the copy, which puts the bytes on the disk as the backup does. Two inputs:
// every recording of the demo card, and one large generated recording
// (1920x1080, 60 s) on a card of its own. Best of three rounds, sources warm.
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
constexpr const char *kLargeRecording = "bench-backup-C1.mp4";
constexpr const char *kLargeCard = "bench-backup.img";
constexpr const char *kLargeCardPath = "/DRIVING/20240101_120000_NF_C1.mp4";

struct Item {
    std::string cardPath; // "/FOLDER/NAME"
    std::string pcPath;   // the same bytes on the PC
    uint64_t bytes = 0;
};

std::string tool(const char *name) { return jektcli::find_program(name).value_or(std::string("/bin/") + name); }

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
    // The backup moves every byte twice (write, then read back from the
    // disk), so half the speed of a synced cp is the most it can expect.
    report(name, figures, result, ">= 0.4", ratio >= 0.4);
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

// The large recording, made once, put onto a card of its own.
std::vector<Item> large_items() {
    if (!fs::exists(kLargeRecording)) {
        std::printf("making %s (1920x1080, 60 s; once)\n", kLargeRecording);
        std::fflush(stdout);
        run({DASHVIEW_RECGEN, "file", kLargeRecording, "--channel", "1", "--seconds", "60", "--size", "1920x1080"});
    }
    make_card_image(kLargeCard, 2048);
    std::ifstream in(kLargeRecording, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    {
        jektcli::Library library;
        jektcli::Card card(kLargeCard);
        jektcli::CardFile file(card, kLargeCardPath, "w");
        for (size_t at = 0; at < bytes.size(); at += kMiB) {
            const int n = int(std::min<size_t>(kMiB, bytes.size() - at));
            if (CL_Marl_File_Write(card.dev(), bytes.data() + at, n, file.fd()) != n)
                throw std::runtime_error("cannot write the recording onto the card");
        }
        file.close();
    }
    return {{kLargeCardPath, kLargeRecording, bytes.size()}};
}

int run() {
    warn_if_instrumented();
    // The demo card is copied: opening a card can commit a never-closed file.
    run({tool("cp"), "--sparse=always", DASHVIEW_DEMO_DIR "/card.img", "bench-backup-demo.img"});
    measure("backup, demo card", "bench-backup-demo.img", demo_items("bench-backup-demo.img"));
    fs::remove("bench-backup-demo.img");
    measure("backup, large recording", kLargeCard, large_items());
    fs::remove(kLargeCard);
    return 0;
}

} // namespace
} // namespace jektbench

int main() { return jektbench::bench_main("bench_backup", jektbench::run); }
