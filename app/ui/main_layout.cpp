/*
 * Works out where the main window's controls go, as rectangles by control id, without touching any
 * widget. NormalLayout is a table of fixed places, while FullScreenLayout derives its places from
 * the client size, working upwards from the bottom band. The lower buttons keep their normal
 * horizontal offsets there and move together with the band's centre piece, which FullScreenBands
 * places through the same CentrePieceX.
 */
#include "main_layout.h"

#include "control_ids.h"

#include <algorithm>

namespace dashview {

namespace {

// The right-hand column of the maximised window, as wide as the normal
// window's map.
constexpr int kColumnWidth = 361;
// Height of the strip along the bottom edge that holds the buttons when maximised; the columns
// above end at its top.
constexpr int kBottomBand = 98;
constexpr QSize kReadoutSize{316, 82};
constexpr QSize kCarDataSize{646, 99};

// Replaces any earlier entry for the id. Without a visible argument the entry says nothing about
// showing or hiding.
void Put(Layout &layout, int id, int x, int y, int w, int h, std::optional<bool> visible = std::nullopt) {
    layout[id] = Placement{QRect(x, y, w, h), visible};
}

void PutSquare(Layout &layout, std::initializer_list<std::pair<int, int>> idsAndX, int y, int side) {
    for (auto [id, x] : idsAndX)
        Put(layout, id, x, y, side, side);
}

// The four filter tabs side by side from `x`, as in the normal window.
void PutFilters(Layout &l, int x, int y) {
    Put(l, IDC_ALL, x, y, 94, 20, true);
    Put(l, IDC_DRIVING, x + 95, y, 88, 20, true);
    Put(l, IDC_EVENT, x + 184, y, 88, 20, true);
    Put(l, IDC_PARKED, x + 273, y, 88, 20, true);
}

// The centre piece of the bottom band: its left edge.
int CentrePieceX(int clientWidth) {
    // At 1920 px this is 448. A client narrower than 1024 gives a negative edge, so the piece is
    // cut equally on both sides.
    return (clientWidth - 1024) / 2;
}

} // namespace

Layout NormalLayout(bool mapLoaded) {
    Layout l;
    Put(l, IDW_VIDEO_AREA, 6, 43, 644, 355);
    // Without a map the control keeps its corner but has no size.
    Put(l, IDC_MAP, 657, 41, mapLoaded ? 361 : 0, mapLoaded ? 239 : 0);
    Put(l, IDW_CAR_DATA, 5, 475, 646, 99, true);
    Put(l, IDC_LIST, 658, 401, 360, 171, true);

    PutSquare(l, {{IDC_INFO, 895}, {IDC_HIDE, 925}, {IDC_EXIT, 985}}, 10, 25);
    // The two buttons share one place; the layout shows the one that leads to the other window
    // state.
    Put(l, IDC_FULL, 955, 10, 25, 25, true);
    Put(l, IDC_SMALL, 955, 10, 25, 25, false);
    Put(l, IDC_SETTING, 874, 8, 24, 24);
    // Only the visibility is set; this entry is given no place.
    l[IDC_FORMAT].visible = false;

    // Play and pause share x 201, so just one of them should be showing at a time.
    PutSquare(l,
              {{IDC_PREV, 37},
               {IDC_PREV_1, 119},
               {IDC_PLAY, 201},
               {IDC_PAUSE, 201},
               {IDC_NEXT_1, 283},
               {IDC_NEXT, 365},
               {IDC_FRAME, 563}},
              596, 56);
    Put(l, IDC_STOP, 301, 588, 72, 72, false);

    PutSquare(l, {{IDC_DOWN, 656}, {IDC_SPEED05X, 702}, {IDC_SPEED1X, 748}}, 286, 41);
    PutSquare(l, {{IDC_CAPTURE, 656}, {IDC_FLIP, 702}, {IDC_MIRROR, 748}, {IDC_OPEN, 794}}, 332, 41);

    Put(l, IDC_POSITION_SLIDER, 16, 424, 624, 27);
    Put(l, IDC_BRIGHTNESS_SLIDER, 884, 293, 124, 27);
    Put(l, IDC_VOLUME_SLIDER, 884, 339, 124, 27);
    Put(l, IDW_TIME_POS, 16, 453, 39, 13);
    Put(l, IDW_TIME_DUR, 601, 453, 39, 13);

    PutFilters(l, 657, 379);
    Put(l, IDW_SPEED_READOUT, 696, 584, kReadoutSize.width(), kReadoutSize.height());
    return l;
}

// Traced for 1920 x 1080: the band starts at 982 and the right column at 1553. The video is 1541
// wide and 782 high, with the slider at 835, the times at 864 and the car data at 881.
Layout FullScreenLayout(QSize client, bool mapLoaded) {
    const int W = client.width(), H = client.height();
    const int band = H - kBottomBand;
    Layout l;

    // Left: the video, then the slider with its times, then the car data.
    const int column = W - 6 - kColumnWidth;
    // The clamps to 0 here and below keep a small client from giving negative sizes.
    const int videoWidth = std::max(0, column - 12);
    const int carDataTop = band - 2 - kCarDataSize.height();
    const int timeTop = carDataTop - 17;
    const int sliderTop = timeTop - 29;
    Put(l, IDW_VIDEO_AREA, 6, 43, videoWidth, std::max(0, sliderTop - 10 - 43), true);
    const int slider = std::max(0, videoWidth - 20);
    Put(l, IDC_POSITION_SLIDER, 16, sliderTop, slider, 27);
    Put(l, IDW_TIME_POS, 16, timeTop, 39, 13);
    // Right-aligned with the slider's end: 39 is the label's own width.
    Put(l, IDW_TIME_DUR, 16 + std::max(0, slider - 39), timeTop, 39, 13);
    Put(l, IDW_CAR_DATA, 6 + std::max(0, (videoWidth - kCarDataSize.width()) / 2), carDataTop, kCarDataSize.width(),
        kCarDataSize.height(), true);

    // Right: the map over the filters and the list, the speed at the foot.
    const int readoutTop = band - 6 - kReadoutSize.height();
    const int listBottom = readoutTop - 6;
    // Map and list share the height evenly after 28 px for the gap and the filter row. At 1080 px
    // high that is 408 for the map and 409 for the list; in a low window the map keeps 239 and the
    // list shrinks.
    const int mapHeight = std::max(239, (listBottom - 43 - 28) / 2);
    Put(l, IDC_MAP, column, 43, mapLoaded ? kColumnWidth : 0, mapLoaded ? mapHeight : 0);
    // Uses mapHeight even when no map is loaded, so the filters and list do not jump when one
    // appears.
    const int filtersTop = 43 + mapHeight + 6;
    PutFilters(l, column, filtersTop);
    Put(l, IDC_LIST, column + 1, filtersTop + 22, kColumnWidth - 1, std::max(0, listBottom - filtersTop - 22), true);
    Put(l, IDW_SPEED_READOUT, column + (kColumnWidth - kReadoutSize.width()) / 2, readoutTop, kReadoutSize.width(),
        kReadoutSize.height());

    Put(l, IDC_SETTING, W - 149, 8, 24, 24);
    PutSquare(l, {{IDC_INFO, W - 120}, {IDC_HIDE, W - 90}, {IDC_EXIT, W - 30}}, 10, 25);
    Put(l, IDC_SMALL, W - 60, 10, 25, 25, true);
    Put(l, IDC_FULL, W - 60, 10, 25, 25, false);

    // The buttons keep their places on the band's centre piece.
    const int B = CentrePieceX(W) + 2;
    PutSquare(l,
              {{IDC_PREV, B + 37},
               {IDC_PREV_1, B + 119},
               {IDC_PLAY, B + 201},
               {IDC_PAUSE, B + 201},
               {IDC_NEXT_1, B + 283},
               {IDC_NEXT, B + 365},
               {IDC_FRAME, B + 563}},
              H - 78, 56);
    Put(l, IDC_STOP, B + 301, H - 86, 72, 72);

    // This group sits 5 px left of its normal offset from the centre piece, the group above 2 px
    // right of it.
    const int C = B - 7;
    PutSquare(l, {{IDC_DOWN, C + 656}, {IDC_SPEED05X, C + 702}, {IDC_SPEED1X, C + 748}}, H - 92, 41);
    PutSquare(l, {{IDC_CAPTURE, C + 656}, {IDC_FLIP, C + 702}, {IDC_MIRROR, C + 748}, {IDC_OPEN, C + 794}}, H - 46, 41);
    Put(l, IDC_BRIGHTNESS_SLIDER, C + 884, H - 85, 124, 27);
    Put(l, IDC_VOLUME_SLIDER, C + 884, H - 39, 124, 27);
    return l;
}

// Tiles are listed in drawing order, as image id and top left corner; later ones cover earlier
// ones.
std::vector<BandTile> FullScreenBands(QSize client) {
    const int W = client.width(), H = client.height();
    std::vector<BandTile> tiles;
    // Top band: left piece, tiles while the right piece still fits, right piece.
    tiles.push_back({220, 0, 0});
    int x = 760;
    // At 1920 px the last tile is at 1760 and the right piece at 1765, so no gap is left at the
    // edge. Below 918 px no tile fits and the right piece stays at 760.
    for (; x + 158 <= W; x += 5)
        tiles.push_back({222, x, 0});
    tiles.push_back({221, x, 0});

    // Bottom band: outer tiles across, the centre piece over them.
    const int y = H - kBottomBand;
    // The last tile may run past the right edge, so widths that are no multiple of 5 are covered
    // too.
    for (x = 0; x < W; x += 5)
        tiles.push_back({219, x, y});
    tiles.push_back({218, CentrePieceX(W), y});
    return tiles;
}

} // namespace dashview
