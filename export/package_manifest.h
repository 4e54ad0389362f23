// manifest.json of an evidence package: every source by its card path and
// hash, every file of the package with its hash, and for each clip which
// source file and time each of its seconds comes from.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

namespace dashview::evidence {

inline constexpr const char *kManifestName = "manifest.json";

struct HashedFile {
    std::string file; // relative to the package folder
    std::string sha256;
    uint64_t size = 0;
};

struct SourceEntry {
    std::string recording; // key
    int channel = 0;       // 1..3
    std::string origin;    // "/FOLDER/NAME" on the card, or the path on the PC
    bool onCard = false;
    HashedFile copy;
};

struct ClipPieceEntry {
    std::string origin;                       // as in SourceEntry
    int64_t recordingMs = -1;                 // the camera's clock at the source's start (its name), or -1
    int64_t sourceFromMs = 0, sourceToMs = 0; // the source's own time
    int64_t clipFromMs = 0, clipToMs = 0;
};

struct ClipEntry {
    int channel = 0;
    HashedFile file;
    int64_t markedMs = 0; // where the marked moment is in the clip (the cut snapped back by this much)
    std::vector<ClipPieceEntry> pieces;
};

// The one picture of every camera: re-encoded, so its pieces say which
// recording and time each part shows rather than which bytes it copies.
struct MosaicEntry {
    HashedFile file;
    std::string layout; // "grid" or "front"
    bool sound = false; // channel 1's, copied
    std::vector<ClipPieceEntry> pieces;
};

struct Manifest {
    std::string source;    // as given: the card, image or folder
    std::string recording; // the named recording's key
    int64_t fromMs = 0, toMs = 0;
    std::string created; // UTC, ISO 8601
    std::vector<SourceEntry> sources;
    std::vector<ClipEntry> clips;
    std::vector<HashedFile> others; // the range's GPX and CSV
    std::vector<MosaicEntry> mosaics;
    std::vector<std::string> notes; // what was left out, and why
};

QByteArray ManifestJson(const Manifest &manifest);

// Every file the manifest hashes. Empty with `error` set when the text is
// not a manifest.
std::vector<HashedFile> HashedFilesOf(const QByteArray &json, std::string *error);

} // namespace dashview::evidence
