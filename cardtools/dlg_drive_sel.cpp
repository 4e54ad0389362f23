/*
 * Lets the user pick what to open: a scanned drive, a card image or a folder of the PC. AddRow
 * fills rows_ and the drop-down list together, so a list index is also an index into rows_, and
 * the type of the chosen row decides what OK does. exec sets the texts and scans before the modal
 * loop starts, and OnOK stores result_ and isDrive_ before it accepts. Disk scans, file pickers
 * and messages go through hooks_, whose empty members the constructor fills in.
 */
#include "dlg_drive_sel.h"

#include "device_access.h"
#include "source_from_path.h"
#include "string_table.h"
#include "udev_disks.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace dashview {

namespace {

QString Text(int id) {
    return res::LoadString(id);
}

// The entry behind the folder row. OnOK replaces this display name with the text shown in the
// list, and then with the folder's path if one is chosen.
DriveEntry FolderEntry() {
    DriveEntry e;
    e.displayName = "My Computer";
    e.kind = kDriveFolder;
    return e;
}

} // namespace

// Builds the widgets without texts; OnInitDialog sets those. OK is wired to OnOK instead of
// accept, so that a refused or cancelled choice can leave the dialog open.
CDlgDriveSel::CDlgDriveSel(QWidget *parent, DriveSelHooks hooks) : QDialog(parent), hooks_(std::move(hooks)) {
    FillDefaults();
    setObjectName(QStringLiteral("DlgDriveSel"));
    setModal(true);

    prompt_ = new QLabel(this);
    prompt_->setObjectName(QStringLiteral("prompt"));
    list_ = new QComboBox(this); // a drop-down list: not editable
    list_->setObjectName(QStringLiteral("driveList"));
    list_->setMinimumWidth(340);
    list_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    prompt_->setBuddy(list_);

    auto *buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    ok_->setObjectName(QStringLiteral("okButton"));
    ok_->setDefault(true);
    close_ = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    close_->setObjectName(QStringLiteral("closeButton"));
    connect(ok_, &QPushButton::clicked, this, &CDlgDriveSel::OnOK);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(8);
    layout->addWidget(prompt_);
    layout->addWidget(list_);
    layout->addSpacing(12);
    layout->addWidget(buttons);
    // The window keeps to its size hint, so it grows when the texts and drive names arrive later,
    // and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDlgDriveSel::FillDefaults() {
    if (!hooks_.listDisks)
        hooks_.listDisks = EnumerateDisks;
    if (!hooks_.isCard)
        hooks_.isCard = CheckCardPartition;
    // Viewing never writes: a write-protected card is listed and opened read-only.
    if (!hooks_.accessError)
        hooks_.accessError = OpenForReadError;
    if (!hooks_.chooseFolder)
        hooks_.chooseFolder = [](QWidget *parent, const QString &title) {
            return QFileDialog::getExistingDirectory(parent, title);
        };
    if (!hooks_.chooseFile)
        hooks_.chooseFile = [](QWidget *parent, const QString &title, const QString &filter) {
            return QFileDialog::getOpenFileName(parent, title, QString(), filter);
        };
    if (!hooks_.showMessage)
        hooks_.showMessage = [](QWidget *parent, const QString &text) {
            QMessageBox::warning(parent, Text(res::IDS_APP_TITLE), text, QMessageBox::Ok);
        };
}

int CDlgDriveSel::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CDlgDriveSel::OnInitDialog() {
    setWindowTitle(Text(res::IDS_DRIVE_TITLE));
    prompt_->setText(Text(res::IDS_DRIVE_PROMPT));
    ok_->setText(Text(res::IDS_DRIVE_OK));
    close_->setText(Text(res::IDS_DRIVE_CLOSE));

    const DriveScan scan = FillList();
    // The same message comes once per extra card: with extraCards at 2 the user answers it twice,
    // before exec shows the dialog.
    for (int i = 0; i < scan.extraCards; ++i)
        hooks_.showMessage(this, Text(res::IDS_ONLY_ONE_CARD));
}

// Drives go in first and in scan order, so scan.defaultIndex serves directly as a row index. The
// card image and the folder follow, which puts the folder last: with two drives the rows are 0 and
// 1 for the drives, 2 for the image and 3 for the folder.
DriveScan CDlgDriveSel::FillList() {
    rows_.clear();
    list_->clear();
    const DriveScan scan = ScanDrives(hooks_.listDisks(), hooks_.isCard, hooks_.accessError);
    for (const ListedDrive &drive : scan.drives)
        AddRow({RowType::Drive, drive}, QString::fromStdString(drive.entry.displayName));
    AddRow({RowType::CardImage, {}}, Text(res::IDS_CARD_IMAGE));
    AddRow({RowType::Folder, {FolderEntry(), false}}, Text(res::IDS_SEARCH_MY_COMPUTER));
    // "Card image..." is never preselected: without any drive the folder
    // search is, as it was when it was the only entry.
    int selected = scan.defaultIndex >= 0 ? scan.defaultIndex : 0;
    // With no drives, row 0 is the card image, so the last row, the folder at index 1, is taken
    // instead.
    if (scan.drives.empty())
        selected = list_->count() - 1;
    list_->setCurrentIndex(selected);
    defaultRow_ = selected;
    return scan;
}

