// The moment a still image shows: the time of day (the recording's start,
// from its name, plus the picture time) and the picture time itself; the
// name proposed for the stills and their EXIF, both carrying that moment.
#pragma once

#include "jpeg_exif.h"

#include <QDateTime>
#include <QString>

#include <string>

namespace dashview {

struct StillMoment {
    QDateTime timeOfDay; // the dashcam's clock, no zone; invalid when the name does not tell it
    qint64 pictureMs = 0;
};

// The moment of the picture at `pictureMs` of the recording whose time-slot
// key ("20240517_083000_NF") is `key`.
StillMoment StillMomentOf(const std::string &key, qint64 pictureMs);

// "20240517_083000_NF_083012_12.345s.jpg"; the picture time past a minute as
// "1m05.250s"; without a time of day, "KEY_12.345s.jpg".
QString ProposedStillName(const std::string &key, const StillMoment &moment);

// "0:12.345" (minutes, seconds and milliseconds of the recording).
QString PictureTimeText(qint64 pictureMs);

// The EXIF of channel `channel`'s (0..2) still: the time of day as
// DateTimeOriginal with its milliseconds, and a caption naming the
// recording, the camera and the picture time.
StillTags StillTagsOf(const std::string &key, int channel, const StillMoment &moment);

} // namespace dashview
