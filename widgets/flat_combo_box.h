// A drop-down list drawn flat: a one-pixel frame in the highlight colour,
// raised while the pointer is over it, and a list as wide as its widest
// entry when it opens.
#pragma once

#include <QComboBox>

namespace dashview {

class CCJFlatComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CCJFlatComboBox(QWidget *parent = nullptr);

    // Width the opened list takes: the widest entry, a scroll bar and a "0".
    int DroppedWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showPopup() override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

} // namespace dashview
