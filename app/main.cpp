// dashview [CARD-DEVICE | CARD-IMAGE | FOLDER]
#include "dashview_app.h"

#include <QApplication>

int main(int argc, char **argv) {
    dashview::CDashviewApp::SelectX11();
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    // The map's web engine shares GL contexts with the window; it must be
    // said before the application object exists.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dashview"));
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    return dashview::CDashviewApp().InitInstance(arguments);
}
