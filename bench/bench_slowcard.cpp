// Playback, listing and backup on a slow card: a card image served by
// dashview-slowcard at 20 MB/s with 2, 5 and 10 ms per request (one request
// at a time, no page cache), the way a cheap card in a USB reader answers.
// Each figure runs in a child process so that the card library's read-ahead
// can be turned off (JEKT_READ_AHEAD=0, "before") and on ("after") side by
// side in one run.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "backup_copy.h"
#include "bench_common.hpp"
#include "bench_display.hpp"
#include "card_file_source.h"
#include "cffmpeg.h"
#include "cut_slots.h"
#include "file_catalog.h"
#include "play_window.h"
#include "private_xvfb.h"

namespace jektbench {
namespace {

namespace fs = std::filesystem;

// Kept in the working directory between runs and reused as it is. After a change to kSlots,
// kBackupBytes or the paths below, delete it, or the new values will not match what it holds.
constexpr const char *kImage = "bench-slowcard.img";
constexpr double kRateMBps = 20;
constexpr int kSlots = 2000;     // recordings of the list, three channels each
constexpr int kPlaySeconds = 15; // the camera-like slot of bench_playback
constexpr uint64_t kBackupBytes = 64 * kMiB;
// Made once and then reused, like the image; a new size or length takes effect only after these
// files and the image are deleted.
const char *const kCamera[3] = {"bench-camera-C1.mp4", "bench-camera-C2.mp4", "bench-camera-C3.mp4"};
const char *const kSizes[3] = {"1920x1080", "1280x720", "1280x720"};
const char *const kListFolders[3] = {"DRIVING", "EVENT", "PARKED"};
// A prefix: the channel number and ".mp4" are added, giving "/DRIVING/20240517_083000_NF_C1.mp4"
// for the first channel. make_image and child_play must build the name the same way.
const std::string kPlayed = "/DRIVING/20240517_083000_NF_C";
const std::string kBackedUp = "/EVENT/20240517_090000_EV_C1.mp4";

// A recording name's time part, one minute later for each `moment`, so the 2000 slots cover 33 h
// 20 min without a repeated name. UTC keeps the names independent of the machine's time zone and
// of clock changes.
std::string stamp(int moment) {
    std::time_t t = 1733990400 + std::time_t(moment) * 60;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &tm);
    return text;
}

void put_pc_file(jektcli::Card &card, const std::string &pc, const std::string &card_path) {
    jektcli::CardFile file(card, card_path, "w");
    std::ifstream in(pc, std::ios::binary);
    std::vector<char> chunk(kMiB);
    // The last, short chunk makes read() fail although it delivered bytes, so gcount() decides as
    // well. A file of 2.5 MiB gives two full chunks, then a failed read with 512 KiB that is still
    // written, then one with nothing, which ends the loop.
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
        const int n = int(in.gcount());
        if (CL_Marl_File_Write(card.dev(), chunk.data(), n, file.fd()) != n)
            throw std::runtime_error("cannot write " + card_path);
    }
    file.close();
}

