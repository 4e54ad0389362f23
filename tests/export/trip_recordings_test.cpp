// The trip a named recording belongs to, found among a source's files: the
// recordings of that drive only, in order, with their lengths.
#include "export_fixture.h"
#include "recording_source.h"
#include "source_scan.h"
#include "trip_recordings.h"

#include <stdexcept>

namespace {

using namespace dashview::evidence;
using namespace exporttest;

TEST(TripRecordings, FindsTheDriveOfTheNamedRecordingOnly) {
    ExportTestFolder folder;
    // Two drives ten minutes apart.
    const std::vector<std::string> first = MakeDrive(folder.path(), 2, 2);
    // The first drive lasts only 4 s, so a start 600 s later leaves a long break between the two,
    // though their files share one folder.
    const std::vector<std::string> second = MakeDrive(folder.path(), 3, 2, 1, kDriveStart + 600);
    std::vector<std::string> paths;
    dashview::ScanCopiedCardFolders(folder.path().string(), {"DRIVING"}, paths);
    dashview::RecordingSource pc;

    struct Case {
        // A recording may be named by its bare key, by a file name with channel and extension, or
        // by a full path; all lead to the same trip.
        std::string name;
        const std::vector<std::string> &trip;
        size_t named;
    } cases[] = {
        {first[1], first, 1},
        {second[0], second, 0},
        {second[2] + "_C1.mp4", second, 2},
        {RecordingPath(folder.path(), second[1]).string(), second, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TripOfName found = FindTripOf(paths, pc, c.name);
        ASSERT_EQ(found.recordings.size(), c.trip.size());
        for (size_t i = 0; i < c.trip.size(); ++i) {
            EXPECT_EQ(found.recordings[i].key, c.trip[i]);
            EXPECT_EQ(found.recordings[i].lengthMs, 2000);
        }
        // The index is within the trip found, not among all scanned files: second[0] gives 0
        // although the first drive's recordings come before it.
        EXPECT_EQ(found.named, c.named);
    }
    // A name that matches no scanned recording must throw, not fall back to some trip.
    for (const std::string name : {"20240517_093000_NF", "nothing", ""}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(FindTripOf(paths, pc, name), std::invalid_argument);
    }
}

} // namespace
