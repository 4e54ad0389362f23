/*
 * Collects the libraries with their versions and licences, and lays them out as the lines of the
 * information dialog. Qt, FFmpeg and SDL are asked through their own calls, while Leaflet is a
 * script, so its version is read from the file's text.
 */
#include "about_text.h"

#include "data_files.h"
#include "string_table.h"

#include <QFile>
#include <QRegularExpression>
#include <QtGlobal>

#include <SDL.h>
extern "C" {
#include <libavutil/avutil.h>
}

namespace dashview {

QString LeafletVersion(const QString &scriptPath) {
    QFile script(scriptPath);
    if (!script.open(QIODevice::ReadOnly))
        return {};
    // The version sits in the licence comment at the top of the file.
    const QString head = QString::fromUtf8(script.read(512));
    // At least one dot is required, so a lone number after the name is not taken for a version.
    static const QRegularExpression version(QStringLiteral("Leaflet (\\d+(?:\\.\\d+)+)"));
    const auto match = version.match(head);
    return match.hasMatch() ? match.captured(1) : QString();
}

std::vector<UsedLibrary> UsedLibraries() {
    // Filled by the SDL library loaded at run time, which can be newer than the headers compiled
    // against.
    SDL_version sdl;
    SDL_GetVersion(&sdl);
    return {
        {QStringLiteral("Qt"), QString::fromLatin1(qVersion()), QStringLiteral("LGPL-3.0 / GPL")},
        // Debian builds FFmpeg with its GPL parts enabled.
        {QStringLiteral("FFmpeg"), QString::fromLatin1(av_version_info()), QStringLiteral("GPL-2.0-or-later")},
        {QStringLiteral("SDL"), QStringLiteral("%1.%2.%3").arg(sdl.major).arg(sdl.minor).arg(sdl.patch),
         QStringLiteral("zlib")},
        {QStringLiteral("Leaflet"),
         LeafletVersion(FindRuntimeFile(QStringLiteral("leaflet/leaflet.js"), RuntimeFileKind::Data)),
         QStringLiteral("BSD-2-Clause")},
    };
}

QString AboutText(const std::vector<UsedLibrary> &libraries) {
    // The empty string makes a blank line between the licence and the list of libraries.
    QStringList lines{res::LoadString(res::IDS_ABOUT_PROGRAM), res::LoadString(res::IDS_ABOUT_LICENCE), QString(),
                      res::LoadString(res::IDS_ABOUT_LIBRARIES)};
    for (const UsedLibrary &lib : libraries) {
        const QString name = lib.version.isEmpty() ? lib.name : lib.name + u' ' + lib.version;
        lines << QStringLiteral("  %1: %2").arg(name, lib.licence);
    }
    return lines.join(u'\n');
}

} // namespace dashview
