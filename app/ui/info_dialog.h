// The information dialog: the program's version.
#pragma once

#include <QDialog>

class QLabel;

namespace dashview {

class CInfo : public QDialog {
    Q_OBJECT
public:
    CInfo(const QString &version, QWidget *parent = nullptr);
    QString CaptionText() const;
    QString VersionText() const;

private:
    QLabel *caption_;
    QLabel *version_;
};

} // namespace dashview
