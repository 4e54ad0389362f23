// The file-name prefix of still images from the name chosen in the save
// dialog. A name with an extension loses four characters, the length of
// ".jpg", whatever the extension's length ("c.jpeg" gives "c."), as the
// dashcam software always did; a shorter extension loses only itself, so
// the cut never reaches into the name or the folder.
#pragma once

#include <QString>

namespace dashview {

QString CapturePrefix(const QString &chosenPath);

} // namespace dashview
