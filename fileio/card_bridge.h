// The card input bridge: six file operations through which the demuxer and
// the telemetry reader open recordings on the card (through Jekt) and on the
// PC alike.
//
// Card paths. A path is a card path when it begins with the card source text
// given to SetCardVolume (device or image path + "/Brix") followed by "/";
// the rest ("/FOLDER/NAME") goes to the card library. A prefix test rather
// than a search for "Brix" anywhere, so that a PC folder that happens to be
// called Brix is still read from the PC.
//
// Handles. Card handles are small counters and OS descriptors are small
// numbers, so the two kinds would collide in one list. Every handle the
// bridge hands out is its own number (from kFirstBridgeHandle up), mapped to
// the kind and the underlying handle; a raw card fd or OS fd is never
// returned and is refused when passed in.
#pragma once

#include "file_ops.h"

#include <jekt.h>

#include <string>

namespace dashview {

inline constexpr int kFirstBridgeHandle = 0x100000;

const FileOps &card_bridge_ops();

// The card device (owned by the recordings catalogue, which must keep it open
// while card files are open through the bridge) and the source text whose
// prefix marks card paths. A null device or an empty source turns card
// support off: card paths then fail to open.
void SetCardVolume(stDEV_DESC *dev, const std::string &card_source);

// The card device given to SetCardVolume, or null; for listing its folders.
stDEV_DESC *CardVolume();

// Whether `path` names a file on the card; when it does, `card_path` gets the
// path as the library takes it ("/FOLDER/NAME", backslashes made slashes).
bool card_path_of(const char *path, std::string *card_path);

// Number of handles open through the bridge (for tests and diagnostics).
int bridge_open_count();

} // namespace dashview
