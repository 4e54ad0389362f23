#include "info_dialog.h"

#include "string_table.h"

#include <QLabel>
#include <QPushButton>

namespace dashview {

namespace {
// The dialog's dialog-unit places at 9-point text: 1.5 px across, 1.625 down.
QRect Units(int x, int y, int w, int h) { return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8); }
} // namespace

CInfo::CInfo(const QString &version, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(res::LoadString(res::IDS_INFO_TITLE));
    setFixedSize(Units(0, 0, 182, 64).size());
    caption_ = new QLabel(res::LoadString(res::IDS_VERSION_CAPTION), this);
    caption_->setObjectName(QStringLiteral("1064"));
    caption_->setGeometry(Units(20, 17, 64, 16));
    version_ = new QLabel(version, this);
    version_->setObjectName(QStringLiteral("1063"));
    version_->setGeometry(Units(90, 17, 65, 14));
    auto *ok = new QPushButton(res::LoadString(res::IDS_OK), this);
    ok->setObjectName(QStringLiteral("1065"));
    ok->setGeometry(Units(62, 42, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString CInfo::CaptionText() const { return caption_->text(); }
QString CInfo::VersionText() const { return version_->text(); }

} // namespace dashview
