// Nominal sizes of the skin bitmaps, as the main window places them.
#include "skin_table.h"

#include "string_ids.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstddef>

namespace dashview::res {
namespace {

// Runs of ids that share one size: {first, last, width, height}.
struct Run {
    int first, last, width, height;
};

constexpr Run kRuns[] = {
    {128, 128, 256, 256},                      // program icon, largest of its sizes
    {130, 130, 1024, 675},                     // normal-layout background
    {131, 138, 24, 24},                        // Exit, Full, Hide, Small (up, down)
    {171, 174, 56, 56},                        // Next_1, Next
    {175, 176, 41, 41},                        // Open
    {177, 184, 56, 56},                        // Pause, Play, Prev_1, Prev
    {185, 186, 72, 72},                        // Stop
    {187, 190, 41, 41},                        // Capture, Down
    {191, 192, 41, 41},                        // Flip
    {195, 196, 56, 56},                        // Frame
    {197, 198, 41, 41},                        // Mirror
    {199, 200, 24, 24},                        // Setting
    {205, 214, 51, 74},                        // speed digits 0..9
    {216, 216, 592, 60},                       // accelerometer graph background
    {218, 218, 1024, 98},                      // full-screen bottom band, centre
    {219, 219, 5, 98},                         // bottom band, outer tile
    {220, 220, 760, 40},                       // full-screen top band, left
    {221, 221, 158, 40},                       // top band, right
    {222, 222, 5, 40},                         // top band, tile
    {223, 224, 124, 27},                       // brightness/volume channel (active, normal)
    {225, 226, 18, 18},                        // their thumbs
    {227, 228, 624, 27},                       // position channel (active, normal)
    {229, 230, 18, 18},                        // its thumbs
    {233, 233, 94, 20},                        // All
    {235, 237, 94, 20},    {238, 240, 88, 20}, // Driving
    {242, 250, 88, 20},                        // Driving B3, Event, Parked
    {251, 251, 39, 13},                        // time display background
    {252, 261, 8, 13},                         // position digits
    {262, 262, 3, 13},                         // position colon
    {263, 272, 8, 13},                         // duration digits
    {273, 273, 3, 13},                         // duration colon
    {274, 276, 5, 98},                         // slider bed: tile, left end, right end
    {277, 277, 322, 176},                      // fixed picture of the video grid
    {442, 445, 41, 41},                        // Flip and Mirror, hover states
    {446, 447, 24, 24},                        // Info
    {449, 456, 41, 41},                        // Speed05x, Speed1x
};

constexpr int CountEntries() {
    int n = 0;
    for (const Run &r : kRuns)
        n += r.last - r.first + 1;
    return n;
}

std::array<SkinEntry, CountEntries()> BuildEntries() {
    std::array<SkinEntry, CountEntries()> out{};
    std::size_t i = 0;
    for (const Run &r : kRuns)
        for (int id = r.first; id <= r.last; ++id)
            out[i++] = {id, r.width, r.height};
    // The runs are written in id order; FindSkinEntry relies on it.
    return out;
}

} // namespace

std::span<const SkinEntry> SkinEntries() {
    static const auto entries = BuildEntries();
    return entries;
}

const SkinEntry *FindSkinEntry(int id) {
    const auto entries = SkinEntries();
    const auto it =
        std::lower_bound(entries.begin(), entries.end(), id, [](const SkinEntry &e, int v) { return e.id < v; });
    return it != entries.end() && it->id == id ? &*it : nullptr;
}

QString SkinSourcePath(int id) {
    return QStringLiteral(":/dashview/skin/%1.svg").arg(id);
}

QString SkinSourcePath(int id, int language) {
    if (language == LANG_KOREAN) {
        const QString korean = QStringLiteral(":/dashview/skin/ko/%1.svg").arg(id);
        if (QFile::exists(korean))
            return korean;
    }
    return SkinSourcePath(id);
}

} // namespace dashview::res
