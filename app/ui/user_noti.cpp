/*
 * Shows a fixed-size, frameless wait message over the main window; the text id is turned into text
 * only in ShowNow, so SetTextId has to come before it.
 */
#include "user_noti.h"

#include "string_ids.h"
#include "string_table.h"

#include <QApplication>
#include <QLabel>

namespace dashview {

CUserNoti::CUserNoti(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), textId_(res::IDS_CREATING_LIST) {
    setFixedSize(299, 68); // 199 x 42 dialog units
    setStyleSheet(QStringLiteral("CUserNoti { background: #1d2228; border: 1px solid #3fb8e0; }"
                                 "QLabel { color: #e8eef2; }"));
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("1060"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setGeometry(rect().adjusted(12, 8, -12, -8));
}

void CUserNoti::SetTextId(int id) {
    textId_ = id;
}

QString CUserNoti::Text() const {
    return label_->text();
}

void CUserNoti::ShowNow() {
    label_->setText(res::LoadString(textId_));
    // The popup's own centre is (149, 33), so a main window centred at (500, 400) puts its corner
    // at (351, 367).
    if (QWidget *main = parentWidget())
        move(main->geometry().center() - rect().center());
    show();
    raise();
    // Let the window system map it before the work starts; user input waits.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Paints right away, as a queued update would wait until the blocking work ends.
    repaint();
}

} // namespace dashview
