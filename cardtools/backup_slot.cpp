/*
 * Does the backup work that needs no window: it steps through a slot's channels, derives file
 * names, measures the target folder and writes the telemetry of a finished copy. The functions
 * share no state and report failures as errno values, so a caller can run them from a worker
 * thread and turn the result into a message later.
 */
#include "backup_slot.h"

#include "staged_file.h"
#include "telemetry.h"
#include "telemetry_export.h"

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <sys/statvfs.h>
#include <unistd.h>

namespace dashview::backup {

namespace {

// Stops at the first step that fails and returns its error. The file does not have its final name
// yet; that takes a Commit.
int Stage(StagedFile &file, const std::string &text) {
    int error = file.Create();
    if (!error)
        error = file.Write(text.data(), text.size());
    if (!error)
        error = file.Sync();
    return error;
}

} // namespace

// A negative start counts as 0 and a start past the end gives -1, so callers may pass the last
// channel plus one unchecked.
int NextChannel(const CGroupFile &slot, int from) {
    for (int c = std::max(from, 0); c < int(slot.strPath.size()); ++c)
        if (!slot.strPath[size_t(c)].empty())
            return c;
    return -1;
}

std::string SourceName(const std::string &path, const std::optional<std::string> &cardPath) {
    CardPathParts parts;
    if (cardPath && SplitCardPath(*cardPath, &parts))
        return parts.name;
    return LeafOf(path);
}

// "/pc/clip.avi" gives "/pc/clip.gpx". In "/a.b/clip" the last dot lies before the name, so the
// whole path is kept and becomes "/a.b/clip.gpx".
TelemetryFiles TelemetryFilesFor(const std::string &recording) {
    const size_t slash = recording.rfind('/');
    const size_t dot = recording.rfind('.');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A leading dot starts a hidden name, not an extension.
    const bool extension = dot != std::string::npos && dot > nameStart;
    const std::string stem = extension ? recording.substr(0, dot) : recording;
    return {stem + ".gpx", stem + ".csv"};
}

Room CheckRoom(const std::string &folder, const std::vector<uint64_t> &sizes) {
    Room room;
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        room.error = errno;
        return room;
    }
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0)
        return room; // nothing to judge by: the copy itself will tell
    // Sizes are rounded up to whole blocks. With 4096-byte blocks, one file of 10000 bytes needs 3
    // blocks, 1 for its checksum file and 2 for the telemetry: 6 blocks, or 24576 bytes.
    const uint64_t block = std::max<uint64_t>(fs.f_bsize, 512);
    const auto blocks = [block](uint64_t bytes) { return (bytes + block - 1) / block * block; };
    // Each copy, a block for its checksum file, and two for the track and samples.
    room.neededBytes = 2 * block;
    for (uint64_t size : sizes)
        room.neededBytes += blocks(size) + block;
    room.freeBytes = int64_t(uint64_t(fs.f_bavail) * fs.f_frsize);
    if (uint64_t(room.freeBytes) < room.neededBytes)
        room.error = ENOSPC;
    return room;
}

int WriteSlotTelemetry(const std::string &recording, const TelemetryFiles &files) {
    CTextData data;
    // What was read before a damaged block still goes out, as the viewer shows it.
    ExtractTelemetry(PcFiles(), recording.c_str(), data);
    if (data.accSamples.empty() && data.gpsFixes.empty())
        return 0;
    std::ostringstream gpx, csv;
    telemetry_tool::WriteGpx(gpx, LeafOf(recording), data);
    telemetry_tool::WriteCsv(csv, data);

    // Both files are staged in full before either is committed, so a write error in the second
    // cannot leave the first behind under its final name.
    StagedFile gpxFile(files.gpx), csvFile(files.csv);
    if (const int error = Stage(gpxFile, gpx.str()))
        return error;
    if (const int error = Stage(csvFile, csv.str()))
        return error;
    if (const int error = gpxFile.Commit(false))
        return error;
    if (const int error = csvFile.Commit(false)) {
        ::unlink(files.gpx.c_str()); // ours: committed a moment ago
        return error;
    }
    SyncFolder(FolderOf(files.gpx));
    return 0;
}

} // namespace dashview::backup
