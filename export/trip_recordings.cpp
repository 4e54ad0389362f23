/*
 * Finds the trip around a named recording. FindTripOf groups the channel files into recordings,
 * reads each one's start and length, has the lengths grouped into trips, and returns the trip that
 * contains the key.
 */
#include "trip_recordings.h"

#include "group_file.h"
#include "recording_name.h"
#include "telemetry.h"
#include "trip_grouping.h"

#include <algorithm>
#include <stdexcept>

namespace dashview::evidence {
namespace {

SourceRecording Read(const CGroupFile &slot, const FileOps &ops) {
    SourceRecording r;
    r.key = slot.strKey;
    r.paths = slot.strPath;
    r.startMs = RecordingStartMs(r.key).value_or(0);
    const auto first = std::find_if(r.paths.begin(), r.paths.end(), [](auto &p) { return !p.empty(); });
    int64_t length = 0;
    // A length that is unreadable, not positive or too long leaves lengthMs at its default instead
    // of failing the whole lookup.
    if (first != r.paths.end() && ReadRecordingLength(ops, first->c_str(), length) >= 0 && length > 0 &&
        length <= kLongestLengthMs)
        r.lengthMs = length;
    return r;
}

} // namespace

TripOfName FindTripOf(const std::vector<std::string> &paths, const FileOps &ops, const std::string &name) {
    const std::string key(StemOf(name).substr(0, kKeyLength));
    std::vector<std::string> sorted = paths;
    SortPaths(sorted);
    const std::vector<CGroupFile> slots = GroupPaths(sorted);
    const auto named = std::find_if(slots.begin(), slots.end(), [&](const CGroupFile &s) { return s.strKey == key; });
    // Checked before any length is read, so an unknown name costs no file access.
    if (key.size() != kKeyLength || named == slots.end())
        throw std::invalid_argument("no recording called " + key + " in the source");

    // Both lists grow in step, so an index in a trip's recordings also addresses `all`.
    std::vector<TripInput> input;
    std::vector<SourceRecording> all;
    for (const CGroupFile &slot : slots) {
        all.push_back(Read(slot, ops));
        input.push_back({all.back().key, all.back().lengthMs});
    }
    for (const Trip &trip : GroupTrips(input)) {
        TripOfName found;
        for (size_t i : trip.recordings) {
            // The size before the push is the index the recording is about to get: second in its
            // trip, it gets 1.
            if (all[i].key == key)
                found.named = found.recordings.size();
            found.recordings.push_back(all[i]);
        }
        // `named` is also 0 when the key was not met, so the key itself is compared.
        if (found.recordings[found.named].key == key)
            return found;
    }
    throw std::invalid_argument("no recording called " + key + " in the source");
}

} // namespace dashview::evidence
