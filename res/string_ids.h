// IDs of every text the program shows. The numbers the dashcam software has
// always used are kept; texts of our own start at 3000.
#pragma once

#include "device_string_ids.h"

namespace dashview::res {

enum LanguageId : int { LANG_ENGLISH = 1033, LANG_KOREAN = 1042 };

enum StringId : int {
    IDS_OS_VERSION = 282,            // "Can not read OS version."
    IDS_QUIT = 414,                  // "Are you sure to quit?"
    IDS_BACKUP_CAPTION = 432,        // "Backup File"
    IDS_BACKUP_ORIGINAL = 433,       // "Original File"
    IDS_BACKUP_COPY = 434,           // "Backup File"
    IDS_BACKUP_PROGRESS = 435,       // "Rate of Progress"
    IDS_BACKUP_OK = 436,             // "OK"
    IDS_BACKUP_CANCEL = 437,         // "Cancel"
    IDS_BACKUP_DEST_INVALID = 438,   // "Destination path is not valid."
    IDS_BACKUP_EXISTS = 439,         // "The same file already exists."
    IDS_BACKUP_NO_SPACE = 441,       // "The disk is not large enough."
    IDS_BACKUP_FAILED = 442,         // "An error occurred during file backup."
    IDS_BACKUP_DONE = 443,           // "File backup completed."
    IDS_CREATING_LIST = 445,         // "Creating list of files..."
    IDS_CANNOT_PLAY = 446,           // "Can not play media file."
    IDS_BACKUP_SOURCE_INVALID = 447, // "Source file path is not valid."
    IDS_VERSION_CAPTION = 448,       // "Version"

    IDS_APP_TITLE = 3000, // "Dashview"
    IDS_INFO_TITLE,       // "Information"
    IDS_OK,               // "OK"
    IDS_COLUMN_FILE,      // "File"
    IDS_COLUMN_CHANNELS,  // "Channels"

    IDS_DRIVE_TITLE = 3010, // "Drive"
    IDS_DRIVE_PROMPT,       // "Select a drive"
    IDS_DRIVE_OK,           // "Ok"
    IDS_DRIVE_CLOSE,        // "Close"
    IDS_SEARCH_MY_COMPUTER, // "Search My Computer"
    IDS_SELECT_FOLDER,      // "Select Folder"
    IDS_ONLY_ONE_CARD,      // "Please insert only one SD card which video file saved."
    IDS_CARD_IMAGE,         // "Card image..."
    IDS_SELECT_CARD_IMAGE,  // "Select Card Image"
    IDS_CARD_IMAGE_FILTER,  // "Card images (*.img *.bin *.dd);;All files (*)"
    IDS_NO_DEVICE_ACCESS,   // %1 = device path: no right to open it, and how a card gets opened
    IDS_NOT_A_CARD_IMAGE,   // %1 = file path: holds no card file system
    IDS_SOURCE_MISSING,     // %1 = path given on the command line that does not exist
    IDS_NO_FILE_ACCESS,     // %1 = image file path: no right to read it

    IDS_CAPTURE_FILTER = 3030, // "jpeg file (*.jpg)"
    IDS_CAPTURE_TITLE,         // "Save Still Images"
    IDS_ENGINE_MESSAGE_TITLE,  // caption of the engine's messages: "Playback"
    IDS_ENGINE_START_FAILED,   // sound/video system could not start
    IDS_POWER_CUT,             // the recording a power cut left unfinished cannot be played

    IDS_BACKUP_FILTER = 3040,  // "MP4 File (*.mp4)"
    IDS_BACKUP_UNSAFE_NAME,    // %1 = the card's file name, escaped: not usable on the PC
    IDS_BACKUP_NO_ROOM,        // %1 = folder, %2 = free, %3 = needed: nothing copied
    IDS_BACKUP_FOLDER_REFUSED, // %1 = folder, %2 = the system's reason: nothing copied
    IDS_BACKUP_NOT_COPIED,     // %1 = file name, %2 = the reason
    IDS_BACKUP_COPIED_LIST,    // %1 = names of the files copied
    IDS_BACKUP_LEFT_LIST,      // %1 = names of the files not copied
    IDS_BACKUP_CAUSE_READ,     // reason: the card could not be read
    IDS_BACKUP_CAUSE_VERIFY,   // reason: the copy read back differs