// The slot of bench_playback, a 64 MiB file to back up and 2000 recordings
// of three channels (small files: the list reads entries, not bytes).
void make_image() {
    for (int ch = 0; ch < 3; ++ch)
        if (!fs::exists(kCamera[ch])) {
            std::printf("making %s (%s, %d s; once)\n", kCamera[ch], kSizes[ch], kPlaySeconds);
            // Pushes the line out before the other program starts; into a pipe it would otherwise
            // appear after that program's output.
            std::fflush(stdout);
            run_program({DASHVIEW_RECGEN, "file", kCamera[ch], "--channel", std::to_string(ch + 1), "--seconds",
                         std::to_string(kPlaySeconds), "--size", kSizes[ch], "--camera"});
        }
    if (fs::exists(kImage))
        return;
    std::printf("making %s (8 GiB sparse card, %d recordings; once)\n", kImage, kSlots);
    std::fflush(stdout);
    // Built under another name and renamed at the end, so an interrupted run leaves only the
    // ".part" file and kImage, once it exists, is complete. The inner block closes the card and
    // the library before the rename.
    const std::string part = std::string(kImage) + ".part";
    make_card_image(part, 8 * 1024);
    {
        jektcli::Library library;
        jektcli::Card card(part, jektcli::Card::Use::write);
        for (int ch = 0; ch < 3; ++ch)
            put_pc_file(card, kCamera[ch], kPlayed + std::to_string(ch + 1) + ".mp4");
        if (!write_card_file(card, kBackedUp, kBackupBytes, kMiB, 7))
            throw std::runtime_error("cannot write " + kBackedUp);
        for (int slot = 0; slot < kSlots; ++slot)
            for (int ch = 1; ch <= 3; ++ch) {
                // Spreads the slots over the three folders in turn: slot 0 goes to DRIVING, 1 to
                // EVENT, 2 to PARKED, 3 to DRIVING again. All three channels of a slot share one
                // folder.
                const char *folder = kListFolders[slot % 3];
                const std::string path =
                    std::string("/") + folder + "/" + stamp(slot) + "_NF_C" + std::to_string(ch) + ".mp4";
                if (!write_card_file(card, path, 1000, 1000, uint64_t(slot * 3 + ch)))
                    throw std::runtime_error("cannot write " + path);
            }
    }
    fs::rename(part, kImage);
}

// The card as dashview-slowcard serves it, unmounted when done.
class SlowCard {
public:
    explicit SlowCard(double latency_ms) : dir_("bench-slowcard-mnt") {
        fs::create_directories(dir_);
        run_program({DASHVIEW_SLOWCARD, kImage, dir_, "--latency-ms", std::to_string(latency_ms), "--rate-mbps",
                     std::to_string(kRateMBps), "--pid-file", dir_ + ".pid"});
        path_ = dir_ + "/" + kImage;
        // The image may appear some time after the program was launched, so this looks for it
        // every 25 ms, for 10 s at most.
        for (int i = 0; i < 400 && !fs::exists(path_); ++i)
            usleep(25000);
        if (!fs::exists(path_))
            throw std::runtime_error("dashview-slowcard did not show the card");
    }
    ~SlowCard() {
        // The next latency mounts on this same directory, so the old mount has to be gone first;
        // the pause after the call gives it time. Whatever uses the card, such as the jekt mount,
        // must have let go of it before this point.
        std::system(("fusermount3 -u " + dir_).c_str());
        usleep(200000);
    }
    const std::string &path() const { return path_; }

private:
    std::string dir_, path_;
};

// ---------------------------------------------------------------- children

dashview::DriveEntry card_entry(const std::string &card) {
    dashview::DriveEntry entry;
    entry.devicePath = card;
    entry.rootPath = card;
    entry.displayName = card + "/Brix";
    entry.kind = dashview::kDriveCard;
    return entry;
}

// What the window's reading thread does: the catalogue and the cut check.
int child_list(const std::string &card) {
    jektcli::Library library;
    Stopwatch watch;
    dashview::CFileCatalog catalog;
    catalog.BuildCatalog(card_entry(card), 1);
    dashview::FindCutFiles(*catalog.Source(), catalog.Entries(),
                           [&](const std::string &path) { return catalog.MayBeCut(path); });
    std::printf("%.3f %zu\n", watch.seconds(), catalog.Entries().size());
    return 0;
}

