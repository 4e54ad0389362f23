#include "main_layout.h"

#include "control_ids.h"

namespace dashview {

namespace {

// Rounds down, also below zero.
int FloorTo5(int v) { return v >= 0 ? v / 5 * 5 : -((-v + 4) / 5 * 5); }

int BandWidth(int clientWidth) { return FloorTo5(clientWidth >= 1499 ? 475 : clientWidth - 1044); }

void Put(Layout &layout, int id, int x, int y, int w, int h, std::optional<bool> visible = std::nullopt) {
    layout[id] = Placement{QRect(x, y, w, h), visible};
}

void PutSquare(Layout &layout, std::initializer_list<std::pair<int, int>> idsAndX, int y, int side) {
    for (auto [id, x] : idsAndX)
        Put(layout, id, x, y, side, side);
}

} // namespace

int FullScreenSliderWidth(int clientWidth) {
    int s = clientWidth >= 1499 ? 475 : clientWidth - 1044;
    s = FloorTo5(s - 20);
    return s < 0 ? 0 : s;
}

Layout NormalLayout(bool mapLoaded) {
    Layout l;
    Put(l, IDW_VIDEO_AREA, 6, 43, 644, 355);
    Put(l, IDC_MAP, 657, 41, mapLoaded ? 361 : 0, mapLoaded ? 239 : 0);
    Put(l, IDW_CAR_DATA, 5, 475, 646, 99, true);
    Put(l, IDC_LIST, 658, 401, 360, 171, true);

    PutSquare(l, {{IDC_INFO, 895}, {IDC_HIDE, 925}, {IDC_EXIT, 985}}, 10, 25);
    Put(l, IDC_FULL, 955, 10, 25, 25, true);
    Put(l, IDC_SMALL, 955, 10, 25, 25, false);
    Put(l, IDC_SETTING, 874, 8, 24, 24);
    l[IDC_FORMAT].visible = false;

    PutSquare(l,
              {{IDC_PREV, 37}, {IDC_PREV_1, 119}, {IDC_PLAY, 201}, {IDC_PAUSE, 201}, {IDC_NEXT_1, 283},
               {IDC_NEXT, 365}, {IDC_FRAME, 563}},
              596, 56);
    Put(l, IDC_STOP, 301, 588, 72, 72, false);

    PutSquare(l, {{IDC_DOWN, 656}, {IDC_SPEED05X, 702}, {IDC_SPEED1X, 748}}, 286, 41);
    PutSquare(l, {{IDC_CAPTURE, 656}, {IDC_FLIP, 702}, {IDC_MIRROR, 748}, {IDC_OPEN, 794}}, 332, 41);

    Put(l, IDC_POSITION_SLIDER, 16, 424, 624, 27);
    Put(l, IDC_BRIGHTNESS_SLIDER, 884, 293, 124, 27);
    Put(l, IDC_VOLUME_SLIDER, 884, 339, 124, 27);
    Put(l, IDW_TIME_POS, 16, 453, 39, 13);
    Put(l, IDW_TIME_DUR, 601, 453, 39, 13);

    Put(l, IDC_ALL, 657, 379, 94, 20, true);
    Put(l, IDC_DRIVING, 752, 379, 88, 20, true);
    Put(l, IDC_EVENT, 841, 379, 88, 20, true);
    Put(l, IDC_PARKED, 930, 379, 88, 20, true);
    return l;
}

Layout FullScreenLayout(QSize client) {
    const int W = client.width(), H = client.height();
    Layout l;
    Put(l, IDW_VIDEO_AREA, 6, 43, W - 12, H - 144, true);
    Put(l, IDC_MAP, 657, 41, 0, 0);
    l[IDW_CAR_DATA].visible = false;
    l[IDC_LIST].visible = false;
    for (int id : {IDC_ALL, IDC_DRIVING, IDC_EVENT, IDC_PARKED})
        l[id].visible = false;

    Put(l, IDC_SETTING, W - 149, 8, 24, 24);
    PutSquare(l, {{IDC_INFO, W - 120}, {IDC_HIDE, W - 90}, {IDC_EXIT, W - 30}}, 10, 25);
    Put(l, IDC_SMALL, W - 60, 10, 25, 25, true);
    Put(l, IDC_FULL, W - 60, 10, 25, 25, false);

    const int S = FullScreenSliderWidth(W);
    const int X = (W - S - 1024) / 2;
    Put(l, IDC_POSITION_SLIDER, X, H - 74, S, 27);
    Put(l, IDW_TIME_POS, X, H - 29, 39, 13);
    Put(l, IDW_TIME_DUR, X + S - 39, H - 29, 39, 13);

    const int B = X + S + 12;
    PutSquare(l,
              {{IDC_PREV, B + 37}, {IDC_PREV_1, B + 119}, {IDC_PLAY, B + 201}, {IDC_PAUSE, B + 201},
               {IDC_NEXT_1, B + 283}, {IDC_NEXT, B + 365}, {IDC_FRAME, B + 563}},
              H - 78, 56);
    Put(l, IDC_STOP, B + 301, H - 86, 72, 72);

    const int C = B - 7;
    PutSquare(l, {{IDC_DOWN, C + 656}, {IDC_SPEED05X, C + 702}, {IDC_SPEED1X, C + 748}}, H - 92, 41);
    PutSquare(l, {{IDC_CAPTURE, C + 656}, {IDC_FLIP, C + 702}, {IDC_MIRROR, C + 748}, {IDC_OPEN, C + 794}}, H - 46,
              41);
    Put(l, IDC_BRIGHTNESS_SLIDER, C + 884, H - 85, 124, 27);
    Put(l, IDC_VOLUME_SLIDER, C + 884, H - 39, 124, 27);
    return l;
}

std::vector<BandTile> FullScreenBands(QSize client) {
    const int W = client.width(), H = client.height();
    std::vector<BandTile> tiles;
    // Top band: left piece, tiles while the right piece still fits, right piece.
    tiles.push_back({220, 0, 0});
    int x = 760;
    for (; x + 158 <= W; x += 5)
        tiles.push_back({222, x, 0});
    tiles.push_back({221, x, 0});

    // Bottom band: outer tiles, the slider bed, the centre piece, outer tiles.
    const int y = H - 98;
    const int S = BandWidth(W);
    const int A = (W - S - 1024) / 2;
    x = 0;
    for (; x < A; x += 5)
        tiles.push_back({219, x, y});
    tiles.push_back({275, x, y});
    for (x += 5; x < A + S - 5; x += 5)
        tiles.push_back({274, x, y});
    tiles.push_back({276, x, y});
    x += 5;
    tiles.push_back({218, x, y});
    for (x += 1024; x < W; x += 5)
        tiles.push_back({219, x, y});
    return tiles;
}

} // namespace dashview
