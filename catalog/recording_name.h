// How the catalogue reads recording file names: characters 1-18 are the time
// slot key shared by the channel files of one recording, character 21 is the
// channel digit ("1".."3" = channel 0..2).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dashview {

inline constexpr size_t kKeyLength = 18;
inline constexpr size_t kChannelPosition = 20; // 0-based
inline constexpr int kChannels = 3;

// The part after the last "/".
std::string_view FileNameOf(std::string_view path);
// The file name without its extension (the text before the last ".").
std::string_view StemOf(std::string_view path);

// Channel 0..2 from the file name of `path`, or -1. A name too short to hold
// the channel digit gives -1 too (never an exception), so stray short names
// on a card are skipped.
int ChannelFromName(std::string_view path);

// A 25-character ".mp4" name (any case) with "_" at positions 9 and 16 and a
// valid channel digit.
bool IsRecordingName(std::string_view name);

// The moment in a name or key ("YYYYMMDD_HHMMSS..."), as milliseconds since
// 1970 read as if UTC: the camera's wall clock, whatever its zone. Nothing
// for a name whose date or time is not one.
std::optional<int64_t> RecordingStartMs(std::string_view nameOrKey);

// The two letters after the time ("NF" driving, "EV" event, "PK" parked),
// or empty for a name too short to hold them.
std::string_view RecordingKind(std::string_view nameOrKey);

inline constexpr std::string_view kEventKind = "EV";

} // namespace dashview
