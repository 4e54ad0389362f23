// dashview-telemetry RECORDING [--csv | --gpx]
// Prints the accelerometer samples and GPS fixes of a recording as Dashview
// reads them, or writes them as CSV or GPX 1.1 to standard output; with
// --trips, --trip and --incidents, the same for the trips of a whole source.
#include "mp4_boxes.h"
#include "source_open.h"
#include "telemetry.h"
#include "telemetry_export.h"
#include "trip_commands.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// Command-line tool that prints or exports the telemetry of one recording, or of the trips found
// in a whole source. parse turns the arguments into Options and throws on a bad combination; main
// then either hands over to run_trips or extracts the single recording itself. Both paths finish
// reading before they write to standard output, and send messages to standard error so that
// exported data stays free of them. The exit status is 0 for success, 1 for a failed read, lookup
// or write, and 2 for wrong usage.
constexpr const char *kUsage = "usage: dashview-telemetry RECORDING [--csv | --gpx]\n"
                               "       dashview-telemetry --trips SOURCE\n"
                               "       dashview-telemetry --trip NAME SOURCE [--csv | --gpx]\n"
                               "       dashview-telemetry --incidents SOURCE [--threshold G]\n"
                               "  RECORDING  a recording on the PC, or on a card:\n"
                               "             CARD_IMAGE_OR_DEVICE/Brix/FOLDER/NAME.mp4\n"
                               "  --csv      the samples and fixes as CSV\n"
                               "  --gpx      the valid fixes as a GPX 1.1 track\n"
                               "  Without either, a readable listing.\n"
                               "  SOURCE     a card (device), a card image or a folder of recordings\n"
                               "  --trips    one line per trip, oldest first: first and last recording,\n"
                               "             recordings, length (s), distance (m), top speed (km/h), by tabs\n"
                               "  --trip     the whole trip holding recording NAME (20240517_083016_NF):\n"
                               "             its telemetry as CSV or GPX, or without either its recordings\n"
                               "             (name, file, seconds into the trip, length in s)\n"
                               "  --incidents  moments the G sensor passed G (default 0.4 g), highest\n"
                               "             first: peak g, time, recording, seconds into it, trip, by tabs\n"
                               "  Recordings join into a trip when the next starts within 3 s of the end\n"
                               "  of the last (a minute when its length is unknown); overlaps cut.\n";

int usage_error(const std::string &why) {
    std::cerr << "dashview-telemetry: " << why << "\n" << kUsage;
    return 2;
}

// Why the telemetry could not be read, in words.
std::string result_text(int result) {
    switch (result) {
    case dashview::kBoxBadType:
        return "the file is not laid out as this camera's MP4 recordings are";
    case dashview::kBoxTooManyBeforeMoov:
        return "no index near the start of the file: not a finished recording (one cut by a power loss has "
               "none; dashview-recover rebuilds it)";
    case dashview::kBoxBadSize:
        return "an MP4 box has a size that does not fit the file: it is damaged, cut short, or not a recording";
    case dashview::kBoxNoTelemetryTrack:
        return "the recording has no telemetry track";
    case dashview::kBoxNoMemory:
        return "out of memory";
    // A code without a case of its own is reported as a failed read; main asks for a text only
    // when the result is below 0.
    default:
        return "the file could not be read to the end of its index or telemetry (cut short, or a read failed)";
    }
}

// Text also stands for "no format option seen", which is how parse notices a second one.
enum class Format { Text, Csv, Gpx };
// Recording likewise means that no mode option was given; set_mode relies on it.
enum class Mode { Recording, Trips, Trip, Incidents };

struct Options {
    Mode mode = Mode::Recording;
    Format format = Format::Text;
    std::string path; // the recording, or the source
    std::string name; // --trip
    double threshold = dashview::kDefaultIncidentG;
    bool thresholdGiven = false;
};

double parse_threshold(const std::string &text) {
    char *end = nullptr;
    const double g = std::strtod(text.c_str(), &end);
    // *end rejects trailing text such as "0.4g". The range is tested in negated form so that NaN,
    // for which every comparison is false, is refused as well.
    if (text.empty() || *end || !(g > 0 && g < 100))
        throw std::invalid_argument("--threshold takes g above 0, such as 0.4, not \"" + text + "\"");
    return g;
}

// Options, or std::invalid_argument with what is wrong.
Options parse(int argc, char **argv) {
    Options o;
    // Takes i by reference and advances it, so the loop below does not read the value again as an
    // argument. The value is taken as it stands, even when it begins with a dash.
    auto value = [&](int &i, const std::string &option) {
        if (i + 1 >= argc)
            throw std::invalid_argument(option + " needs a value");
        return std::string(argv[++i]);
    };
    auto set_mode = [&](Mode mode) {
        // Naming the same mode twice is refused too, because the first one has already moved
        // o.mode away from Recording.
        if (o.mode != Mode::Recording)
            throw std::invalid_argument("--trips, --trip and --incidents: one at a time");
        o.mode = mode;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Has to run before the format is assigned below; afterwards the first choice would be
        // overwritten unnoticed. A repeated --csv is refused as well.
        if ((arg == "--csv" || arg == "--gpx") && o.format != Format::Text)
            throw std::invalid_argument("--csv and --gpx: one format only");
        if (arg == "--csv")
            o.format = Format::Csv;
        else if (arg == "--gpx")
            o.format = Format::Gpx;
        else if (arg == "--trips")
            set_mode(Mode::Trips);
        else if (arg == "--incidents")
            set_mode(Mode::Incidents);
        else if (arg == "--trip") {
            set_mode(Mode::Trip);
            o.name = value(i, arg);
        } else if (arg == "--threshold") {
            o.threshold = parse_threshold(value(i, arg));
            o.thresholdGiven = true;
        } else if (arg.starts_with("-"))
            throw std::invalid_argument("unknown option " + arg);
        else if (!o.path.empty())
            throw std::invalid_argument(
                (o.mode == Mode::Recording ? "one recording only; extra " : "one source only; extra ") + arg);
        else
            o.path = arg;
    }
    // These checks wait until the loop has ended because options may come in any order: --csv can
    // stand before the --trips it conflicts with.
    if (o.path.empty())
        throw std::invalid_argument(o.mode == Mode::Recording ? "no recording given" : "no source given");
    if (o.format != Format::Text && (o.mode == Mode::Trips || o.mode == Mode::Incidents))
        throw std::invalid_argument("--csv and --gpx go with a recording or --trip");
    // The flag is needed because the value alone cannot show whether the default was typed or
    // merely left in place.
    if (o.thresholdGiven && o.mode != Mode::Incidents)
        throw std::invalid_argument("--threshold goes with --incidents");
    return o;
}

