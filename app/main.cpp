// dashview [CARD-DEVICE | CARD-IMAGE | FOLDER]
#include "dashview_app.h"

#include <QApplication>

int main(int argc, char **argv) {
    dashview::CDashviewApp::SelectX11();
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dashview"));
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    return dashview::CDashviewApp().InitInstance(arguments);
}
