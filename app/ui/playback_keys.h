// The keys of the playback controls, the same as dashview-play's: each
// presses its button, so a key does what a click does and nothing when the
// button is disabled.
#pragma once

#include "control_ids.h"
#include "string_ids.h"

#include <QKeyCombination>
#include <QString>

namespace dashview {

struct PlaybackKey {
    QKeyCombination key; // with Qt::KeypadModifier for the keypad's
    int control;         // the button it presses; of several, the one shown
    int name;            // its name in tool tips: a string ID, 0 the key's own text, -1 none
};

inline constexpr PlaybackKey kPlaybackKeys[] = {
    {Qt::Key_Space, IDC_PLAY, res::IDS_KEY_SPACE},
    {Qt::Key_Space, IDC_PAUSE, res::IDS_KEY_SPACE},
    {Qt::Key_Left, IDC_PREV_1, res::IDS_KEY_LEFT},
    {Qt::Key_Right, IDC_NEXT_1, res::IDS_KEY_RIGHT},
    {Qt::Key_S, IDC_FRAME, 0},
    {Qt::Key_F, IDC_FLIP, 0},
    {Qt::Key_M, IDC_MIRROR, 0},
    {Qt::Key_C, IDC_CAPTURE, 0},
    {Qt::Key_Plus, IDC_SPEED1X, 0},
    {Qt::Key_Equal, IDC_SPEED1X, -1}, // + unshifted
    {Qt::KeypadModifier | Qt::Key_Plus, IDC_SPEED1X, -1},
    {Qt::Key_Minus, IDC_SPEED05X, 0},
    {Qt::KeypadModifier | Qt::Key_Minus, IDC_SPEED05X, -1},
    {Qt::Key_Escape, IDC_EXIT, res::IDS_KEY_ESCAPE},
    {Qt::Key_Q, IDC_EXIT, 0},
};

// `tip` with the names of the keys of `control` added, in the language of
// the string table; `tip` alone for a control without keys.
QString TipWithKeys(const QString &tip, int control);

} // namespace dashview
