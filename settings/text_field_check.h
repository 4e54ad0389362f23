// A settings text box that checks what is typed. A keystroke that no more
// typing could mend (a letter in a port, a fifth number in an address) is
// refused; a text on its way to a right one (an address of three numbers)
// stays, marked, with the reason as its tooltip.
#pragma once

#include "text_checks.h"

#include <QString>
#include <QValidator>

class QLineEdit;

namespace dashview {

class TextFieldValidator : public QValidator {
    Q_OBJECT
public:
    TextFieldValidator(TextKind kind, size_t capacity, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
    TextVerdict Check(const QString &text) const;
    size_t Capacity() const { return capacity_; }

private:
    TextKind kind_;
    size_t capacity_;
};

// Gives the box its validator and keeps its mark and tooltip up to date,
// also for texts set from a file, which no validator sees.
void AttachTextCheck(QLineEdit *edit, TextKind kind, size_t capacity);

// The verdict on the box's text under its attached check (right without one).
TextVerdict CheckedText(const QLineEdit *edit);

// The reason, in the interface language.
QString ProblemText(TextProblem problem, size_t capacity);

} // namespace dashview
