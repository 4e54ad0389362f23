// A note in the main window of what playing on unattended passed over
// (a recording cut by a power loss, one that cannot be played): no
// question, which would stop the show and could be answered by a key meant
// for the player. It lies over the foot of the list until the user plays a
// recording or clicks it away.
#pragma once

#include <QLabel>
#include <QStringList>

namespace dashview {

class CPlaybackNote : public QLabel {
    Q_OBJECT
public:
    // Placed over the bottom of `anchor`, following it when it moves.
    CPlaybackNote(QWidget *parent, QWidget *anchor);
    void Add(const QString &line);
    void Clear();
    QStringList Lines() const { return lines_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void Place();

    QWidget *anchor_;
    QStringList lines_;
};

} // namespace dashview
