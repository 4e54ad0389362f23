// Playing recordings from the list: the engine in real panes on the private
// X server, driven through the window's controls.
#include "window_fixture.h"

#include "bitmap_slider.h"
#include "string_table.h"
#include "wnd_screen.h"
#include "wnd_screen_base.h"
#include "wnd_time.h"
#include "xvfb_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

namespace dashview::uitest {
namespace {

class PlaybackTest : public WindowTest {
protected:
    // The slider's range is the recording's once the duration shows.
    static bool KnowsDuration(CDashviewDlg &w) {
        return w.TimeDisplay(IDW_TIME_DUR)->ShownText() != QStringLiteral("00:00");
    }
    CDashviewDlg &StartOnFolder() {
        CDashviewDlg &w = MakeWindow();
        if (!w.EngineReady())
            ADD_FAILURE() << "the engine did not start";
        OpenFolder(FlatDemoFolder(dir_));
        return w;
    }
};

TEST_F(PlaybackTest, DoubleClickPlaysTheEntryAndTheDisplaysFollow) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOnFolder();
    DoubleClickRow(2); // 083020_NF, three channels
    EXPECT_EQ(State(), STATE_PLAYING);
    EXPECT_FALSE(IsVisible(IDC_PLAY));
    EXPECT_TRUE(IsVisible(IDC_PAUSE));
    EXPECT_TRUE(w.VideoArea()->isVisible());
    ASSERT_TRUE(WaitFor([&] { return w.TimeDisplay(IDW_TIME_DUR)->ShownText() != QStringLiteral("00:00"); }));
    EXPECT_EQ(w.TimeDisplay(IDW_TIME_DUR)->ShownText(), QStringLiteral("00:04"));
    EXPECT_NEAR(w.Slider(IDC_POSITION_SLIDER)->GetRangeMax(), 4000, 200);
    ASSERT_TRUE(WaitFor([&] { return w.TimeDisplay(IDW_TIME_POS)->ShownText() == QStringLiteral("00:01"); }));
    EXPECT_GE(w.Slider(IDC_POSITION_SLIDER)->GetPos(), 1000);

    Click(IDC_PAUSE);
    EXPECT_EQ(State(), STATE_PAUSED);
    EXPECT_TRUE(IsVisible(IDC_PLAY));
    Click(IDC_PLAY); // resumes without reopening
    EXPECT_EQ(State(), STATE_PLAYING);
    EXPECT_TRUE(asked_.empty());
    w.OnCommand(IDC_PLAY); // during playback: silent
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(State(), STATE_PLAYING);
}

TEST_F(PlaybackTest, TheSliderSeeksWhilePlayingAndWhilePaused) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOnFolder();
    DoubleClickRow(2);
    ASSERT_TRUE(WaitFor([&] { return w.Slider(IDC_POSITION_SLIDER)->GetRangeMax() > 0; }));
    w.OnSliderTrack(IDC_POSITION_SLIDER, 3000);
    // Generous waits: a busy machine slows the sanitizer build, and nothing
    // here is about speed.
    ASSERT_TRUE(WaitForPosition(3000, 20000)) << w.Engine().GetPosition();
    EXPECT_EQ(State(), STATE_PLAYING);

    Click(IDC_PAUSE);
    ASSERT_EQ(State(), STATE_PAUSED);
    w.OnSliderTrack(IDC_POSITION_SLIDER, 1000);
    ASSERT_TRUE(WaitFor([&] { return std::abs(w.Engine().GetPosition() - 1000) <= 50; }, 20000))
        << w.Engine().GetPosition();
    QTest::qWait(300);
    EXPECT_EQ(State(), STATE_PAUSED);
    EXPECT_LE(std::abs(w.Engine().GetPosition() - 1000), 50);
    EXPECT_TRUE(IsVisible(IDC_PLAY));

