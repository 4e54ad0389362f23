// dashview [CARD-DEVICE | CARD-IMAGE | FOLDER]
#include "dashview_app.h"

#include <QApplication>

#if defined(__SANITIZE_ADDRESS__)
// The web engine is not built for the sanitizers and frees some of its own
// objects through a base type; only that check is off in sanitizer builds.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

int main(int argc, char **argv) {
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
    return dashview::CDashviewApp().InitInstance(arguments);
}
