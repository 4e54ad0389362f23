// The application object: the version text, the look, and the main window
// run for the whole life of the process.
#pragma once

#include <QString>
#include <QStringList>

namespace dashview {

class CDashviewApp {
public:
    // "%d.%d.%d" of the build's version.
    static QString VersionText();
    // The dark look every window and standard dialog shares with the skin.
    static void ApplyLook();
    // Qt on xcb and SDL on x11 (XWayland on a Wayland desktop), unless the
    // user chose otherwise; must run before either starts.
    static void SelectX11();

    // Shows the main window, opens the source named on the command line
    // (arguments after the program name), and runs until the window ends.
    int InitInstance(const QStringList &arguments);
};

} // namespace dashview