    Click(IDC_NEXT_1); // paused: +2 s, still paused
    ASSERT_TRUE(WaitFor([&] { return w.Engine().GetPosition() >= 2900; }, 20000)) << w.Engine().GetPosition();
    EXPECT_EQ(State(), STATE_PAUSED);
    Click(IDC_FRAME);
    EXPECT_TRUE(IsVisible(IDC_PLAY));
}

// Played to its end, a recording is followed by the one above it (the next
// newer); after the newest, at the top, playing stops.
TEST_F(PlaybackTest, TheEndGoesOnWithTheEntryAboveAndStopsAtTheTop) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOnFolder();
    DoubleClickRow(1);
    ASSERT_TRUE(WaitFor([&] { return KnowsDuration(w); }));
    w.OnSliderTrack(IDC_POSITION_SLIDER, w.Slider(IDC_POSITION_SLIDER)->GetRangeMax() - 300);
    ASSERT_TRUE(WaitFor([&] { return SelectedRow() == 0; }, 8000)) << SelectedRow();
    EXPECT_EQ(State(), STATE_PLAYING);

    ASSERT_TRUE(WaitFor([&] { return KnowsDuration(w); }));
    w.OnSliderTrack(IDC_POSITION_SLIDER, w.Slider(IDC_POSITION_SLIDER)->GetRangeMax() - 300);
    ASSERT_TRUE(WaitFor([&] { return State() == STATE_STOPPED; }, 20000)) << SelectedRow();
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_TRUE(IsVisible(IDC_PLAY));
    EXPECT_TRUE(asked_.empty());
}

// Paused, the jumps reach the first picture (at 0) and the last one, and
// stay paused there: a jump past the end neither ends the recording nor
// starts the next.
TEST_F(PlaybackTest, PausedJumpsReachTheFirstAndTheLastPictureAndStayPaused) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOnFolder();
    DoubleClickRow(2);
    ASSERT_TRUE(WaitFor([&] { return KnowsDuration(w); }));
    const int duration = w.Slider(IDC_POSITION_SLIDER)->GetRangeMax();
    ASSERT_GT(duration, 3000);
    ASSERT_TRUE(WaitForPosition(200));
    Click(IDC_PAUSE);
    ASSERT_EQ(State(), STATE_PAUSED);
    auto pausedAt = [&](const std::function<bool(qint64)> &where) {
        return WaitFor([&] { return State() == STATE_PAUSED && where(w.Engine().GetPosition()); }, 20000);
    };

    w.OnSliderTrack(IDC_POSITION_SLIDER, 1000);
    ASSERT_TRUE(pausedAt([](qint64 ms) { return std::abs(ms - 1000) <= 50; })) << w.Engine().GetPosition();
    Click(IDC_PREV_1);
    ASSERT_TRUE(pausedAt([](qint64 ms) { return ms < 500; })) << w.Engine().GetPosition();
    EXPECT_EQ(w.Engine().GetPosition(), 0) << "the first picture was passed over";

    w.OnSliderTrack(IDC_POSITION_SLIDER, duration - 300);
    ASSERT_TRUE(pausedAt([&](qint64 ms) { return std::abs(ms - (duration - 300)) <= 50; }))
        << w.Engine().GetPosition() << " of " << duration;
    Click(IDC_NEXT_1);
    // Positions are told to within 100 ms.
    ASSERT_TRUE(pausedAt([&](qint64 ms) { return ms >= duration - 150; })) << w.Engine().GetPosition();
    // The end, had it come, would have been told at once.
    QTest::qWait(1000);
    EXPECT_EQ(SelectedRow(), 2) << "the next recording was started";
    EXPECT_EQ(State(), STATE_PAUSED);
    EXPECT_LT(w.Engine().GetPosition(), duration) << "ended instead of landing on the last picture";
    EXPECT_TRUE(IsVisible(IDC_PLAY));

    Click(IDC_NEXT_1); // again, from the last picture itself
    QTest::qWait(1000);
    EXPECT_EQ(SelectedRow(), 2) << "the next recording was started";
    EXPECT_EQ(State(), STATE_PAUSED);
}

