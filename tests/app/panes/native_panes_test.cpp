// The panes as the X server sees them: real windows nested so that X clips a
// zoomed pane to its frame, black where nothing was drawn, the fixed picture
// beside them, and SDL drawing into a pane the way the engine does.
#include "pane_fixture.h"
#include "qt_test_env.h"
#include "screen_grab.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <SDL.h>

#include <sstream>
#include <vector>

#include <X11/Xlib.h>

namespace panestest {
namespace {

using displaytest::RgbImage;
using displaytest::RgbPixel;

constexpr RgbPixel kBlack{0, 0, 0};
constexpr RgbPixel kWhite{255, 255, 255};
constexpr RgbPixel kPicture{200, 40, 90};
constexpr RgbPixel kSdlGreen{30, 200, 60};
constexpr RgbPixel kSdlRed{230, 20, 20};

RgbPixel BorderColour() {
    const QColor c = dashview::CWndScreenFrame::kBorderColour;
    return {uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())};
}

// SDL on a window it did not create, as the engine opens its panes.
class SdlPane {
public:
    explicit SdlPane(uintptr_t window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            throw std::runtime_error(SDL_GetError());
        window_ = SDL_CreateWindowFrom(reinterpret_cast<const void *>(window));
        if (window_)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (window_ && !renderer_)
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
    }
    ~SdlPane() {
        if (renderer_)
            SDL_DestroyRenderer(renderer_);
        if (window_)
            SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SdlPane(const SdlPane &) = delete;
    SdlPane &operator=(const SdlPane &) = delete;

    bool Ready() const { return renderer_ != nullptr; }
    void Fill(RgbPixel c) {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderPresent(renderer_);
    }

private:
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
};

class NativePanes : public PaneAreaTest {
protected:
    void SetUp() override {
        if (!qttest::on_real_display())
            GTEST_SKIP() << "needs the X server (Qt runs offscreen)";
        PaneAreaTest::SetUp();
    }

    QRect AreaOnScreen() const { return QRect(area_->mapToGlobal(QPoint(0, 0)), area_->size()); }

