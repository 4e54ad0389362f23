/*
 * Lists the incidents of a survey that reach a threshold and plays the one activated. The survey,
 * the threshold box and the rows are kept in step by Refill, which runs after a change of either
 * input. A new threshold is also saved to the ini file, and when the survey held cannot answer for
 * it, a new one is asked for through a callback; its result comes in by SetSurvey.
 */
#include "incident_list.h"

#include "string_table.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace dashview {
namespace {

// The order must match both the header labels and the strings each row is built from; kColumns is
// their count.
enum Column { kRecording, kTime, kPeak, kTrip, kColumns };

// Two decimals, as in the threshold box, so the note and the box show the same number.
QString G(double g) {
    return QString::number(g, 'f', 2);
}

} // namespace

IncidentListDialog::IncidentListDialog(QWidget *parent, QString iniPath)
    : QDialog(parent), iniPath_(std::move(iniPath)) {
    setObjectName(QStringLiteral("IncidentList"));
    setWindowTitle(res::LoadString(res::IDS_INCIDENTS_TITLE));

    threshold_ = new QDoubleSpinBox(this);
    threshold_->setObjectName(QStringLiteral("IncidentThreshold"));
    threshold_->setRange(kMinIncidentG, kMaxIncidentG);
    threshold_->setDecimals(2);
    threshold_->setSingleStep(0.05);
    threshold_->setSuffix(QStringLiteral(" g"));
    // Arrows and a finished entry change it; each keystroke of a number does not.
    threshold_->setKeyboardTracking(false);
    // Set before valueChanged is connected, so loading the threshold neither writes it back nor
    // asks for a survey.
    threshold_->setValue(ReadIncidentThreshold(iniPath_));
    auto *thresholdRow = new QHBoxLayout;
    thresholdRow->addWidget(new QLabel(res::LoadString(res::IDS_INCIDENTS_THRESHOLD), this));
    thresholdRow->addWidget(threshold_);
    thresholdRow->addStretch();

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("IncidentRows"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setColumnCount(kColumns);
    list_->setHeaderLabels(
        {res::LoadString(res::IDS_INCIDENTS_COLUMN_RECORDING), res::LoadString(res::IDS_INCIDENTS_COLUMN_TIME),
         res::LoadString(res::IDS_INCIDENTS_COLUMN_PEAK), res::LoadString(res::IDS_INCIDENTS_COLUMN_TRIP)});
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->setToolTip(res::LoadString(res::IDS_INCIDENTS_PLAY_HINT));

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("IncidentNote"));
    note_->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(this);
    close_ = buttons->addButton(res::LoadString(res::IDS_BUTTON_CLOSE), QDialogButtonBox::RejectRole);
    // Enter belongs to the list (play), never to the Close button.
    close_->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(thresholdRow);
    layout->addWidget(list_, 1);
    layout->addWidget(note_);
    layout->addWidget(buttons);
    resize(560, 360);

    connect(threshold_, &QDoubleSpinBox::valueChanged, this, &IncidentListDialog::OnThresholdChanged);
    connect(list_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { OnActivated(list_->indexOfTopLevelItem(item)); });
    // Fills the note from the start, before any survey has been set.
    Refill();
}

void IncidentListDialog::SetSurvey(IncidentSurvey survey) {
    surveyData_ = std::move(survey);
    Refill();
}

double IncidentListDialog::Threshold() const {
    return threshold_->value();
}

// Goes through the box, so a changed value is saved and shown as if the user had entered it. The
// box limits it to its range and rounds it to two decimals; an unchanged value does nothing.
void IncidentListDialog::SetThreshold(double thresholdG) {
    threshold_->setValue(thresholdG);
}

QString IncidentListDialog::Note() const {
    return note_->text();
}

// Refill comes before the request: the note can say a new survey is needed, and if the callback
// delivers one at once, its rows are not overwritten by older ones.
void IncidentListDialog::OnThresholdChanged(double thresholdG) {
    saveFailed_ = !WriteIncidentThreshold(iniPath_, thresholdG);
    Refill();
    if (NeedsNewSurvey(surveyData_, thresholdG) && survey_)
        survey_(thresholdG);
}

void IncidentListDialog::Refill() {
    const double g = Threshold();
    // rows_ and the tree's items are rebuilt together in the same order, because OnActivated uses
    // an item's index to look up its row.
    rows_ = RankIncidents(surveyData_, g);
    list_->clear();
    QList<QTreeWidgetItem *> items;
    for (const IncidentRow &row : rows_) {
        auto *item = new QTreeWidgetItem(QStringList{row.recording, row.timeOfDay, row.peakG, row.tripLabel});
        item->setTextAlignment(kPeak, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    list_->addTopLevelItems(items);
    // With a current row, Enter can play without a selection being made first.
    if (!items.isEmpty())
        list_->setCurrentItem(items.first());

    QStringList note;
    // While a new survey is needed, an empty list does not prove that there are no incidents, so
    // the "none" text is held back.
    if (NeedsNewSurvey(surveyData_, g))
        note.append(res::LoadString(res::IDS_INCIDENTS_RESURVEY).arg(G(surveyData_.thresholdG), G(g)));
    else if (rows_.empty())
        note.append(res::LoadString(res::IDS_INCIDENTS_NONE).arg(G(g)));
    // Stays in the note through later refills until a save succeeds.
    if (saveFailed_)
        note.append(res::LoadString(res::IDS_INCIDENTS_NOT_SAVED).arg(iniPath_));
    note_->setText(note.join(u'\n'));
    note_->setVisible(!note.isEmpty());
}

void IncidentListDialog::OnActivated(int row) {
    // The index is -1 for an item that is not at the top level.
    if (row < 0 || size_t(row) >= rows_.size() || !play_)
        return;
    const IncidentRow &r = rows_[size_t(row)];
    // A row holds indexes into surveyData_, not copies, so the survey must never change without a
    // Refill.
    play_(r.trip, surveyData_.trips[r.trip].incidents[r.incident]);
}

} // namespace dashview
