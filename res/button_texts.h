// The texts of the standard dialog buttons (Yes, No, OK, Cancel, ...) from
// the string table, so message boxes and button boxes speak the chosen
// language without Qt's own translation files.
#pragma once

namespace dashview::res {

// Installs, once per application, the translator that answers Qt's requests
// for standard button texts in the language SetLanguage chose, at the time
// each button is made. Needs a QCoreApplication.
void InstallStandardButtonTexts();

} // namespace dashview::res
