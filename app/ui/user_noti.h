// A caption-less popup that asks the user to wait while the window is busy
// (building the list of recordings).
#pragma once

#include <QDialog>

class QLabel;

namespace dashview {

class CUserNoti : public QDialog {
    Q_OBJECT
public:
    explicit CUserNoti(QWidget *parent);
    void SetTextId(int id);
    // Shows the popup centred on the main window and paints it at once, so
    // the text is there during work that blocks the window.
    void ShowNow();
    QString Text() const;

private:
    int textId_;
    QLabel *label_;
};

} // namespace dashview
