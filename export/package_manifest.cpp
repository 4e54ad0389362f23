/*
 * Writes an evidence package's manifest as JSON and reads back the file hashes from such a text.
 * ManifestJson builds each list from the structs, using FileJson for the name, hash and size of a
 * file and SecondsJson to trace each whole second of a clip or mosaic to its source. HashedFilesOf
 * reads the same keys, so a key renamed in one must be renamed in the other.
 */
#include "package_manifest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace dashview::evidence {
namespace {

// Written by ManifestJson and required by HashedFilesOf, which turns away a text with any other
// value.
constexpr const char *kFormat = "dashview-evidence-1";

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

double Sec(int64_t ms) {
    return double(ms) / 1000;
}

// JSON numbers are doubles here, which hold sizes exactly up to 2^53 bytes.
QJsonObject FileJson(const HashedFile &f) {
    return {{"file", Q(f.file)}, {"sha256", Q(f.sha256)}, {"size", double(f.size)}};
}

// "2024-05-17 08:30:02.500": the camera's clock, which knows no zone.
QString CameraTime(int64_t ms) {
    // Formatting as UTC keeps the PC's own time zone from shifting the camera's clock.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss.zzz");
}

// One row per whole second of the clip: which source shows it, and when.
QJsonArray SecondsJson(const std::vector<ClipPieceEntry> &pieces) {
    QJsonArray rows;
    // The start is rounded up to a whole second and the end is left out, so a second where two
    // pieces meet is listed once, under the later piece. For a piece from 1500 ms to 4000 ms in
    // the clip, taken from 30000 ms in its source, the rows are seconds 2 and 3, at source times
    // 30.5 and 31.5.
    for (const ClipPieceEntry &p : pieces)
        for (int64_t s = (p.clipFromMs + 999) / 1000 * 1000; s < p.clipToMs; s += 1000) {
            const int64_t at = p.sourceFromMs + (s - p.clipFromMs);
            QJsonObject row{{"clip_second", Sec(s)}, {"source", Q(p.origin)}, {"source_time", Sec(at)}};
            // -1 means the recording's start is unknown, and the row then has no camera time.
            if (p.recordingMs >= 0)
                row["camera_time"] = CameraTime(p.recordingMs + at);
            rows.append(row);
        }
    return rows;
}

} // namespace

QByteArray ManifestJson(const Manifest &m) {
    QJsonArray sources;
    for (const SourceEntry &s : m.sources) {
        QJsonObject o = FileJson(s.copy);
        o["recording"] = Q(s.recording);
        o["channel"] = s.channel;
        // The key itself tells whether the source was on the card or on the PC.
        o[s.onCard ? "card_path" : "pc_path"] = Q(s.origin);
        sources.append(o);
    }
    QJsonArray clips;
    for (const ClipEntry &c : m.clips) {
        QJsonObject o = FileJson(c.file);
        o["channel"] = c.channel;
        o["marked_moment_in_clip"] = Sec(c.markedMs);
        o["cut"] = "at the key frame at or before the marked moment; packets copied unchanged";
        QJsonArray pieces;
        for (const ClipPieceEntry &p : c.pieces)
            pieces.append(QJsonObject{{"source", Q(p.origin)},
                                      {"source_from", Sec(p.sourceFromMs)},
                                      {"source_to", Sec(p.sourceToMs)},
                                      {"clip_from", Sec(p.clipFromMs)},
                                      {"clip_to", Sec(p.clipToMs)}});
        o["pieces"] = pieces;
        o["seconds"] = SecondsJson(c.pieces);
        clips.append(o);
    }
    QJsonArray mosaics;
    for (const MosaicEntry &e : m.mosaics) {
        QJsonObject o = FileJson(e.file);
        o["layout"] = Q(e.layout);
        o["made"] = e.sound ? "re-encoded (H.264) from every channel's pictures; channel 1's sound copied unchanged"
                            : "re-encoded (H.264) from every channel's pictures; no sound";
        o["seconds"] = SecondsJson(e.pieces);
        mosaics.append(o);
    }
    QJsonArray others, notes;
    for (const HashedFile &f : m.others)
        others.append(FileJson(f));
    for (const std::string &n : m.notes)
        notes.append(Q(n));
    QJsonObject root{
        {"format", kFormat},     {"created", Q(m.created)}, {"source", Q(m.source)}, {"recording", Q(m.recording)},
        {"from", Sec(m.fromMs)}, {"to", Sec(m.toMs)},       {"sources", sources},    {"clips", clips},
        {"telemetry", others},   {"notes", notes}};
    // Present only when a mosaic was made; HashedFilesOf reads a missing list as an empty one.
    if (!mosaics.isEmpty())
        root["mosaic"] = mosaics;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// `error` is written without a null check, so the caller must pass a string. It is set whenever
// the result is empty, also for a valid manifest that lists no files.
std::vector<HashedFile> HashedFilesOf(const QByteArray &json, std::string *error) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (doc.isNull() || !doc.isObject()) {
        *error = "the manifest is not JSON: " + parse.errorString().toStdString();
        return {};
    }
    const QJsonObject root = doc.object();
    if (root["format"].toString() != kFormat) {
        *error = "the manifest is not one of an evidence package";
        return {};
    }
    std::vector<HashedFile> files;
    // These are the four lists whose entries FileJson starts; "telemetry" holds Manifest::others.
    for (const char *list : {"sources", "clips", "telemetry", "mosaic"})
        for (const QJsonValue &v : root[list].toArray()) {
            const QJsonObject o = v.toObject();
            files.push_back({o["file"].toString().toStdString(), o["sha256"].toString().toStdString(),
                             uint64_t(o["size"].toDouble())});
        }
    if (files.empty())
        *error = "the manifest lists no files";
    return files;
}

} // namespace dashview::evidence
