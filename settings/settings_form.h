// The look shared by both settings pages: columns of sections, each a
// header in white on dark grey followed by rows whose labels are black on
// light grey.
#pragma once

#include <QString>

class QGridLayout;
class QHBoxLayout;
class QWidget;
class QButtonGroup;
class QRadioButton;

#include <vector>

namespace dashview {

class SettingsForm {
public:
    explicit SettingsForm(QWidget *page);

    void NextColumn();
    void Header(const QString &text);
    // A row label with the two leading spaces of the dashcam software.
    void Row(const QString &label, QWidget *first, QWidget *second = nullptr);
    // Captions over the two controls of the rows below it.
    void Captions(const QString &first, const QString &second);
    void Stretch();

private:
    QWidget *page_;
    QHBoxLayout *columns_;
    QGridLayout *column_ = nullptr;
    int row_ = 0;
};

// An On/Off pair; `on` is the first button.
struct OnOffPair {
    QRadioButton *on = nullptr;
    QRadioButton *off = nullptr;
    QWidget *box = nullptr;
    void Set(bool value);
    bool IsOn() const;
};
OnOffPair MakeOnOff(QWidget *parent);

class CCJFlatComboBox;
// A drop-down list of `texts` in the given order, unsorted.
CCJFlatComboBox *MakeList(QWidget *parent, const std::vector<QString> &texts);

} // namespace dashview
