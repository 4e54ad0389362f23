// The one picture of every camera: where each channel and the text go, the
// text of a moment, and the clip itself read back picture by picture (each
// region shows its own channel's frame-numbered pictures from the one at the
// in point to the last before the out point, across a recording boundary),
// channel 1's sound copied, nothing left by a cancel, and the package that
// holds it hashed and rechecked.
#include "evidence_package.h"
#include "export_fixture.h"
#include "mosaic_clip.h"
#include "mosaic_moment.h"
#include "package_files.h"
#include "package_verify.h"
#include "recording_source.h"
#include "source_scan.h"
#include "trip_recordings.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>
#include <functional>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using namespace dashview::evidence;
using namespace exporttest;
using dashview::SpeedUnit;
using displaytest::PixelRect;
using displaytest::RgbImage;

// FitPicture needs these to find where a picture lies in its cell, and read_frame to read a
// picture drawn at another size.
constexpr int kSourceWidth = 320, kSourceHeight = 180; // what MakeDrive records
// Requests and the tests' own PlanMosaic calls must use the same height, or the places looked at
// would not be those drawn. 720 gives a width of 720 * 16 / 9 = 1280.
constexpr int kHeight = 720;                           // of the mosaics read back

bool Inside(const MosaicRect &r, int width, int height) {
    return r.x >= 0 && r.y >= 0 && r.x + r.width <= width && r.y + r.height <= height;
}

