// dashview-skin-sheet: renders the skin for people to look at.
//   dashview-skin-sheet OUT.png [--ratio R] [--mock-normal M.png]
//                       [--mock-full WxH F.png]
#include "contact_sheet.h"
#include "layout_mock.h"

#include <QGuiApplication>
#include <QImage>
#include <QStringList>

#include <cstdio>

namespace {

// Command-line front end that writes a contact sheet of the skin and, on request, one or both
// layout mock-ups to image files. All arguments are read and checked before anything is rendered,
// so a usage error leaves no files behind. The ratio affects the contact sheet alone. The exit
// status is 0 when every requested image was saved, 1 when a save failed and 2 for bad usage.
int Usage() {
    std::fprintf(stderr, "usage: dashview-skin-sheet OUT.png [--ratio R] [--mock-normal M.png] "
                         "[--mock-full WxH F.png]\n");
    return 2;
}

// QImage picks the file format from the path's suffix, so a name without a known one fails here
// like an unwritable path.
bool Save(const QImage &image, const QString &path) {
    if (image.save(path))
        return true;
    std::fprintf(stderr, "dashview-skin-sheet: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char **argv) {
    // No display is needed to render; a desktop session's setting still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Reads the platform setting, so the variable must be set by now; pixmaps in turn need this
    // object to exist.
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        return Usage();
    const QString sheetPath = args.takeFirst();
    qreal ratio = 1.0;
    QString normalPath, fullPath;
    QSize fullSize;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        // An option that lacks its value fails the second test and falls through to the usage
        // message.
        if (option == QLatin1String("--ratio") && !args.isEmpty()) {
            ratio = args.takeFirst().toDouble();
        } else if (option == QLatin1String("--mock-normal") && !args.isEmpty()) {
            normalPath = args.takeFirst();
        } else if (option == QLatin1String("--mock-full") && args.size() >= 2) {
            const QStringList wh = args.takeFirst().split(QLatin1Char('x'));
            fullSize = wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
            fullPath = args.takeFirst();
        } else {
            return Usage();
        }
    }
    if (ratio <= 0 || (!fullPath.isEmpty() && (fullSize.width() < 1044 || fullSize.height() < 200)))
        return Usage();
    bool ok = Save(dashview::skinsheet::RenderContactSheet(ratio), sheetPath);
    // Save stands before && ok so that this image is still written when an earlier one failed.
    if (!normalPath.isEmpty())
        ok = Save(dashview::skinsheet::MockNormalLayout(), normalPath) && ok;
    if (!fullPath.isEmpty())
        ok = Save(dashview::skinsheet::MockFullScreenLayout(fullSize), fullPath) && ok;
    return ok ? 0 : 1;
}
