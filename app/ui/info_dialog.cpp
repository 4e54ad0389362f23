/*
 * Builds a fixed-size dialog from the top down: caption and version on one line, the about text
 * under them, then a centred OK button. The height of the wrapped text is measured first, and the
 * button's place and the window's size follow from it. The accessors return what the labels
 * actually show.
 */
#include "info_dialog.h"

#include "about_text.h"
#include "string_table.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace dashview {

namespace {
// The dialog's dialog-unit places at 9-point text: 1.5 px across, 1.625 down.
QRect Units(int x, int y, int w, int h) {
    // Integer division drops fractions: Units(90, 17, 65, 14) gives x 135, y 27, width 97, height
    // 22.
    return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}
} // namespace

// CustomizeWindowHint drops the default title bar buttons, leaving just the title.
CInfo::CInfo(const QString &version, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(res::LoadString(res::IDS_INFO_TITLE));
    caption_ = new QLabel(res::LoadString(res::IDS_VERSION_CAPTION), this);
    caption_->setObjectName(QStringLiteral("1064"));
    caption_->setGeometry(Units(20, 17, 64, 16));
    version_ = new QLabel(version, this);
    version_->setObjectName(QStringLiteral("1063"));
    version_->setGeometry(Units(90, 17, 65, 14));

    // Below the version: the licence and the libraries, selectable so a
    // user can copy them into a report.
    about_ = new QLabel(AboutText(UsedLibraries()), this);
    about_->setObjectName(QStringLiteral("About"));
    about_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    about_->setWordWrap(true);
    const QRect first = Units(20, 38, 0, 0);
    const int textWidth = Units(0, 0, 300, 0).width();
    // Needs the text and the word wrap set above, or the height would not be that of the wrapped
    // text.
    const QSize text(textWidth, about_->heightForWidth(textWidth));
    about_->setGeometry(QRect(first.topLeft(), text));

    // The text decides here: 30 * 2 + 450 = 510 px against a minimum of 273.
    const int width = std::max(Units(0, 0, 182, 0).width(), first.x() * 2 + text.width());
    const QSize button = Units(0, 0, 50, 14).size();
    const int buttonTop = first.y() + text.height() + Units(0, 0, 0, 9).height();
    auto *ok = new QPushButton(res::LoadString(res::IDS_OK), this);
    ok->setObjectName(QStringLiteral("1065"));
    ok->setGeometry(QRect(QPoint((width - button.width()) / 2, buttonTop), button));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Leaves 13 px under the button.
    setFixedSize(width, buttonTop + button.height() + Units(0, 0, 0, 8).height());
}

QString CInfo::CaptionText() const {
    return caption_->text();
}
QString CInfo::VersionText() const {
    return version_->text();
}
QString CInfo::AboutShown() const {
    return about_->text();
}

} // namespace dashview
