// Reading the chosen source into the recordings list. A card is read through
// the card library off the window's thread: a slow card takes seconds to
// list, and the window must go on drawing and answering meanwhile. The list
// fills when the reading is done, as it would have at once.
#include "dashview_dlg.h"

#include "card_presence.h"
#include "cut_slots.h"
#include "playback_note.h"
#include "string_table.h"
#include "user_noti.h"

#include <QPointer>

namespace dashview {

// What the reading thread hands the window.
struct CDashviewDlg::LoadedSource {
    CFileCatalog catalog;
    bool ok = false;   // the source could be read
    bool gone = false; // the card no longer reads: pulled while it was read
    std::set<std::string> cutFiles;
};

// Runs on the reading thread.
std::shared_ptr<CDashviewDlg::LoadedSource> CDashviewDlg::ReadSource(const DlgSourcePick &pick) {
    auto loaded = std::make_shared<LoadedSource>();
    CFileCatalog &catalog = loaded->catalog;
    loaded->ok = catalog.BuildCatalog(pick.entry, pick.isDrive);
    if (!loaded->ok)
        return loaded;
    stDEV_DESC *card = catalog.CardDevice();
    // On a card only the files it lists as never closed are read (a head
    // each), so a card of thousands lists at once; the rest are checked when
    // played.
    loaded->cutFiles = FindCutFiles(*catalog.Source(), catalog.Entries(),
                                    [&catalog](const std::string &path) { return catalog.MayBeCut(path); });
    // Asked here, off the window's thread: a slow card answers late.
    loaded->gone = pick.isDrive && card && FirstSectorError(pick.entry.devicePath) != 0;
    return loaded;
}

void CDashviewDlg::OpenSource(const DriveEntry &entry, int isDrive) {
    // The card device closes below; a recording must not be reading through
    // it then.
    if (catalog_.CardDevice() && engine_.GetState() != STATE_STOPPED)
        OnStop();
    folderFilter_ = 0;
    note_->Clear(); // of the old source's recordings
    if (loading_) {
        // Read after the one under way, whose list is then not shown.
        nextSource_ = DlgSourcePick{entry, isDrive};
        return;
    }
    StartListLoad(DlgSourcePick{entry, isDrive});
}

void CDashviewDlg::StartListLoad(const DlgSourcePick &pick) {
    loading_ = pick;
    // The old card is not read again: it may be the one being read now.
    StopTripSurvey();
    catalog_.Empty();
    catalog_.CloseCardDevice();
    StartTripSurvey();
    cutFiles_.clear();
    FillList("");
    EnablePlaybackButtons(false);
    if (!loadingNote_)
        loadingNote_ = std::make_unique<CUserNoti>(this);
    loadingNote_->SetTextId(pick.entry.kind == kDriveCard ? res::IDS_READING_CARD : res::IDS_CREATING_LIST);
    loadingNote_->ShowNow();
    QPointer<CDashviewDlg> window(this);
    loader_ = std::thread([this, window, pick] {
        std::shared_ptr<LoadedSource> loaded = ReadSource(pick);
        // The window waits for this thread before it goes, so it is there.
        QMetaObject::invokeMethod(
            this,
            [window, loaded] {
                if (window)
                    window->FinishListLoad(loaded);
            },
            Qt::QueuedConnection);
    });
}

void CDashviewDlg::FinishListLoad(const std::shared_ptr<LoadedSource> &loaded) {
    if (loader_.joinable())
        loader_.join();
    const DlgSourcePick pick = *loading_;
    loading_.reset();
    if (shutDown_)
        return;
    if (nextSource_) {
        const DlgSourcePick next = *nextSource_;
        nextSource_.reset();
        loaded->catalog.CloseCardDevice(); // before the next reading opens it
        StartListLoad(next);
        return;
    }
    loadingNote_->hide();
    pulledCard_.reset(); // another source, or this card back: nothing to wait for
    bool ok = loaded->ok;
    // A card pulled while it was read leaves a list of a card that is gone:
    // it is not shown, and the note says why.
    if (ok && loaded->gone) {
        loaded->catalog.CloseCardDevice();
        ReportUnreadableCard(pick.entry, loaded->catalog.CardOpenCode());
        ok = false;
    }
    if (ok) {
        catalog_ = std::move(loaded->catalog);
        cutFiles_ = std::move(loaded->cutFiles);
        if (pick.isDrive && !catalog_.CardDevice())
            ReportUnreadableCard(pick.entry, catalog_.CardOpenCode());
        StartTripSurvey();
        FillList("");
    }
    EnablePlaybackButtons(ok);
    sourcePath_ = QString::fromStdString(pick.entry.displayName);
    sourceKind_ = pick.isDrive;
}

void CDashviewDlg::WaitForListLoad() {
    if (loader_.joinable())
        loader_.join();
}

} // namespace dashview
