// The string table: both languages for every id, the fixed texts kept as the
// dashcam software has always shown them, and the language switch.
#include "string_table.h"

#include "device_string_table.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <set>

namespace dashview::res {
namespace {

// Every id string_ids.h declares; the table must hold each one.
const int kDeclaredIds[] = {
    IDS_OS_VERSION,
    IDS_QUIT,
    IDS_CREATING_LIST,
    IDS_CANNOT_PLAY,
    IDS_VERSION_CAPTION,
    IDS_APP_TITLE,
    IDS_INFO_TITLE,
    IDS_OK,
    IDS_COLUMN_FILE,
    IDS_COLUMN_CHANNELS,
    IDS_DRIVE_TITLE,
    IDS_DRIVE_PROMPT,
    IDS_DRIVE_OK,
    IDS_DRIVE_CLOSE,
    IDS_SEARCH_MY_COMPUTER,
    IDS_SELECT_FOLDER,
    IDS_ONLY_ONE_CARD,
    IDS_CARD_IMAGE,
    IDS_SELECT_CARD_IMAGE,
    IDS_CARD_IMAGE_FILTER,
    IDS_NO_DEVICE_ACCESS,
    IDS_NOT_A_CARD_IMAGE,
    IDS_SOURCE_MISSING,
    IDS_NO_FILE_ACCESS,
    IDS_CAPTURE_FILTER,
    IDS_CAPTURE_TITLE,
    IDS_ENGINE_MESSAGE_TITLE,
    IDS_ENGINE_START_FAILED,
    IDS_TIP_HIDE,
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
    IDS_BACKUP_CAPTION,
    IDS_BACKUP_ORIGINAL,
    IDS_BACKUP_COPY,
    IDS_BACKUP_PROGRESS,
    IDS_BACKUP_OK,
    IDS_BACKUP_CANCEL,
    IDS_BACKUP_DEST_INVALID,
    IDS_BACKUP_EXISTS,
    IDS_BACKUP_NO_SPACE,
    IDS_BACKUP_FAILED,
    IDS_BACKUP_DONE,
    IDS_BACKUP_SOURCE_INVALID,
    IDS_BACKUP_FILTER,
    IDS_BACKUP_UNSAFE_NAME,
    IDS_POWER_CUT,
    IDS_SAVE_TRACK_GPX,
    IDS_SAVE_SAMPLES_CSV,
    IDS_GPX_FILTER,
    IDS_CSV_FILTER,
    IDS_SAVE_TELEMETRY_FAILED,
    IDS_CUT_MARK,
    IDS_RECOVER_ASK,
    IDS_RECOVER_FOLDER,
    IDS_RECOVER_NO_REFERENCE,
    IDS_RECOVER_FAILED,
    IDS_RECOVER_KEPT,
    IDS_RECOVER_KEPT_ALL,
    IDS_ABOUT_PROGRAM,
    IDS_ABOUT_LICENCE,
    IDS_ABOUT_LIBRARIES,
    IDS_ENLARGE_FIRST,
    IDS_MAP_OFFLINE,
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
    IDS_INCIDENTS_TITLE,
    IDS_INCIDENTS_THRESHOLD,
    IDS_INCIDENTS_COLUMN_RECORDING,
    IDS_INCIDENTS_COLUMN_TIME,
    IDS_INCIDENTS_COLUMN_PEAK,
    IDS_INCIDENTS_COLUMN_TRIP,
    IDS_INCIDENTS_PLAY_HINT,
    IDS_INCIDENTS_NONE,
    IDS_INCIDENTS_RESURVEY,
    IDS_INCIDENTS_NOT_SAVED,
    IDS_INCIDENTS_MENU,
    IDS_EXPORT_TITLE,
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
    IDS_VIEW_SPEED_KMH,
    IDS_VIEW_SPEED_MPH,
    IDS_VIEW_GPS_ZONE,
    IDS_VIEW_ZONE_UTC,
    IDS_VIEW_ZONE_SYSTEM,
    IDS_VIEW_ZONE_FIXED,
    IDS_VIEW_ZONE_ASK,
    IDS_VIEW_ZONE_BAD,
    IDS_VIEW_NOT_SAVED,
    IDS_GPS_LOG_MENU,
    IDS_GPS_LOG_FILTER,
    IDS_GPS_LOG_UNREADABLE,
    IDS_GPS_LOG_NO_FIXES,
    IDS_GPS_LOG_NOT_COVERING,
    IDS_GPS_LOG_USED,
    IDS_GPS_LOG_NOTHING_PLAYS,
    IDS_SPEED_MENU,
    IDS_SPEED_ITEM,
    IDS_EXPORT_STEP_MOSAIC,
    IDS_BACKUP_NO_ROOM,
    IDS_BACKUP_FOLDER_REFUSED,
    IDS_BACKUP_NOT_COPIED,
    IDS_BACKUP_COPIED_LIST,
    IDS_BACKUP_LEFT_LIST,
    IDS_BACKUP_CAUSE_READ,
    IDS_BACKUP_CAUSE_VERIFY,
    IDS_STILLS_REPLACE,
    IDS_STILLS_SAVED,
    IDS_STILLS_NOT_SAVED,
    IDS_STILL_NO_PICTURE,
    IDS_TIP_KEYS,
    IDS_KEY_SPACE,
    IDS_KEY_LEFT,
    IDS_KEY_RIGHT,
    IDS_KEY_ESCAPE,
    IDS_SKIPPED_CUT,
    IDS_SKIPPED_UNPLAYABLE,
    IDS_READ_FAILED,
    IDS_CARD_REMOVED,
    IDS_LIST_READ_FAILED,
    IDS_CARD_NOT_OPENED,
    IDS_CARD_BUSY,
    IDS_CARD_DAMAGED,
    IDS_READING_CARD,
    IDS_TRIP_TIP,
    IDS_TRIP_SLOT_SKIPPED,
    IDS_TRIP_NOT_PLAYED,
};

// Restores the process-wide language after a test changes it.
class StringTableTest : public ::testing::Test {
protected:
    // The selected language belongs to the process, not to one test, so it is read before each
    // test body and put back after it. Without this, a test that ends in Korean, as the switch
    // test does, would change what the one-argument LoadString gives in later tests.
    void SetUp() override { saved_ = Language(); }
    void TearDown() override { SetLanguage(saved_); }

private:
    int saved_ = LANG_ENGLISH;
};

// Collects the numbered markers of a text, counting repeats but ignoring order. "%2 of %1" and "%1
// / %2" both give {%1, %2}, so a translation may turn its words round, while "%1 %1" gives {%1,
// %1} and differs from "%1". Digits are taken greedily, so "%12" is one marker and not "%1"
// followed by a 2.
std::multiset<QString> Placeholders(const QString &text) {
    std::multiset<QString> found;
    // Built on the first call and kept, since the tests run this over every text of the table.
    static const QRegularExpression marker(QStringLiteral("%\\d+"));
    for (const auto &match : marker.globalMatch(text))
        found.insert(match.captured());
    return found;
}

// One precomposed syllable, U+AC00 to U+D7A3, is enough; Latin words, digits and markers may stand
// beside it. Single letters of the alphabet lie outside the range, and an empty text gives false.
bool HasHangul(const QString &text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

TEST_F(StringTableTest, TableHoldsExactlyTheDeclaredIdsInOrder) {
    const std::vector<int> ids = AllStringIds();
    // is_sorted lets equal neighbours pass, so adjacent_find looks for them next. In a sorted list
    // duplicates are always neighbours, and getting end() back means there are none.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "duplicate id";
    // The list above keeps its own order, so a copy is sorted before the comparison. Comparing
    // whole vectors works in both directions: it finds an id missing from the table and an id the
    // list lacks. A new string therefore needs its id in kDeclaredIds too.
    std::vector<int> declared(std::begin(kDeclaredIds), std::end(kDeclaredIds));
    std::sort(declared.begin(), declared.end());
    EXPECT_EQ(ids, declared);
}

TEST_F(StringTableTest, EveryTextExistsInBothLanguagesWithTheSamePlaceholders) {
    for (int id : AllStringIds()) {
        SCOPED_TRACE(id);
        const QString english = LoadString(id, LANG_ENGLISH);
        const QString korean = LoadString(id, LANG_KOREAN);
        // Trimmed first, so that a text of blanks alone counts as missing.
        EXPECT_FALSE(english.trimmed().isEmpty());
        EXPECT_FALSE(korean.trimmed().isEmpty());
        // QString::arg fills markers by number, so a marker lost in one language would drop its
        // value there, and an extra one would stay visible on the screen.
        EXPECT_EQ(Placeholders(english), Placeholders(korean));
        // Only the product name and the tool tip's pattern, which holds no
        // words, stay as they are; everything else is translated.
        if (id != IDS_APP_TITLE && id != IDS_TIP_KEYS) {
            EXPECT_TRUE(HasHangul(korean)) << korean.toStdString();
        }
    }
}

TEST_F(StringTableTest, PlaceholdersOfTheMessagesThatNameAPath) {
    for (int id :
         {IDS_NO_DEVICE_ACCESS, IDS_NOT_A_CARD_IMAGE, IDS_SOURCE_MISSING, IDS_NO_FILE_ACCESS, IDS_BACKUP_UNSAFE_NAME}) {
        SCOPED_TRACE(id);
        const QString filled = LoadString(id, LANG_KOREAN).arg(QStringLiteral("/dev/sdz"));
        EXPECT_TRUE(filled.contains(QStringLiteral("/dev/sdz")));
        // Exactly one %1 and nothing else: these messages take a single argument, and a second
        // marker would stay unfilled. Only English is checked here, since the test above holds
        // Korean to the same markers.
        EXPECT_EQ(Placeholders(LoadString(id, LANG_ENGLISH)), std::multiset<QString>{"%1"});
    }
}

// A refused card reader is told in one line, and never by handing the user
// the group "disk", which opens every disk of the machine.
TEST_F(StringTableTest, RefusedDeviceSaysInOneLineHowACardGetsOpened) {
    for (int language : {LANG_ENGLISH, LANG_KOREAN}) {
        SCOPED_TRACE(language);
        const QString text = LoadString(IDS_NO_DEVICE_ACCESS, language);
        EXPECT_FALSE(text.contains('\n')) << text.toStdString();
        // The search is case-sensitive and also finds the letters inside longer words, so no
        // wording with a lower-case "disk" in it passes.
        EXPECT_FALSE(text.contains(QStringLiteral("disk"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("udev"))) << text.toStdString();
    }
}

// The wordings are repeated here as literals instead of being derived from the table, so any
// change to these four texts fails, even one that only touches grammar or spacing.
TEST_F(StringTableTest, TextsOfTheDashcamSoftwareAreKeptWordForWord) {
    struct Case {
        int id;
        const char *english;
        const char *korean;
    };
    const Case cases[] = {
        {IDS_OS_VERSION, "Can not read OS version.", "윈도우 버젼을 읽을 수 없습니다."},
        {IDS_QUIT, "Are you sure to quit?", "정말로 종료하시겠습니까?"},
        {IDS_CREATING_LIST, "Creating list of files...", "파일 목록을 생성 중입니다..."},
        {IDS_CANNOT_PLAY, "Can not play media file.", "영상 파일을 재생할 수 없습니다."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(LoadString(c.id, LANG_ENGLISH), QString::fromUtf8(c.english));
        EXPECT_EQ(LoadString(c.id, LANG_KOREAN), QString::fromUtf8(c.korean));
    }
}

TEST_F(StringTableTest, UnknownIdsGiveEmptyTexts) {
    // Zero, a negative number and numbers the table does not hold. Both forms of LoadString must
    // give an empty text for them, the one with a language and the one that uses the selected
    // language.
    for (int id : {0, -1, 281, 283, 440, 444, 2999, 3005, 3099, 3199}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(LoadString(id, LANG_ENGLISH).isEmpty());
        EXPECT_TRUE(LoadString(id, LANG_KOREAN).isEmpty());
        EXPECT_TRUE(LoadString(id).isEmpty());
    }
}

TEST_F(StringTableTest, SetLanguageSwitchesLaterLoads) {
    struct Case {
        int requested;
        int selected;
    };
    // Korean only for 1042; every other language falls back to English.
    const Case cases[] = {{LANG_KOREAN, LANG_KOREAN},
                          {LANG_ENGLISH, LANG_ENGLISH},
                          {LANG_KOREAN, LANG_KOREAN},
                          {1041, LANG_ENGLISH},
                          {0, LANG_ENGLISH}};
    // The order of the cases matters. 1041 comes straight after Korean, so English can only appear
    // if the request really switched; a SetLanguage that ignored unknown numbers would leave
    // Korean selected and fail.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested);
        SetLanguage(c.requested);
        EXPECT_EQ(Language(), c.selected);
        // The short form must agree with the long form, which shows that the texts follow the
        // switch and not just the number Language() reports.
        EXPECT_EQ(LoadString(IDS_QUIT), LoadString(IDS_QUIT, c.selected));
    }
    // Korean is selected first so that "Play" can only come from the explicit argument.
    SetLanguage(LANG_KOREAN);
    EXPECT_EQ(LoadString(IDS_TIP_PLAY, LANG_ENGLISH), QStringLiteral("Play"))
        << "an explicit language wins over the selected one";
}

// The settings' texts are looked up first: a window text under one of their
// ids would show the settings' text instead.
TEST_F(StringTableTest, NoTextSharesAnIdWithTheSettingsTexts) {
    // nullptr means that the settings have no text under this id.
    for (int id : AllStringIds())
        EXPECT_EQ(FindDeviceText(id), nullptr) << id;
}

} // namespace
} // namespace dashview::res
