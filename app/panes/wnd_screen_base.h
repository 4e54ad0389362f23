// The video area of the main window: three frames with one pane each, in a
// grid beside a fixed picture or with one pane enlarged over the whole area.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QTimer;

namespace dashview {

class CWndScreen;
class CWndScreenFrame;

class CWndScreenBase : public QWidget {
    Q_OBJECT
public:
    explicit CWndScreenBase(QWidget *parent = nullptr);

    // Drawn stretched into the top-left quarter in the grid.
    void SetFixedPicture(const QPixmap &picture);
    // `enlarged` 0 = grid; otherwise frame `index` covers the area.
    void SetPaneLayout(int enlarged, int index);
    int Enlarged() const { return enlarged_; }
    int SelectedIndex() const { return index_; }

    // The panes' X window ids, for the engine; creates the native windows when
    // they do not exist yet. Reparenting the area afterwards changes them.
    std::array<uintptr_t, 3> PaneWindowIds();
    CWndScreen *Pane(int i) const;
    CWndScreenFrame *Frame(int i) const { return frames_.at(size_t(i)); }

    // A short note drawn over the fixed picture while the grid shows, for a
    // few seconds; `text` empty removes it.
    void ShowNote(const QString &text);
    QString NoteText() const { return note_; }

    // The clock of the wheel debounce, in milliseconds; empty restores the
    // system clock. Setting it also forgets the last accepted notch.
    static void SetTickSource(std::function<qint64()> ms);

signals:
    void screenStateChanged();     // a double-click changed the layout
    void panesResized();           // a pane's size or position changed
    void paneExposed(int channel); // a pane needs its picture again
    // The wheel turned over the grid, where no pane zooms.
    void wheelInGrid();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void OnEnlargementToggled(int index, bool enlarged);
    void OnPaneGeometryChanged();

    std::array<CWndScreenFrame *, 3> frames_{};
    QPixmap picture_;
    QString note_;
    QTimer *noteTimer_;
    int enlarged_ = 0;
    int index_ = 0;
    // Inside a layout change the panes' many moves end in one panesResized.
    int layoutDepth_ = 0;
    bool geometryPending_ = false;
};

} // namespace dashview
