#include "demo.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "card_image.hpp"
#include "drive.hpp"
#include "power_cut.hpp"
#include "recording.hpp"

namespace fs = std::filesystem;

namespace recgen {
namespace {

constexpr int kSmallSeconds = 4;
constexpr int kLargeSeconds = 60;
constexpr uint64_t kMiB = 1024 * 1024;

std::time_t demo_start() {
    return *parse_start("2024-05-17 08:30:00");
}

struct Size {
    int width, height;
};

Size channel_size(bool large, int channel) {
    if (!large)
        return {320, 180};
    return channel == 1 ? Size{1920, 1080} : Size{1280, 720};
}

// The card's recording folders get these shares of its file system
// partition (the default plan of `jekt mkcard`).
int folder_percent(Folder f) {
    switch (f) {
    case Folder::Driving:
        return 50;
    case Folder::Event:
        return 28;
    case Folder::Parked:
        return 20;
    }
    return 2;
}

// The card library deletes a folder's oldest recordings whenever its free
// space would drop to this reserve, so every folder needs room beyond it.
uint64_t folder_reserve(Folder f) {
    return f == Folder::Driving ? 200 * kMiB : 100 * kMiB;
}

// Big enough that no folder reaches its reserve, beside the 200 MiB
// settings partition; at least the 1 GiB of a small real card.
uint64_t card_mib(const std::vector<std::pair<Folder, uint64_t>> &files) {
    uint64_t partition = 0;
    for (Folder f : {Folder::Driving, Folder::Event, Folder::Parked}) {
        uint64_t bytes = folder_reserve(f) + 4 * kMiB;
        for (const auto &[folder, size] : files)
            if (folder == f)
                bytes += size + 128 * 1024; // cluster rounding
        partition = std::max(partition, bytes * 100 / uint64_t(folder_percent(f)));
    }
    return std::max<uint64_t>(1024, 200 + partition * 11 / 10 / kMiB + 16);
}

RecordingOptions options_for(const DemoMoment &m, int channel, int seconds, bool large) {
    RecordingOptions o;
    o.channel = channel;
    Size size = channel_size(large, channel);
    o.width = size.width;
    o.height = size.height;
    o.fps = {30, 1};
    o.seconds = seconds;
    o.start = m.start;
    o.drive_time = m.drive_time;
    o.seed = 1; // one car: every channel of a moment carries the same telemetry
    o.parked = m.folder == Folder::Parked;
    o.codec = m.codec;
    return o;
}

} // namespace

std::vector<DemoMoment> demo_moments(int seconds) {
    std::time_t t0 = demo_start();
    std::vector<DemoMoment> moments;
    // Channel 3 is missing now and then, and once only the front camera ran.
    const std::vector<std::vector<int>> driving = {{1, 2, 3}, {1, 2}, {1, 2, 3}, {1}, {1, 2, 3}, {1, 2, 3}};
    int count = seconds >= kLargeSeconds ? 3 : int(driving.size());
    for (int i = 0; i < count; ++i)
        moments.push_back({Folder::Driving, t0 + i * seconds, double(i * seconds), driving[size_t(i)]});
    // The hard braking triggers an event recording that starts a little before it.
    double event = std::floor(Drive::hard_brake_start()) - 2;
    moments.push_back({Folder::Event, t0 + std::time_t(event), event, {1, 2, 3}});
    std::time_t parked = t0 + 3600;
    moments.push_back({Folder::Parked, parked, 0, {1, 2}});
    // Most cameras sold today record H.265: the newest recording is one of them.
    moments.push_back({Folder::Parked, parked + seconds, 0, {1, 2, 3}, VideoCodec::Hevc});
    return moments;
}

DemoMoment power_cut_moment(int seconds) {
    std::vector<DemoMoment> all = demo_moments(seconds);
    auto last = std::find_if(all.rbegin(), all.rend(), [](const DemoMoment &m) { return m.folder == Folder::Driving; });
    return {Folder::Driving, last->start + seconds, last->drive_time + seconds, {1}};
}

void make_demo(const DemoOptions &d) {
    int seconds = d.large ? kLargeSeconds : kSmallSeconds;
    fs::path root(d.out_dir);
    fs::path recordings = root / "recordings";
    fs::remove_all(recordings);
    std::vector<std::pair<fs::path, std::string>> files; // local file, card path
    std::vector<std::pair<Folder, uint64_t>> sizes;
    for (const DemoMoment &m : demo_moments(seconds)) {
        fs::create_directories(recordings / folder_name(m.folder));
        for (int channel : m.channels) {
            std::string name = recording_name(m.start, m.folder, channel);
            fs::path file = recordings / folder_name(m.folder) / name;
            write_recording(file.string(), options_for(m, channel, seconds, d.large));
            files.emplace_back(file, std::string("/") + folder_name(m.folder) + "/" + name);
            sizes.emplace_back(m.folder, fs::file_size(file));
            std::printf("%s\n", file.c_str());
        }
    }

    DemoMoment cut = power_cut_moment(seconds);
    fs::path partial = root / "power-cut.tmp.mp4";
    // The power failed about half way through the recording.
    write_cut_recording(partial.string(), options_for(cut, 1, seconds, d.large), CutPoint{0, 0.5});
    sizes.emplace_back(cut.folder, fs::file_size(partial));

    fs::path image = root / "card.img";
    make_card(d.jekt_tool, image.string(), card_mib(sizes));
    for (const auto &[file, card_path] : files)
        put_on_card(d.jekt_tool, image.string(), file.string(), card_path);
    std::string cut_path = std::string("/") + folder_name(cut.folder) + "/" + recording_name(cut.start, cut.folder, 1);
    put_uncommitted(image.string(), partial.string(), cut_path, fs::file_size(partial));
    fs::remove(partial);
    std::printf("%s (%s not committed)\n", image.c_str(), cut_path.c_str());
}

} // namespace recgen