// The recordings of one trip: name, file, seconds into the trip, length.
void print_trip_recordings(std::ostream &out, const telemetry_tool::TripBook &book,
                           const telemetry_tool::TripReport &trip) {
    // The trip holds indices into book.recordings, so it must be passed together with the book it
    // came from.
    for (size_t i : trip.trip.recordings) {
        const telemetry_tool::RecordingRead &r = book.recordings[i];
        // Converted to double before dividing to keep the fraction: a recording that starts 180500
        // ms into the trip prints 180.5.
        out << r.key << '\t' << r.path << '\t' << double(r.startMs - trip.trip.startMs) / 1000 << '\t';
        // A negative length marks one that is not known. A question mark keeps the column filled,
        // so each line still has four fields.
        if (r.lengthMs >= 0)
            out << double(r.lengthMs) / 1000;
        else
            out << '?';
        out << '\n';
    }
}

int run_trips(const Options &o) {
    // Declared outside the try block because it outlives the source, which is closed at the end of
    // that block; the printing below works from the book alone.
    telemetry_tool::TripBook book;
    try {
        std::vector<std::string> paths;
        auto source = telemetry_tool::OpenWholeSource(o.path, paths);
        // The threshold is passed in every mode, but parse accepts a given one only with
        // --incidents, so the other modes run with the default.
        book = telemetry_tool::ReadTrips(paths, *source, o.threshold);
    } catch (const std::exception &e) {
        std::cerr << "dashview-telemetry: " << e.what() << "\n";
        return 1;
    }
    if (o.mode == Mode::Trips) {
        telemetry_tool::PrintTrips(std::cout, book);
    } else if (o.mode == Mode::Incidents) {
        telemetry_tool::PrintIncidents(std::cout, book);
    } else {
        // Null when no trip holds a recording of that name. The pointer is used only while book is
        // alive.
        const telemetry_tool::TripReport *trip = telemetry_tool::TripHolding(book, o.name);
        if (!trip) {
            std::cerr << "dashview-telemetry: no recording " << o.name << " in " << o.path << "\n";
            return 1;
        }
        if (o.format == Format::Csv)
            telemetry_tool::WriteTripCsv(std::cout, book, *trip);
        else if (o.format == Format::Gpx)
            telemetry_tool::WriteTripGpx(std::cout, book, *trip);
        else
            print_trip_recordings(std::cout, book, *trip);
    }
    // Buffered output may fail only when it is written out, on a full disk for example, so the
    // flush has to come before the stream is tested.
    std::cout.flush();
    return std::cout ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    // Looks through all arguments before parse does, so help is shown even when the rest of the
    // line is wrong, or when -h stands where an option expects its value.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "-h" || std::string(argv[i]) == "--help")
            return std::cout << kUsage, 0;
    Options o;
    try {
        o = parse(argc, argv);
    } catch (const std::invalid_argument &e) {
        return usage_error(e.what());
    }
    if (o.mode != Mode::Recording)
        return run_trips(o);
    const std::string &path = o.path;
    const Format format = o.format;

    // Lives outside the try block so that whatever was gathered can still be written after the
    // source is closed and after a failed extraction.
    dashview::CTextData data;
    int result;
    try {
        // The path decides the kind of source: card.img/Brix/EVENT/NAME.mp4 is read through the
        // card library when card.img is a regular file or block device, and as an ordinary PC path
        // otherwise.
        auto source = telemetry_tool::OpenRecordingSource(path);
        // Tell a missing file apart from a recording without telemetry.
        int handle = source->open(path.c_str(), O_RDONLY, 0);
        if (handle < 0)
            throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
        // The handle served only as a test that the file opens; ExtractTelemetry is given the
        // path, not this handle.
        source->close(handle);
        result = dashview::ExtractTelemetry(*source, path.c_str(), data);
    } catch (const std::exception &e) {
        std::cerr << "dashview-telemetry: " << e.what() << "\n";
        return 1;
    }

    // What was gathered is shown even after a failure, as the viewer does.
    if (format == Format::Csv)
        telemetry_tool::WriteCsv(std::cout, data);
    else if (format == Format::Gpx)
        telemetry_tool::WriteGpx(std::cout, telemetry_tool::TrackName(path), data);
    else
        telemetry_tool::WriteText(std::cout, path, data);
    // Flushed before the error message so that on a terminal the message follows the data, and so
    // that the final stream test sees late write errors.
    std::cout.flush();
    // Output may already have been written at this point, so a caller has to look at the exit
    // status to know whether it is complete.
    if (result < 0) {
        std::cerr << "dashview-telemetry: " << path << ": telemetry could not be read"
                  << (data.accSamples.empty() && data.gpsFixes.empty() ? "" : " completely") << ": "
                  << result_text(result) << "\n";
        return 1;
    }
    return std::cout ? 0 : 1;
}