// Plays the slot from the card once and prints late drops, all drops, pictures shown, opening
// time, playing time and the end count, in the order measure() scans them. The catalogue is
// declared before the engine and so outlives it, which matters because the engine reads through
// the catalogue's source.
int child_play(const std::string &card) {
    jektcli::Library library;
    dashview::CFileCatalog catalog;
    catalog.BuildCatalog(card_entry(card), 1);
    if (!catalog.CardDevice())
        throw std::runtime_error("the card did not open");
    dashview::play::PlayWindow window{480, 270};
    dashview::CFFMpeg engine;
    if (!engine.Init())
        throw std::runtime_error("the engine could not start");
    engine.SetSource(catalog.Source());
    engine.SetWindows(window.panes());
    std::atomic<int> ended{0};
    engine.SetNotifyWindow([&](int code, int64_t) { ended += code == dashview::PLAYER_END; }, 100);
    engine.GetStats()->enabled = true;
    std::array<std::string, 3> paths;
    for (int ch = 0; ch < 3; ++ch)
        paths[size_t(ch)] = catalog.SourceText() + kPlayed + std::to_string(ch + 1) + ".mp4";
    Stopwatch open;
    if (!engine.Open(paths) || !engine.Play())
        throw std::runtime_error("the slot could not be opened");
    const double open_s = open.seconds();
    Stopwatch watch;
    dashview::play::PlayWindow::Handlers h;
    // Gives up after 60 s for the 15 s slot. That is not an error here: the end count is printed
    // as 0 and the parent marks the playback as not finished.
    while (!ended && watch.seconds() < kPlaySeconds * 4)
        window.pump(h, 5);
    const dashview::EngineStats &st = *engine.GetStats();
    int late = 0, dropped = 0, shown = 0;
    for (int ch = 0; ch < 3; ++ch) {
        late += st.dropped_after_first_second[ch];
        dropped += st.dropped[ch];
        shown += st.shown[ch];
    }
    std::printf("%d %d %d %.3f %.1f %d\n", late, dropped, shown, open_s, watch.seconds(), ended.load());
    // Stops the engine while `ended` still exists; the callback refers to it, and being declared
    // later it would be destroyed before the engine.
    engine.Stop();
    engine.Uninit();
    return 0;
}

// Prints the time of the whole backup, then the time until the last byte was read, in the order
// measure() scans them. The copy and its checksum file are removed before the run, so that nothing
// left from an earlier one is in the way, and again after it.
int child_backup(const std::string &card) {
    jektcli::Library library;
    jektcli::Card opened(card);
    dashview::backup::CardFileSource source(opened.dev(), kBackedUp);
    if (!source.IsOpen())
        throw std::runtime_error("cannot open " + kBackedUp);
    const std::string dest = "bench-slowcard-copy.mp4";
    fs::remove(dest);
    fs::remove(dest + ".sha256");
    Stopwatch watch;
    double read_s = 0; // when the last byte came off the card
    dashview::backup::CopyOptions options;
    // Reports come in during the copy; the one where `done` reaches `total` marks the end of
    // reading. What CopyVerified does after that counts only in `seconds`.
    options.progress = [&](uint64_t done, uint64_t total) {
        if (done == total)
            read_s = watch.seconds();
    };
    auto result = dashview::backup::CopyVerified(source, dest, options);
    const double seconds = watch.seconds();
    if (result.status != dashview::backup::CopyStatus::kOk)
        throw std::runtime_error(std::string("backup failed: ") + DescribeCopyStatus(result.status));
    fs::remove(dest);
    fs::remove(dest + ".sha256");
    std::printf("%.3f %.3f\n", seconds, read_s);
    return 0;
}

// ------------------------------------------------------------------ parent

// Runs this program with `args` and returns what it printed.
std::string child(const std::vector<std::string> &args, bool read_ahead) {
    // The setting goes in front of the command, so it holds for that child alone. With read-ahead
    // on, nothing is set and the child takes the variable as this process has it.
    std::string command = read_ahead ? "" : "JEKT_READ_AHEAD=0 ";
    // Uses this process's number because /proc/self would mean the shell that popen starts. A full
    // command reads: JEKT_READ_AHEAD=0 /proc/4321/exe '--play' 'bench-slowcard.img'. The quotes
    // protect spaces, but an argument must not itself contain a single quote.
    command += "/proc/" + std::to_string(getpid()) + "/exe";
    for (const std::string &a : args)
        command += " '" + a + "'";
    FILE *p = ::popen(command.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot run " + command);
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p))
        out += buffer;
    // The output counts only when the child ended with status 0; a child that failed or was killed
    // stops the whole run here, with what it had printed.
    if (::pclose(p) != 0)
        throw std::runtime_error(command + " failed: " + out);
    return out;
}