    struct Spot {
        QPoint at;
        RgbPixel colour;
    };
    // Waits until the screen inside `region` shows each spot's colour (Qt
    // paints late); returns what still differed at the last look.
    static std::string Differences(QRect region, const std::vector<Spot> &spots) {
        std::string differences;
        WaitUntil([&] {
            differences.clear();
            const RgbImage img = GrabScreen(region);
            for (const Spot &s : spots) {
                const RgbPixel seen = displaytest::pixel(img, s.at.x(), s.at.y());
                if (seen != s.colour) {
                    std::ostringstream os;
                    os << "(" << s.at.x() << "," << s.at.y() << ") is " << seen << " not " << s.colour << "; ";
                    differences += os.str();
                }
            }
            return differences.empty();
        });
        return differences;
    }
    std::string AreaShows(std::initializer_list<QPoint> points, RgbPixel colour) {
        std::vector<Spot> spots;
        for (QPoint p : points)
            spots.push_back({p, colour});
        return Differences(AreaOnScreen(), spots);
    }
};

TEST_F(NativePanes, PaneIdsAreDistinctServerWindowsNestedInTheirFrames) {
    ShowHost();
    const std::array<uintptr_t, 3> ids = area_->PaneWindowIds();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const uintptr_t id = ids[size_t(i)];
        ASSERT_NE(id, 0u);
        for (int j = 0; j < i; ++j)
            EXPECT_NE(id, ids[size_t(j)]);
        EXPECT_EQ(WindowOnScreen(id), QRect(Pane(i)->mapToGlobal(QPoint(0, 0)), Pane(i)->size()));
        // Each level a window of its own, or X would not clip a zoomed pane.
        EXPECT_EQ(ParentWindow(id), uintptr_t(Frame(i)->ClientArea()->winId()));
        EXPECT_EQ(ParentWindow(Frame(i)->ClientArea()->winId()), uintptr_t(Frame(i)->winId()));
        EXPECT_EQ(ParentWindow(Frame(i)->winId()), uintptr_t(area_->winId()));
    }
}

TEST_F(NativePanes, TheGridShowsTheFixedPictureTopLeftAndBlackPanes) {
    QPixmap picture(322, 176);
    picture.fill(QColor(kPicture.r, kPicture.g, kPicture.b));
    area_->SetFixedPicture(picture);
    ShowHost();
    // Stretched over the whole quarter, 322 x 177.
    EXPECT_EQ(AreaShows({{0, 0}, {321, 0}, {0, 176}, {321, 176}, {160, 88}}, kPicture), "");
    // Borders around the panes, and the panes black though nothing drew there.
    EXPECT_EQ(AreaShows({{322, 0}, {643, 176}, {0, 177}, {321, 353}, {322, 177}}, BorderColour()), "");
    EXPECT_EQ(AreaShows({{323, 1}, {480, 90}, {642, 175}, {1, 178}, {160, 260}, {500, 300}}, kBlack), "");
}

TEST_F(NativePanes, TheFixedPictureGoesWhenAPaneIsEnlarged) {
    QPixmap picture(322, 176);
    picture.fill(QColor(kPicture.r, kPicture.g, kPicture.b));
    area_->SetFixedPicture(picture);
    ShowHost();
    ASSERT_EQ(AreaShows({{160, 88}}, kPicture), "");
    DoubleClick(1);
    EXPECT_EQ(AreaShows({{160, 88}, {10, 10}, {600, 300}}, kBlack), "");
}

TEST_F(NativePanes, SdlDrawsIntoAPaneAndNowhereElse) {
    ShowHost();
    const std::array<uintptr_t, 3> ids = area_->PaneWindowIds();
    SdlPane sdl(ids[1]);
    ASSERT_TRUE(sdl.Ready()) << SDL_GetError();
    sdl.Fill(kSdlGreen);

    // Pane 1 is frame 1's inside: the bottom-left quarter less the border.
    EXPECT_EQ(AreaShows({{1, 178}, {320, 178}, {1, 352}, {320, 352}, {160, 260}}, kSdlGreen), "");
    EXPECT_EQ(AreaShows({{0, 177}, {321, 353}}, BorderColour()), "") << "frame 1's border";
    EXPECT_EQ(AreaShows({{480, 260}, {480, 90}}, kBlack), "") << "the other panes";
}

TEST_F(NativePanes, AZoomedPaneIsClippedInsideItsFrame) {
    ShowHost();
    DoubleClick(0);
    Notch(0, 120);
    ASSERT_EQ(Pane(0)->ZoomLevel(), 2);
    const std::array<uintptr_t, 3> ids = area_->PaneWindowIds();
    SdlPane sdl(ids[0]);
    ASSERT_TRUE(sdl.Ready()) << SDL_GetError();
    sdl.Fill(kSdlRed);

    // The host around the area, the area's border, and the picture inside.
    const QRect around = AreaOnScreen().adjusted(-kAreaAt.x(), -kAreaAt.y(), kAreaAt.x(), kAreaAt.y());
    const int l = kAreaAt.x(), t = kAreaAt.y(), r = l + 643, b = t + 354;
    std::vector<Spot> spots;
    for (QPoint p : {QPoint(l - 1, t + 100), QPoint(r + 1, t + 100), QPoint(l + 100, t - 1), QPoint(l + 100, b + 1),
                     QPoint(0, around.height() - 1), QPoint(around.width() - 1, around.height() - 1)})
        spots.push_back({p, kWhite});
    for (QPoint p : {QPoint(l, t + 100), QPoint(r, t + 100), QPoint(l + 100, t), QPoint(l + 100, b)})
        spots.push_back({p, BorderColour()});
    for (QPoint p : {QPoint(l + 1, t + 1), QPoint(r - 1, b - 1), QPoint(l + 300, t + 200)})
        spots.push_back({p, kSdlRed});
    EXPECT_EQ(Differences(around, spots), "");
}

TEST_F(NativePanes, WhereAZoomedPaneGrewItShowsBlackUntilTheEngineDraws) {
    ShowHost();
    DoubleClick(2);
    const std::array<uintptr_t, 3> ids = area_->PaneWindowIds();
    {
        SdlPane sdl(ids[2]);
        ASSERT_TRUE(sdl.Ready()) << SDL_GetError();
        sdl.Fill(kSdlRed);
        ASSERT_EQ(AreaShows({{1, 1}, {321, 177}, {642, 353}}, kSdlRed), "");
    }
    // The pane goes to (-160, -87) in the frame's inside and grows to 963 x 529:
    // right of x = 482 and below y = 266 it had nothing to show, and without a
    // background of its own would show whatever the screen held there before.
    Notch(2, 120);
    ASSERT_EQ(Pane(2)->pos(), QPoint(-160, -87));
    EXPECT_EQ(AreaShows({{642, 353}, {600, 100}, {100, 300}, {484, 268}}, kBlack), "");
}

TEST_F(NativePanes, AnExposedPaneAsksForItsChannel) {
    ShowHost();
    const std::array<uintptr_t, 3> ids = area_->PaneWindowIds();
    QSignalSpy exposed(area_, &dashview::CWndScreenBase::paneExposed);
    // What a window uncovering the pane makes the server send.
    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XClearArea(d, Window(ids[2]), 0, 0, 0, 0, True);
    XCloseDisplay(d);
    EXPECT_TRUE(WaitUntil([&] {
        for (const QList<QVariant> &args : exposed)
            if (args.at(0).toInt() == 2)
                return true;
        return false;
    }));
}

} // namespace
} // namespace panestest
