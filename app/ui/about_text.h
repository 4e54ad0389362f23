// What the information dialog says about the program: its licence and the
// libraries it runs on, each with its licence and the version it reports.
#pragma once

#include <QString>

#include <vector>

namespace dashview {

struct UsedLibrary {
    QString name;
    QString version; // empty: the library does not tell
    QString licence;
};

// The libraries this program uses, with the versions running now.
std::vector<UsedLibrary> UsedLibraries();

// The version Leaflet's script names in its header comment; empty when the
// file is missing or names none.
QString LeafletVersion(const QString &scriptPath);

// The text below the version: program, licence and libraries, one a line,
// in the chosen language.
QString AboutText(const std::vector<UsedLibrary> &libraries);

} // namespace dashview
