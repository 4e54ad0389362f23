// The window's keys: a shortcut per key, over the whole window, so that the
// list (which has the focus) never takes them for itself.
#include "playback_keys.h"

#include "dashview_dlg.h"
#include "string_table.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QShortcut>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace dashview {

QString TipWithKeys(const QString &tip, int control) {
    QStringList names;
    for (const PlaybackKey &k : kPlaybackKeys) {
        if (k.control != control || k.name < 0)
            continue;
        names << (k.name ? res::LoadString(k.name) : QKeySequence(k.key).toString(QKeySequence::NativeText));
    }
    return names.isEmpty() ? tip : res::LoadString(res::IDS_TIP_KEYS).arg(tip, names.join(QStringLiteral(", ")));
}

void CDashviewDlg::CreateKeys() {
    CreateExportKeys();
    CreateSpeedKeys();
    std::vector<QKeyCombination> keys;
    for (const PlaybackKey &k : kPlaybackKeys)
        if (std::find(keys.begin(), keys.end(), k.key) == keys.end())
            keys.push_back(k.key);
    for (QKeyCombination key : keys) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        // Held down, only the jumps repeat; play/pause would flicker.
        shortcut->setAutoRepeat(key.key() == Qt::Key_Left || key.key() == Qt::Key_Right);
        connect(shortcut, &QShortcut::activated, this, [this, key] { PressKey(key); });
    }
    std::vector<int> named;
    for (const PlaybackKey &k : kPlaybackKeys) {
        QWidget *w = Control(k.control);
        if (w && std::find(named.begin(), named.end(), k.control) == named.end()) {
            named.push_back(k.control);
            w->setToolTip(TipWithKeys(w->toolTip(), k.control));
        }
    }
}

void CDashviewDlg::PressKey(QKeyCombination key) {
    QAbstractButton *pressed = nullptr;
    for (const PlaybackKey &k : kPlaybackKeys) {
        auto *button = qobject_cast<QAbstractButton *>(Control(k.control));
        if (k.key != key || !button)
            continue;
        if (!pressed || !button->isHidden())
            pressed = button; // of Play and Pause, the one shown
        if (!button->isHidden())
            break;
    }
    if (pressed)
        pressed->click(); // disabled: does nothing
}

} // namespace dashview
