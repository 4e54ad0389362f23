/*
 * Builds a one-line edit, centring its text vertically and capping its length.
 */
#include "edit_valign.h"

namespace dashview {

CEditVAlign::CEditVAlign(int maxChars, QWidget *parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMaxLength(maxChars);
}

} // namespace dashview
