// The information dialog: the program's version, its licence and the
// libraries it uses with theirs.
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
    QString AboutShown() const;

private:
    QLabel *caption_;
    QLabel *version_;
    QLabel *about_;
};

} // namespace dashview
