// Language choice from Player.ini, the still images' prefix, name and tags,
// the keys named in tool tips and the information dialog's library versions.
#include "about_text.h"
#include "capture_prefix.h"
#include "language_choice.h"
#include "playback_keys.h"
#include "still_moment.h"
#include "string_table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace dashview {
namespace {

// Checks small functions that need no window: plain inputs go in and the returned value is
// compared. Most tests walk a table of cases and use EXPECT, so one wrong row is reported and the
// rest still run. Tests that need files write them into a temporary folder of their own, which
// goes away with the test. Two links reach beyond a single function: the proposed still name is
// fed back through CapturePrefix, and the tool tips depend on the process-wide language, which has
// to be put back afterwards.
TEST(LanguageChoice, IniValueWinsInAnyCaseElseTheSystemLanguage) {
    // Only the two known names count, in any case. Anything else falls to the system language:
    // "Spanish" gives 1042 on a Korean system and 1033 on a Spanish one. Blanks are not trimmed,
    // so " Korean" on an English system gives 1033.
    const struct {
        const char *ini;
        QLocale::Language system;
        int expected;
    } cases[] = {
        {"English", QLocale::Korean, 1033},  {"eNgLiSh", QLocale::Korean, 1033}, {"Korean", QLocale::English, 1042},
        {"KOREAN", QLocale::German, 1042},   {"korean", QLocale::English, 1042}, {"Spanish", QLocale::Korean, 1042},
        {"Spanish", QLocale::Spanish, 1033}, {"", QLocale::Korean, 1042},        {"", QLocale::English, 1033},
        {" Korean", QLocale::English, 1033},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChooseLanguage(QString::fromUtf8(c.ini), c.system), c.expected) << c.ini << " " << c.system;
}

TEST(LanguageChoice, ReadsSectionPlayerKeyLanguage) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Player.ini"));
    EXPECT_EQ(ReadLanguageSetting(path), QString()); // no file
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The decoy key in [OTHER] comes first, so a reader that ignored sections would return
    // English.
    f.write("[OTHER]\r\nLanguage=English\r\n[PLAYER]\r\nLanguage=Korean\r\n");
    f.close();
    EXPECT_EQ(ReadLanguageSetting(path), QStringLiteral("Korean"));
}

