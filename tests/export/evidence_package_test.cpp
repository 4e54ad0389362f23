// The evidence package: what it holds and that its hashes match (checked
// with sha256sum, not with the code that wrote them), the recheck naming
// each file that changed, an existing folder never written over, nothing
// left by a cancel, and a cut recording left out with a note.
#include "evidence_package.h"
#include "export_fixture.h"
#include "package_files.h"
#include "package_manifest.h"
#include "package_verify.h"
#include "recording_source.h"
#include "source_scan.h"
#include "trip_recordings.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>

namespace {

using namespace dashview::evidence;
using namespace exporttest;

// The expected hash comes from the sha256sum tool, whose line starts with 64 hex digits followed
// by the file name. The status is dropped: on failure the result is the start of an error message,
// which matches no real hash.
std::string ShaOf(const fs::path &file) {
    int status = 0;
    return Shell("sha256sum '" + file.string() + "'", &status).substr(0, 64);
}

std::string Slurp(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

QJsonObject ReadManifest(const fs::path &package) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(Slurp(package / "manifest.json"))).object();
}

// Opening for both reading and writing keeps the rest of the file. The second seek is needed
// because reading moved the position past the byte, and XOR with 1 guarantees a different byte at
// an unchanged file size.
void FlipByte(const fs::path &file, std::streamoff at) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(at);
    const char c = char(f.get());
    f.seekp(at);
    f.put(char(c ^ 0x01));
}

class EvidencePackage : public ExportTest {
protected:
    // Two recordings of 4 s on two channels cover 0 to 4 s and 4 to 8 s of the drive. The folder
    // out starts empty, so listing it shows whatever a package run leaves there.
    void SetUp() override {
        keys_ = MakeDrive(dir() / "card", 2, 4, 2);
        fs::create_directories(dir() / "out");
    }

    // Times are milliseconds from the start of the first recording. The request keeps a pointer to
    // pc_, which lives as long as the fixture.
    PackageRequest Request(int64_t fromMs, int64_t toMs, const std::string &name = "package") {
        return PackageOfCard(dir() / "card", pc_, keys_[0], fromMs, toMs, dir() / "out" / name);
    }

    std::vector<std::string> keys_;
    dashview::RecordingSource pc_;
};

TEST_F(EvidencePackage, HoldsTheRecordingsClipsAndCarDataWithHashesThatMatch) {
    // 2500 to 6500 starts between two key frames and crosses the boundary at 4000, so it needs
    // 2500 to 4000 of the first recording and 0 to 2500 of the second.
    const PackageOutcome made = MakeEvidencePackage(Request(2500, 6500));
    ASSERT_TRUE(made.ok()) << made.error;
    const fs::path package = dir() / "out/package";
    EXPECT_EQ(Entries(dir() / "out"), std::vector<std::string>{"package"}); // nothing staged is left
    EXPECT_EQ(Entries(package), (std::vector<std::string>{"SHA256SUMS", "clips", "manifest.json", "range.csv",
                                                          "range.gpx", "recordings"}));
    EXPECT_EQ(Entries(package / "recordings").size(), 4u); // two channels of both recordings
    EXPECT_EQ(Entries(package / "clips"),
              (std::vector<std::string>{keys_[0] + "_C1_2.5-6.5s.mp4", keys_[0] + "_C2_2.5-6.5s.mp4"}));
    int status = -1;
    // sha256sum -c looks up the listed names from the current folder, hence the cd. A nonzero
    // status means that a listed file is missing or differs.
    const std::string checked = Shell("cd '" + package.string() + "' && sha256sum -c SHA256SUMS", &status);
    EXPECT_EQ(status, 0) << checked;

    const QJsonObject manifest = ReadManifest(package);
    const QJsonArray sources = manifest["sources"].toArray();
    ASSERT_EQ(sources.size(), 4);
    for (const QJsonValue &v : sources) {
        // pc_path leads to the original on the card and file to its copy in the package; both must
        // have the one hash the manifest records.
        const fs::path original = v["pc_path"].toString().toStdString();
        SCOPED_TRACE(original.string());
        EXPECT_EQ(v["sha256"].toString().toStdString(), ShaOf(original));
        EXPECT_EQ(v["sha256"].toString().toStdString(), ShaOf(package / v["file"].toString().toStdString()));
    }
    // Each second of the clip to its source: the key frame at 2 s of the
    // first recording, then the second recording from its start.
    const QJsonObject clip = manifest["clips"].toArray()[0].toObject();
    // The clip opens on the key frame at 2 s, so the marked 2.5 s lies 2.5 - 2 = 0.5 s into it.
    EXPECT_EQ(clip["marked_moment_in_clip"].toDouble(), 0.5);
    const std::string first = RecordingPath(dir() / "card", keys_[0]).string();
    const std::string second = RecordingPath(dir() / "card", keys_[1]).string();
    const std::pair<std::string, double> expected[] = {{first, 2}, {first, 3}, {second, 0}, {second, 1}, {second, 2}};
    const QJsonArray seconds = clip["seconds"].toArray();
    // From 2 s to 6.5 s the clip runs 4.5 s, and the last half second gets an entry too, which
    // makes five.
    ASSERT_EQ(seconds.size(), 5);
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(seconds[s]["clip_second"].toDouble(), s);
        EXPECT_EQ(seconds[s]["source"].toString().toStdString(), expected[s].first);
        EXPECT_EQ(seconds[s]["source_time"].toDouble(), expected[s].second);
        EXPECT_EQ(seconds[s]["camera_time"].toString().toStdString(),
                  "2024-05-17 08:30:0" + std::to_string(s + 2) + ".000");
    }
    // The range's car data: a fix a second, four seconds.
    const std::string track = Slurp(package / "range.gpx");
    size_t points = 0;
    for (size_t at = track.find("<trkpt"); at != std::string::npos; at = track.find("<trkpt", at + 1))
        ++points;
    EXPECT_EQ(points, 4u);

    const VerifyReport report = VerifyPackage(package.string());
    EXPECT_TRUE(report.ok()) << report.error << (report.findings.empty() ? "" : report.findings[0].problem);
    // 4 recordings, 2 clips, range.csv and range.gpx make eight; manifest.json and SHA256SUMS do
    // not add to this count.
    EXPECT_EQ(report.checked, 8);
}

