#include "language_choice.h"

#include "string_ids.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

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

QString DefaultPlayerIniPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Player.ini"));
}

} // namespace dashview
