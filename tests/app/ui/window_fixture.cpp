/*
 * Drives a real player window for the tests: it builds the window with scripted answers in place
 * of its dialogs, opens a source, and then clicks, waits and reads back what the list and the
 * screen show. MakeWindow comes first, since the other window helpers go through window_. The
 * hooks and the helpers share the fixture's fields: a test fills the answers beforehand and
 * afterwards looks at what was asked or proposed.
 */
#include "window_fixture.h"

#include "bitmap_slider.h"
#include "skin_button_ex.h"
#include "wnd_screen.h"
#include "wnd_screen_base.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <dlfcn.h>
#include <filesystem>

namespace {

// SDL unloads the GL driver when the engine quits; blocks the driver keeps
// for the process would then reach the leak checker with nameless stacks.
// Kept loaded, they carry the driver's name.
const bool gl_driver_kept = [] {
    // A library that is not there just gives null, which is ignored, so the list may name drivers
    // this machine lacks. RTLD_NODELETE keeps a loaded one mapped even after a later dlclose.
    for (const char *lib : {"libGL.so.1", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    return true;
}();

} // namespace

namespace dashview::uitest {

std::string DemoDir() {
    return DASHVIEW_DEMO_DIR;
}

std::string CopyOfDemoCard(const QTemporaryDir &dir) {
    const std::string copy = dir.filePath(QStringLiteral("card.img")).toStdString();
    std::filesystem::copy_file(DemoDir() + "/card.img", copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

std::string FlatDemoFolder(const QTemporaryDir &dir) {
    namespace fs = std::filesystem;
    const fs::path flat = dir.filePath(QStringLiteral("recordings")).toStdString();
    fs::create_directories(flat);
    // Subfolders are searched but not recreated: files of the same name in two of them end up as
    // one, the last copied.
    for (const auto &e : fs::recursive_directory_iterator(DemoDir() + "/recordings"))
        if (e.is_regular_file())
            fs::copy_file(e.path(), flat / e.path().filename(), fs::copy_options::overwrite_existing);
    return flat.string();
}

void WindowTest::TearDown() {
    // Destroyed here, while the fixture's fields that the hooks reach through this still exist.
    window_.reset();
}

CDashviewDlg &WindowTest::MakeWindow(const QString &language) {
    CDashviewDlg::Options options;
    options.playerIni = dir_.filePath(QStringLiteral("Player.ini"));
    // The file is closed at the end of this block, so its text is on disk before the window is
    // built with that path.
    if (!language.isEmpty()) {
        QFile ini(options.playerIni);
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[PLAYER]\nLanguage=" + language.toUtf8() + "\n");
    }
    options.watchDrives = false;
    options.hooks.messageBox = [this](const QString &text, QMessageBox::StandardButtons buttons) {
        asked_.push_back(text);
        // Queued answers are used up in order. With none left the box gets No if it offers it,
        // otherwise Ok: a Yes/No question is declined and a plain notice is acknowledged.
        if (!answers_.empty()) {
            auto a = answers_.front();
            answers_.pop_front();
            return a;
        }
        return (buttons & QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
    };
    options.hooks.exportHooks = exportHooks_;
    options.hooks.chooseCaptureFile = [this](const QString &proposed) {
        captureProposals_.push_back(proposed);
        if (captureNames_.empty())
            return QString();
        QString name = captureNames_.front();
        captureNames_.pop_front();
        return name;
    };
    options.hooks.backup.chooseDestination = [this](QWidget *, const QString &proposed) {
        backupProposals_.push_back(proposed);
        // Keeps the proposed file name but moves it to the test's folder: with backupFolder_
        // /tmp/b, a proposal of /x/card.img becomes /tmp/b/card.img.
        return backupFolder_.isEmpty() ? QString() : backupFolder_ + QLatin1Char('/') + QFileInfo(proposed).fileName();
    };
    options.hooks.backup.showMessage = [this](QWidget *, const QString &text) { asked_.push_back(text); };
    options.hooks.chooseTelemetryFile = [this](const QString &proposed, bool gpx) {
        telemetryProposals_.push_back(proposed);
        return gpx ? gpxFile_ : csvFile_;
    };
    options.hooks.chooseRecoverFolder = [this] { return recoverFolder_; };
    window_ = std::make_unique<CDashviewDlg>(QStringLiteral("1.2.3"), options);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return *window_;
}

void WindowTest::OpenFolder(const std::string &path) {
    DriveEntry entry;
    entry.kind = kDriveFolder;
    entry.displayName = path;
    window_->OpenSource(entry, 0);
    // Loading goes on after OpenSource returns, so the rows may be read only after this wait. A
    // timeout fails the test without stopping it.
    EXPECT_TRUE(WaitFor([this] { return !window_->ListLoading(); }, 60000)) << "the list never filled";
}

void WindowTest::OpenCard(const std::string &deviceOrImage) {
    DriveEntry entry;
    entry.kind = kDriveCard;
    entry.devicePath = deviceOrImage;
    entry.rootPath = deviceOrImage;
    entry.displayName = deviceOrImage + "/Brix";
    window_->OpenSource(entry, 1);
    EXPECT_TRUE(WaitFor([this] { return !window_->ListLoading(); }, 60000)) << "the list never filled";
}

// Items whose stored number is 0 or more are recordings; trip rows carry a negative one. The
// iterator goes depth first and enters collapsed trips too, so a trip's recordings come in its
// place in the list. SelectRow and DoubleClickRow index this order.
std::vector<QTreeWidgetItem *> WindowTest::RowItems() const {
    std::vector<QTreeWidgetItem *> items;
    for (QTreeWidgetItemIterator it(window_->List()); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() >= 0)
            items.push_back(*it);
    return items;
}

std::vector<QTreeWidgetItem *> WindowTest::TripItems() const {
    std::vector<QTreeWidgetItem *> items;
    for (int i = 0; i < window_->List()->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *item = window_->List()->topLevelItem(i); item->data(0, Qt::UserRole).toInt() < 0)
            items.push_back(item);
    return items;
}

std::vector<std::string> WindowTest::ListTexts() const {
    std::vector<std::string> texts;
    for (QTreeWidgetItem *item : RowItems())
        texts.push_back(item->text(0).toStdString());
    return texts;
}

std::vector<std::string> WindowTest::ChannelTexts() const {
    std::vector<std::string> texts;
    for (QTreeWidgetItem *item : RowItems())
        texts.push_back(item->text(1).toStdString());
    return texts;
}

int WindowTest::RowCount() const {
    return int(RowItems().size());
}

// Gives the number stored in the item, not its place in RowItems. Since trip rows store a negative
// number, a result below 0 can mean a selected trip as well as no selection.
int WindowTest::SelectedRow() const {
    auto selected = window_->List()->selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->data(0, Qt::UserRole).toInt();
}

void WindowTest::SelectRow(int row) {
    const std::vector<QTreeWidgetItem *> items = RowItems();
    // The cast turns a negative row into a huge number, so it fails here too. A failed ASSERT
    // leaves just this helper; the calling test runs on.
    ASSERT_LT(size_t(row), items.size()) << row;
    if (items[size_t(row)]->parent())
        items[size_t(row)]->parent()->setExpanded(true);
    window_->List()->setCurrentItem(items[size_t(row)]);
}

void WindowTest::Click(int controlId) {
    QWidget *w = window_->Control(controlId);
    ASSERT_NE(w, nullptr) << controlId;
    ASSERT_TRUE(w->isVisible()) << controlId;
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
}

void WindowTest::DoubleClickRow(int row) {
    const std::vector<QTreeWidgetItem *> items = RowItems();
    ASSERT_LT(size_t(row), items.size()) << row;
    DoubleClickItem(items[size_t(row)]);
}

void WindowTest::DoubleClickItem(QTreeWidgetItem *item) {
    // Must come before the rectangle is taken: an item inside a collapsed trip has an empty one,
    // and the click would miss it.
    if (item->parent())
        item->parent()->setExpanded(true);
    window_->List()->scrollToItem(item);
    const QRect r = window_->List()->visualItemRect(item);
    // A real double-click starts with a click; the view acts only on an
    // item that was pressed first.
    QTest::mouseClick(window_->List()->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(window_->List()->viewport(), Qt::LeftButton, {}, r.center());
}

bool WindowTest::WaitForPosition(qint64 atLeast, int timeoutMs) {
    return WaitFor([&] { return window_->Engine().GetPosition() >= atLeast; }, timeoutMs);
}

bool WindowTest::IsVisible(int id) const {
    return window_->Control(id)->isVisible();
}
bool WindowTest::IsEnabled(int id) const {
    return window_->Control(id)->isEnabled();
}
bool WindowTest::IsChecked(int id) const {
    // The cast is unchecked, so the id must be that of a button.
    return static_cast<QAbstractButton *>(window_->Control(id))->isChecked();
}

bool WindowTest::WaitFor(const std::function<bool()> &done, int timeoutMs) {
    // Events are handled between checks, so the window keeps working while the test waits; false
    // means the time ran out.
    return QTest::qWaitFor(done, timeoutMs);
}

int WindowTest::LitPixels(int pane) const {
    QWidget *p = window_->VideoArea()->Pane(pane);
    // The grab is from the screen, in global coordinates, so it holds what is really displayed
    // over the pane, including pictures not painted by Qt.
    const QPoint at = p->mapToGlobal(QPoint(0, 0));
    const QImage shot = window_->screen()
                            ->grabWindow(0, at.x(), at.y(), p->width(), p->height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    int lit = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            lit += qGray(shot.pixel(x, y)) > 16;
    return lit;
}

void WindowTest::SaveScreenshot(const QString &name) {
    QDir().mkpath(QStringLiteral(DASHVIEW_SCREENSHOT_DIR));
    // Gives pending painting a moment to reach the screen before the grab.
    QTest::qWait(100);
    // From the screen, so the engine's pictures and any popup are in it.
    const QRect g = window_->geometry();
    QPixmap shot = window_->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height());
    const QString path = QStringLiteral(DASHVIEW_SCREENSHOT_DIR "/") + name;
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
}

} // namespace dashview::uitest
