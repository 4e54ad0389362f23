// The card's incidents across all its trips, highest peak G first, with the
// threshold the user may change: a lower one than the survey looked for asks
// for a new survey. Activating a row (double-click, Enter) asks to play from
// a few seconds before it. The dialog reads no card: it is handed a survey.
#pragma once

#include "incident_ranking.h"

#include <QDialog>

#include <functional>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace dashview {

class IncidentListDialog : public QDialog {
    Q_OBJECT
public:
    // The threshold is read from, and kept in, the INI file at iniPath.
    IncidentListDialog(QWidget *parent, QString iniPath);

    // The trip and the incident in it (its recording and the offset there).
    using PlayHandler = std::function<void(size_t trip, const Incident &incident)>;
    void SetPlayHandler(PlayHandler handler) { play_ = std::move(handler); }
    // The user asked for incidents under the survey's threshold.
    using SurveyHandler = std::function<void(double thresholdG)>;
    void SetSurveyHandler(SurveyHandler handler) { survey_ = std::move(handler); }

    // Shows a survey's findings (again, after a new survey).
    void SetSurvey(IncidentSurvey survey);

    double Threshold() const;
    void SetThreshold(double thresholdG);
    // The rows shown, in order.
    const std::vector<IncidentRow> &Rows() const { return rows_; }
    QTreeWidget *List() const { return list_; }
    QString Note() const;

private:
    void Refill();
    void OnThresholdChanged(double thresholdG);
    void OnActivated(int row);

    QString iniPath_;
    IncidentSurvey surveyData_;
    std::vector<IncidentRow> rows_;
    PlayHandler play_;
    SurveyHandler survey_;
    QDoubleSpinBox *threshold_ = nullptr;
    QTreeWidget *list_ = nullptr;
    QLabel *note_ = nullptr;
    QPushButton *close_ = nullptr;
    bool saveFailed_ = false;
};

} // namespace dashview
