// Recordings made for the export tests (a drive cut into recordings of a few
// seconds, frame-numbered pictures) and what a clip holds, read back
// independently of the code that wrote it.
#pragma once

#include "encoders.hpp"
#include "evidence_package.h"
#include "frame_reader.h"
#include "recording.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace exporttest {

namespace fs = std::filesystem;

// 2024-05-17 08:30:00, where the generator's drive starts.
inline constexpr std::time_t kDriveStart = 1715934600;

// Writes `count` consecutive recordings of `seconds` each under
// folder/DRIVING for each of `channels` channels, laid out as `like` says
// (codec, B-frames, where the car data lies); returns their keys.
std::vector<std::string> MakeDrive(const fs::path &folder, int count, int seconds, int channels = 1,
                                   std::time_t start = kDriveStart, const recgen::RecordingOptions &like = {});
// The path of channel `channel` of the recording `key` made by MakeDrive.
fs::path RecordingPath(const fs::path &folder, const std::string &key, int channel = 1);

struct PacketDigest {
    int64_t ptsMs = 0; // in its own file
    bool key = false;
    std::string sha256;
};

// The packets of one kind of stream (video, audio or data) of a file in file
// order, each with the SHA-256 of its bytes.
std::vector<PacketDigest> PacketsOf(const fs::path &file, int mediaType);

// The frame numbers the pictures of a file show, in display order.
std::vector<int64_t> FrameNumbers(const fs::path &file);
// A package of the range [fromMs, toMs) of the trip holding `key`, among
// the recordings of card/DRIVING, read through `ops`, made into `folder`.
dashview::evidence::PackageRequest PackageOfCard(const fs::path &card, const dashview::FileOps &ops,
                                                 const std::string &key, int64_t fromMs, int64_t toMs,
                                                 const fs::path &folder);
// Runs a shell command: what it printed (standard error too), and its exit
// status in `status` (-1 when it did not exit).
std::string Shell(const std::string &command, int *status);

// A folder of its own, removed with the object.
class ExportTestFolder {
public:
    ExportTestFolder();
    ~ExportTestFolder();
    ExportTestFolder(const ExportTestFolder &) = delete;
    ExportTestFolder &operator=(const ExportTestFolder &) = delete;
    const fs::path &path() const { return dir_; }

private:
    fs::path dir_;
};

// A folder per test, removed afterwards.
class ExportTest : public ::testing::Test {
protected:
    fs::path dir() const { return folder_.path(); }
    std::vector<std::string> Entries(const fs::path &folder) const;

private:
    ExportTestFolder folder_;
};

} // namespace exporttest
