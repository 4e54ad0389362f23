// A button drawn from four bitmaps, B0..B3, chosen by check state and mouse
// state. Its look never changes when it is disabled: a disabled button shows
// the bitmap of its check state and only ignores input.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <array>

namespace dashview {

class CSkinButtonEx : public QAbstractButton {
    Q_OBJECT
public:
    // Toggle: each click flips the check state. Radio: a click checks it, and
    // checking it unchecks the other radio buttons of the same parent.
    // Push: never checked.
    enum Kind { Push, Toggle, Radio };

    explicit CSkinButtonEx(QWidget *parent = nullptr, Kind kind = Toggle);

    // Unchecked: b0 normal, b1 hovered, b2 pressed. Checked: b2 normal,
    // b3 hovered, b0 pressed. Resizes the button to b0's size. An empty b0
    // leaves the button blank.
    void SetBitmaps(const QPixmap &b0, const QPixmap &b1, const QPixmap &b2, const QPixmap &b3);

    Kind kind() const { return kind_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void nextCheckState() override;

private:
    const QPixmap &CurrentBitmap() const;
    void SetHover(bool on);

    Kind kind_;
    std::array<QPixmap, 4> bitmaps_;
    bool hover_ = false;
    // Our own pressed flag, not QAbstractButton::isDown(): the pressed bitmap
    // stays while the pointer is dragged off the button.
    bool pressed_ = false;
};

} // namespace dashview
