/*
 * Places marks with the thumb's own mapping, and hit-tests clicks against that same ordered list.
 */
#include "slider_marks.h"

#include <algorithm>
#include <cstdlib>

namespace dashview {

std::vector<PlacedMark> PlaceMarks(const SliderGeometry &g, const std::vector<SliderMark> &marks) {
    std::vector<PlacedMark> placed;
    for (size_t i = 0; i < marks.size(); ++i)
        if (marks[i].position >= g.min && marks[i].position <= g.max)
            placed.push_back({ThumbCentre(g, marks[i].position), i});
    // Stable, so marks of one kind keep their given order; index still refers to the caller's
    // vector.
    std::stable_partition(placed.begin(), placed.end(), [&marks](const PlacedMark &p) {
        return marks[p.index].kind == SliderMarkKind::EventRecording;
    });
    return placed;
}

std::optional<size_t> MarkAt(const SliderGeometry &g, const std::vector<SliderMark> &marks, int x) {
    std::optional<size_t> hit;
    int best = kMarkReach;
    // Later in drawing order is on top: it wins a tie.
    for (const PlacedMark &p : PlaceMarks(g, marks)) {
        // Accepting equality lets later marks win: with marks at x 10 and 14, a click at 12 is 2
        // from both.
        if (const int distance = std::abs(p.x - x); distance <= best) {
            best = distance;
            hit = p.index;
        }
    }
    return hit;
}

} // namespace dashview
