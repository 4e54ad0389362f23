// What the panes need from the X server beyond what Qt offers.
#pragma once

class QWidget;

namespace dashview {

// Gives the widget's X window a black background, so that whatever the
// server exposes before the engine draws shows black instead of stale
// pixels. Nothing happens off X11 or before the window exists.
void SetBlackWindowBackground(QWidget *widget);

// Waits until the X server has carried out Qt's requests so far: the engine
// reads window sizes over a connection of its own.
void SyncWithXServer();

} // namespace dashview