TEST_F(PlaybackTest, NextAndPrevStepThroughTheListAndStopResetsTheDisplays) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOnFolder();
    SelectRow(0);
    Click(IDC_NEXT); // from the top: the bottom entry
    EXPECT_EQ(SelectedRow(), RowCount() - 1);
    EXPECT_EQ(State(), STATE_PLAYING);
    Click(IDC_PREV); // from the bottom: the top one
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_EQ(State(), STATE_PLAYING);
    ASSERT_TRUE(WaitFor([&] { return w.TimeDisplay(IDW_TIME_DUR)->ShownText() != QStringLiteral("00:00"); }));
    w.OnCommand(IDC_STOP);
    EXPECT_EQ(State(), STATE_STOPPED);
    EXPECT_EQ(w.TimeDisplay(IDW_TIME_DUR)->ShownText(), QStringLiteral("00:00"));
    EXPECT_EQ(w.TimeDisplay(IDW_TIME_POS)->ShownText(), QStringLiteral("00:00"));
    EXPECT_EQ(w.Slider(IDC_POSITION_SLIDER)->GetPos(), 0);
    EXPECT_TRUE(IsVisible(IDC_PLAY));
}

TEST_F(PlaybackTest, FlipActsOnTheEnlargedPaneOnly) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOnFolder();
    DoubleClickRow(2);
    ASSERT_TRUE(WaitForPosition(200));
    Click(IDC_FLIP); // grid: nothing is sent
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(w.Engine().GetFlip(ch), 0);
    EXPECT_FALSE(IsChecked(IDC_FLIP));

    QWidget *pane = w.VideoArea()->Pane(2);
    QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(w.VideoArea()->Enlarged(), 1);
    ASSERT_EQ(w.VideoArea()->SelectedIndex(), 2);
    Click(IDC_FLIP);
    EXPECT_EQ(w.Engine().GetFlip(2), 1);
    EXPECT_EQ(w.Engine().GetFlip(0), 0);
    EXPECT_TRUE(IsChecked(IDC_FLIP));
    Click(IDC_MIRROR);
    EXPECT_EQ(w.Engine().GetMirror(2), 1);

    QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(10, 10)); // back to the grid
    EXPECT_EQ(w.VideoArea()->Enlarged(), 0);
    EXPECT_TRUE(IsChecked(IDC_FLIP)); // a channel is flipped
    EXPECT_TRUE(IsChecked(IDC_MIRROR));
}

TEST_F(PlaybackTest, CaptureWritesOneImagePerOpenChannel) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    StartOnFolder();
    captureNames_.push_back(dir_.filePath(QStringLiteral("shot.jpg")));
    Click(IDC_CAPTURE); // stopped: nothing happens
    EXPECT_EQ(captureNames_.size(), 1u);
    DoubleClickRow(1); // 093000_PK: channels 1 and 2
    ASSERT_TRUE(WaitForPosition(300));
    Click(IDC_CAPTURE);
    EXPECT_TRUE(captureNames_.empty());
    ASSERT_TRUE(WaitFor(
        [&] {
            return QFileInfo::exists(dir_.filePath(QStringLiteral("shot_C1.jpg"))) &&
                   QFileInfo::exists(dir_.filePath(QStringLiteral("shot_C2.jpg")));
        },
        5000));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("shot_C3.jpg"))));
    EXPECT_EQ(State(), STATE_PLAYING);
}