    // Saving the playing recording's telemetry (car-data view's menu).
    IDS_SAVE_TRACK_GPX = 3060, // "Save track as GPX..."
    IDS_SAVE_SAMPLES_CSV,      // "Save samples as CSV..."
    IDS_GPX_FILTER,            // "GPX track (*.gpx)"
    IDS_CSV_FILTER,            // "CSV table (*.csv)"
    IDS_SAVE_TELEMETRY_FAILED, // %1 = file path that could not be written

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
    IDS_CUT_MARK = 3200, // list mark of a recording cut by a power loss
    IDS_RECOVER_ASK,     // %1 = recording name
    IDS_RECOVER_FOLDER,
    IDS_RECOVER_NO_REFERENCE,
    IDS_RECOVER_FAILED,   // %1 = the reason
    IDS_RECOVER_KEPT,     // %1 = recording name, %2 s kept, %3 s written, %4 s at the end not written whole
    IDS_RECOVER_KEPT_ALL, // %1 = recording name, %2 s kept: all that was written

    // Still images (Capture).
    IDS_STILLS_REPLACE = 3300, // %1 = files that exist already, one a line
    IDS_STILLS_SAVED,          // %1 = folder, %2 = file names, one a line
    IDS_STILLS_NOT_SAVED,      // %1 = "file: reason" of those not written, one a line
    IDS_STILL_NO_PICTURE,      // the reason when a camera gave no picture
    // The keys of the playback controls, named in their tool tips.
    IDS_TIP_KEYS = 3310, // %1 = tool tip, %2 = its keys: "%1 (%2)"
    IDS_KEY_SPACE,
    IDS_KEY_LEFT,
    IDS_KEY_RIGHT,
    IDS_KEY_ESCAPE,
    // The note of what playing on unattended passed over.
    IDS_SKIPPED_CUT = 3320, // %1 = recording name
    IDS_SKIPPED_UNPLAYABLE, // %1 = recording name
    // A card pulled out or put back while the window runs.
    IDS_READ_FAILED = 3330, // %1 = file name, %2 = the reason
    IDS_CARD_REMOVED,       // %1 = the card's device
    IDS_LIST_READ_FAILED,   // %1 = the source, %2 = the reason
    IDS_CARD_NOT_OPENED,    // %1 = the source, %2 = IDS_CARD_BUSY or IDS_CARD_DAMAGED
    IDS_CARD_BUSY,
    IDS_CARD_DAMAGED,
    // The list while a card is read.
    IDS_READING_CARD = 3340, // "Reading the card..."
    // Trips in the list and a trip played.
    IDS_TRIP_TIP = 3370,   // %1 = recordings, %2 = length, %3 = distance, %4 = top speed
    IDS_TRIP_SLOT_SKIPPED, // %1 = recording name
    IDS_TRIP_NOT_PLAYED,   // no recording of the trip could be played
    // The information dialog's account of the program and its libraries.
    IDS_ABOUT_PROGRAM = 3400,
    IDS_ABOUT_LICENCE,
    IDS_ABOUT_LIBRARIES,
    // Flip, Mirror and the wheel act on an enlarged pane only.
    IDS_ENLARGE_FIRST,
    IDS_MAP_OFFLINE, // the map page's note when it has no tiles
    // Standard dialog buttons (Qt's own texts are English only).
    IDS_BUTTON_CANCEL,
    IDS_BUTTON_YES,
    IDS_BUTTON_NO,
    IDS_BUTTON_CLOSE,
    IDS_BUTTON_SAVE,
    IDS_BUTTON_OPEN,
    IDS_BUTTON_APPLY,
    IDS_BUTTON_DISCARD,
    IDS_BUTTON_RETRY,
    IDS_BUTTON_IGNORE,
    IDS_BUTTON_ABORT,
    // The card's incident list.
    IDS_INCIDENTS_TITLE = 3700,
    IDS_INCIDENTS_THRESHOLD,
    IDS_INCIDENTS_COLUMN_RECORDING,
    IDS_INCIDENTS_COLUMN_TIME,
    IDS_INCIDENTS_COLUMN_PEAK,
    IDS_INCIDENTS_COLUMN_TRIP,
    IDS_INCIDENTS_PLAY_HINT,
    IDS_INCIDENTS_NONE,      // %1 = the threshold in g
    IDS_INCIDENTS_RESURVEY,  // %1 = the survey's threshold, %2 = the one asked for
    IDS_INCIDENTS_NOT_SAVED, // %1 = the settings file
    IDS_INCIDENTS_MENU,      // the list's menu item that opens them
    // How speeds and GPS times are shown, and GPS logs beside a recording.
    IDS_VIEW_SPEED_KMH = 3950, // the list menu: speeds in km/h
    IDS_VIEW_SPEED_MPH,
    IDS_VIEW_GPS_ZONE, // the submenu of the zone the GPS time is shown in
    IDS_VIEW_ZONE_UTC,
    IDS_VIEW_ZONE_SYSTEM, // %1 = its offset now, "UTC+9"
    IDS_VIEW_ZONE_FIXED,  // %1 = the offset chosen, or empty
    IDS_VIEW_ZONE_ASK,
    IDS_VIEW_ZONE_BAD,  // %1 = what was typed
    IDS_VIEW_NOT_SAVED, // %1 = the settings file
    IDS_GPS_LOG_MENU,   // the list menu: a GPS log for the playing recording
    IDS_GPS_LOG_FILTER,
    IDS_GPS_LOG_UNREADABLE,   // %1 = the log, %2 = why
    IDS_GPS_LOG_NO_FIXES,     // %1 = the log, %2 = lines or points not understood
    IDS_GPS_LOG_NOT_COVERING, // %1 = the log, %2-%3 its UTC times, %4-%5 the recording by the camera clock, %6 the
                              // camera zone assumed
    IDS_GPS_LOG_USED,         // %1 = the log
    IDS_GPS_LOG_NOTHING_PLAYS,
    // The window's export of a range as evidence.
    IDS_EXPORT_TITLE = 3900,
    IDS_EXPORT_RANGE,
    IDS_EXPORT_FOLDER,
    IDS_EXPORT_CHOOSE,
    IDS_EXPORT_CHOOSE_TITLE,
    IDS_EXPORT_NAME,
    IDS_EXPORT_ORIGINAL,
    IDS_EXPORT_REPORT,
    IDS_EXPORT_MOSAIC,
    IDS_EXPORT_START,
    IDS_EXPORT_STEP_COPY,
    IDS_EXPORT_STEP_CUT,
    IDS_EXPORT_STEP_CAR_DATA,
    IDS_EXPORT_STEP_REPORT,
    IDS_EXPORT_LEFT,
    IDS_EXPORT_CANCELLING,
    IDS_EXPORT_DONE,
    IDS_EXPORT_CANCELLED,
    IDS_EXPORT_FAILED,
    IDS_EXPORT_NO_FOLDER,
    IDS_EXPORT_MENU,
    IDS_EXPORT_AROUND_MENU,
    IDS_EXPORT_CLEAR_MENU,
    IDS_EXPORT_NOTHING,
    IDS_EXPORT_NOT_LISTED,
    IDS_EXPORT_BUSY,

    // Playback speeds beyond the half and normal speed buttons.
    IDS_SPEED_MENU = 3970,  // the list menu's submenu
    IDS_SPEED_ITEM,         // %1 = the speed, "0.5", "4"
    IDS_EXPORT_STEP_MOSAIC, // %1 = the mosaic clip's name
};

} // namespace dashview::res