// Strict comparisons let neighbours share an edge: a cell ending at x = 640 and one starting at
// 640 do not overlap, as 640 < 640 is false.
bool Overlap(const MosaicRect &a, const MosaicRect &b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// In 4:2:0 video a chroma sample covers 2 by 2 pixels; an odd edge would cut through such a block
// and mix the colours of two neighbouring pictures.
bool Even(const MosaicRect &r) {
    return r.x % 2 == 0 && r.y % 2 == 0 && r.width % 2 == 0 && r.height % 2 == 0;
}

TEST(MosaicLayout, PlacesEveryChannelAndTheTextApartOnWholeChromaBlocks) {
    for (const MosaicLayout layout : {MosaicLayout::Grid, MosaicLayout::Front})
        for (const int height : {1080, 720, 361}) {
            SCOPED_TRACE(std::string(MosaicLayoutName(layout)) + " " + std::to_string(height));
            const MosaicGeometry g = PlanMosaic(layout, height);
            // The odd height tests the rounding: 361 & ~1 is 360, and 360 * 16 / 9 is a width of
            // 640. The other two heights give 1920 and 1280.
            EXPECT_EQ(g.height, height & ~1);
            EXPECT_EQ(g.width, g.height * 16 / 9 & ~1);
            std::vector<MosaicRect> parts(g.cells.begin(), g.cells.end());
            // The text band joins the cells, so the pair loop also checks that no camera's place
            // runs under the text.
            parts.push_back(g.band);
            for (size_t i = 0; i < parts.size(); ++i) {
                EXPECT_TRUE(Inside(parts[i], g.width, g.height)) << i;
                EXPECT_TRUE(Even(parts[i])) << i;
                for (size_t j = i + 1; j < parts.size(); ++j)
                    EXPECT_FALSE(Overlap(parts[i], parts[j])) << i << " " << j;
            }
            // A camera's picture keeps its shape in its place: 1080p, 720p, and a tall one.
            for (const auto &cell : g.cells)
                for (const auto &[w, h] : {std::pair{1920, 1080}, {1280, 720}, {480, 640}}) {
                    const MosaicRect p = FitPicture(cell, w, h);
                    EXPECT_TRUE(Even(p));
                    // Subtracting the cell's corner makes the picture's place relative to the
                    // cell, so Inside can check it against the cell's size.
                    EXPECT_TRUE(Inside({p.x - cell.x, p.y - cell.y, p.width, p.height}, cell.width, cell.height));
                    EXPECT_NEAR(double(p.width) / p.height, double(w) / h, 0.02);
                    // At least one side has to fill the cell to within 2 pixels, so a picture that
                    // keeps its shape but is needlessly small fails.
                    EXPECT_TRUE(p.width >= cell.width - 2 || p.height >= cell.height - 2);
                }
        }
    // Front gives channel 1 most of the room.
    const MosaicGeometry front = PlanMosaic(MosaicLayout::Front);
    EXPECT_GT(front.cells[0].width * front.cells[0].height, 3 * front.cells[1].width * front.cells[1].height);
    // A height of 100 is refused while 361 is accepted. Layout names are matched by case: front is
    // one, Grid is not.
    EXPECT_THROW(PlanMosaic(MosaicLayout::Grid, 100), std::invalid_argument);
    EXPECT_EQ(ParseMosaicLayout("front"), MosaicLayout::Front);
    EXPECT_EQ(ParseMosaicLayout("Grid"), std::nullopt);
}

dashview::CTextData Telemetry(std::vector<dashview::CGPSData> fixes, std::vector<dashview::CAccData> samples) {
    dashview::CTextData t;
    t.gpsFixes = std::move(fixes);
    t.accSamples = std::move(samples);
    return t;
}

// Status A marks a valid fix and V one without a position, as in NMEA sentences; the case with no
// fix yet uses V with zero coordinates.
dashview::CGPSData Fix(int32_t atMs, double lat, double lon, float kmh, char status = 'A') {
    dashview::CGPSData f;
    f.timeMs = atMs;
    f.latitude = lat;
    f.longitude = lon;
    f.speed = kmh;
    f.status = status;
    return f;
}

dashview::CAccData Sample(int32_t atMs, float x, float y, float z) {
    dashview::CAccData a;
    a.timeMs = atMs;
    a.accX = x;
    a.accY = y;
    a.accZ = z;
    return a;
}

TEST(MosaicMoment, TellsTheClockSpeedGAndPlaceOfAMoment) {
    const int64_t start = int64_t(kDriveStart) * 1000; // 2024-05-17 08:30:00
    // 15:29:59 after 08:30:00 is 23:59:59, so the position 1500 ms lands half a second into the
    // next day and the date has to change.
    const int64_t lastSecondOfTheDay = start + (15 * 3600 + 29 * 60 + 59) * 1000LL;
    // The latest record at or before the position counts: 150 takes the first fix and sample, 999
    // still the first fix but the sample at 200. Speeds are rounded, 61.6 to 62 km/h, and 99 km/h
    // is 61.5 mph, shown as 62. Records also go stale: at 1100 the sample is 900 ms old and still
    // shown, at 3500 the last fix is 2500 ms old and no longer is.
    const dashview::CTextData seoul = Telemetry({Fix(0, 37.56612, 126.97801, 61.6f), Fix(1000, 37.5662, 126.978, 99)},
                                                {Sample(0, 0.12f, -0.03f, 0.98f), Sample(200, -0.5f, 0.25f, 1.0f)});
    const struct Case {
        const char *what;
        int64_t recordingMs, positionMs;
        dashview::CTextData telemetry;
        SpeedUnit unit;
        MomentText says;
    } cases[] = {
        {"at a fix and a sample",
         start,
         150,
         seoul,
         SpeedUnit::Kmh,
         {"2024-05-17 08:30:00   62 km/h", "G x +0.12  y -0.03  z +0.98   37.56612 N  126.97801 E"}},
        {"between fixes, the last one",
         start,
         999,
         seoul,
         SpeedUnit::Kmh,
         {"2024-05-17 08:30:00   62 km/h", "G x -0.50  y +0.25  z +1.00   37.56612 N  126.97801 E"}},
        {"in mph",
         start,
         1100,
         seoul,
         SpeedUnit::Mph,
         {"2024-05-17 08:30:01   62 mph", "G x -0.50  y +0.25  z +1.00   37.56620 N  126.97800 E"}},
        {"past the last records",
         start,
         3500,
         seoul,
         SpeedUnit::Kmh,
         {"2024-05-17 08:30:03   -- km/h", "G x --  y --  z --   no GPS fix"}},
        {"no fix yet",
         start,
         100,
         Telemetry({Fix(0, 0, 0, 0, 'V')}, {}),
         SpeedUnit::Kmh,
         {"2024-05-17 08:30:00   -- km/h", "G x --  y --  z --   no GPS fix"}},
        {"south and west",
         start,
         0,
         Telemetry({Fix(0, -33.85678, -70.6483, 5)}, {}),
         SpeedUnit::Kmh,
         {"2024-05-17 08:30:00   5 km/h", "G x --  y --  z --   33.85678 S  70.64830 W"}},
        {"a recording running past midnight",
         lastSecondOfTheDay,
         1500,
         {},
         SpeedUnit::Kmh,
         {"2024-05-18 00:00:00   -- km/h", "G x --  y --  z --   no GPS fix"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const MomentText text = DescribeMoment(c.recordingMs, c.positionMs, c.telemetry, c.unit);
        EXPECT_EQ(text.clock, c.says.clock);
        EXPECT_EQ(text.data, c.says.data);
    }
}

// What a mosaic holds, read back with FFmpeg's decoder.
struct Watched {
    std::vector<int64_t> frontFrames; // the frame number channel 1's place shows, picture by picture
    // Two whole pictures are kept so that the other channels' places and the text band can be
    // checked after decoding, without holding the full clip in memory.
    RgbImage first, last;
    std::vector<PacketDigest> sound;
};

// front is channel 1's place in the mosaic. Pictures are judged after decoding and sound by its
// stored packets, because the pictures are drawn anew while the sound is copied.
Watched Watch(const fs::path &file, const PixelRect &front) {
    Watched w;
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, file.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(raw, nullptr) < 0)
        throw std::runtime_error("cannot open " + file.string());
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> format(
        raw, [](AVFormatContext *f) { avformat_close_input(&f); });
    const int video = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecParameters *par = raw->streams[video]->codecpar;
    EXPECT_EQ(par->codec_id, AV_CODEC_ID_H264);
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> ctx(
        avcodec_alloc_context3(codec), [](AVCodecContext *c) { avcodec_free_context(&c); });
    if (avcodec_parameters_to_context(ctx.get(), par) < 0 || avcodec_open2(ctx.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot decode " + file.string());
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> frame(av_frame_alloc(), [](AVFrame *f) { av_frame_free(&f); });
    std::unique_ptr<AVPacket, void (*)(AVPacket *)> packet(av_packet_alloc(), [](AVPacket *p) { av_packet_free(&p); });
    auto drain = [&] {
        while (avcodec_receive_frame(ctx.get(), frame.get()) >= 0) {
            RgbImage img = displaytest::rgb_from_frame(frame.get());
            const auto info = displaytest::read_frame(img, front, kSourceWidth, kSourceHeight);
            // A picture without a readable number, or showing another channel, enters as -1, so
            // the list keeps one entry per picture and cannot match the expected numbers.
            w.frontFrames.push_back(info && info->channel == 1 ? info->frame : -1);
            // The size is 1 right after the first push. This copy has to come before img is moved
            // into last.
            if (w.frontFrames.size() == 1)
                w.first = img;
            w.last = std::move(img);
        }
    };
    while (av_read_frame(raw, packet.get()) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(ctx.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(ctx.get(), nullptr);
    drain();
    w.sound = PacketsOf(file, AVMEDIA_TYPE_AUDIO);
    return w;
}

// Times are left out because a packet's time in the mosaic can differ from its time in the
// recording; bytes and order are what must agree.
std::vector<std::string> Hashes(const std::vector<PacketDigest> &packets) {
    std::vector<std::string> h;
    for (const PacketDigest &p : packets)
        h.push_back(p.sha256);
    return h;
}

// Share of a region's pixels lit like text.
double Ink(const RgbImage &img, const MosaicRect &r) {
    // Luma above 128 is the brighter half of the 0 to 255 scale. The result runs from 0 to 1 and
    // needs a region that is not empty.
    int lit = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            lit += displaytest::luma(displaytest::pixel(img, x, y)) > 128;
    return double(lit) / (double(r.width) * r.height);
}

PixelRect Pixels(const MosaicRect &r) {
    return {r.x, r.y, r.width, r.height};
}

class MosaicClip : public ExportTest {
protected:
    // The range as the package plans it over the trip of `key` in `folder`.
    std::vector<MosaicPiece> Pieces(const fs::path &folder, const std::string &key, int64_t fromMs, int64_t toMs) {
        std::vector<std::string> paths;
        dashview::ScanCopiedCardFolders(folder.string(), {"DRIVING"}, paths);
        const TripOfName trip = FindTripOf(paths, pc_, key);
        std::vector<MosaicPiece> pieces;
        // Piece times count from the start of their own recording, and startMs ties them to the
        // clock. With recordings of 5 s, 3500 to 7000 becomes 3500 to 5000 of the first and 0 to
        // 2000 of the second.
        for (const RangePiece &p : PlanRange(trip.recordings, trip.named, fromMs, toMs).pieces) {
            const SourceRecording &r = trip.recordings[p.recording];
            pieces.push_back({r.paths, p.inMs, p.outMs, r.startMs});
        }
        return pieces;
    }
    MosaicRequest Request(std::vector<MosaicPiece> pieces, const fs::path &destination,
                          MosaicLayout layout = MosaicLayout::Grid) {
        MosaicRequest r;
        r.ops = &pc_;
        r.pieces = std::move(pieces);
        r.layout = layout;
        // What is checked depends on neither; they spare a shared machine.
        r.preset = "ultrafast";
        r.height = kHeight;
        r.destination = destination.string();
        return r;
    }
    dashview::RecordingSource pc_;
};

// The frame numbers MakeDrive's recordings show from `first` to `last`.
std::vector<int64_t> Frames(int64_t first, int64_t last) {
    std::vector<int64_t> v;
    for (int64_t f = first; f <= last; ++f)
        v.push_back(f);
    return v;
}

// Joins the frame lists of two recordings, whose numbers start again at 0.
std::vector<int64_t> operator+(std::vector<int64_t> a, const std::vector<int64_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// At 30 pictures a second, 1100 ms is picture 33 and the out point 3000 ms is picture 90, which is
// left out, so 89 comes last. 3500 to 7000 gives 105 to 149, then 0 to 59 of the second recording.
// With B-frames the stored order differs from the display order, yet the list must stay in
// sequence.
TEST_F(MosaicClip, ShowsEachChannelInItsPlaceFromTheMarkedPictureToTheLastBeforeTheOut) {
    recgen::RecordingOptions bFrames;
    bFrames.b_frames = 2;
    const struct Case {
        const char *what;
        MosaicLayout layout;
        recgen::RecordingOptions like;
        int64_t fromMs, toMs;
        std::vector<int64_t> frames; // channel 1's, as the mosaic shows them
    } cases[] = {
        {"grid, an in point between key frames", MosaicLayout::Grid, {}, 1100, 3000, Frames(33, 89)},
        {"front, across two recordings", MosaicLayout::Front, {}, 3500, 7000, Frames(105, 149) + Frames(0, 59)},
        {"grid, B-frames", MosaicLayout::Grid, bFrames, 2000, 4000, Frames(60, 119)},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A folder per case keeps the recordings apart and lets the listing at the end show a
        // leftover file.
        const fs::path folder = dir() / std::to_string(n++);
        const std::vector<std::string> keys = MakeDrive(folder, 2, 5, 3, kDriveStart, c.like);
        const fs::path clip = folder / "mosaic.mp4";
        const MosaicOutcome made = WriteMosaicClip(Request(Pieces(folder, keys[0], c.fromMs, c.toMs), clip, c.layout));
        ASSERT_TRUE(made.ok()) << made.error;
        EXPECT_TRUE(made.sound);
        EXPECT_EQ(made.pictures, int64_t(c.frames.size()));

        const MosaicGeometry g = PlanMosaic(c.layout, kHeight);
        std::array<PixelRect, 3> places;
        for (size_t ch = 0; ch < 3; ++ch)
            places[ch] = Pixels(FitPicture(g.cells[ch], kSourceWidth, kSourceHeight));
        // Channel 1 is followed through the whole clip; the loop below reads the three channels in
        // the first and last picture, where a wrong start or end would show.
        const Watched w = Watch(clip, places[0]);
        EXPECT_EQ(w.frontFrames, c.frames);
        for (size_t ch = 0; ch < 3; ++ch) {
            SCOPED_TRACE("channel " + std::to_string(ch + 1));
            const auto first = displaytest::read_frame(w.first, places[ch], kSourceWidth, kSourceHeight);
            const auto last = displaytest::read_frame(w.last, places[ch], kSourceWidth, kSourceHeight);
            ASSERT_TRUE(first && last);
            EXPECT_EQ(first->channel, int(ch) + 1);
            EXPECT_EQ(last->channel, int(ch) + 1);
            EXPECT_EQ(first->frame, c.frames.front());
            EXPECT_EQ(last->frame, c.frames.back());
        }
        // More than 2 % of the band has to be light, which tells a band with text from a blank one
        // without reading the words.
        EXPECT_GT(Ink(w.first, g.band), 0.02);
        EXPECT_GT(Ink(w.last, g.band), 0.02);

        // Channel 1's sound over the range, its packets as the camera wrote them.
        std::vector<std::string> sound;
        // Packets whose time lies from inMs up to but not including outMs are expected, piece
        // after piece. Equal hashes mean they were copied and not encoded again, with none lost or
        // doubled at the boundary.
        for (const MosaicPiece &p : Pieces(folder, keys[0], c.fromMs, c.toMs))
            for (const PacketDigest &d : PacketsOf(p.paths[0], AVMEDIA_TYPE_AUDIO))
                if (d.ptsMs >= p.inMs && d.ptsMs < p.outMs)
                    sound.push_back(d.sha256);
        EXPECT_EQ(Hashes(w.sound), sound);
        EXPECT_EQ(Entries(folder).size(), 2u) << "only DRIVING and the mosaic";
    }
}

TEST_F(MosaicClip, APlaceWithoutACameraAndTheGridsFourthCellStayDark) {
    const std::vector<std::string> keys = MakeDrive(dir() / "two", 1, 3, 2);
    const fs::path clip = dir() / "mosaic.mp4";
    const MosaicOutcome made = WriteMosaicClip(Request(Pieces(dir() / "two", keys[0], 0, 1000), clip));
    ASSERT_TRUE(made.ok()) << made.error;
    const MosaicGeometry g = PlanMosaic(MosaicLayout::Grid, kHeight);
    const Watched w = Watch(clip, Pixels(FitPicture(g.cells[0], kSourceWidth, kSourceHeight)));
    EXPECT_EQ(w.frontFrames, Frames(0, 29));
    // The geometry lists three cells, so the fourth of the 2 by 2 grid is put together from the
    // second's column and the third's row.
    const MosaicRect fourth{g.cells[1].x, g.cells[2].y, g.cells[1].width, g.cells[2].height};
    // Dark means a mean luma below 20, not exactly black. The check on channel 2 shows that the
    // measure does tell a drawn picture from an unused place.
    for (const MosaicRect &dark : {g.cells[2], fourth})
        EXPECT_LT(displaytest::mean_luma(w.last, Pixels(dark)), 20);
    EXPECT_GT(displaytest::mean_luma(w.last, Pixels(g.cells[1])), 30);
}

TEST_F(MosaicClip, ACancelOrAFileInTheWayLeavesNothingOfIt) {
    const std::vector<std::string> keys = MakeDrive(dir() / "src", 1, 3, 3);
    fs::create_directories(dir() / "out");
    int reports = 0;
    MosaicControl control;
    // The cancel is tied to a count of progress reports, not to time, so it does not depend on the
    // machine's speed. Exactly 10 reports show that the writer stops before reporting again.
    control.progress = [&](double) { ++reports; };
    control.cancelled = [&] { return reports >= 10; };
    const MosaicOutcome cancelled =
        WriteMosaicClip(Request(Pieces(dir() / "src", keys[0], 0, 3000), dir() / "out/m.mp4"), control);
    EXPECT_TRUE(cancelled.cancelled) << cancelled.error;
    EXPECT_EQ(reports, 10);
    EXPECT_TRUE(Entries(dir() / "out").empty());

    // The file's text is read back afterwards, which shows that the refused run neither replaced
    // nor emptied it.
    std::ofstream(dir() / "out/m.mp4") << "keep";
    const MosaicOutcome refused =
        WriteMosaicClip(Request(Pieces(dir() / "src", keys[0], 0, 3000), dir() / "out/m.mp4"));
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.error.find("already exists"), std::string::npos) << refused.error;
    std::ifstream in(dir() / "out/m.mp4");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    EXPECT_EQ(Entries(dir() / "out"), std::vector<std::string>{"m.mp4"});
}

// Uses pc_ of the base but hides its Request with one for a package. keys_ is empty until Request
// has run, so a test has to call that first.
class MosaicPackage : public MosaicClip {
protected:
    PackageRequest Request(const std::string &name) {
        keys_ = MakeDrive(dir() / "card", 2, 3, 3);
        fs::create_directories(dir() / "out");
        // 2000 to 4000 spans the boundary of the 3 s recordings at 3000. With the original clips
        // turned off, the clips folder holds the mosaic alone.
        PackageRequest r = PackageOfCard(dir() / "card", pc_, keys_[0], 2000, 4000, dir() / "out" / name);
        r.originalClips = false;
        r.mosaic = MosaicLayout::Front;
        return r;
    }
    std::vector<std::string> keys_;
};

TEST_F(MosaicPackage, HoldsTheMosaicWithItsHashAndTheRecheckCoversIt) {
    const PackageOutcome made = MakeEvidencePackage(Request("p"));
    ASSERT_TRUE(made.ok()) << made.error;
    const fs::path package = dir() / "out/p";
    const std::string name = "clips/" + keys_[0] + "_front_2-4s.mp4";
    std::ifstream in(package / "manifest.json", std::ios::binary);
    const QJsonObject manifest =
        QJsonDocument::fromJson(QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {})))
            .object();
    const QJsonArray mosaics = manifest["mosaic"].toArray();
    ASSERT_EQ(mosaics.size(), 1);
    const QJsonObject entry = mosaics[0].toObject();
    EXPECT_EQ(entry["file"].toString().toStdString(), name);
    EXPECT_EQ(entry["layout"].toString(), "front");
    std::string why;
    EXPECT_EQ(entry["sha256"].toString().toStdString(), HashFile((package / name).string(), &why)) << why;
    // Its seconds say which recording and time they show, across the boundary.
    const QJsonArray seconds = entry["seconds"].toArray();
    // Second 0 shows 2 s of the first recording and second 1 the start of the next, hence the
    // camera time 08:30:03.
    ASSERT_EQ(seconds.size(), 2);
    EXPECT_EQ(seconds[1].toObject()["camera_time"].toString(), "2024-05-17 08:30:03.000");
    EXPECT_EQ(Entries(package / "clips"), std::vector<std::string>{keys_[0] + "_front_2-4s.mp4"});

    ASSERT_TRUE(VerifyPackage(package.string()).ok());
    {
        // The block closes the stream, which writes the byte out before the recheck reads the
        // file. Opening for reading and writing keeps the other bytes in place.
        std::fstream f(package / name, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4000);
        f.put('\x5a');
    }
    const VerifyReport report = VerifyPackage(package.string());
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].file, name);
}

// composing stays true from the first such report on, so the cancel arrives with the package under
// way, and an empty out shows that no staged part of it stays behind.
TEST_F(MosaicPackage, ACancelWhileComposingLeavesNoPackage) {
    bool composing = false;
    PackageProgress progress;
    progress.report = [&](const std::string &step, double) { composing = composing || step.starts_with("composing"); };
    progress.cancelled = [&] { return composing; };
    const PackageOutcome made = MakeEvidencePackage(Request("p"), progress);
    EXPECT_TRUE(composing);
    EXPECT_TRUE(made.cancelled) << made.error;
    EXPECT_TRUE(Entries(dir() / "out").empty());
}

} // namespace
