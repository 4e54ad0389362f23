// dashview [CARD-DEVICE | CARD-IMAGE | FOLDER]
#include "dashview_app.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
// The web engine is not built for the sanitizers and frees some of its own
// objects through a base type; only that check is off in sanitizer builds.
extern "C" const char *__asan_default_options() {
    return "new_delete_type_mismatch=0";
}
#endif

namespace {

constexpr const char *kUsage = "usage: dashview [CARD-DEVICE | CARD-IMAGE | FOLDER]\n"
                               "  Opens the card reader's whole-disk device (/dev/sdb, /dev/mmcblk0), an\n"
                               "  image of a card or a folder of copied recordings at start; without one,\n"
                               "  a card is chosen in the window. Qt's own options (-platform, -style, ...)\n"
                               "  are taken as well.\n";

} // namespace

int main(int argc, char **argv) {
    // Before any window: --help needs no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return std::fputs(kUsage, stdout), 0;
    dashview::CDashviewApp::SelectX11();
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    // Not Qt::AA_ShareOpenGLContexts: the map view makes the shared OpenGL
    // context when it first loads the web engine, so start-up loads no
    // OpenGL driver.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dashview"));
    // Ties the window to the installed desktop entry (its name and icon).
    QApplication::setDesktopFileName(QStringLiteral("org.dashview.Dashview"));
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    // What Qt left over: a source, or a mistake to be told now rather than
    // opened as a path.
    for (const QString &argument : arguments)
        if (argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-")) {
            std::fprintf(stderr, "dashview: unknown option %s\n%s", qPrintable(argument), kUsage);
            return 2;
        }
    return dashview::CDashviewApp().InitInstance(arguments);
}
