// Where the program finds the files it loads at run time (the map page and
// its script library, the web engine module).
//
// One scheme serves the build folder and every installed prefix, with no
// absolute path compiled in. A file is looked for first beside the
// executable (the build folder's layout, and where a user may put his own
// copy), then in the installed folder of its kind, relative to the
// executable: <bindir>/../share/dashview for data and
// <bindir>/../lib/dashview for modules, the relative parts taken from
// GNUInstallDirs when the build is configured.
#pragma once

#include <QString>
#include <QStringList>

namespace dashview {

enum class RuntimeFileKind { Data, Module };

// The places `name` is looked for, best first, for a program in `appDir`.
QStringList RuntimeFileCandidates(const QString &appDir, const QString &name, RuntimeFileKind kind);

// The first candidate that exists; none: the one beside the program, so a
// failure names the place the build folder would have it.
QString FindRuntimeFileIn(const QString &appDir, const QString &name, RuntimeFileKind kind);

// The same for the running program.
QString FindRuntimeFile(const QString &name, RuntimeFileKind kind);

} // namespace dashview
