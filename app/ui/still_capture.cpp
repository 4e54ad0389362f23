// Capture: still images of the picture each camera shows, named and tagged
// with their moment, never replacing a still unasked, and the user told
// where they went.
#include "dashview_dlg.h"

#include "capture_prefix.h"
#include "jpeg_capture.h"
#include "still_moment.h"
#include "string_table.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace dashview {

void CDashviewDlg::OnCapture() {
    const int state = engine_.GetState();
    if (state != STATE_PLAYING && state != STATE_PAUSED)
        return;
    // The still is the picture on screen when Capture was pressed: the name
    // proposed and the files' tags say which moment that is.
    const bool resume = state == STATE_PLAYING;
    if (resume)
        OnPause();
    CaptureStills();
    if (resume)
        OnPlay();
}

void CDashviewDlg::CaptureStills() {
    const std::array<std::string, 3> paths = engine_.GetPaths();
    // In a trip, the recording on screen and the time into it, not the
    // trip's first recording and the time into the trip.
    const auto [key, intoMs] = MomentOnScreen(engine_.GetPosition());
    const StillMoment moment = StillMomentOf(key, intoMs);
    const QString proposed = ProposedStillName(key, moment);
    QString chosen;
    if (options_.hooks.chooseCaptureFile) {
        chosen = options_.hooks.chooseCaptureFile(proposed);
    } else {
        // The name chosen is never written itself; the files that are get
        // their own question below.
        chosen = QFileDialog::getSaveFileName(this, res::LoadString(res::IDS_CAPTURE_TITLE), proposed,
                                              res::LoadString(res::IDS_CAPTURE_FILTER) + QStringLiteral(" (*.jpg)"),
                                              nullptr, QFileDialog::DontConfirmOverwrite);
    }
    if (chosen.isEmpty())
        return;
    const std::string prefix = CapturePrefix(chosen).toStdString();
    std::array<StillTags, 3> tags;
    QStringList existing;
    for (size_t ch = 0; ch < paths.size(); ++ch) {
        if (paths[ch].empty())
            continue;
        tags[ch] = StillTagsOf(key, int(ch), moment);
        const QString file = QString::fromStdString(capture_file_name(prefix, int(ch)));
        if (!file.isEmpty() && QFileInfo::exists(file))
            existing << QDir::toNativeSeparators(file);
    }
    if (!existing.isEmpty() && Ask(res::LoadString(res::IDS_STILLS_REPLACE).arg(existing.join(u'\n')),
                                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    ReportStills(paths, engine_.CaptureStills(prefix, tags), prefix);
}

// One message: the folder and names of the stills written, and each one not
// written with its cause.
void CDashviewDlg::ReportStills(const std::array<std::string, 3> &paths, const std::vector<StillResult> &results,
                                const std::string &prefix) {
    QStringList saved, failed;
    QString folder;
    for (size_t ch = 0; ch < paths.size(); ++ch) {
        if (paths[ch].empty())
            continue;
        const auto result =
            std::find_if(results.begin(), results.end(), [ch](const StillResult &r) { return r.channel == int(ch); });
        const bool reported = result != results.end();
        const QFileInfo file(QString::fromStdString(reported ? result->file : capture_file_name(prefix, int(ch))));
        if (reported && result->saved) {
            saved << file.fileName();
            folder = QDir::toNativeSeparators(file.absolutePath());
            continue;
        }
        const QString reason = reported && result->error ? QString::fromLocal8Bit(std::strerror(result->error))
                                                         : res::LoadString(res::IDS_STILL_NO_PICTURE);
        failed << QDir::toNativeSeparators(file.filePath()) + QStringLiteral(": ") + reason;
    }
    QString text;
    if (!saved.isEmpty())
        text = res::LoadString(res::IDS_STILLS_SAVED).arg(folder, saved.join(u'\n'));
    if (!failed.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) +
                res::LoadString(res::IDS_STILLS_NOT_SAVED).arg(failed.join(u'\n'));
    Ask(text, QMessageBox::Ok);
}

} // namespace dashview
