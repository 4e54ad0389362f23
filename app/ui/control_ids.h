// Numeric IDs of the main window's controls. The dashcam software has always
// used these numbers; windows without a control ID get negative ones here.
#pragma once

namespace dashview {

enum ControlId : int {
    IDC_HIDE = 1000,
    IDC_FULL = 1001,
    IDC_EXIT = 1002,
    IDC_SMALL = 1003,
    IDC_PREV = 1004,
    IDC_PREV_1 = 1005,
    IDC_PLAY = 1006,
    IDC_PAUSE = 1007,
    IDC_STOP = 1008,
    IDC_NEXT_1 = 1009,
    IDC_NEXT = 1010,
    IDC_FRAME = 1011,
    IDC_OPEN = 1013,
    IDC_SPEED2X = 1014, // hidden, bound to nothing
    IDC_CAPTURE = 1015,
    IDC_FLIP = 1016,
    IDC_MIRROR = 1017,
    IDC_SETTING = 1018,
    IDC_FORMAT = 1019,
    IDC_POSITION_SLIDER = 1021,
    IDC_BRIGHTNESS_SLIDER = 1022,
    IDC_VOLUME_SLIDER = 1024,
    IDC_LIST = 1025,
    IDC_DRIVING = 1035,
    IDC_ALL = 1038,
    IDC_EVENT = 1039,
    IDC_PARKED = 1040,
    IDC_DOWN = 1052,
    IDC_MAP = 1061,
    IDC_INFO = 1062,
    IDC_SPEED05X = 1069,
    IDC_SPEED1X = 1070,

    IDW_VIDEO_AREA = -1,     // "WndScreenBase"
    IDW_CAR_DATA = -3,       // "WndCarData"
    IDW_TIME_POS = -11,      // "TimePosWnd"
    IDW_TIME_DUR = -12,      // "TimeDurWnd"
    IDW_SPEED_READOUT = -20, // no window: the window paints the speed there
};

} // namespace dashview
