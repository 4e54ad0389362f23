// Playing on at the end of a recording. Nobody may be watching: a recording
// that would ask something (cut by a power loss) or cannot be played is
// passed over with a note in the window, and playing stops at the top of
// the list, the newest recording, instead of starting again at the oldest.
#include "dashview_dlg.h"

#include "playback_note.h"
#include "string_table.h"

#include <QTreeWidget>

namespace dashview {

void CDashviewDlg::PlayOn() {
    OnStop();
    // The list is newest first: on goes up.
    for (int row = SelectedRow() - 1; row >= 0; --row) {
        SelectListRow(row);
        const RowPlay result = PlayRow(row, true);
        // Told in the note already; the recordings after it are on the same
        // card.
        if (result == RowPlay::kPlayed || result == RowPlay::kReadFailed)
            return;
        const QString name = QString::fromStdString(rows_[size_t(row)].text);
        note_->Add(
            res::LoadString(result == RowPlay::kCut ? res::IDS_SKIPPED_CUT : res::IDS_SKIPPED_UNPLAYABLE).arg(name));
    }
}

} // namespace dashview