void CDlgDriveSel::Refresh() {
    const int index = list_->currentIndex();
    // Left on the default, the choice moves with it: a card put in while the
    // dialog shows the folder search is what the user will open.
    const bool known = index >= 0 && size_t(index) < rows_.size() && index != defaultRow_;
    // Type and device path are copied out now because FillList clears rows_. The old index would
    // not do, as drives before it may have come or gone.
    const RowType type = known ? rows_[size_t(index)].type : RowType::Folder;
    const std::string device = known ? rows_[size_t(index)].drive.entry.devicePath : std::string();
    // A second card arriving is told when Open is clicked next, not in the
    // middle of a choice.
    FillList();
    if (!known)
        return;
    // A drive is found again by its device path; the image and folder rows occur once each, so
    // their type is enough. If /dev/sdc was chosen in row 1 and the drive in row 0 went, it is
    // found in row 0. If the chosen drive itself went, nothing matches and the default set by
    // FillList stays.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].type == type && (type != RowType::Drive || rows_[i].drive.entry.devicePath == device)) {
            list_->setCurrentIndex(int(i));
            return;
        }
}

// The only place that adds to the list or to rows_. Both must get their entry here, or the indexes
// of the two drift apart.
void CDlgDriveSel::AddRow(Row row, const QString &text) {
    QStyle::StandardPixmap icon = QStyle::SP_DriveHDIcon;
    QString tip;
    if (row.type == RowType::CardImage) {
        icon = QStyle::SP_FileIcon;
    } else if (row.type == RowType::Folder) {
        icon = QStyle::SP_DirIcon;
    } else if (row.drive.accessDenied) {
        icon = QStyle::SP_MessageBoxWarning;
        // A drive that cannot be opened is still listed, with a warning icon and its device path
        // in the tooltip, so the user sees why it is unusable. OnOK refuses it.
        tip = Text(res::IDS_NO_DEVICE_ACCESS).arg(QString::fromStdString(row.drive.entry.devicePath));
    }
    list_->addItem(style()->standardIcon(icon), text);
    if (!tip.isEmpty())
        list_->setItemData(list_->count() - 1, tip, Qt::ToolTipRole);
    rows_.push_back(std::move(row));
}

void CDlgDriveSel::OnOK() {
    const int index = list_->currentIndex();
    if (index < 0 || size_t(index) >= rows_.size())
        return;
    const Row &row = rows_[size_t(index)];
    switch (row.type) {
    case RowType::Folder:
        // The result starts with the row's own text as its name. ChooseFolder overwrites that only
        // when a folder was picked, so a cancelled browser still gives a complete result.
        result_ = row.drive.entry;
        result_.displayName = list_->currentText().toStdString();
        isDrive_ = 0;
        ChooseFolder();
        accept(); // also when the folder browser was cancelled
        return;
    case RowType::CardImage:
        if (ChooseCardImage())
            accept();
        return;
    case RowType::Drive:
        if (row.drive.accessDenied) {
            hooks_.showMessage(this,
                               Text(res::IDS_NO_DEVICE_ACCESS).arg(QString::fromStdString(row.drive.entry.devicePath)));
            return;
        }
        result_ = row.drive.entry;
        result_.displayName = list_->currentText().toStdString();
        isDrive_ = 1;
        accept();
        return;
    }
}

void CDlgDriveSel::ChooseFolder() {
    const QString folder = hooks_.chooseFolder(this, Text(res::IDS_SELECT_FOLDER));
    if (!folder.isEmpty())
        result_.displayName = QDir::cleanPath(folder).toStdString(); // no trailing slash
}

// Returns false both when the user cancels, silently, and when the file is refused, after a
// message. In both cases result_ and isDrive_ keep their values and OnOK leaves the dialog open.
bool CDlgDriveSel::ChooseCardImage() {
    const QString path = hooks_.chooseFile(this, Text(res::IDS_SELECT_CARD_IMAGE), Text(res::IDS_CARD_IMAGE_FILTER));
    if (path.isEmpty())
        return false;
    SourceProbes probes;
    // The file is judged by the same card check as the scanned drives.
    probes.isCard = hooks_.isCard;
    QString error;
    std::optional<SourceChoice> choice = SourceFromPath(path.toStdString(), &error, probes);
    // The path may resolve to a source of another kind. Dropping the choice here sends it through
    // the same error branch as a path that gave no source at all.
    if (choice && choice->entry.kind != kDriveCard) {
        error = Text(res::IDS_NOT_A_CARD_IMAGE).arg(path);
        choice.reset();
    }
    if (!choice) {
        hooks_.showMessage(this, error);
        return false;
    }
    result_ = choice->entry;
    // An image counts as a drive for the caller; only the folder row sets 0.
    isDrive_ = 1;
    return true;
}

} // namespace dashview
