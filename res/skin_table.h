// The skin's bitmap ids and their nominal sizes, apart from the rendering so
// the tools and tests can walk the table.
#pragma once

#include <QSize>
#include <QString>

#include <span>

namespace dashview::res {

struct SkinEntry {
    int id;
    int width;
    int height;
};

// Every bitmap of the skin, sorted by id.
std::span<const SkinEntry> SkinEntries();

// The entry of `id`, or nullptr.
const SkinEntry *FindSkinEntry(int id);

// The compiled-in SVG source of `id` (a Qt resource path).
QString SkinSourcePath(int id);
// The same in `language` (string_ids.h): bitmaps that carry words have a
// Korean variant; the others are the same in both languages.
QString SkinSourcePath(int id, int language);

} // namespace dashview::res
