// A one-line edit whose text sits in the vertical middle of a box taller
// than the font, with a character limit.
#pragma once

#include <QLineEdit>

namespace dashview {

class CEditVAlign : public QLineEdit {
    Q_OBJECT
public:
    explicit CEditVAlign(int maxChars, QWidget *parent = nullptr);
};

} // namespace dashview
