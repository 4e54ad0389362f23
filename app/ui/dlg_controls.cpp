// The main window's controls: creation, skin bitmaps, layouts and painting.
#include "dashview_dlg.h"

#include "bitmap_slider.h"
#include "main_layout.h"
#include "skin.h"
#include "skin_button_ex.h"
#include "string_table.h"
#include "wnd_screen_base.h"
#include "wnd_time.h"
#include "wnd_car_data.h"
#include "wnd_gps_data.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScreen>
#include <QLabel>
#include <QTreeWidget>

namespace dashview {

namespace {

using res::SkinBitmap;

// An id of 0 means none: CreateControls then sets no tooltip and LoadSkin leaves the button
// without bitmaps. The IDC_FORMAT row relies on both, so a new row may use zeros in the same way.
struct PushButtonSkin {
    int id, up, down, tip;
};
// Push buttons with an up and a down bitmap.
constexpr PushButtonSkin kPushButtons[] = {
    {IDC_HIDE, 135, 136, res::IDS_TIP_HIDE},       {IDC_SMALL, 137, 138, res::IDS_TIP_SMALL},
    {IDC_FULL, 133, 134, res::IDS_TIP_FULL},       {IDC_EXIT, 131, 132, res::IDS_TIP_EXIT},
    {IDC_INFO, 446, 447, res::IDS_TIP_INFO},       {IDC_PREV, 183, 184, res::IDS_TIP_PREV},
    {IDC_PREV_1, 181, 182, res::IDS_TIP_PREV_1},   {IDC_PLAY, 179, 180, res::IDS_TIP_PLAY},
    {IDC_PAUSE, 177, 178, res::IDS_TIP_PAUSE},     {IDC_STOP, 185, 186, res::IDS_TIP_STOP},
    {IDC_NEXT_1, 171, 172, res::IDS_TIP_NEXT_1},   {IDC_NEXT, 173, 174, res::IDS_TIP_NEXT},
    {IDC_FRAME, 195, 196, res::IDS_TIP_FRAME},     {IDC_OPEN, 175, 176, res::IDS_TIP_OPEN},
    {IDC_CAPTURE, 187, 188, res::IDS_TIP_CAPTURE}, {IDC_DOWN, 189, 190, res::IDS_TIP_DOWN},
    {IDC_SETTING, 199, 200, res::IDS_TIP_SETTING}, {IDC_FORMAT, 0, 0, 0},
};

// The four bitmaps go to SetBitmaps in the order b0 to b3. Push buttons fill the same four slots
// with up, up, down, down, so b0 and b1 stand where a push button has its up picture, and b2 and
// b3 where it has its down picture.
struct ToggleButtonSkin {
    int id, b0, b1, b2, b3, tip;
};
constexpr ToggleButtonSkin kToggleButtons[] = {
    {IDC_SPEED05X, 449, 453, 450, 454, res::IDS_TIP_SPEED_HALF},
    {IDC_SPEED1X, 451, 455, 452, 456, res::IDS_TIP_SPEED_NORMAL},
    {IDC_FLIP, 191, 443, 192, 442, res::IDS_TIP_FLIP},
    {IDC_MIRROR, 197, 444, 198, 445, res::IDS_TIP_MIRROR},
    {IDC_ALL, 233, 235, 236, 237, res::IDS_TIP_ALL},
    {IDC_DRIVING, 238, 239, 240, 242, res::IDS_TIP_DRIVING},
    {IDC_EVENT, 243, 244, 245, 246, res::IDS_TIP_EVENT},
    {IDC_PARKED, 247, 248, 249, 250, res::IDS_TIP_PARKED},
};

// The groove takes channel and active together, the thumb takes thumb and pressed. The position
// slider's groove ids 228 and 227 are written out again in FitPositionSliderArtwork, so both
// places have to change together.
struct SliderSkin {
    int id, channel, active, thumb, pressed, tip;
};
constexpr SliderSkin kSliders[] = {
    {IDC_POSITION_SLIDER, 228, 227, 229, 230, res::IDS_TIP_POSITION},
    {IDC_BRIGHTNESS_SLIDER, 224, 223, 225, 226, res::IDS_TIP_BRIGHTNESS},
    {IDC_VOLUME_SLIDER, 224, 223, 225, 226, res::IDS_TIP_VOLUME},
};

// LoadSkin puts these into skin_ under their own ids. PaintNormal draws 130 and PaintFullScreen
// looks up whatever ids FullScreenBands returns, so a band picture has to be listed here before a
// layout can use it.
constexpr int kBandBitmaps[] = {130, 218, 219, 220, 221, 222, 274, 275, 276};

// Ten consecutive ids are read, digit 0 first: Digits(252) takes 252 to 261, which leaves 262 free
// for the separate picture LoadSkin passes next to it.
std::array<QPixmap, 10> Digits(int first) {
    std::array<QPixmap, 10> digits;
    for (int i = 0; i < 10; ++i)
        digits[size_t(i)] = SkinBitmap(first + i);
    return digits;
}

} // namespace

// Builds the widgets and registers them in controls_ under their ids, which is how LoadSkin,
// ApplyLayout and the lookup methods reach them. LoadSkin comes last because it dereferences the
// buttons, sliders and time displays made here, and it also needs videoArea_ to exist by then.
void CDashviewDlg::CreateControls() {
    for (const auto &b : kPushButtons) {
        auto *button = new CSkinButtonEx(this, CSkinButtonEx::Push);
        // Without a focus policy a click leaves the keyboard focus where it was, for example on
        // the recordings list.
        button->setFocusPolicy(Qt::NoFocus);
        if (b.tip)
            button->setToolTip(res::LoadString(b.tip));
        controls_[b.id] = button;
        // The id is copied into the lambda, so one handler, OnCommand, can tell the buttons apart.
        connect(button, &QAbstractButton::clicked, this, [this, id = b.id] { OnCommand(id); });
    }
    for (const auto &b : kToggleButtons) {
        auto *button = new CSkinButtonEx(this, CSkinButtonEx::Toggle);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(res::LoadString(b.tip));
        controls_[b.id] = button;
        connect(button, &QAbstractButton::clicked, this, [this, id = b.id] { OnCommand(id); });
    }
    // They act on an enlarged pane only: the tip says so before a click.
    for (int id : {IDC_FLIP, IDC_MIRROR})
        controls_[id]->setToolTip(controls_[id]->toolTip() + u'\n' + res::LoadString(res::IDS_ENLARGE_FIRST));
    for (const auto &s : kSliders) {
        auto *slider = new CBitmapSlider(this);
        slider->setToolTip(res::LoadString(s.tip));
        controls_[s.id] = slider;
        connect(slider, &CBitmapSlider::sliderTrack, this, [this, id = s.id](int pos) { OnSliderTrack(id, pos); });
    }
    // A mark (an event recording, an incident) plays from just before it.
    connect(Slider(IDC_POSITION_SLIDER), &CBitmapSlider::markClicked, this,
            [this](int pos) { OnSliderTrack(IDC_POSITION_SLIDER, int(PlayFromMs(pos))); });

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("RecordingsList"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({res::LoadString(res::IDS_COLUMN_FILE), res::LoadString(res::IDS_COLUMN_CHANNELS)});
    list_->setHeaderHidden(true);
    // Trips open to their recordings; a double-click plays, as on a recording.
    list_->setRootIsDecorated(true);
    list_->setItemsExpandable(true);
    list_->setExpandsOnDoubleClick(false);
    list_->setIndentation(14);
    // The view may measure one row and reuse its height. That holds because the style sheet below
    // gives each item the same 20px; rows of differing height would need this off.
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // With this policy the list emits customContextMenuRequested instead of handling the menu
    // itself; OnListMenu depends on it.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, &CDashviewDlg::OnListMenu);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows stay in the order in which they are inserted.
    list_->setSortingEnabled(false);
    list_->header()->setStretchLastSection(true); // the selection spans the row
    list_->setColumnWidth(0, 240);
    list_->setColumnWidth(1, 66);
    list_->setStyleSheet(
        QStringLiteral("QTreeWidget { background: black; color: white; border: none; outline: 0; }"
                       "QTreeWidget::item { height: 20px; }"
                       "QTreeWidget::item:selected { background: #1c5f7a; color: white; }"
                       "QScrollBar:vertical { background: #0d1013; width: 10px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: #3a444f; min-height: 24px; border-radius: 4px; }"
                       "QScrollBar::handle:vertical:hover { background: #2ec5e8; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
    controls_[IDC_LIST] = list_;
    // A double-click or Enter.
    connect(list_, &QTreeWidget::itemActivated, this, [this] { OnListDoubleClick(); });

    CreateTelemetryViews();

    timePos_ = new CWndTime(this);
    timePos_->setObjectName(QStringLiteral("TimePosWnd"));
    timeDur_ = new CWndTime(this);
    timeDur_->setObjectName(QStringLiteral("TimeDurWnd"));
    controls_[IDW_TIME_POS] = timePos_;
    controls_[IDW_TIME_DUR] = timeDur_;
    // The trip clock is not entered in controls_ here, so ApplyLayout positions it by a separate
    // call to PlaceTripClock.
    tripClock_ = new QLabel(this);
    tripClock_->setObjectName(QStringLiteral("TripClock"));
    tripClock_->setStyleSheet(QStringLiteral("QLabel { color: #2ec5e8; font-weight: bold; }"));
    tripClock_->hide();
    LoadSkin();
}

// Hands out the pictures by walking the same tables CreateControls used. The static_casts are
// unchecked, so each id in the button tables must already map to a CSkinButtonEx. The position
// slider gets its groove at the original width here; after a reload FitPositionSliderArtwork has
// to run again if the slider is wider than that.
void CDashviewDlg::LoadSkin() {
    for (int id : kBandBitmaps)
        skin_[id] = SkinBitmap(id);
    for (const auto &b : kPushButtons)
        if (b.up)
            static_cast<CSkinButtonEx *>(controls_[b.id])
                ->SetBitmaps(SkinBitmap(b.up), SkinBitmap(b.up), SkinBitmap(b.down), SkinBitmap(b.down));
    for (const auto &b : kToggleButtons)
        static_cast<CSkinButtonEx *>(controls_[b.id])
            ->SetBitmaps(SkinBitmap(b.b0), SkinBitmap(b.b1), SkinBitmap(b.b2), SkinBitmap(b.b3));
    for (const auto &s : kSliders) {
        auto *slider = Slider(s.id);
        slider->SetBitmapChannel(SkinBitmap(s.channel), SkinBitmap(s.active));
        slider->SetBitmapThumb(SkinBitmap(s.thumb), SkinBitmap(s.pressed));
        slider->DrawFocusRect(false);
        slider->SetMargin(0, 5, 0, 0);
    }
    timePos_->LoadBitmaps(Digits(252), SkinBitmap(262), SkinBitmap(251));
    timeDur_->LoadBitmaps(Digits(263), SkinBitmap(273), SkinBitmap(251));
    videoArea_->SetFixedPicture(SkinBitmap(277));
    LoadTelemetrySkin();
}

// Brings the window to its starting state and needs the controls made by CreateControls. The order
// matters: the resize precedes the centring, which reads rect(), and the layout is applied before
// the visibility changes that must outlast it.
void CDashviewDlg::InitControls() {
    resize(kNormalWindowSize);
    // Subtracting half the window from the middle of the free area gives the top left corner. With
    // a free area of 1920x1040 at the origin and a window of 800x600, (959, 519) minus (399, 299)
    // gives (560, 220).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    for (int id : {IDC_BRIGHTNESS_SLIDER, IDC_VOLUME_SLIDER}) {
        Slider(id)->SetRange(0, 100);
        Slider(id)->SetPos(50);
    }
    controls_[IDC_STOP]->hide();
    fullScreen_ = 0;
    ApplyLayout(0);
    EnablePlaybackButtons(false);
    SetCheck(IDC_SPEED1X, true);
    // Hidden after ApplyLayout, since a layout entry may set a widget's visibility.
    videoArea_->hide();
    videoArea_->SetPaneLayout(0, -1);
    UpdateFlipMirrorChecks(engine_.GetState());
    ShowPlay(true);
    Slider(IDC_POSITION_SLIDER)->SetPos(0);
    timePos_->SetTime(0, 0);
    timeDur_->SetTime(0, 0);
    // These follow UpdateFlipMirrorChecks, so both buttons start unchecked whatever the engine
    // state gave.
    SetCheck(IDC_FLIP, false);
    SetCheck(IDC_MIRROR, false);
}

// Switches between the normal (0) and full screen layouts. fullScreen_ is set first because
// paintEvent chooses its background by it, and the window is resized before the controls are
// placed because FullScreenLayout works from size(). Calling it again with the same mode just
// places the controls anew, for instance after the map has loaded.
void CDashviewDlg::ApplyLayout(int fullScreen) {
    fullScreen_ = fullScreen;
    Layout layout;
    if (fullScreen) {
        if (!isMaximized() && !isFullScreen()) {
            // Without a window manager a maximise request does nothing:
            // take the screen's free area ourselves.
            if (QScreen *s = screen())
                setGeometry(s->availableGeometry());
            showMaximized();
        }
        layout = FullScreenLayout(size(), mapView_->MapLoaded());
    } else {
        if (isMaximized())
            showNormal();
        if (size() != kNormalWindowSize)
            resize(kNormalWindowSize);
        layout = NormalLayout(mapView_->MapLoaded());
    }
    for (const auto &[id, place] : layout) {
        QWidget *w = Control(id);
        if (!w)
            continue;
        // A null rectangle means that the widget keeps its present place. The map is the
        // exception: it takes even a null rectangle, which asks for zero size.
        if (!place.rect.isNull() || id == IDC_MAP)
            w->setGeometry(place.rect);
        // An entry without a value leaves the visibility as other code has set it.
        if (place.visible)
            w->setVisible(*place.visible);
    }
    // The readout is painted on the window by carData_, so it needs a point rather than a widget
    // geometry. Both layouts must contain this entry, since at() throws on a missing key.
    carData_->SetReadoutAt(layout.at(IDW_SPEED_READOUT).rect.topLeft());
    PlaceTripClock();
    // Runs after the loop because it reads the slider's new size.
    FitPositionSliderArtwork();
    update();
}

void CDashviewDlg::FitPositionSliderArtwork() {
    // The groove's artwork is as wide as the normal window's slider; a longer
    // slider gets it drawn afresh at its own width.
    CBitmapSlider *slider = Slider(IDC_POSITION_SLIDER);
    const QSize size = slider->size();
    // An equal width still counts as fitting. Returning to the normal window comes through here
    // too and puts the original pictures back in place of the scaled ones.
    if (size.width() <= res::SkinBitmapSize(228).width()) {
        slider->SetBitmapChannel(SkinBitmap(228), SkinBitmap(227));
        return;
    }
    const qreal ratio = devicePixelRatioF();
    slider->SetBitmapChannel(res::SkinBitmapScaled(228, size, ratio), res::SkinBitmapScaled(227, size, ratio));
}

// Returns null for an unregistered id and, unlike controls_[id], adds no entry for it.
QWidget *CDashviewDlg::Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// Gives null both for an unknown id and for a control of another class. The callers here
// dereference the result unchecked, so they must pass an id from kSliders.
CBitmapSlider *CDashviewDlg::Slider(int id) const {
    return qobject_cast<CBitmapSlider *>(Control(id));
}

CWndTime *CDashviewDlg::TimeDisplay(int id) const {
    return qobject_cast<CWndTime *>(Control(id));
}

// Painting also corrects state: while no pane is enlarged or selected, it resets the pane layout
// and the flip and mirror buttons. This happens on each such paint, so those two calls must not
// request another repaint of this window when nothing has changed, or painting would never settle.
void CDashviewDlg::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (fullScreen_)
        PaintFullScreen(painter);
    else
        PaintNormal(painter);
    // Every paint puts the grid back when no pane is enlarged, so the fixed
    // picture is there again.
    if (videoArea_ && (!videoArea_->Enlarged() || videoArea_->SelectedIndex() < 0)) {
        videoArea_->SetPaneLayout(0, -1);
        UpdateFlipMirrorChecks(engine_.GetState());
    }
}

// The band is drawn unscaled from the top left corner, and the speed goes on after it so that it
// ends up on top.
void CDashviewDlg::PaintNormal(QPainter &painter) {
    painter.drawPixmap(0, 0, skin_[130]);
    carData_->PaintSpeed(painter); // the speed readout lives on the window's band
}

// The black fill comes first and shows wherever no band lies. The tiles are worked out from the
// current size on each paint, so they follow a resize without any stored positions.
void CDashviewDlg::PaintFullScreen(QPainter &painter) {
    painter.fillRect(rect(), Qt::black);
    for (const BandTile &t : FullScreenBands(size()))
        painter.drawPixmap(t.x, t.y, skin_[t.bitmap]);
    carData_->PaintSpeed(painter);
}

} // namespace dashview
