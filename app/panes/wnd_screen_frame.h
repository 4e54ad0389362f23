// The frame around one pane: a 1-pixel dark border and, inside it, a client
// area that clips the pane when zoom makes it larger than the frame.
#pragma once

#include <QWidget>

namespace dashview {

class CWndScreen;

class CWndScreenFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBorder = 1;
    static const QColor kBorderColour;

    CWndScreenFrame(int index, QWidget *parent);

    int Index() const { return index_; }
    CWndScreen *Pane() const { return pane_; }
    // The area inside the border; the pane's coordinates are relative to it.
    QWidget *ClientArea() const { return client_; }
    QSize ClientSize() const;
    // This frame's whole rectangle, border included, in client coordinates:
    // the limits a dragged pane must keep covering.
    QRect OuterRectInClient() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    const int index_;
    QWidget *client_;
    CWndScreen *pane_;
};

} // namespace dashview
