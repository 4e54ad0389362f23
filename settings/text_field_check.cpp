/*
 * Ties the text checks to Qt line edits. The validator turns a verdict into Qt's three states,
 * which decides whether a keystroke is taken. Separately, each change of text makes Mark judge the
 * text again and set the colour and tooltip. The kind and capacity live only in the validator, and
 * the other functions find them through the box.
 */
#include "text_field_check.h"

#include "string_table.h"

#include <QApplication>
#include <QLineEdit>

namespace dashview {
namespace {

// Null when the box has no validator or one of another type; callers must allow for that.
const TextFieldValidator *CheckOf(const QLineEdit *edit) {
    return qobject_cast<const TextFieldValidator *>(edit->validator());
}

// Changes only the palette and the tooltip, not the text, so it does not set off textChanged
// again.
void Mark(QLineEdit *edit) {
    const TextVerdict verdict = CheckedText(edit);
    const TextFieldValidator *check = CheckOf(edit);
    QPalette palette = edit->palette();
    // The look's own field colour turned towards red, readable in light and
    // dark looks alike.
    const QColor base = QApplication::palette(edit).color(QPalette::Base);
    // Mixed from the application's palette, not the box's own, so the red does not deepen with
    // each call. White becomes (1.0, 0.6, 0.6) and black (0.4, 0, 0).
    const QColor marked = QColor::fromRgbF(base.redF() * 0.6f + 0.4f, base.greenF() * 0.6f, base.blueF() * 0.6f);
    palette.setColor(QPalette::Base, verdict.ok() ? base : marked);
    edit->setPalette(palette);
    edit->setToolTip(verdict.ok() || !check ? QString() : ProblemText(verdict.problem, check->Capacity()));
}

} // namespace

TextFieldValidator::TextFieldValidator(TextKind kind, size_t capacity, QObject *parent)
    : QValidator(parent), kind_(kind), capacity_(capacity) {}

TextVerdict TextFieldValidator::Check(const QString &text) const {
    // The capacity counts bytes as stored in the file, not characters: an "é" takes two of them.
    const QByteArray utf8 = text.toUtf8();
    return CheckText(kind_, std::string_view(utf8.constData(), size_t(utf8.size())), capacity_);
}

// Input and cursor position are left as they are; the text is judged, not corrected.
QValidator::State TextFieldValidator::validate(QString &input, int &) const {
    const TextVerdict verdict = Check(input);
    if (verdict.ok())
        return Acceptable;
    // QLineEdit refuses an edit that yields Invalid, but lets Intermediate stand.
    return verdict.incomplete ? Intermediate : Invalid;
}

// Attach before filling the box: a text already in it is not marked until it next changes. The box
// owns the validator, and the connection ends with the box.
void AttachTextCheck(QLineEdit *edit, TextKind kind, size_t capacity) {
    edit->setValidator(new TextFieldValidator(kind, capacity, edit));
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { Mark(edit); });
}

TextVerdict CheckedText(const QLineEdit *edit) {
    const TextFieldValidator *check = CheckOf(edit);
    // Judges the text afresh on each call, so the answer does not depend on Mark having run.
    return check ? check->Check(edit->text()) : TextVerdict{};
}

QString ProblemText(TextProblem problem, size_t capacity) {
    switch (problem) {
    case TextProblem::None:
        return {};
    case TextProblem::TooLong:
        // The user is told the usable length without the terminator: 31 for a field of 32.
        return res::LoadString(res::IDS_T_TOO_LONG).arg(capacity - 1);
    case TextProblem::NotAnAddress:
        return res::LoadString(res::IDS_T_ADDRESS);
    case TextProblem::NotAPort:
        return res::LoadString(res::IDS_T_PORT);
    case TextProblem::NotAnImei:
        return res::LoadString(res::IDS_T_IMEI);
    case TextProblem::ImeiCheckDigit:
        return res::LoadString(res::IDS_T_IMEI_CHECK);
    case TextProblem::NotAnApn:
        return res::LoadString(res::IDS_T_APN);
    case TextProblem::ShortPassword:
        return res::LoadString(res::IDS_T_WIFI_PASSWORD);
    case TextProblem::NotPlainText:
        return res::LoadString(res::IDS_T_PLAIN);
    case TextProblem::ControlCharacter:
        return res::LoadString(res::IDS_T_CONTROL);
    case TextProblem::MissingPort:
        return res::LoadString(res::IDS_T_MISSING_PORT);
    case TextProblem::MissingAddress:
        return res::LoadString(res::IDS_T_MISSING_ADDRESS);
    }
    return {};
}

} // namespace dashview
