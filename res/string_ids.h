// IDs of every text the program shows. The numbers the dashcam software has
// always used are kept; texts of our own start at 3000.
#pragma once

namespace dashview::res {

enum LanguageId : int { LANG_ENGLISH = 1033, LANG_KOREAN = 1042 };

enum StringId : int {
    IDS_OS_VERSION = 282,    // "Can not read OS version."
    IDS_QUIT = 414,          // "Are you sure to quit?"
    IDS_CREATING_LIST = 445, // "Creating list of files..."
    IDS_CANNOT_PLAY = 446,   // "Can not play media file."
    IDS_VERSION_CAPTION = 448, // "Version"

    IDS_APP_TITLE = 3000,    // "Dashview"
    IDS_INFO_TITLE,          // "Information"
    IDS_OK,                  // "OK"
    IDS_COLUMN_FILE,         // "File"
    IDS_COLUMN_CHANNELS,     // "Channels"

    IDS_DRIVE_TITLE = 3010,  // "Drive"
    IDS_DRIVE_PROMPT,        // "Select a drive"
    IDS_DRIVE_OK,            // "Ok"
    IDS_DRIVE_CLOSE,         // "Close"
    IDS_SEARCH_MY_COMPUTER,  // "Search My Computer"
    IDS_SELECT_FOLDER,       // "Select Folder"
    IDS_ONLY_ONE_CARD,       // "Please insert only one SD card which video file saved."
    IDS_CARD_IMAGE,          // "Card image..."
    IDS_SELECT_CARD_IMAGE,   // "Select Card Image"
    IDS_CARD_IMAGE_FILTER,   // "Card images (*.img *.bin *.dd);;All files (*)"
    IDS_NO_DEVICE_ACCESS,    // %1 = device path: no right to read it, and what to do
    IDS_NOT_A_CARD_IMAGE,    // %1 = file path: holds no card file system
    IDS_SOURCE_MISSING,      // %1 = path given on the command line that does not exist

    IDS_CAPTURE_FILTER = 3030, // "jpeg file (*.jpg)"
    IDS_CAPTURE_TITLE,         // "Save Still Images"
    IDS_ENGINE_MESSAGE_TITLE,  // caption of the engine's messages: "Playback"
    IDS_ENGINE_START_FAILED,   // sound/video system could not start

    // Saving the playing recording's telemetry (car-data view's menu).
    IDS_SAVE_TRACK_GPX = 3060,  // "Save track as GPX..."
    IDS_SAVE_SAMPLES_CSV,       // "Save samples as CSV..."
    IDS_GPX_FILTER,             // "GPX track (*.gpx)"
    IDS_CSV_FILTER,             // "CSV table (*.csv)"
    IDS_SAVE_TELEMETRY_FAILED,  // %1 = file path that could not be written

    // Tool tips of the main window's buttons and sliders.
    IDS_TIP_HIDE = 3100,
    IDS_TIP_SMALL,
    IDS_TIP_FULL,
    IDS_TIP_EXIT,
    IDS_TIP_INFO,
    IDS_TIP_PREV,
    IDS_TIP_PREV_1,
    IDS_TIP_PLAY,
    IDS_TIP_PAUSE,
    IDS_TIP_STOP,
    IDS_TIP_NEXT_1,
    IDS_TIP_NEXT,
    IDS_TIP_FRAME,
    IDS_TIP_OPEN,
    IDS_TIP_SPEED_HALF,
    IDS_TIP_SPEED_NORMAL,
    IDS_TIP_CAPTURE,
    IDS_TIP_FLIP,
    IDS_TIP_MIRROR,
    IDS_TIP_SETTING,
    IDS_TIP_DOWN,
    IDS_TIP_POSITION,
    IDS_TIP_BRIGHTNESS,
    IDS_TIP_VOLUME,
    IDS_TIP_ALL,
    IDS_TIP_DRIVING,
    IDS_TIP_EVENT,
    IDS_TIP_PARKED,
};

} // namespace dashview::res
