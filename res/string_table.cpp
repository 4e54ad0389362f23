// Every text of the program in English and Korean. The source is UTF-8.
#include "string_table.h"

#include "device_string_table.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace dashview::res {
namespace {

// Turns a text id into a QString in English or Korean, out of a fixed table built into the
// program. A lookup first asks FindDeviceText, whose answer wins, and only then searches kTable by
// halving, which is why the rows must stand in ascending id order. The selected language is one
// atomic value shared by the process: SetLanguage narrows its argument to one of the two languages
// before storing it, and the one-argument LoadString passes it on to the two-argument form, which
// does the work. Returned strings are copies, so a language change reaches only the texts loaded
// after it.
struct Entry {
    // The search key. A new row goes where its number belongs, not beside related texts:
    // IDS_EXPORT_STEP_MOSAIC, for example, stands last, far from the other export texts. A row out
    // of order can hide itself and others from Find, because the search discards half of the
    // remaining rows on the strength of one comparison.
    int id;
    // UTF-8 text in a string literal, which lives as long as the program, so nothing owns or frees
    // it. Long texts are written as adjacent literals that the compiler joins without a separator;
    // the space between two pieces has to be inside one of them, as at the end of "the camera
    // could not finish the file, ".
    const char *english;
    // Must carry the same %1, %2 markers as the English text, since callers fill both alike, but
    // may put them in another order. With %1 = a, %2 = 40, %3 = 60 and %4 = 20, IDS_RECOVER_KEPT
    // reads "a: kept 40 s of 60 s" in English, while the Korean names the 60 before the 40. File
    // patterns such as (*.jpg), the ;; between two filters and the & before a shortcut letter have
    // a meaning to Qt and are kept in both languages.
    const char *korean;
};

// Sorted by id (a test checks it).
constexpr Entry kTable[] = {
    {IDS_OS_VERSION, "Can not read OS version.", "윈도우 버젼을 읽을 수 없습니다."},
    {IDS_QUIT, "Are you sure to quit?", "정말로 종료하시겠습니까?"},
    {IDS_BACKUP_CAPTION, "Backup File", "파일 백업"},
    {IDS_BACKUP_ORIGINAL, "Original File", "원본 파일"},
    {IDS_BACKUP_COPY, "Backup File", "백업 파일"},
    {IDS_BACKUP_PROGRESS, "Rate of Progress", "진행률"},
    {IDS_BACKUP_OK, "OK", "확인"},
    {IDS_BACKUP_CANCEL, "Cancel", "취소"},
    {IDS_BACKUP_DEST_INVALID, "Destination path is not valid.", "대상 경로가 올바르지 않습니다."},
    {IDS_BACKUP_EXISTS, "The same file already exists.", "같은 파일이 이미 있습니다."},
    {IDS_BACKUP_NO_SPACE, "The disk is not large enough.", "디스크 공간이 부족합니다."},
    {IDS_BACKUP_FAILED, "An error occurred during file backup.", "파일 백업 중 오류가 발생했습니다."},
    {IDS_BACKUP_DONE, "File backup completed.", "파일 백업이 완료되었습니다."},
    {IDS_CREATING_LIST, "Creating list of files...", "파일 목록을 생성 중입니다..."},
    {IDS_CANNOT_PLAY, "Can not play media file.", "영상 파일을 재생할 수 없습니다."},
    {IDS_BACKUP_SOURCE_INVALID, "Source file path is not valid.", "원본 파일 경로가 올바르지 않습니다."},
    {IDS_VERSION_CAPTION, "Version", "버전"},

    {IDS_APP_TITLE, "Dashview", "Dashview"},
    {IDS_INFO_TITLE, "Information", "정보"},
    {IDS_OK, "OK", "확인"},
    {IDS_COLUMN_FILE, "File", "파일"},
    {IDS_COLUMN_CHANNELS, "Channels", "채널"},

    {IDS_DRIVE_TITLE, "Drive", "드라이브"},
    {IDS_DRIVE_PROMPT, "Select a drive", "드라이브를 선택하세요"},
    {IDS_DRIVE_OK, "Ok", "확인"},
    {IDS_DRIVE_CLOSE, "Close", "닫기"},
    {IDS_SEARCH_MY_COMPUTER, "Search My Computer", "내 컴퓨터에서 찾기"},
    {IDS_SELECT_FOLDER, "Select Folder", "폴더 선택"},
    {IDS_ONLY_ONE_CARD, "Please insert only one SD card which video file saved.",
     "영상 파일이 저장된 SD 카드를 하나만 넣어 주세요."},
    {IDS_CARD_IMAGE, "Card image...", "카드 이미지..."},
    {IDS_SELECT_CARD_IMAGE, "Select Card Image", "카드 이미지 선택"},
    {IDS_CARD_IMAGE_FILTER, "Card images (*.img *.bin *.dd);;All files (*)",
     "카드 이미지 (*.img *.bin *.dd);;모든 파일 (*)"},
    {IDS_NO_DEVICE_ACCESS,
     "Dashview may not open %1: a card opens once Dashview's package is installed and the card is put in again "
     "(its udev rule gives it to the user at the screen), or open an image of the card through \"Card image...\".",
     "Dashview가 %1을(를) 열 수 없습니다. Dashview 패키지를 설치한 뒤 카드를 다시 넣으면 열립니다"
     "(패키지의 udev 규칙이 화면 앞의 사용자에게 카드를 열어 줍니다). "
     "또는 \"카드 이미지...\"로 카드 이미지를 여십시오."},
    {IDS_NOT_A_CARD_IMAGE, "The file %1 holds no dashcam card file system.",
     "%1 파일에는 블랙박스 카드 파일 시스템이 없습니다."},
    {IDS_SOURCE_MISSING, "%1 does not exist.", "%1이(가) 존재하지 않습니다."},
    {IDS_NO_FILE_ACCESS, "You may not read the file %1: its owner or an administrator can give you the right to.",
     "%1 파일을 읽을 권한이 없습니다. 파일의 소유자나 관리자에게 읽기 권한을 요청하십시오."},

    {IDS_CAPTURE_FILTER, "jpeg file (*.jpg)", "JPEG 파일 (*.jpg)"},
    {IDS_CAPTURE_TITLE, "Save Still Images", "정지 영상 저장"},
    {IDS_ENGINE_MESSAGE_TITLE, "Playback", "재생"},
    {IDS_ENGINE_START_FAILED, "The video and sound output could not be started. Recordings cannot be played.",
     "영상 및 소리 출력을 시작할 수 없습니다. 녹화 영상을 재생할 수 없습니다."},
    {IDS_POWER_CUT,
     "This recording was cut by a power loss: the camera could not finish the file, "
     "so it cannot be played as it is.",
     "이 녹화 영상은 전원이 끊겨 중단되었습니다. 카메라가 파일을 마무리하지 못해 "
     "이대로는 재생할 수 없습니다."},

    {IDS_BACKUP_FILTER, "MP4 File (*.mp4)", "MP4 파일 (*.mp4)"},
    {IDS_BACKUP_UNSAFE_NAME,
     "The card holds a file named %1, which cannot be a file name on this computer "
     "(it holds a path separator, a control character or bytes that are not text). "
     "It was not copied.",
     "카드에 있는 파일 이름 %1은(는) 이 컴퓨터의 파일 이름으로 쓸 수 없습니다"
     "(경로 구분 문자, 제어 문자 또는 글자가 아닌 바이트가 들어 있습니다). "
     "복사하지 않았습니다."},
    {IDS_BACKUP_NO_ROOM, "Nothing was copied: %1 has %2 free, and the recording's files need %3.",
     "복사하지 않았습니다: %1의 남은 공간은 %2이고, 녹화 파일에는 %3이 필요합니다."},
    {IDS_BACKUP_FOLDER_REFUSED, "Nothing was copied: %1 cannot be written (%2).",
     "복사하지 않았습니다: %1에 쓸 수 없습니다(%2)."},
    {IDS_BACKUP_NOT_COPIED, "%1 could not be copied: %2.", "%1을(를) 복사하지 못했습니다: %2."},
    {IDS_BACKUP_COPIED_LIST, "Copied: %1", "복사함: %1"},
    {IDS_BACKUP_LEFT_LIST, "Not copied: %1", "복사하지 않음: %1"},
    {IDS_BACKUP_CAUSE_READ, "the card could not be read", "카드를 읽을 수 없습니다"},
    {IDS_BACKUP_CAUSE_VERIFY, "the copy read back differs from the card", "다시 읽은 복사본이 카드의 파일과 다릅니다"},

    {IDS_SAVE_TRACK_GPX, "Save track as GPX...", "경로를 GPX로 저장..."},
    {IDS_SAVE_SAMPLES_CSV, "Save samples as CSV...", "센서 기록을 CSV로 저장..."},
    {IDS_GPX_FILTER, "GPX track (*.gpx)", "GPX 경로 (*.gpx)"},
    {IDS_CSV_FILTER, "CSV table (*.csv)", "CSV 표 (*.csv)"},
    {IDS_SAVE_TELEMETRY_FAILED, "%1 could not be written.", "%1 파일을 쓸 수 없습니다."},

    {IDS_TIP_HIDE, "Minimise", "최소화"},
    {IDS_TIP_SMALL, "Window", "창 모드"},
    {IDS_TIP_FULL, "Full screen", "전체 화면"},
    {IDS_TIP_EXIT, "Quit", "종료"},
    {IDS_TIP_INFO, "Information", "정보"},
    {IDS_TIP_PREV, "Previous recording", "이전 녹화"},
    {IDS_TIP_PREV_1, "Back 2 seconds", "2초 뒤로"},
    {IDS_TIP_PLAY, "Play", "재생"},
    {IDS_TIP_PAUSE, "Pause", "일시 정지"},
    {IDS_TIP_STOP, "Stop", "정지"},
    {IDS_TIP_NEXT_1, "Forward 2 seconds", "2초 앞으로"},
    {IDS_TIP_NEXT, "Next recording", "다음 녹화"},
    {IDS_TIP_FRAME, "Next frame", "다음 프레임"},
    {IDS_TIP_OPEN, "Open", "열기"},
    {IDS_TIP_SPEED_HALF, "Half speed", "0.5배속"},
    {IDS_TIP_SPEED_NORMAL, "Normal speed", "정상 속도"},
    {IDS_TIP_CAPTURE, "Save still images", "정지 영상 저장"},
    {IDS_TIP_FLIP, "Flip", "상하 반전"},
    {IDS_TIP_MIRROR, "Mirror", "좌우 반전"},
    {IDS_TIP_SETTING, "Settings", "설정"},
    {IDS_TIP_DOWN, "Copy to PC", "PC로 복사"},
    {IDS_TIP_POSITION, "Position", "재생 위치"},
    {IDS_TIP_BRIGHTNESS, "Brightness", "밝기"},
    {IDS_TIP_VOLUME, "Volume", "음량"},
    {IDS_TIP_ALL, "All recordings", "모든 녹화"},
    {IDS_TIP_DRIVING, "Driving", "주행"},
    {IDS_TIP_EVENT, "Event", "이벤트"},
    {IDS_TIP_PARKED, "Parked", "주차"},
    {IDS_CUT_MARK, "(cut)", "(끊김)"},
    {IDS_RECOVER_ASK,
     "%1 was cut by a power loss and cannot be played as it is.\nRecover it into a folder you choose and play it?",
     "%1 은(는) 전원 차단으로 끊겨 그대로 재생할 수 없습니다.\n선택한 폴더에 복구하여 재생하시겠습니까?"},
    {IDS_RECOVER_FOLDER, "Folder for the recovered recording", "복구한 영상을 저장할 폴더"},
    {IDS_RECOVER_NO_REFERENCE, "No finished recording of the same camera was found to recover it with.",
     "복구에 사용할 같은 카메라의 완성된 영상을 찾을 수 없습니다."},
    {IDS_RECOVER_FAILED, "The recording could not be recovered: %1", "영상을 복구할 수 없습니다: %1"},
    {IDS_RECOVER_KEPT, "%1: kept %2 s of %3 s; the last %4 s were not written.",
     "%1: %3초 중 %2초를 복구했습니다. 마지막 %4초는 기록되지 않았습니다."},
    {IDS_RECOVER_KEPT_ALL, "%1: kept all %2 s that were written.", "%1: 기록된 %2초를 모두 복구했습니다."},

    {IDS_STILLS_REPLACE, "These still images exist already:\n%1\nReplace them?",
     "다음 정지 영상이 이미 있습니다:\n%1\n바꾸시겠습니까?"},
    {IDS_STILLS_SAVED, "Still images saved in %1:\n%2", "정지 영상을 %1에 저장했습니다:\n%2"},
    {IDS_STILLS_NOT_SAVED, "These still images could not be written:\n%1", "다음 정지 영상을 쓸 수 없습니다:\n%1"},
    {IDS_STILL_NO_PICTURE, "the camera showed no picture", "카메라에 표시된 영상이 없습니다"},
    {IDS_TIP_KEYS, "%1 (%2)", "%1 (%2)"},
    {IDS_KEY_SPACE, "Space", "스페이스 바"},
    {IDS_KEY_LEFT, "Left arrow", "왼쪽 화살표"},
    {IDS_KEY_RIGHT, "Right arrow", "오른쪽 화살표"},
    {IDS_KEY_ESCAPE, "Esc", "Esc 키"},
    {IDS_SKIPPED_CUT, "Skipped %1: a power loss cut it. Play it yourself to recover it.",
     "%1 건너뜀: 전원 차단으로 끊긴 영상입니다. 직접 재생하면 복구할 수 있습니다."},
    {IDS_SKIPPED_UNPLAYABLE, "Skipped %1: it cannot be played.", "%1 건너뜀: 재생할 수 없는 영상입니다."},
    {IDS_READ_FAILED, "Playback stopped: %1 could not be read (%2). Was the card taken out?",
     "재생을 멈췄습니다: %1을(를) 읽을 수 없습니다(%2). 카드가 빠지지 않았는지 확인하세요."},
    {IDS_CARD_REMOVED, "The card in %1 was taken out. Its recordings are listed again when it is put back.",
     "%1의 카드가 빠졌습니다. 카드를 다시 넣으면 녹화 목록을 다시 보여 줍니다."},
    {IDS_LIST_READ_FAILED,
     "The recordings of %1 could not be read to the end (%2), so none are listed. Was the card taken out?",
     "%1의 녹화 목록을 끝까지 읽지 못해(%2) 목록을 보여 주지 않습니다. 카드가 빠지지 않았는지 확인하세요."},
    {IDS_CARD_NOT_OPENED, "%1 could not be opened as a card: %2. No recordings are listed.",
     "%1을(를) 카드로 열 수 없습니다: %2. 녹화 목록을 보여 주지 않습니다."},
    {IDS_CARD_BUSY, "another program is writing to it; open it again when that is done",
     "다른 프로그램이 카드에 쓰는 중입니다. 끝난 뒤 다시 여세요"},
    {IDS_CARD_DAMAGED, "its card file system is damaged (jekt fsck tells what is wrong)",
     "카드 파일 시스템이 손상되었습니다(jekt fsck로 원인을 확인할 수 있습니다)"},
    {IDS_READING_CARD, "Reading the card...", "카드를 읽는 중입니다..."},
    {IDS_TRIP_TIP, "A trip of %1 recordings: %2 long, %3, top speed %4. Play it to watch the whole drive.",
     "영상 %1개로 된 주행: 길이 %2, 거리 %3, 최고 속도 %4. 재생하면 주행 전체를 이어서 봅니다."},
    {IDS_TRIP_SLOT_SKIPPED, "Skipped %1 in the trip: it cannot be played. The trip plays on.",
     "주행 중 %1 건너뜀: 재생할 수 없는 영상입니다. 주행은 계속 재생합니다."},
    {IDS_TRIP_NOT_PLAYED, "None of this trip's recordings can be played.",
     "이 주행의 영상을 하나도 재생할 수 없습니다."},
    {IDS_ABOUT_PROGRAM, "Dashview, a viewer for dashcam recordings, with the Jekt card library.",
     "Dashview: 블랙박스 녹화 영상 뷰어 (Jekt 카드 라이브러리 포함)."},
    {IDS_ABOUT_LICENCE,
     "Free software under the GNU General Public License, version 3 or any later version "
     "(GPL-3.0-or-later), without any warranty.",
     "GNU 일반 공중 사용 허가서 버전 3 또는 그 이후 버전(GPL-3.0-or-later)에 따른 "
     "자유 소프트웨어이며, 어떠한 보증도 없습니다."},
    {IDS_ABOUT_LIBRARIES, "It uses these libraries, each under its own licence:",
     "다음 라이브러리를 사용하며, 각각 고유한 라이선스를 따릅니다:"},
    {IDS_ENLARGE_FIRST,
     "Flip, mirror and zoom (mouse wheel) work on one enlarged picture: double-click a picture first.",
     "상하 반전, 좌우 반전, 확대(마우스 휠)는 확대한 화면에서 동작합니다. 먼저 화면을 두 번 클릭하세요."},
    {IDS_MAP_OFFLINE, "offline: track only", "오프라인: 경로만 표시"},
    {IDS_BUTTON_CANCEL, "Cancel", "취소"},
    {IDS_BUTTON_YES, "&Yes", "예(&Y)"},
    {IDS_BUTTON_NO, "&No", "아니요(&N)"},
    {IDS_BUTTON_CLOSE, "Close", "닫기"},
    {IDS_BUTTON_SAVE, "Save", "저장"},
    {IDS_BUTTON_OPEN, "Open", "열기"},
    {IDS_BUTTON_APPLY, "Apply", "적용"},
    {IDS_BUTTON_DISCARD, "Discard", "저장 안 함"},
    {IDS_BUTTON_RETRY, "Retry", "다시 시도"},
    {IDS_BUTTON_IGNORE, "Ignore", "무시"},
    {IDS_BUTTON_ABORT, "Abort", "중단"},
    {IDS_INCIDENTS_TITLE, "Incidents on the card", "카드의 충격 기록"},
    {IDS_INCIDENTS_THRESHOLD, "Show jolts of at least", "표시할 최소 충격"},
    {IDS_INCIDENTS_COLUMN_RECORDING, "Recording", "녹화 파일"},
    {IDS_INCIDENTS_COLUMN_TIME, "Time", "시각"},
    {IDS_INCIDENTS_COLUMN_PEAK, "Peak G", "최대 G"},
    {IDS_INCIDENTS_COLUMN_TRIP, "Trip", "주행"},
    {IDS_INCIDENTS_PLAY_HINT, "Double-click an incident or press Enter to play from a few seconds before it.",
     "항목을 두 번 클릭하거나 Enter 키를 누르면 그 몇 초 전부터 재생합니다."},
    {IDS_INCIDENTS_NONE, "No incidents of %1 g or more on this card.", "이 카드에 %1 g 이상의 충격이 없습니다."},
    {IDS_INCIDENTS_RESURVEY,
     "The card was searched for jolts of %1 g or more; lighter ones need a new search, which runs now for %2 g.",
     "카드는 %1 g 이상의 충격만 찾았습니다. 더 약한 충격은 다시 찾아야 하며, 지금 %2 g 기준으로 다시 찾습니다."},
    {IDS_INCIDENTS_NOT_SAVED, "The threshold could not be saved in %1: the file cannot be written.",
     "기준값을 %1에 저장하지 못했습니다: 파일에 쓸 수 없습니다."},
    {IDS_INCIDENTS_MENU, "Incidents on the card...", "카드의 충격 기록..."},
    {IDS_EXPORT_TITLE, "Export as evidence", "증거로 내보내기"},
    {IDS_EXPORT_RANGE, "%1: %2 to %3 on the camera's clock (%4 s)", "%1: 카메라 시각 %2부터 %3까지 (%4초)"},
    {IDS_EXPORT_FOLDER, "Folder:", "폴더:"},
    {IDS_EXPORT_CHOOSE, "Choose...", "선택..."},
    {IDS_EXPORT_CHOOSE_TITLE, "Folder for the evidence package", "증거 패키지를 둘 폴더"},
    {IDS_EXPORT_NAME, "Package name:", "패키지 이름:"},
    {IDS_EXPORT_ORIGINAL, "Original clip of each camera (not re-encoded)", "카메라별 원본 클립 (재인코딩 없음)"},
    {IDS_EXPORT_REPORT, "Printable report (PDF)", "인쇄용 보고서 (PDF)"},
    {IDS_EXPORT_MOSAIC, "One picture of every camera, with the time, speed and place burned in (H.264)",
     "모든 카메라를 한 화면에, 시각·속도·위치 표시 포함 (H.264)"},
    {IDS_EXPORT_START, "Export", "내보내기"},
    {IDS_EXPORT_STEP_COPY, "Copying %1", "%1 복사 중"},
    {IDS_EXPORT_STEP_CUT, "Cutting %1", "%1 자르는 중"},
    {IDS_EXPORT_STEP_CAR_DATA, "Writing the car data", "주행 데이터 기록 중"},
    {IDS_EXPORT_STEP_REPORT, "Drawing the report", "보고서 작성 중"},
    {IDS_EXPORT_LEFT, "About %1 left", "약 %1 남음"},
    {IDS_EXPORT_CANCELLING, "Cancelling...", "취소하는 중..."},
    {IDS_EXPORT_DONE, "The evidence package is in %1.", "증거 패키지를 %1에 만들었습니다."},
    {IDS_EXPORT_CANCELLED, "The export was cancelled; nothing was left as %1.",
     "내보내기를 취소했습니다. %1에는 아무것도 남기지 않았습니다."},
    {IDS_EXPORT_FAILED, "The evidence package could not be made: %1. Nothing was left as %2.",
     "증거 패키지를 만들지 못했습니다: %1. %2에는 아무것도 남기지 않았습니다."},
    {IDS_EXPORT_NO_FOLDER, "Choose a folder and give the package a name without a slash.",
     "폴더를 고르고 패키지 이름을 슬래시 없이 입력하십시오."},
    {IDS_EXPORT_MENU, "Export the marked range...", "표시한 구간 내보내기..."},
    {IDS_EXPORT_AROUND_MENU, "Export 20 s around this moment...", "이 순간 앞뒤 20초 내보내기..."},
    {IDS_EXPORT_CLEAR_MENU, "Clear the marked range", "표시한 구간 지우기"},
    {IDS_EXPORT_NOTHING,
     "Play a recording or a trip first and mark a range with I (in) and O (out), or export 20 s around the moment "
     "shown.",
     "먼저 녹화나 주행을 재생하고 I(시작)와 O(끝)로 구간을 표시하거나, 보이는 순간 앞뒤 20초를 내보내십시오."},
    {IDS_EXPORT_NOT_LISTED,
     "The recording shown is not one of the open source's recordings (a recovered copy), so it cannot be exported.",
     "보이는 녹화는 열린 원본의 녹화가 아니므로 (복구한 사본) 내보낼 수 없습니다."},
    {IDS_EXPORT_BUSY, "An export is running; wait for it or cancel it first.",
     "내보내기가 진행 중입니다. 끝나기를 기다리거나 먼저 취소하십시오."},
    {IDS_VIEW_SPEED_KMH, "Speeds in km/h", "속도를 km/h로 표시"},
    {IDS_VIEW_SPEED_MPH, "Speeds in mph", "속도를 mph로 표시"},
    {IDS_VIEW_GPS_ZONE, "GPS time shown in", "GPS 시각 표시 기준"},
    {IDS_VIEW_ZONE_UTC, "UTC", "UTC (협정 세계시)"},
    {IDS_VIEW_ZONE_SYSTEM, "This computer's time zone (%1)", "이 컴퓨터의 시간대 (%1)"},
    {IDS_VIEW_ZONE_FIXED, "Another offset from UTC... %1", "다른 UTC 시차... %1"},
    {IDS_VIEW_ZONE_ASK, "Offset from UTC of the GPS time shown, as +09:00 or -03:30:",
     "표시할 GPS 시각의 UTC 시차 (+09:00 또는 -03:30 형식):"},
    {IDS_VIEW_ZONE_BAD, "\"%1\" is not an offset from UTC: write it as +09:00 or -03:30, at most 14 hours.",
     "\"%1\"은(는) UTC 시차가 아닙니다: +09:00 또는 -03:30 형식으로, 14시간 이내로 입력하십시오."},
    {IDS_VIEW_NOT_SAVED,
     "The setting could not be saved in %1: the file cannot be written. It holds until Dashview closes.",
     "설정을 %1에 저장하지 못했습니다: 파일에 쓸 수 없습니다. Dashview를 닫을 때까지만 적용됩니다."},
    {IDS_GPS_LOG_MENU, "Use GPS log...", "GPS 기록 파일 사용..."},
    {IDS_GPS_LOG_FILTER, "GPS logs (*.gpx *.nmea *.nma *.txt *.log)", "GPS 기록 (*.gpx *.nmea *.nma *.txt *.log)"},
    {IDS_GPS_LOG_UNREADABLE, "The GPS log %1 could not be read: %2", "GPS 기록 %1을(를) 읽을 수 없습니다: %2"},
    {IDS_GPS_LOG_NO_FIXES,
     "The GPS log %1 holds no position with a time that could be read (%2 lines or points were not understood).",
     "GPS 기록 %1에 읽을 수 있는 시각과 위치가 없습니다 (이해하지 못한 줄 또는 지점 %2개)."},
    {IDS_GPS_LOG_NOT_COVERING,
     "The GPS log %1 runs from %2 to %3 UTC and does not cover this recording (%4 to %5 by the camera's clock, taken "
     "as %6). If the camera keeps another time zone, choose it under \"GPS time shown in\" in the list's menu.",
     "GPS 기록 %1은(는) UTC %2부터 %3까지로, 이 녹화(카메라 시계로 %4부터 %5, %6 기준)를 포함하지 않습니다. 카메라가 "
     "다른 시간대를 쓰면 목록 메뉴의 \"GPS 시각 표시 기준\"에서 고르십시오."},
    {IDS_GPS_LOG_USED, "Speed, graph and map from the GPS log %1.",
     "속도, 그래프와 지도는 GPS 기록 %1에서 가져왔습니다."},
    {IDS_GPS_LOG_NOTHING_PLAYS, "Play a recording first: its GPS log is laid on it by time.",
     "먼저 녹화를 재생하십시오: GPS 기록은 시각에 맞춰 그 녹화에 놓입니다."},
    {IDS_SPEED_MENU, "Playback speed", "재생 속도"},
    {IDS_SPEED_ITEM, "%1x", "%1배속"},
    {IDS_EXPORT_STEP_MOSAIC, "Composing %1", "%1 합성 중"},
};

// Holds LANG_ENGLISH or LANG_KOREAN and nothing else, because SetLanguage is its only writer and
// the name is local to this source. Texts loaded before the first SetLanguage call come out in
// English. Being atomic, it can be read on one thread while another sets it without a data race.
std::atomic<int> g_language{LANG_ENGLISH};

// Finds the row of an id in kTable, or gives null when there is none. The pointer refers to the
// static table, so it stays valid for the whole run and must not be freed. The number of
// comparisons grows with the logarithm of the table's length, so adding rows hardly slows a
// lookup.
const Entry *Find(int id) {
    // lower_bound gives the first row whose id is not less than the one sought, which need not be
    // a match. With rows 10, 20 and 30, a search for 20 stops at 20, one for 25 stops at 30, and
    // one for 40 runs to the end. The comparison takes an Entry on the left and a plain int on the
    // right, so no dummy Entry has to be made for the search.
    const auto it =
        std::lower_bound(std::begin(kTable), std::end(kTable), id, [](const Entry &e, int v) { return e.id < v; });
    // Both tests are needed, and in this order: the end position must not be dereferenced, and a
    // row that was merely the next larger one must be turned down. In the example above, 40 fails
    // the first test and 25 fails the second. If an id stood in two neighbouring rows, the first
    // would be returned.
    return it != std::end(kTable) && it->id == id ? it : nullptr;
}

} // namespace