// Beside the program first; else the first configuration folder holding a
// copy; with none, where the user's copy belongs.
TEST(LanguageChoice, PlayerIniBesideTheProgramElseInTheConfigFolders) {
    QTemporaryDir root;
    const QString app = root.filePath(QStringLiteral("bin")), user = root.filePath(QStringLiteral("user")),
                  system = root.filePath(QStringLiteral("system"));
    for (const QString &dir : {app, user, system})
        ASSERT_TRUE(QDir().mkpath(dir));
    // An empty file is enough, since the choice goes by existence. The ASSERT in here leaves only
    // the lambda, not the test.
    const auto put = [](const QString &dir) {
        QFile f(QDir(dir).filePath(QStringLiteral("Player.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    const auto ini = [](const QString &dir) { return QDir(dir).filePath(QStringLiteral("Player.ini")); };
    const QStringList config{user, system};

    EXPECT_EQ(ChoosePlayerIni(app, config), ini(user)); // none anywhere
    EXPECT_EQ(ChoosePlayerIni(app, {}), ini(app));
    // Copies are added from the least to the most preferred place, so each step must change the
    // answer; the reverse order would hide a wrong precedence.
    put(system);
    EXPECT_EQ(ChoosePlayerIni(app, config), ini(system));
    put(user);
    EXPECT_EQ(ChoosePlayerIni(app, config), ini(user));
    put(app);
    EXPECT_EQ(ChoosePlayerIni(app, config), ini(app));
}

TEST(CapturePrefix, CutsTheExtensionAsFourCharacters) {
    // Four characters go when the file name has a dot, but never more than from the dot on: c.jpeg
    // keeps its dot, g.tiff2 keeps ".t", and f.b loses just ".b". A dot in a folder name does not
    // count.
    const struct {
        const char *chosen, *prefix;
    } cases[] = {
        {"/shots/a.jpg", "/shots/a"},     {"/shots/b", "/shots/b"},       {"/shots/c.jpeg", "/shots/c."},
        {"/shots/d.JPG", "/shots/d"},     {"/shots.v2/e", "/shots.v2/e"}, {"/shots/f.b", "/shots/f"},
        {"/shots/g.tiff2", "/shots/g.t"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CapturePrefix(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.prefix)) << c.chosen;
}

// The moment of a still: the name's clock plus the picture time, past
// midnight and the end of a year too.
TEST(StillMoment, NameAndTagsCarryTimeOfDayAndPictureTime) {
    // 23:59:30 plus 65250 ms is 00:00:35.250 on the next day, here also the next year. The file
    // name writes the picture time as 1m05.250s, without the colon the description uses.
    const struct {
        const char *key;
        qint64 pictureMs;
        const char *name, *dateTime, *subSec, *pictureTime;
    } cases[] = {
        {"20240517_083000_NF", 12345, "20240517_083000_NF_083012_12.345s.jpg", "2024:05:17 08:30:12", "345",
         "0:12.345"},
        {"20240517_083000_NF", 0, "20240517_083000_NF_083000_0.000s.jpg", "2024:05:17 08:30:00", "000", "0:00.000"},
        {"20241231_235930_EV", 65250, "20241231_235930_EV_000035_1m05.250s.jpg", "2025:01:01 00:00:35", "250",
         "1:05.250"},
        {"clip", 1500, "clip_1.500s.jpg", "", "", "0:01.500"}, // no clock in the name
    };
    for (const auto &c : cases) {
        const StillMoment moment = StillMomentOf(c.key, c.pictureMs);
        const QString name = ProposedStillName(c.key, moment);
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.key << " " << c.pictureMs;
        // The channel is counted from 0, so 1 reads "camera 2" in the description.
        const StillTags tags = StillTagsOf(c.key, 1, moment);
        EXPECT_EQ(tags.date_time_original, c.dateTime);
        EXPECT_EQ(tags.sub_sec_time_original, c.subSec);
        EXPECT_EQ(tags.description, std::string(c.key) + ", camera 2, picture time " + c.pictureTime);
        // The name has an earlier dot, in "12.345s"; only the final ".jpg" may be cut.
        EXPECT_EQ(CapturePrefix(name) + QStringLiteral(".jpg"), name) << "the channel files keep the whole moment";
    }
}

// Tool tips name the keys in the interface's language; a key that only
// doubles another (=, the keypad's) is not named.
TEST(PlaybackKeys, ToolTipsNameTheKeysInBothLanguages) {
    const struct {
        int control;
        int language;
        const char *tip, *expected;
    } cases[] = {
        {IDC_PLAY, res::LANG_ENGLISH, "Play", "Play (Space)"},
        {IDC_PLAY, res::LANG_KOREAN, "재생", "재생 (스페이스 바)"},
        {IDC_PREV_1, res::LANG_KOREAN, "2초 뒤로", "2초 뒤로 (왼쪽 화살표)"},
        {IDC_SPEED1X, res::LANG_ENGLISH, "Normal speed", "Normal speed (+)"},
        {IDC_EXIT, res::LANG_ENGLISH, "Quit", "Quit (Esc, Q)"},
        {IDC_OPEN, res::LANG_ENGLISH, "Open", "Open"},
    };
    for (const auto &c : cases) {
        res::SetLanguage(c.language);
        EXPECT_EQ(TipWithKeys(QString::fromUtf8(c.tip), c.control).toStdString(), c.expected);
    }
    // The language outlives this test, so later ones in the process would otherwise depend on the
    // table's last row.
    res::SetLanguage(res::LANG_ENGLISH);
}

TEST(AboutText, LeafletVersionComesFromTheScriptsHeader) {
    QTemporaryDir dir;
    // A suffix after the number is dropped, and a version without the Leaflet name before it
    // yields an empty string, as a missing file does.
    const struct {
        const char *name;
        QByteArray content; // empty name: no file
        const char *version;
    } cases[] = {
        {"debian.js",
         "/* @preserve\n * Leaflet 1.6.0, a JS library for interactive maps.\n "
         "*/\n(function",
         "1.6.0"},
        {"dev.js", "/* Leaflet 1.9.4+main.abc, a JS library */", "1.9.4"},
        {"other.js", "/* some other library 2.0.0 */", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(*c.name ? c.name : "missing.js"));
        // The inner scope closes the file, so its content is flushed before LeafletVersion reads
        // it.
        if (*c.name) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        EXPECT_EQ(LeafletVersion(path), QString::fromLatin1(c.version)) << c.name;
    }
}

} // namespace
} // namespace dashview
