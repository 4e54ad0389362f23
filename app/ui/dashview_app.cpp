/*
 * Sets up the process-wide look and platform choice and runs the main window. InitInstance applies
 * the look, builds and shows the window, queues the opening of a path given as argument, and then
 * stays in the dialog's event loop until the window ends.
 */
#include "dashview_app.h"

#include "dashview_dlg.h"
#include "source_from_path.h"
#include "string_table.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>

#include <cstdlib>

namespace dashview {

QString CDashviewApp::VersionText() {
    return QStringLiteral("%1.%2.%3")
        .arg(DASHVIEW_VERSION_MAJOR)
        .arg(DASHVIEW_VERSION_MINOR)
        .arg(DASHVIEW_VERSION_PATCH);
}

void CDashviewApp::SelectX11() {
    // The last argument 0 keeps a value that is already in the environment.
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    setenv("SDL_VIDEODRIVER", "x11", 0);
}

void CDashviewApp::ApplyLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor window(0x1d, 0x22, 0x28), base(0x12, 0x15, 0x19), text(0xe8, 0xee, 0xf2), accent(0x3f, 0xb8, 0xe0);
    // Without a group, setColor sets the active, inactive and disabled colours alike, so the
    // Disabled entries must come after these or they would be overwritten.
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x2a, 0x31, 0x39));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, accent.darker(140));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, text.darker(160));
    // Labels, check boxes and tabs draw with WindowText: disabled, they look it.
    p.setColor(QPalette::Disabled, QPalette::WindowText, text.darker(200));
    p.setColor(QPalette::Disabled, QPalette::Text, text.darker(200));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, text.darker(200));
    QApplication::setPalette(p);
}

int CDashviewApp::InitInstance(const QStringList &arguments) {
    ApplyLook();
    CDashviewDlg dlg(VersionText());
    dlg.show();
    if (!arguments.isEmpty()) {
        // Copied into the callback, which runs only after this block has ended. The dialog can be
        // held by reference, because it lives until exec returns.
        const QString path = arguments.first();
        // Opened once the window is on screen, as Open would.
        QTimer::singleShot(0, &dlg, [&dlg, path] {
            QString error;
            if (auto choice = SourceFromPath(path.toStdString(), &error))
                dlg.OpenSource(choice->entry, choice->isDrive);
            else
                QMessageBox::warning(&dlg, res::LoadString(res::IDS_APP_TITLE), error);
        });
    }
    // The queued opening runs in here, once events are handled.
    dlg.exec();
    return 0;
}

} // namespace dashview
