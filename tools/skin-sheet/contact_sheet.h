// A contact sheet of every skin bitmap, labelled with its id and size.
#pragma once

#include <QImage>

namespace dashview::skinsheet {

// Every bitmap at `ratio` device pixels per pixel, on a checkerboard that
// shows transparency, in id order.
QImage RenderContactSheet(qreal ratio);

} // namespace dashview::skinsheet
