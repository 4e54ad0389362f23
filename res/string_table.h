// The string table: every text in English and Korean, chosen once at start-up.
#pragma once

#include "string_ids.h"

#include <QString>

#include <vector>

namespace dashview::res {

// Selects the language of later LoadString calls (LANG_ENGLISH or
// LANG_KOREAN; anything else is taken as English).
void SetLanguage(int language);
int Language();

// The text of `id` in the selected language, or in `language`. An unknown id
// gives an empty string.
QString LoadString(int id);
QString LoadString(int id, int language);

// Every id the table holds (for tests and tools).
std::vector<int> AllStringIds();

} // namespace dashview::res