// Where the backed-up file lies on the card image, for dd of the same bytes.
std::vector<stFILE_EXTENT> backup_extents() {
    jektcli::Library library;
    jektcli::Card card(kImage);
    jektcli::CardFile file(card, kBackedUp, "r");
    std::vector<stFILE_EXTENT> runs(64);
    const int n = CL_Marl_Get_FileExtents(card.dev(), file.fd(), 0, UINT64_MAX, runs.data(), int(runs.size()));
    if (n <= 0)
        throw std::runtime_error("no extents of " + kBackedUp);
    runs.resize(size_t(n));
    return runs;
}

double dd_seconds(const std::string &card, const std::vector<stFILE_EXTENT> &runs) {
    Stopwatch watch;
    // The two iflags make skip and count mean bytes, not blocks of 1 MiB, so runs that do not
    // start or end on a whole MiB are read exactly. Every run starts its own dd, and that start is
    // part of the time.
    for (const stFILE_EXTENT &r : runs)
        run_program({"dd", "if=" + card, "of=/dev/null", "bs=1M", "iflag=skip_bytes,count_bytes",
                     "skip=" + std::to_string(r.device_offset), "count=" + std::to_string(r.length), "status=none"});
    return watch.seconds();
}

// `cat` of the 64 MiB file through `jekt mount` of the slow card.
double mount_cat_seconds(const std::string &card) {
    const std::string at = "bench-slowcard-jekt";
    fs::create_directories(at);
    run_program({JEKT_CLI_PATH, "mount", card, at});
    // Only the reading is timed, not mounting or unmounting. The unmount has to happen before the
    // SlowCard goes away, because this mount keeps the image on it open.
    Stopwatch watch;
    run_program({"sh", "-c", "cat '" + at + kBackedUp + "' > /dev/null"});
    const double seconds = watch.seconds();
    run_program({JEKT_CLI_PATH, "umount", at});
    return seconds;
}

