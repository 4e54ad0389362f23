// The package's printable report: it is hashed in the manifest like every
// other file, renders as pages that hold every other file's hash, shows each
// channel's picture at the marked moment (read back from its pixels), and a
// cancel while it is drawn leaves nothing.
#include "evidence_package.h"
#include "export_fixture.h"
#include "package_verify.h"
#include "recording_source.h"
#include "report_content.h"
#include "report_still.h"
#include "source_scan.h"
#include "trip_recordings.h"

#include "frame_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

using namespace dashview::evidence;
using namespace exporttest;

// The status starts at -1, so a program counts as present only once the shell has reported 0.
bool Have(const std::string &program) {
    int status = -1;
    Shell("command -v " + program, &status);
    return status == 0;
}

// A file that cannot be opened reads as an empty string, so callers see a failed comparison and
// not an exception.
std::string Slurp(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads the channel and frame number painted into a picture, which lets the tests check which
// picture they were given by its pixels alone. The result is empty when no number can be read.
std::optional<displaytest::FrameInfo> FrameShown(const QImage &picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    // Rows are copied one at a time because QImage pads each to a multiple of four bytes, while
    // the target is packed: a row 10 pixels wide takes 32 bytes in one and 30 in the other.
    displaytest::RgbImage img(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(img.rgb.data() + size_t(y) * size_t(rgb.width()) * 3, rgb.constScanLine(y),
                    size_t(rgb.width()) * 3);
    return displaytest::read_frame(img, {0, 0, img.width, img.height}, img.width, img.height);
}

// Each test gets a fresh card of two recordings, 4 s each, seen by two channels. The folder "out"
// exists but is empty, so anything found in it afterwards came from the export.
class Report : public ExportTest {
protected:
    void SetUp() override {
        keys_ = MakeDrive(dir() / "card", 2, 4, 2);
        fs::create_directories(dir() / "out");
    }

    // The times count from the start of the first recording, so a range that goes past 4000 ms
    // takes in the second one too.
    PackageRequest Request(int64_t fromMs, int64_t toMs) {
        PackageRequest r = PackageOfCard(dir() / "card", pc_, keys_[0], fromMs, toMs, dir() / "out/package");
        r.report = true;
        return r;
    }

    std::vector<std::string> keys_;
    dashview::RecordingSource pc_;
};

// The range crosses the boundary at 4000 ms, so the report has to name both recordings and hold
// the hashes of files from each.
TEST_F(Report, IsHashedInTheManifestAndRendersPagesHoldingEveryOtherHash) {
    const PackageOutcome made = MakeEvidencePackage(Request(2500, 6500));
    ASSERT_TRUE(made.ok()) << made.error;
    const fs::path package = dir() / "out/package";
    const fs::path pdf = package / "report.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_TRUE(Slurp(pdf).starts_with("%PDF-"));
    int status = -1;
    // The sums name files relative to the package, so the check has to run from inside it.
    const std::string sums = Shell("cd '" + package.string() + "' && sha256sum -c SHA256SUMS", &status);
    EXPECT_EQ(status, 0) << sums;
    EXPECT_NE(sums.find("report.pdf: OK"), std::string::npos) << sums;
    EXPECT_TRUE(VerifyPackage(package.string()).ok());

    // Skips only here, so that the hash and manifest checks above still run where the PDF tools
    // are absent.
    if (!Have("pdftoppm") || !Have("pdftotext"))
        GTEST_SKIP() << "pdftoppm or pdftotext (Debian's poppler-utils, see install-deps.sh) is not installed";
    const std::string rendered =
        Shell("pdftoppm -r 30 -png '" + pdf.string() + "' '" + (dir() / "page").string() + "'", &status);
    ASSERT_EQ(status, 0) << rendered;
    // pdftoppm pads page numbers to the width of the last one, so these names hold for a report of
    // three to nine pages. A page that was not drawn makes file_size throw, which fails the test.
    for (const char *page : {"page-1.png", "page-2.png", "page-3.png"})
        EXPECT_GT(fs::file_size(dir() / page), 1000u) << page;
    const std::string text = Shell("pdftotext -layout '" + pdf.string() + "' -", &status);
    ASSERT_EQ(status, 0) << text;
    EXPECT_NE(text.find("2024-05-17 08:30:02 to 08:30:06, 4.0 s"), std::string::npos) << text;
    EXPECT_NE(text.find(keys_[0] + ", " + keys_[1]), std::string::npos) << text;
    // Every file but the manifest and the report itself, which hold its hash.
    std::istringstream lines(Slurp(package / "SHA256SUMS"));
    int named = 0;
    for (std::string line; std::getline(lines, line);) {
        // A line of sha256sum output is 64 hex digits, two separator characters and the name, so
        // the name starts at 66.
        const std::string file = line.substr(66);
        if (file == "manifest.json" || file == "report.pdf")
            continue;
        ++named;
        EXPECT_NE(text.find(file), std::string::npos) << file;
        EXPECT_NE(text.find(line.substr(0, 64)), std::string::npos) << file;
    }
    // Keeps the loop from passing on a short or empty list. Two recordings by two channels make
    // the four, and each channel has one clip.
    EXPECT_EQ(named, 8); // four recordings, two clips, GPX, CSV
}

// At 30 pictures a second, 2500 ms is exactly picture 75. 1010 ms falls at 30.3 and takes 31, and
// 3990 ms falls at 119.7, where no picture 120 exists, so the last one, 119, stands in.
TEST_F(Report, EachStillIsThePictureAtTheMoment) {
    // Key frames fall on whole seconds; 30 pictures a second.
    const struct {
        int channel;
        int64_t atMs;
        int64_t frame;
    } cases[] = {
        {1, 0, 0},      // the first picture
        {2, 2500, 75},  // half a second past a key frame
        {1, 1010, 31},  // between two pictures: the next one
        {2, 3990, 119}, // after the last picture: the last one
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.channel) + " at " + std::to_string(c.atMs) + " ms");
        std::string why;
        const QImage still =
            DecodeStill(pc_, RecordingPath(dir() / "card", keys_[0], c.channel).string(), c.atMs, 1920, &why);
        ASSERT_FALSE(still.isNull()) << why;
        const auto shown = FrameShown(still);
        ASSERT_TRUE(shown);
        // Both channels count their frames alike, so the frame number alone would not show a still
        // taken from the wrong camera.
        EXPECT_EQ(shown->channel, c.channel);
        EXPECT_EQ(shown->frame, c.frame);
    }
}

