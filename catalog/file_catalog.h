// The recordings catalogue of the chosen source (a card or a PC folder): its
// files grouped into time slots, and the recording source (with the card
// device it keeps open) through which playback, telemetry and backup read them.
#pragma once

#include "drive_entry.h"
#include "group_file.h"
#include "recording_source.h"

#include <jekt.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dashview {

class CFileCatalog {
public:
    CFileCatalog() = default;
    ~CFileCatalog();
    CFileCatalog(const CFileCatalog &) = delete;
    CFileCatalog &operator=(const CFileCatalog &) = delete;
    // A catalogue built off the window's thread takes the place of the one
    // shown; the card device goes with it, and the one replaced is closed.
    CFileCatalog(CFileCatalog &&other) noexcept = default;
    CFileCatalog &operator=(CFileCatalog &&other) noexcept;

    // Scans the source and rebuilds paths and entries. A card (kind
    // kDriveCard) is opened with the card library and its recording folders
    // are listed; anything else is searched as a folder for .mp4 recordings,
    // subfolders included, and so are its subfolders named as the card's
    // folders (a card copied to the PC); a folder source closes the card
    // device. Always reports success (true): a source that
    // cannot be read gives an empty catalogue.
    bool BuildCatalog(const DriveEntry &entry, int isDrive);

    // Forgets paths and entries (the card was removed); the source and the
    // card device stay.
    void Empty();

    // Lets the card device go, if one is open: card files fail from now on.
    // No card file may be open through the source (the library closes the
    // device under it once the last reader lets go).
    void CloseCardDevice();

    int GetCount() const { return int(entries_.size()); }
    const CGroupFile &GetAt(int index) const { return entries_.at(size_t(index)); }
    const std::vector<CGroupFile> &Entries() const { return entries_; }
    const std::vector<std::string> &Paths() const { return paths_; }
    const std::vector<std::string> &FolderNames() const { return folderNames_; }
    // Whether `path` may be a recording a power loss cut, as far as the
    // listing tells: on a card only files it lists as never closed; in a
    // folder any file, since only its bytes can tell.
    bool MayBeCut(const std::string &path) const;

    const std::string &Drive() const { return drive_; }
    const std::string &SourceText() const { return sourceText_; }
    int SourceKind() const { return sourceKind_; }
    const DriveEntry &Selection() const { return selection_; }
    // Why the card did not open: the library's code (JEKT_E_*), or 0 when it
    // opened or the source is no card.
    int CardOpenCode() const { return cardOpenCode_; }
    // The open card device, or null.
    stDEV_DESC *CardDevice() const { return source_ ? source_->Device() : nullptr; }
    // What the listed paths are read through; never null. Whoever opens a
    // recording keeps a reference for as long as it reads.
    const std::shared_ptr<RecordingSource> &Source() const { return source_; }

private:
    void ScanCard();
    void AddFolderName(const std::string &name);

    std::string drive_;
    std::string sourceText_;
    int sourceKind_ = 0;
    int cardOpenCode_ = 0;
    DriveEntry selection_;
    std::shared_ptr<RecordingSource> source_ = std::make_shared<RecordingSource>();
    std::vector<std::string> folderNames_;
    std::vector<std::string> paths_;
    std::set<std::string> unclosed_; // a card's files listed as never closed
    std::vector<CGroupFile> entries_;
};

} // namespace dashview