// Affects later lookups only. Captions already handed to widgets or kept in a QString stay in the
// old language until they are loaded again, so this belongs before the first window is built.
void SetLanguage(int language) {
    // The argument is narrowed before it is stored, so Language() can return only one of the two
    // constants, even after a call with some other number.
    g_language = language == LANG_KOREAN ? LANG_KOREAN : LANG_ENGLISH;
}

// Gives the value as stored, which after a call with an unknown number is LANG_ENGLISH and not the
// number that was passed in.
int Language() {
    return g_language;
}

// The usual way to get a text. Markers such as %1 come back unfilled; the caller replaces them
// with QString::arg.
QString LoadString(int id) {
    // The atomic is read once here and travels on as a plain int. A SetLanguage call on another
    // thread during the lookup therefore cannot change the language halfway through this one.
    return LoadString(id, g_language);
}

// Looks a text up in a given language without touching the selected one, so both versions of a
// text can be fetched side by side. The language is not narrowed here as it is in SetLanguage, but
// the outcome is the same: it is compared with LANG_KOREAN alone, and any other number leads to
// the English text.
QString LoadString(int id, int language) {
    // The device texts are asked first, so an id present in both places shows the device text and
    // its row in kTable is never reached through LoadString. Swapping the two lookups would
    // reverse that precedence.
    if (const DeviceText *text = FindDeviceText(id))
        return QString::fromUtf8(language == LANG_KOREAN ? text->korean : text->english);
    // Reached only when the device texts do not know the id.
    const Entry *entry = Find(id);
    // An unknown id is not reported in any way: it gives a null QString, and the place where the
    // text belongs stays blank. Find's result has to be tested before the row is read below.
    if (!entry)
        return {};
    // The bytes are decoded explicitly as UTF-8, matching the encoding of this source; a Latin-1
    // conversion would turn each Korean syllable into three wrong characters. fromUtf8 builds a
    // new string, so the caller's QString does not depend on the table.
    return QString::fromUtf8(language == LANG_KOREAN ? entry->korean : entry->english);
}

// Lists kTable only. An id that is known solely to FindDeviceText is missing here although
// LoadString finds it, so a check of every text has to cover the device texts separately.
std::vector<int> AllStringIds() {
    std::vector<int> ids;
    // Walks the rows in table order and neither sorts nor removes repeats. That keeps mistakes
    // visible to a caller: rows 10, 30, 20 come back as 10, 30, 20, and an id entered twice
    // appears twice, whereas Find would show only one of them.
    for (const Entry &entry : kTable)
        ids.push_back(entry.id);
    return ids;
}

} // namespace dashview::res
