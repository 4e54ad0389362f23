// Which language the interface speaks: the "Language" key of Player.ini's
// section "PLAYER", else the system's language.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace dashview {

// "English" gives 1033 and "Korean" 1042, in any letter case; any other
// value (or none) follows the system language: Korean gives 1042, anything
// else 1033.
int ChooseLanguage(const QString &iniValue, QLocale::Language systemLanguage);

// Reads the key from the INI file at `iniPath` (missing file or key: empty).
QString ReadLanguageSetting(const QString &iniPath);

// Player.ini beside the executable when it is there; else the user's
// (or the system's) configuration folder, because an installed program's
// folder is not writable. `configDirs` are searched in order, and the first
// is where the file belongs when no copy exists.
QString ChoosePlayerIni(const QString &appDir, const QStringList &configDirs);
QString DefaultPlayerIniPath();

} // namespace dashview