TEST_F(Report, AStillThatCannotBeHadSaysWhy) {
    const std::string cut = (dir() / "cut.mp4").string();
    const std::string bytes = Slurp(RecordingPath(dir() / "card", keys_[0]));
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // decoder opens the file.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    const struct {
        std::string path, says;
    } cases[] = {
        {(dir() / "none.mp4").string(), "cannot open " + (dir() / "none.mp4").string()},
        {cut, "not a finished MP4 recording"},
    };
    for (const auto &c : cases) {
        std::string why;
        EXPECT_TRUE(DecodeStill(pc_, c.path, 1000, 640, &why).isNull());
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
}

// Times in the second recording restart at 0 and must be shifted: it enters 1500 ms into this
// range, so its moment t belongs at 1500 + t. The 4 s range then holds 4 fixes and 20 samples.
TEST_F(Report, CarDataIsTimedFromTheRangeStartAcrossRecordings) {
    const PackageRequest r = Request(2500, 6500);
    const ReportContent content =
        GatherReport(pc_, r.trip, r.named, PlanRange(r.trip, r.named, r.fromMs, r.toMs), r.fromMs, r.toMs);
    EXPECT_EQ(content.recordings, keys_);
    EXPECT_EQ(content.lengthMs, 4000);
    EXPECT_EQ(CameraTime(content.cameraFromMs), "2024-05-17 08:30:02");
    // A fix a second and five samples a second, none repeated or left out
    // where the recordings meet.
    ASSERT_EQ(content.route.size(), 4u);
    EXPECT_EQ(content.g.size(), 20u);
    // Strictly rising times rule out both a fix doubled at the boundary and a second recording
    // left unshifted.
    for (size_t i = 1; i < content.route.size(); ++i)
        EXPECT_GT(content.route[i].atMs, content.route[i - 1].atMs);
    for (const ReportFix &f : content.route) {
        EXPECT_GE(f.atMs, 0);
        EXPECT_LT(f.atMs, 4000);
    }
    ASSERT_EQ(content.stills.size(), 2u);
    // The stills show the start of the range: 2500 ms at 30 pictures a second is picture 75 on
    // both channels.
    for (const ReportStill &s : content.stills)
        EXPECT_EQ(FrameShown(s.picture)->frame, 75) << s.channel;
}

TEST_F(Report, ACancelWhileItIsMadeLeavesNothing) {
    bool reached = false;
    PackageProgress progress;
    // Once set, the flag stays set, so every later question about cancelling is answered yes,
    // whatever step is reported next.
    progress.report = [&](const std::string &s, double) { reached = reached || s == "report"; };
    progress.cancelled = [&] { return reached; };
    const PackageOutcome made = MakeEvidencePackage(Request(1000, 6000), progress);
    // Tells a cancel during the report from a run that ended before getting that far.
    EXPECT_TRUE(reached);
    EXPECT_TRUE(made.cancelled) << made.error;
    EXPECT_TRUE(Entries(dir() / "out").empty());
}

} // namespace
