/*
 * Picks the interface language from an INI value or the system's language, and finds the
 * Player.ini that holds it. ReadLanguageSetting's result is meant for ChooseLanguage, where an
 * empty value falls through to the system's language.
 */
#include "language_choice.h"

#include "string_ids.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace dashview {

int ChooseLanguage(const QString &iniValue, QLocale::Language systemLanguage) {
    if (iniValue.compare(QLatin1String("English"), Qt::CaseInsensitive) == 0)
        return res::LANG_ENGLISH;
    if (iniValue.compare(QLatin1String("Korean"), Qt::CaseInsensitive) == 0)
        return res::LANG_KOREAN;
    return systemLanguage == QLocale::Korean ? res::LANG_KOREAN : res::LANG_ENGLISH;
}

QString ReadLanguageSetting(const QString &iniPath) {
    QSettings ini(iniPath, QSettings::IniFormat);
    return ini.value(QStringLiteral("PLAYER/Language")).toString();
}

QString ChoosePlayerIni(const QString &appDir, const QStringList &configDirs) {
    const QString name = QStringLiteral("Player.ini");
    const QString beside = QDir(appDir).filePath(name);
    // With no configuration folders the place beside the program is returned even if no file is
    // there; this also guarantees that first() below has an element.
    if (QFileInfo::exists(beside) || configDirs.isEmpty())
        return beside;
    for (const QString &dir : configDirs)
        if (QFileInfo::exists(QDir(dir).filePath(name)))
            return QDir(dir).filePath(name);
    return QDir(configDirs.first()).filePath(name);
}

// Needs a QCoreApplication to exist, since the program's folder is asked of it.
QString DefaultPlayerIniPath() {
    return ChoosePlayerIni(QCoreApplication::applicationDirPath(),
                           QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation));
}

} // namespace dashview