TEST_F(EvidencePackage, RecheckNamesEachFileThatChanged) {
    struct Case {
        const char *what;
        std::function<void(const fs::path &)> tamper;
        std::string file, says;
    } cases[] = {
        {"a byte of a clip", [&](const fs::path &p) { FlipByte(p / "clips" / (keys_[0] + "_C2_1-2s.mp4"), 5000); },
         "clips/" + keys_[0] + "_C2_1-2s.mp4", "changed"},
        {"a byte of a copy", [&](const fs::path &p) { FlipByte(p / "recordings" / (keys_[0] + "_C1.mp4"), 40); },
         "recordings/" + keys_[0] + "_C1.mp4", "changed"},
        {"a removed file", [](const fs::path &p) { fs::remove(p / "range.csv"); }, "range.csv", "cannot be read"},
        {"an added file", [](const fs::path &p) { std::ofstream(p / "clips/extra.mp4") << "x"; }, "clips/extra.mp4",
         "added"},
        {"an edited manifest",
         [](const fs::path &p) { FlipByte(p / "manifest.json", Slurp(p / "manifest.json").find("\"to\": 2") + 6); },
         "manifest.json", "SHA256SUMS says"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "p" + std::to_string(n++);
        const PackageOutcome made = MakeEvidencePackage(Request(1000, 2000, name));
        ASSERT_TRUE(made.ok()) << made.error;
        const fs::path package = dir() / "out" / name;
        // Passing before the damage ties the single finding below to it, and a new package per
        // case keeps the damage from adding up.
        ASSERT_TRUE(VerifyPackage(package.string()).ok());
        // The manifest case turns the 2 of "to": 2 into a 3, which is still valid JSON, so it is
        // the hash in SHA256SUMS that gives the edit away.
        c.tamper(package);
        const VerifyReport report = VerifyPackage(package.string());
        ASSERT_EQ(report.findings.size(), 1u);
        EXPECT_EQ(report.findings[0].file, c.file);
        EXPECT_NE(report.findings[0].problem.find(c.says), std::string::npos) << report.findings[0].problem;
    }
}

// The file outside really exists, so the refusal has to come from its name and not from a failed
// read. Editing the manifest also breaks its own hash, so the report can hold other findings and
// the loop searches through them.
TEST_F(EvidencePackage, AManifestCannotSendTheRecheckOutsideThePackage) {
    ASSERT_TRUE(MakeEvidencePackage(Request(1000, 2000)).ok());
    const fs::path package = dir() / "out/package";
    std::ofstream(dir() / "out/outside.txt") << "not part of it";
    std::string text = Slurp(package / "manifest.json");
    const std::string range = "\"range.csv\"";
    text.replace(text.find(range), range.size(), "\"../outside.txt\"");
    std::ofstream(package / "manifest.json", std::ios::binary | std::ios::trunc) << text;
    const VerifyReport report = VerifyPackage(package.string());
    ASSERT_FALSE(report.ok());
    bool named = false;
    for (const VerifyFinding &f : report.findings)
        named = named || (f.file == "../outside.txt" && f.problem.find("cannot be used") != std::string::npos);
    EXPECT_TRUE(named);
}

// Besides the folder itself and its parent, the list holds both kinds of path separator and a line
// break. The test does not create /pkg, so the verdict needs no file on disk.
TEST_F(EvidencePackage, NamesFromACardStayInTheFolder) {
    for (const char *bad : {"..", ".", "../x.mp4", "a/b.mp4", "a\\b.mp4", "x\ny.mp4", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(PathInFolder("/pkg/recordings", bad), std::invalid_argument);
    }
    EXPECT_EQ(PathInFolder("/pkg/recordings", "20240517_083000_NF_C1.mp4"),
              "/pkg/recordings/20240517_083000_NF_C1.mp4");
}

TEST_F(EvidencePackage, NeverWritesOverWhatIsThere) {
    const fs::path out = dir() / "out";
    fs::create_directories(out / "empty");
    std::ofstream(out / "file") << "mine";
    ASSERT_TRUE(MakeEvidencePackage(Request(1000, 2000, "earlier")).ok());
    const std::string before = ReadManifest(out / "earlier")["created"].toString().toStdString();
    for (const char *name : {"empty", "file", "earlier"}) {
        SCOPED_TRACE(name);
        // The new range ends at 3 s where the earlier package ends at 2 s, so a manifest that had
        // been replaced would show in the last check.
        const PackageOutcome made = MakeEvidencePackage(Request(1000, 3000, name));
        EXPECT_FALSE(made.ok());
        EXPECT_NE(made.error.find("already exists"), std::string::npos) << made.error;
        EXPECT_EQ(Entries(out), (std::vector<std::string>{"earlier", "empty", "file"}));
    }
    EXPECT_TRUE(fs::is_empty(out / "empty"));
    EXPECT_EQ(ReadManifest(out / "earlier")["to"].toDouble(), 2);
}

// Both callbacks share reached, which stays true once the named step has reported, so the cancel
// holds from that step on. As out is empty after a round, the next one can use the same package
// name.
TEST_F(EvidencePackage, ACancelAtAnyStepLeavesNothing) {
    for (const std::string step : {"copying", "cutting", "car data"}) {
        SCOPED_TRACE(step);
        bool reached = false;
        PackageProgress progress;
        progress.report = [&](const std::string &s, double) { reached = reached || s.starts_with(step); };
        progress.cancelled = [&] { return reached; };
        const PackageOutcome made = MakeEvidencePackage(Request(1000, 6000), progress);
        EXPECT_TRUE(reached);
        EXPECT_TRUE(made.cancelled) << made.error;
        EXPECT_TRUE(Entries(dir() / "out").empty());
    }
}

TEST_F(EvidencePackage, ACutRecordingIsLeftOutWithANote) {
    // The camera lost power while writing the next recording: no index.
    const std::vector<std::string> more = MakeDrive(dir() / "spare", 1, 4, 2, kDriveStart + 8);
    // The spare recording starts at 8 s, right where the second one on the card ends. Half of its
    // bytes go onto the card under its own key, where the scan finds it as the trip's next
    // recording.
    for (int ch = 1; ch <= 2; ++ch) {
        const std::string bytes = Slurp(RecordingPath(dir() / "spare", more[0], ch));
        std::ofstream(RecordingPath(dir() / "card", more[0], ch), std::ios::binary)
            << bytes.substr(0, bytes.size() / 2);
    }
    // 3000 to 11000 reaches 3 s into the cut recording, which would cover 8 to 12 s, so the range
    // cannot be met without it.
    const PackageOutcome made = MakeEvidencePackage(Request(3000, 11000));
    ASSERT_TRUE(made.ok()) << made.error;
    const QJsonObject manifest = ReadManifest(dir() / "out/package");
    const QJsonArray notes = manifest["notes"].toArray();
    bool noted = false;
    for (const QJsonValue &n : notes)
        noted = noted || n.toString().toStdString().starts_with(more[0] + " left out");
    EXPECT_TRUE(noted) << QJsonDocument(notes).toJson().toStdString();
    for (const QJsonValue &s : manifest["sources"].toArray())
        EXPECT_NE(s["recording"].toString().toStdString(), more[0]);
    // The two whole recordings on two channels remain. The recheck passes, so a recording left out
    // with a note is no finding.
    EXPECT_EQ(manifest["sources"].toArray().size(), 4);
    EXPECT_TRUE(VerifyPackage((dir() / "out/package").string()).ok());
}

} // namespace
