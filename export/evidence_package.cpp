/*
 * Builds an evidence package in a hidden staging folder and renames it into place at the end.
 * MakeEvidencePackage plans the range, then runs Packer's steps in a fixed order: destination
 * check, copies, clips, mosaic, telemetry, report, manifest. The steps share Packer's manifest and
 * notes: those before the report add what they wrote, the report prints what it finds there, and
 * the manifest step writes out the result. A step that fails or is cancelled throws Stop, which
 * becomes the outcome, while Staging's destructor removes the half-made folder.
 */
#include "evidence_package.h"

#include "backup_copy.h"
#include "mosaic_clip.h"
#include "package_files.h"
#include "package_manifest.h"
#include "range_telemetry.h"
#include "report_content.h"
#include "report_pdf.h"
#include "sha256_digest.h"
#include "staged_file.h"

#include <QGuiApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <set>
#include <sys/stat.h>
#include <stdexcept>
#include <unistd.h>

namespace dashview::evidence {
namespace {

namespace fs = std::filesystem;

// Thrown by the steps to end the export. MakeEvidencePackage catches this type alone, so the steps
// turn the exceptions they expect from helpers into it. `cancelled` tells a user's stop from a
// failure.
struct Stop {
    std::string why;
    bool cancelled = false;
};

// The staging folder goes unless it was renamed into place.
struct Staging {
    // Empty means there is nothing to remove: before the folder is made, and again after the
    // rename.
    std::string path;
    ~Staging() {
        if (!path.empty()) {
            // With an error_code a failed removal is not thrown; an exception leaving a destructor
            // would end the program.
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    }
};

std::string NowUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    // The Z is literal text, and holds true because gmtime_r gives the time in UTC.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Rounds up to whole units of 1048576 bytes: 1 byte gives "1 MB" and 1048577 bytes give "2 MB",
// while 0 stays "0 MB".
std::string Megabytes(uint64_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

// "12.5" for a file name.
std::string Token(int64_t ms) {
    // Cuts the last two characters, the unit, off the text, so "12.5 s" leaves "12.5".
    std::string s = Seconds(ms);
    return s.substr(0, s.size() - 2);
}

// Writes a new file and forces it to disk before returning. O_EXCL makes an existing name an error
// instead of overwriting it; empty `bytes` give an empty file.
void WriteSynced(const std::string &path, const std::string &bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped: if 4096 of
    // 10000 bytes were taken, the next call asks for 5904 from offset 4096.
    for (size_t at = 0; ok && at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        ok = n > 0;
        at += ok ? size_t(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    // Kept before close, which may change errno and hide the real cause.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw Stop{"cannot write " + path + ": " + std::strerror(error)};
}

// A new folder named prefix + something unused. Not mkdtemp: the package
// gets the modes the user's umask gives, like any folder they make.
std::string MakeStagingFolder(const std::string &prefix) {
    std::random_device random;
    // A name already in use is tried again with another random number, up to 100 times. Any other
    // error would most likely just repeat, so it ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = prefix + std::to_string(::getpid()) + "-" + std::to_string(random());
        if (::mkdir(path.c_str(), 0777) == 0)
            return path;
        if (errno != EEXIST)
            break;
    }
    throw Stop{"cannot create a folder in " + backup::FolderOf(prefix) + ": " + std::strerror(errno)};
}

// Carries one export through its steps. They append to `manifest` and `notes`, so their order
// decides what the later ones see: WriteReport lists what is there when it runs, and WriteManifest
// must come last.
class Packer {
public:
    Packer(const PackageRequest &r, const PackageProgress &p, const RangePlan &plan)
        : req_(r), progress_(p), plan_(plan) {}

    void CheckDestination(const std::string &parent);
    void CopySources(const std::string &stage);
    void WriteClips(const std::string &stage);
    void WriteMosaic(const std::string &stage);
    void WriteTelemetry(const std::string &stage);
    void WriteReport(const std::string &stage);
    void WriteManifest(const std::string &stage);

    Manifest manifest;
    std::vector<std::string> notes;
    // Taken once, so that the report and the manifest carry the same time.
    const std::string created = NowUtc();

private:
    const SourceRecording &Rec(const RangePiece &p) const { return req_.trip[p.recording]; }
    // The path a file is reported under: the one on the card when cardPathOf gives one, else the
    // path it was read from. An unset cardPathOf counts as no card.
    std::string Origin(const std::string &path) const {
        const std::string card = req_.cardPathOf ? req_.cardPathOf(path) : std::string();
        return card.empty() ? path : card;
    }
    bool OnCard(const std::string &path) const { return req_.cardPathOf && !req_.cardPathOf(path).empty(); }
    void Report(const std::string &step, double done) const {
        if (progress_.report)
            progress_.report(step, done);
    }
    // Reads a finished file back from the staging folder, so the hash covers what was stored
    // rather than what was meant to be written. An empty hash is how HashFile tells of a failure.
    HashedFile Hashed(const std::string &stage, const std::string &relative) const {
        std::string why;
        const std::string path = stage + "/" + relative;
        HashedFile f{relative, HashFile(path, &why), 0};
        if (f.sha256.empty())
            throw Stop{"cannot read back " + path + ": " + why};
        std::error_code ec;
        f.size = fs::file_size(path, ec);
        return f;
    }

    // References, not copies: the request, the progress and the plan must outlive the Packer, as
    // they do in MakeEvidencePackage.
    const PackageRequest &req_;
    const PackageProgress &progress_;
    const RangePlan &plan_;
};

// Runs before anything is created, so a refusal leaves the disk as it was. The room needed is an
// estimate, not a promise that the export will fit.
void Packer::CheckDestination(const std::string &parent) {
    // Root may write anywhere, but never into a file taken for a folder; and
    // a package under a file is not one that exists.
    struct stat st;
    // A parent that cannot be found passes this test and is reported by access below, with its own
    // errno.
    if (::stat(parent.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        throw Stop{"cannot write in " + parent + ": " + std::strerror(ENOTDIR)};
    if (backup::PathTaken(req_.folder))
        throw Stop{req_.folder + " already exists; an evidence package is never written over anything"};
    if (::access(parent.c_str(), W_OK | X_OK) != 0)
        throw Stop{"cannot write in " + parent + ": " + std::strerror(errno)};
    // The copies, and of each the part its clip takes (a key frame interval
    // more at most).
    uint64_t need = 0;
    for (const RangePiece &p : plan_.pieces)
        for (const std::string &path : Rec(p).paths) {
            if (path.empty())
                continue;
            const double size = double(OpsByteSource(*req_.ops, path).Size());
            // The extra 1000 ms stands for the key frame interval. A 9000 ms piece of a 60000 ms
            // recording counts as 10000/60000, a sixth, so a 60 MB file needs 60 MB for its copy
            // and 10 MB for its clip. min keeps the clip's share within the whole file, and max
            // avoids dividing by a zero length.
            const double part =
                std::min(1.0, double(p.outMs - p.inMs + 1000) / double(std::max<int64_t>(1, Rec(p).lengthMs)));
            need += uint64_t(size * (1 + (req_.originalClips ? part : 0)));
        }
    if (req_.mosaic)
        need += uint64_t(req_.toMs - req_.fromMs) * 1000; // about 8 Mbit/s at 1080p
    const int64_t free = backup::FreeBytes(parent);
    // A negative answer skips the check instead of refusing the export; it is tested first because
    // the cast would turn it into a huge number.
    if (free >= 0 && uint64_t(free) < need)
        throw Stop{"not enough room in " + parent + ": the package needs about " + Megabytes(need) + ", " +
                   Megabytes(uint64_t(free)) + " are free"};
}

void Packer::CopySources(const std::string &stage) {
    const std::string folder = stage + "/recordings";
    std::set<std::string> done;
    for (const RangePiece &p : plan_.pieces) {
        const SourceRecording &r = Rec(p);
        for (size_t ch = 0; ch < r.paths.size(); ++ch) {
            const std::string &path = r.paths[ch];
            // An empty path is a channel without a file. The set keeps a recording that is met in
            // more than one piece from being copied twice.
            if (path.empty() || !done.insert(path).second)
                continue;
            const std::string name = backup::LeafOf(Origin(path));
            std::string destination;
            try {
                destination = PathInFolder(folder, name);
            } catch (const std::invalid_argument &e) {
                // Turned into a Stop because MakeEvidencePackage would let an invalid_argument
                // from a step through to its caller, where it stands for a refused range.
                throw Stop{e.what()};
            }
            OpsByteSource source(*req_.ops, path);
            if (!source.IsOpen())
                throw Stop{"cannot read " + Origin(path) + ": " + std::strerror(source.OpenError())};
            backup::CopyOptions options;
            // The hash returned by the copy goes into the package's single SHA256SUMS, which
            // WriteManifest writes.
            options.writeChecksum = false;
            options.cancelled = progress_.cancelled;
            options.progress = [&](uint64_t d, uint64_t t) {
                // An empty file has a total of 0, which must not be divided by, so it is reported
                // as done.
                Report("copying " + name, t ? double(d) / double(t) : 1);
            };
            const backup::CopyResult copied = backup::CopyVerified(source, destination, options);
            if (copied.status == backup::CopyStatus::kCancelled)
                throw Stop{"cancelled", true};
            if (copied.status != backup::CopyStatus::kOk)
                throw Stop{"cannot copy " + Origin(path) + ": " + backup::DescribeCopyStatus(copied.status) +
                           (copied.error ? std::string(" (") + std::strerror(copied.error) + ")" : "")};
            // The hash comes from CopyVerified, so Hashed does not read the copy once more.
            // Channels count from 1 in the manifest but from 0 in `paths`.
            manifest.sources.push_back(
                {r.key, int(ch) + 1, Origin(path), OnCard(path), {"recordings/" + name, copied.sha256, source.Size()}});
        }
    }
}

// Cuts one clip per channel by joining that channel's part of the pieces, in the plan's order.
void Packer::WriteClips(const std::string &stage) {
    const std::string key = req_.trip[req_.named].key;
    for (size_t ch = 0; ch < 3; ++ch) {
        std::vector<ClipSegment> segments;
        std::vector<std::string> origins;
        std::vector<int64_t> starts;
        // Tells a channel with a gap, which deserves a note, from one with no file anywhere in the
        // range, which is passed over without a clip or a note.
        const bool filmed = std::any_of(plan_.pieces.begin(), plan_.pieces.end(),
                                        [&](const RangePiece &p) { return !Rec(p).paths[ch].empty(); });
        for (const RangePiece &p : plan_.pieces) {
            const std::string &path = Rec(p).paths[ch];
            if (path.empty()) {
                if (filmed)
                    notes.push_back("channel " + std::to_string(ch + 1) + " has no file in " + Rec(p).key +
                                    "; its clip goes on without that part");
                continue;
            }
            // The three lists grow together, so index k means the same piece in them and in the
            // results read below. An index into plan_.pieces would not match, since pieces without
            // a file are left out.
            segments.push_back({path, p.inMs, p.outMs});
            origins.push_back(Origin(path));
            starts.push_back(Rec(p).startMs);
        }
        if (segments.empty())
            continue;
        const std::string name =
            key + "_C" + std::to_string(ch + 1) + "_" + Token(req_.fromMs) + "-" + Token(req_.toMs) + "s.mp4";
        std::string destination;
        try {
            destination = PathInFolder(stage + "/clips", name);
        } catch (const std::invalid_argument &e) {
            throw Stop{e.what()};
        }
        ClipControl control;
        control.cancelled = progress_.cancelled;
        control.progress = [&](double d) { Report("cutting " + name, d); };
        const ClipOutcome clip = WriteOriginalClip(*req_.ops, segments, destination, control);
        if (clip.cancelled)
            throw Stop{"cancelled", true};
        if (!clip.ok())
            throw Stop{"the clip of channel " + std::to_string(ch + 1) + ": " + clip.error};
        ClipEntry entry{int(ch) + 1, Hashed(stage, "clips/" + name), 0, {}};
        for (size_t k = 0; k < segments.size(); ++k) {
            const SegmentResult &s = clip.segments[k];
            entry.pieces.push_back(
                {origins[k], starts[k], s.keyFrameMs, segments[k].outMs, s.clipStartMs, s.clipEndMs});
        }
        // How far into the clip the marked moment lies, because the cut starts at a key frame: a
        // range from 12500 ms with its key frame at 12000 ms gives 500. The first segment decides,
        // as the range begins there.
        entry.markedMs = segments.front().inMs - clip.segments.front().keyFrameMs;
        if (entry.markedMs > 0)
            notes.push_back("channel " + std::to_string(ch + 1) + "'s clip starts at the key frame " +
                            Seconds(entry.markedMs) + " before the marked moment, which is at " +
                            Seconds(entry.markedMs) + " in the clip");
        manifest.clips.push_back(std::move(entry));
    }
}

// Needs req_.mosaic to be set; MakeEvidencePackage tests it before the call.
void Packer::WriteMosaic(const std::string &stage) {
    const std::string key = req_.trip[req_.named].key;
    const std::string name =
        key + "_" + MosaicLayoutName(*req_.mosaic) + "_" + Token(req_.fromMs) + "-" + Token(req_.toMs) + "s.mp4";
    MosaicRequest request;
    request.ops = req_.ops;
    request.layout = *req_.mosaic;
    request.unit = req_.mosaicUnit;
    try {
        request.destination = PathInFolder(stage + "/clips", name);
    } catch (const std::invalid_argument &e) {
        throw Stop{e.what()};
    }
    for (const RangePiece &p : plan_.pieces)
        request.pieces.push_back({Rec(p).paths, p.inMs, p.outMs, Rec(p).startMs});
    MosaicControl control;
    control.cancelled = progress_.cancelled;
    control.progress = [&](double d) { Report("composing " + name, d); };
    const MosaicOutcome made = WriteMosaicClip(request, control);
    if (made.cancelled)
        throw Stop{"cancelled", true};
    if (!made.ok())
        throw Stop{"the picture of every camera: " + made.error};
    MosaicEntry entry{Hashed(stage, "clips/" + name), MosaicLayoutName(*req_.mosaic), made.sound, {}};
    // Pieces follow one another in the mosaic as in the range, gaps closed.
    int64_t at = 0;
    for (const RangePiece &p : plan_.pieces) {
        // The first channel with a file names the piece's origin; without one, the recording's key
        // does.
        const auto path =
            std::find_if(Rec(p).paths.begin(), Rec(p).paths.end(), [](const std::string &s) { return !s.empty(); });
        entry.pieces.push_back({path != Rec(p).paths.end() ? Origin(*path) : Rec(p).key, Rec(p).startMs, p.inMs,
                                p.outMs, at, at + p.outMs - p.inMs});
        // Pieces of 10000 ms and 5000 ms thus lie at 0 to 10000 and at 10000 to 15000 in the
        // mosaic.
        at += p.outMs - p.inMs;
    }
    manifest.mosaics.push_back(std::move(entry));
    notes.insert(notes.end(), made.notes.begin(), made.notes.end());
}

// Unlike the clips, the mosaic and the report this step cannot be switched off, and a failure in
// it ends the export.
void Packer::WriteTelemetry(const std::string &stage) {
    Report("car data", 0);
    const std::string key = req_.trip[req_.named].key;
    try {
        WriteRangeTelemetry(*req_.ops, req_.trip, plan_, key + " " + Token(req_.fromMs) + "-" + Token(req_.toMs) + " s",
                            {stage + "/range.csv", stage + "/range.gpx"});
    } catch (const std::runtime_error &e) {
        throw Stop{e.what()};
    }
    manifest.others.push_back(Hashed(stage, "range.gpx"));
    manifest.others.push_back(Hashed(stage, "range.csv"));
}

void Packer::WriteReport(const std::string &stage) {
    Report("report", 0);
    // The gathering and drawing below are given no cancel callback, so a stop is looked for before
    // they start.
    if (progress_.cancelled && progress_.cancelled())
        throw Stop{"cancelled", true};
    // The cast also gives null when there is no application object or just a QCoreApplication, so
    // those cases end in a message instead of an attempt to draw text.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw Stop{"the report cannot be drawn: the program has no font system (no QGuiApplication)"};
    ReportContent content = GatherReport(*req_.ops, req_.trip, req_.named, plan_, req_.fromMs, req_.toMs);
    content.source = req_.source;
    content.created = created;
    for (const SourceEntry &s : manifest.sources)
        content.files.push_back(s.copy);
    for (const ClipEntry &c : manifest.clips)
        content.files.push_back(c.file);
    content.files.insert(content.files.end(), manifest.others.begin(), manifest.others.end());
    content.notes = notes;
    const QByteArray pdf = RenderReportPdf(content);
    if (pdf.isEmpty())
        throw Stop{"the report's PDF writer could not start"};
    WriteSynced(stage + "/" + kReportName, pdf.toStdString());
    // Added after the drawing, since a report cannot print its own hash; the manifest and
    // SHA256SUMS do carry it.
    manifest.others.push_back(Hashed(stage, kReportName));
}

// Must stay the last step: a file added to `manifest` afterwards would be missing from both lists.
void Packer::WriteManifest(const std::string &stage) {
    manifest.source = req_.source;
    manifest.recording = req_.trip[req_.named].key;
    manifest.fromMs = req_.fromMs;
    manifest.toMs = req_.toMs;
    manifest.created = created;
    manifest.notes = notes;
    WriteSynced(stage + "/" + kManifestName, ManifestJson(manifest).toStdString());
    std::string sums;
    for (const SourceEntry &s : manifest.sources)
        sums += backup::Sha256Line(s.copy.sha256, s.copy.file);
    for (const ClipEntry &c : manifest.clips)
        sums += backup::Sha256Line(c.file.sha256, c.file.file);
    for (const HashedFile &f : manifest.others)
        sums += backup::Sha256Line(f.sha256, f.file);
    for (const MosaicEntry &m : manifest.mosaics)
        sums += backup::Sha256Line(m.file.sha256, m.file.file);
    // The manifest cannot hold its own hash, so it is hashed once written and listed in SHA256SUMS
    // alone.
    sums += backup::Sha256Line(Hashed(stage, kManifestName).sha256, kManifestName);
    WriteSynced(stage + "/SHA256SUMS", sums);
}

} // namespace

PackageOutcome MakeEvidencePackage(const PackageRequest &req, const PackageProgress &progress) {
    // Outside the try, so that the exception for a refused range reaches the caller.
    const RangePlan plan = PlanRange(req.trip, req.named, req.fromMs, req.toMs);
    PackageOutcome outcome;
    Packer packer(req, progress, plan);
    packer.notes = plan.notes;
    Staging staging;
    try {
        if (plan.pieces.empty())
            throw Stop{"nothing of the range can be exported"};
        std::string folder = req.folder;
        // "/a/pack/" becomes "/a/pack", so that the last part is the package's name; a lone "/"
        // stays as it is.
        while (folder.size() > 1 && folder.ends_with('/'))
            folder.pop_back();
        const std::string parent = backup::FolderOf(folder);
        packer.CheckDestination(parent);
        // Made in the destination's own parent because a rename cannot move a folder to another
        // file system.
        const std::string pattern = MakeStagingFolder(parent + "/." + backup::LeafOf(folder) + ".partial-");
        // Set as soon as the folder exists, so that a failure from here on removes it.
        staging.path = pattern;
        for (const char *sub : {"/recordings", "/clips"})
            if (::mkdir((pattern + sub).c_str(), 0777) != 0)
                throw Stop{"cannot create " + pattern + sub + ": " + std::strerror(errno)};
        packer.CopySources(staging.path);
        if (req.originalClips)
            packer.WriteClips(staging.path);
        if (req.mosaic)
            packer.WriteMosaic(staging.path);
        packer.WriteTelemetry(staging.path);
        if (req.report)
            packer.WriteReport(staging.path);
        packer.WriteManifest(staging.path);
        // The last chance to cancel: after the rename the package is in place.
        if (progress.cancelled && progress.cancelled())
            throw Stop{"cancelled", true};
        // Never onto a folder that appeared meanwhile, even an empty one.
        if (::renameat2(AT_FDCWD, staging.path.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) != 0)
            throw Stop{"cannot put the package in place as " + folder + ": " + std::strerror(errno)};
        // The folder has its final name now, and the empty path tells Staging to remove nothing.
        staging.path.clear();
        backup::SyncFolder(parent);
    } catch (const Stop &stop) {
        // Named as the user will look for them, not by the hidden folder.
        outcome.error = stop.why;
        // Replaces one mention per turn. The path is empty when the failure came before the folder
        // was made, and the loop must then not run, since an empty string is found everywhere.
        for (size_t at; !staging.path.empty() && (at = outcome.error.find(staging.path)) != std::string::npos;)
            outcome.error.replace(at, staging.path.size(), req.folder);
        outcome.cancelled = stop.cancelled;
    }
    // Set for a failed export too, with the notes gathered up to that point.
    outcome.notes = packer.notes;
    return outcome;
}

} // namespace dashview::evidence
