/*
 * Lays out a settings page as side-by-side grids, filled from top to bottom. The form keeps the
 * current grid and its next free row; headers, rows and captions each go into that row and move it
 * on, so the order of calls is the order on the page. Grid column 0 holds the labels, columns 1
 * and 2 the controls. The helpers at the end build the controls that go into the rows.
 */
#include "settings_form.h"

#include "flat_combo_box.h"
#include "string_table.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace dashview {
namespace {

const QString kRowLabelStyle = QStringLiteral("color: black; background: #c0c0c0; padding: 1px");

} // namespace

// The layout is installed on `page`, which must not have one already. The first column is opened
// here, so Header and Row have a grid to work on from the start.
SettingsForm::SettingsForm(QWidget *page) : page_(page), columns_(new QHBoxLayout(page)) {
    columns_->setContentsMargins(4, 4, 4, 4);
    columns_->setSpacing(10);
    NextColumn();
}

void SettingsForm::NextColumn() {
    // The row after the last one takes the spare height, which keeps the finished column's rows
    // together at the top.
    if (column_)
        column_->setRowStretch(row_, 1);
    column_ = new QGridLayout;
    column_->setHorizontalSpacing(4);
    column_->setVerticalSpacing(2);
    // The two control columns share the spare width equally, while the label column keeps the
    // width its texts need.
    column_->setColumnStretch(1, 1);
    column_->setColumnStretch(2, 1);
    columns_->addLayout(column_, 1);
    row_ = 0;
}

void SettingsForm::Header(const QString &text) {
    auto *label = new QLabel(text, page_);
    label->setStyleSheet(QStringLiteral("color: white; background: #404040; padding: 2px; font-weight: bold"));
    column_->addWidget(label, row_++, 0, 1, 3);
}

void SettingsForm::Row(const QString &text, QWidget *first, QWidget *second) {
    auto *label = new QLabel(QStringLiteral("  ") + text, page_);
    label->setStyleSheet(kRowLabelStyle);
    label->setMinimumHeight(22);
    column_->addWidget(label, row_, 0);
    // A lone control spans both control columns, so its right edge lines up with that of rows
    // holding two.
    column_->addWidget(first, row_, 1, 1, second ? 1 : 2);
    if (second)
        column_->addWidget(second, row_, 2);
    ++row_;
}

void SettingsForm::Captions(const QString &first, const QString &second) {
    // Starts at 1 because column 0 belongs to the row labels; the captions then stand right above
    // the controls.
    int column = 1;
    for (const QString &text : {first, second}) {
        auto *label = new QLabel(text, page_);
        label->setStyleSheet(kRowLabelStyle);
        label->setAlignment(Qt::AlignCenter);
        column_->addWidget(label, row_, column++);
    }
    ++row_;
}

// For the last column, which no NextColumn call closes. Rows added later would take over the
// stretched row, so it belongs after them.
void SettingsForm::Stretch() {
    column_->setRowStretch(row_, 1);
}

// Checks the wanted button instead of clearing the other: in an exclusive group the checked button
// cannot be cleared directly, but checking one clears its partner.
void OnOffPair::Set(bool value) {
    (value ? on : off)->setChecked(true);
}
bool OnOffPair::IsOn() const {
    return on->isChecked();
}

OnOffPair MakeOnOff(QWidget *parent) {
    OnOffPair pair;
    pair.box = new QWidget(parent);
    auto *layout = new QHBoxLayout(pair.box);
    layout->setContentsMargins(0, 0, 0, 0);
    pair.on = new QRadioButton(res::LoadString(res::IDS_ON), pair.box);
    pair.off = new QRadioButton(res::LoadString(res::IDS_OFF), pair.box);
    // Buttons in a group are exclusive among themselves. The group belongs to the box and is
    // deleted with it.
    auto *group = new QButtonGroup(pair.box);
    group->addButton(pair.on);
    group->addButton(pair.off);
    layout->addWidget(pair.on);
    layout->addWidget(pair.off);
    layout->addStretch();
    // One button is checked from the start, so IsOn has a definite answer before Set is called.
    pair.off->setChecked(true);
    return pair;
}

CCJFlatComboBox *MakeList(QWidget *parent, const std::vector<QString> &texts) {
    auto *box = new CCJFlatComboBox(parent);
    for (const QString &text : texts)
        box->addItem(text);
    return box;
}

} // namespace dashview
