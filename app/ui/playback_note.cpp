/*
 * Keeps the latest lines in a label laid over the foot of its anchor widget. Adding a line
 * rewrites the text and places the label; the anchor's move, resize, show and hide events place it
 * again. Once cleared, by call or click, it ignores those events until the next line.
 */
#include "playback_note.h"

#include <QEvent>

#include <algorithm>

namespace dashview {

namespace {
// A long unattended run may pass over many: the latest are what matter.
constexpr int kMaxLines = 4;
} // namespace

CPlaybackNote::CPlaybackNote(QWidget *parent, QWidget *anchor) : QLabel(parent), anchor_(anchor) {
    setObjectName(QStringLiteral("PlaybackNote"));
    setWordWrap(true);
    setMargin(6);
    setStyleSheet(QStringLiteral("#PlaybackNote { background: #1d2228; color: #e8eef2; border: 1px solid #3fb8e0; }"));
    anchor_->installEventFilter(this);
    hide();
}

void CPlaybackNote::Add(const QString &line) {
    lines_ << line;
    while (lines_.size() > kMaxLines)
        lines_.removeFirst();
    setText(lines_.join(QLatin1Char('\n')));
    Place();
    show();
    raise();
}

void CPlaybackNote::Clear() {
    lines_.clear();
    clear();
    hide();
}

void CPlaybackNote::Place() {
    ensurePolished(); // the border and margin count in the height
    const QRect a = anchor_->geometry();
    // No taller than the anchor, so a long note never reaches above it.
    const int height = std::min(heightForWidth(a.width()), a.height());
    // bottom() is the last row inside: an anchor with top 100 and height 200 ends at 299, so a
    // note 50 high starts at 250.
    setGeometry(a.left(), a.bottom() + 1 - height, a.width(), height);
    setVisible(!lines_.isEmpty() && anchor_->isVisible());
}

bool CPlaybackNote::eventFilter(QObject *watched, QEvent *event) {
    if (watched == anchor_ && !lines_.isEmpty()) {
        const QEvent::Type t = event->type();
        if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide)
            Place();
    }
    return QLabel::eventFilter(watched, event);
}

void CPlaybackNote::mousePressEvent(QMouseEvent *) {
    Clear();
}

} // namespace dashview