void measure(double latency_ms, const std::vector<stFILE_EXTENT> &runs) {
    SlowCard card(latency_ms);
    char label[64];
    std::snprintf(label, sizeof label, "%.0f ms", latency_ms);
    // Only 5 ms has goals to print; the other latencies show "-" in their place, though their
    // verdicts are worked out by the same limits.
    const bool goal = latency_ms == 5;

    double list_s = 0;
    size_t rows = 0;
    // The string returned by child() lives until the end of this statement, long enough for sscanf
    // to read from it.
    std::sscanf(child({"--list", card.path()}, true).c_str(), "%lf %zu", &list_s, &rows);
    char figures[160];
    std::snprintf(figures, sizeof figures, "%zu recordings listed, read off the window's thread", rows);
    char result[48];
    std::snprintf(result, sizeof result, "%.2f s", list_s);
    report(std::string("list, ") + label, figures, result, goal ? "< 1 s" : "-", list_s < 1);

    // The image itself (in the page cache) first: what the machine drops
    // without any card, with the same engine in the same run.
    struct Play {
        const char *what;
        std::string card;
        bool ahead;
    };
    const Play plays[] = {{"the image file itself, no slow card (control)", kImage, true},
                          {"no read-ahead (before)", card.path(), false},
                          {"read-ahead", card.path(), true}};
    for (const Play &play : plays) {
        int late = 0, dropped = 0, shown = 0, ended = 0;
        double open_s = 0, played_s = 0;
        std::sscanf(child({"--play", play.card}, play.ahead).c_str(), "%d %d %d %lf %lf %d", &late, &dropped, &shown,
                    &open_s, &played_s, &ended);
        std::snprintf(figures, sizeof figures, "%s: %d shown, %d dropped in all, opened in %.2f s%s", play.what, shown,
                      dropped, open_s, ended ? "" : ", did not reach its end");
        // Having dropped nothing is not enough: a playback that never reached its end fails as
        // well.
        report(std::string("3-channel playback, ") + label, figures,
               std::to_string(late) + " dropped after the first second", goal ? "0" : "-", late == 0 && ended);
    }

    // The yardstick for the mount and for both backups at this latency: the same bytes read
    // straight off the slow card. At 20 MB/s the 67.1 MB need at least about 3.4 s, before any
    // latency.
    const double dd = dd_seconds(card.path(), runs);
    const double cat = mount_cat_seconds(card.path());
    std::snprintf(figures, sizeof figures, "cat of the 64 MiB file through jekt mount %.2f s, dd of its bytes %.2f s",
                  cat, dd);
    std::snprintf(result, sizeof result, "ratio %.2f", dd / cat);
    // The ratio is 1 when cat is as fast as dd and falls as it gets slower: dd 4.0 s and cat 5.0 s
    // give 0.80, just enough.
    report(std::string("jekt mount, ") + label, figures, result, "-", dd / cat >= 0.8);
    for (bool ahead : {false, true}) {
        double backup_s = 0, read_s = 0;
        std::sscanf(child({"--backup", card.path()}, ahead).c_str(), "%lf %lf", &backup_s, &read_s);
        const double mb = double(kBackupBytes) / 1e6;
        std::snprintf(figures, sizeof figures,
                      "%s: %.1f MB/s off the card (%.2f s, ratio %.2f), then sync and read-back to %.2f s; dd of the "
                      "same bytes %.1f MB/s",
                      ahead ? "read-ahead" : "no read-ahead (before)", mb / read_s, read_s, dd / read_s, backup_s,
                      mb / dd);
        // Two ratios are shown: the one in the figures divides by the reading time alone, this one
        // by the whole backup. With dd at 4.0 s, a backup of 4.4 s gives 0.91 and passes, one of
        // 4.5 s gives 0.89 and does not.
        std::snprintf(result, sizeof result, "ratio %.2f", dd / backup_s);
        report(std::string("verified backup, ") + label, figures, result, goal ? ">= 0.9" : "-", dd / backup_s >= 0.9);
    }
}

// In ms, measured in this order, the one with goals first. Not const because main replaces the
// list when latencies are given.
std::vector<double> latencies = {5, 2, 10};

int run() {
    warn_if_instrumented();
    make_image();
    // Started before any measuring because the --play children open a window, and kept until the
    // last of them is done.
    xvfb::XvfbServer display({1600, 900, std::getenv("DISPLAY") != nullptr});
    std::string why;
    if (!display.start(&why))
        throw std::runtime_error("no X server: " + why);
    const std::vector<stFILE_EXTENT> runs = backup_extents();
    for (double latency : latencies)
        measure(latency, runs);
    return 0;
}

} // namespace
} // namespace jektbench

// Both parent and child: with a mode and a card it runs one measurement and prints its numbers for
// the parent, otherwise it runs the whole bench. Two latencies such as "5 10" also make argc 3,
// but match no mode and fall through to the parent's part.
int main(int argc, char **argv) {
    using namespace jektbench;
    if (argc == 3) {
        const std::string mode = argv[1], card = argv[2];
        // Static so that the lambdas below can read it without capturing anything.
        static std::string s_card;
        s_card = card;
        if (mode == "--list")
            return bench_main("bench_slowcard", [] { return child_list(s_card); });
        if (mode == "--play")
            return bench_main("bench_slowcard", [] { return child_play(s_card); });
        if (mode == "--backup")
            return bench_main("bench_slowcard", [] { return child_backup(s_card); });
    }
    // The first number replaces the default list and the rest are appended, so "5 10" measures 5
    // and then 10. atof turns text that is not a number into 0.
    if (argc > 1) // only these latencies (ms)
        latencies.assign(1, std::atof(argv[1]));
    for (int i = 2; i < argc; ++i)
        latencies.push_back(std::atof(argv[i]));
    return bench_main("bench_slowcard", run);
}
