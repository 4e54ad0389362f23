// Every playback speed in the window: the skin has buttons for half and
// normal speed only, so the faster ones are reached with [ and ] (as in
// dashview-play) and from the list's menu. Above normal speed neither
// button is checked.
#include "dashview_dlg.h"

#include "control_ids.h"
#include "string_table.h"

#include <QActionGroup>
#include <QMenu>
#include <QShortcut>

namespace dashview {
namespace {

struct Speed {
    int mode;
    const char *name;
};
constexpr Speed kSpeeds[] = {{SPEED_HALF, "0.5"}, {SPEED_NORMAL, "1"}, {SPEED_2X, "2"},
                             {SPEED_4X, "4"},     {SPEED_8X, "8"},     {SPEED_16X, "16"}};

} // namespace

void CDashviewDlg::SetPlaybackSpeed(int mode) {
    if (mode < SPEED_HALF || mode > SPEED_16X)
        return;
    SetCheck(IDC_SPEED05X, mode == SPEED_HALF);
    SetCheck(IDC_SPEED1X, mode == SPEED_NORMAL);
    if (speedState_ == mode)
        return;
    engine_.SetSpeed(mode);
    speedState_ = mode;
}

void CDashviewDlg::CreateSpeedKeys() {
    for (const auto &[key, step] : {std::pair{Qt::Key_BracketLeft, -1}, std::pair{Qt::Key_BracketRight, 1}}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, [this, step] { SetPlaybackSpeed(speedState_ + step); });
    }
}

void CDashviewDlg::AddSpeedMenu(QMenu &menu) {
    QMenu *speeds = menu.addMenu(res::LoadString(res::IDS_SPEED_MENU));
    auto *group = new QActionGroup(speeds);
    for (const Speed &s : kSpeeds) {
        QAction *a = speeds->addAction(res::LoadString(res::IDS_SPEED_ITEM).arg(QLatin1String(s.name)));
        a->setCheckable(true);
        a->setChecked(speedState_ == s.mode);
        a->setActionGroup(group);
        connect(a, &QAction::triggered, this, [this, mode = s.mode] { SetPlaybackSpeed(mode); });
    }
}

} // namespace dashview
