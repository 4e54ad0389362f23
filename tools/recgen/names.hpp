// Recording names as the dashcam writes them: "YYYYMMDD_HHMMSS_XX_Cn.mp4",
// 25 characters, the first 18 being the key of the moment.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace recgen {

enum class Folder { Driving, Event, Parked };

const char *folder_name(Folder folder); // "DRIVING", "EVENT", "PARKED"
const char *folder_code(Folder folder); // "NF", "EV", "PK"

// `when` is wall-clock time counted as if UTC; channel 1 to 3.
std::string recording_name(std::time_t when, Folder folder, int channel);

// "YYYY-MM-DD HH:MM:SS" to wall-clock seconds (as if UTC).
std::optional<std::time_t> parse_start(const std::string &text);

} // namespace recgen