// The EXIF tags of a JPEG file as FFmpeg's decoder reads them.
std::map<std::string, std::string> ExifOf(const QString &path) {
    std::map<std::string, std::string> tags;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return tags;
    const QByteArray bytes = file.readAll();
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext *dec = avcodec_alloc_context3(codec);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    if (avcodec_open2(dec, codec, nullptr) >= 0 && av_new_packet(packet, int(bytes.size())) >= 0) {
        std::memcpy(packet->data, bytes.constData(), size_t(bytes.size()));
        if (avcodec_send_packet(dec, packet) >= 0 && avcodec_send_packet(dec, nullptr) >= 0 &&
            avcodec_receive_frame(dec, frame) >= 0)
            for (const AVDictionaryEntry *e = nullptr;
                 (e = av_dict_get(frame->metadata, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr;)
                tags[e->key] = e->value;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    return tags;
}

std::string TagOf(const std::map<std::string, std::string> &tags, const std::string &name) {
    const auto it = tags.find(name);
    return it == tags.end() ? "(none)" : it->second;
}

// What the X server shows of a video pane (the engine draws over a
// connection of its own).
QImage PaneShot(CDashviewDlg &w, int pane) {
    QWidget *p = w.VideoArea()->Pane(pane);
    const QPoint at = p->mapToGlobal(QPoint(0, 0));
    return w.screen()->grabWindow(0, at.x(), at.y(), p->width(), p->height()).toImage();
}

// The card's newest recording is H.265, as most cameras now record: it is
// listed like the others, plays on every pane, steps and gives stills.
TEST_F(PlaybackTest, AnH265RecordingOnTheCardPlaysStepsAndGivesStills) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = MakeWindow();
    ASSERT_TRUE(w.EngineReady());
    OpenCard(CopyOfDemoCard(dir_));
    ASSERT_FALSE(ListTexts().empty());
    ASSERT_EQ(ListTexts()[0], "20240517_093004_PK");
    EXPECT_EQ(ChannelTexts()[0], "3");
    DoubleClickRow(0);
    // Generous: a busy machine slows the sanitizer build.
    ASSERT_TRUE(WaitForPosition(1000, 40000)) << w.Engine().GetPosition();
    EXPECT_EQ(State(), STATE_PLAYING);
    EXPECT_TRUE(asked_.empty()) << asked_.back().toStdString();
    for (int pane = 0; pane < 3; ++pane)
        EXPECT_GT(LitPixels(pane), 0) << "pane " << pane << " shows nothing";

    // A step shows the next picture (its frame number differs).
    Click(IDC_PAUSE);
    ASSERT_EQ(State(), STATE_PAUSED);
    QTest::qWait(300);
    const QImage paused = PaneShot(w, 0);
    Click(IDC_FRAME);
    EXPECT_TRUE(WaitFor([&] { return PaneShot(w, 0) != paused; }, 20000)) << "the step showed no other picture";
    EXPECT_EQ(State(), STATE_PAUSED);

    captureNames_.push_back(dir_.filePath(QStringLiteral("h265.jpg")));
    Click(IDC_CAPTURE);
    for (int ch = 1; ch <= 3; ++ch) {
        const QString still = dir_.filePath(QStringLiteral("h265_C%1.jpg").arg(ch));
        ASSERT_TRUE(WaitFor([&] { return QFileInfo(still).size() > 0; }, 5000)) << still.toStdString();
        EXPECT_NE(TagOf(ExifOf(still), "ImageDescription").find("20240517_093004_PK"), std::string::npos);
    }
}

// Two captures of one moment: the name and the files say when, the second
// asks before replacing the first, and each says where the stills went.
TEST_F(PlaybackTest, StillsCarryTheirMomentAskBeforeReplacingAndSayWhereTheyWent) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = StartOnFolder();
    DoubleClickRow(1); // 20240517_093000_PK: channels 1 and 2
    ASSERT_TRUE(WaitForPosition(1200));
    Click(IDC_PAUSE);
    const qint64 at = w.Engine().GetPosition();
    const QString chosen = dir_.filePath(QStringLiteral("still.jpg"));
    const QString c1 = dir_.filePath(QStringLiteral("still_C1.jpg"));
    const QString c2 = dir_.filePath(QStringLiteral("still_C2.jpg"));
    captureNames_.push_back(chosen);
    Click(IDC_CAPTURE);
    ASSERT_EQ(captureProposals_.size(), 1u);
    // The time of day (09:30:00 plus the picture time) and the picture time.
    const QString second = QStringLiteral("%1").arg(at / 1000, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(captureProposals_[0], QStringLiteral("20240517_093000_PK_0930%1_%2.%3s.jpg")
                                        .arg(second)
                                        .arg(at / 1000)
                                        .arg(at % 1000, 3, 10, QLatin1Char('0')));
    ASSERT_TRUE(QFileInfo::exists(c1) && QFileInfo::exists(c2));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("still_C3.jpg"))));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_TRUE(asked_[0].contains(QDir::toNativeSeparators(dir_.path())) &&
                asked_[0].contains(QStringLiteral("still_C1.jpg")) &&
                asked_[0].contains(QStringLiteral("still_C2.jpg")))
        << asked_[0].toStdString();
    for (int ch = 1; ch <= 2; ++ch) {
        const auto tags = ExifOf(ch == 1 ? c1 : c2);
        EXPECT_EQ(TagOf(tags, "DateTimeOriginal"), "2024:05:17 09:30:" + second.toStdString());
        const std::string description = TagOf(tags, "ImageDescription");
        EXPECT_NE(description.find("20240517_093000_PK"), std::string::npos) << description;
        EXPECT_NE(description.find("camera " + std::to_string(ch)), std::string::npos) << description;
    }
    EXPECT_EQ(State(), STATE_PAUSED) << "a paused recording stays paused";

    // The same moment again, declined: the first stills stay as they were.
    QFile marked(c1);
    ASSERT_TRUE(marked.open(QIODevice::WriteOnly | QIODevice::Truncate));
    marked.write("first still");
    marked.close();
    captureNames_.push_back(chosen);
    answers_.push_back(QMessageBox::No);
    Click(IDC_CAPTURE);
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_TRUE(asked_[1].contains(QDir::toNativeSeparators(c1)) && asked_[1].contains(QDir::toNativeSeparators(c2)))
        << asked_[1].toStdString();
    EXPECT_EQ(QFileInfo(c1).size(), qint64(sizeof "first still" - 1)) << "replaced unasked";

    // Agreed while playing: replaced, and playback goes on.
    Click(IDC_PLAY);
    captureNames_.push_back(chosen);
    answers_.push_back(QMessageBox::Yes);
    Click(IDC_CAPTURE);
    ASSERT_EQ(asked_.size(), 4u);
    EXPECT_TRUE(asked_[3].contains(QStringLiteral("still_C1.jpg"))) << asked_[3].toStdString();
    EXPECT_GT(QFileInfo(c1).size(), 1000);
    EXPECT_EQ(State(), STATE_PLAYING);
}

TEST_F(PlaybackTest, StillsThatCannotBeWrittenAreNamedWithTheirCause) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    StartOnFolder();
    DoubleClickRow(1);
    ASSERT_TRUE(WaitForPosition(300));
    captureNames_.push_back(dir_.filePath(QStringLiteral("no-such-folder/still.jpg")));
    Click(IDC_CAPTURE);
    ASSERT_EQ(asked_.size(), 1u);
    const QString cause = QString::fromLocal8Bit(std::strerror(ENOENT));
    EXPECT_TRUE(asked_[0].startsWith(res::LoadString(res::IDS_STILLS_NOT_SAVED).section(u'\n', 0, 0)))
        << asked_[0].toStdString();
    EXPECT_TRUE(asked_[0].contains(QStringLiteral("still_C1.jpg: ") + cause)) << asked_[0].toStdString();
    EXPECT_TRUE(asked_[0].contains(QStringLiteral("still_C2.jpg: ") + cause)) << asked_[0].toStdString();
}

} // namespace
} // namespace dashview::uitest
