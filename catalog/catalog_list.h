// What the recordings list shows: the catalogue's entries filtered by folder
// and ordered for display, and moving to the next or previous entry.
#pragma once

#include "group_file.h"

#include <string>
#include <vector>

namespace dashview {

struct ListRow {
    std::string text;     // the slot key
    std::string channels; // the file count, "%d"
    CGroupFile entry;     // the list's own copy
};

// Entries whose channel-0 path contains `filter` (case-sensitive; an empty
// filter keeps all, "DRIVING", "EVENT", "PARKED" pick a folder), sorted by
// their text in descending order, case-insensitively. Equal texts keep
// catalogue order. Row 0 is the one to select.
std::vector<ListRow> BuildListRows(const std::vector<CGroupFile> &entries, const std::string &filter);

// "Next" goes up the list (index - 1), wrapping from the first row to the
// last; "previous" goes down (index + 1), wrapping from the last to the first.
// -1 for an empty list.
int NextIndex(int index, int count);
int PreviousIndex(int index, int count);

} // namespace dashview
