#include "file_catalog.h"

#include "source_scan.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace dashview {

namespace {

const char *const kCardFolders[] = {"DRIVING", "EVENT", "PARKED", "PHOTO"};
// 0x82 is the value the card tools pass. Showing a card never changes it:
// the card is opened read-only, and a later format makes it writable.
constexpr int kDeviceOpenFlags = 0x82 | JEKT_OPEN_READONLY;

void CloseAndFree(stDEV_DESC *dev) {
    CL_Marl_Device_Close(dev);
    delete dev;
}

} // namespace

CFileCatalog::~CFileCatalog() {
    CloseCardDevice();
}

CFileCatalog &CFileCatalog::operator=(CFileCatalog &&other) noexcept {
    if (this != &other) {
        CloseCardDevice();
        drive_ = std::move(other.drive_);
        sourceText_ = std::move(other.sourceText_);
        sourceKind_ = other.sourceKind_;
        cardOpenCode_ = other.cardOpenCode_;
        selection_ = std::move(other.selection_);
        source_ = std::move(other.source_);
        folderNames_ = std::move(other.folderNames_);
        paths_ = std::move(other.paths_);
        unclosed_ = std::move(other.unclosed_);
        entries_ = std::move(other.entries_);
    }
    return *this;
}

bool CFileCatalog::BuildCatalog(const DriveEntry &entry, int isDrive) {
    sourceKind_ = isDrive;
    cardOpenCode_ = 0;
    drive_ = entry.rootPath;
    sourceText_ = entry.displayName;
    selection_ = entry;
    paths_.clear();
    unclosed_.clear();
    entries_.clear();

    // The drive selection already knows whether the source is a card with
    // the card file system; a search for "Brix" in the text would also take
    // a PC folder of that name for a card.
    if (entry.kind == kDriveCard) {
        ScanCard();
    } else {
        // The last card's device must not stand for this source's paths.
        CloseCardDevice();
        source_ = std::make_shared<RecordingSource>();
        ScanFolder(sourceText_, "mp4", true, paths_);
        ScanCopiedCardFolders(sourceText_, {std::begin(kCardFolders), std::end(kCardFolders)}, paths_);
    }

    SortPaths(paths_);
    entries_ = GroupPaths(paths_);
    return true;
}

bool CFileCatalog::MayBeCut(const std::string &path) const {
    return !CardDevice() || unclosed_.count(path) > 0;
}

void CFileCatalog::Empty() {
    paths_.clear();
    unclosed_.clear();
    entries_.clear();
}

void CFileCatalog::CloseCardDevice() {
    if (source_)
        source_->CloseDevice();
}

void CFileCatalog::AddFolderName(const std::string &name) {
    if (std::find(folderNames_.begin(), folderNames_.end(), name) == folderNames_.end())
        folderNames_.push_back(name);
}

void CFileCatalog::ScanCard() {
    for (const char *name : kCardFolders)
        AddFolderName(name);
    CloseCardDevice();

    // Until the card opens, its paths fail rather than being looked for on the PC.
    source_ = std::make_shared<RecordingSource>(nullptr, sourceText_);
    auto opened = std::make_unique<stDEV_DESC>();
    std::memset(opened.get(), 0, sizeof(stDEV_DESC));
    const std::string &device = selection_.devicePath;
    const std::string volume = selection_.rootPath.empty() ? device : selection_.rootPath;
    cardOpenCode_ = CL_Marl_Device_Open(device.c_str(), volume.c_str(), kDeviceOpenFlags, opened.get());
    if (cardOpenCode_ != 0)
        return;
    const std::shared_ptr<stDEV_DESC> dev(opened.release(), CloseAndFree);
    // Stays open: playback and backup read through it until the next scan.
    source_ = std::make_shared<RecordingSource>(dev, sourceText_);
    std::vector<std::string> unclosed;
    ScanCardFolders(dev.get(), sourceText_, folderNames_, paths_, &unclosed);
    unclosed_.insert(unclosed.begin(), unclosed.end());
}

} // namespace dashview
