// dashview-telemetry RECORDING [--csv | --gpx]
// Prints the accelerometer samples and GPS fixes of a recording as Dashview
// reads them, or writes them as CSV or GPX 1.1 to standard output.
#include "mp4_boxes.h"
#include "source_open.h"
#include "telemetry.h"
#include "telemetry_export.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

constexpr const char *kUsage = "usage: dashview-telemetry RECORDING [--csv | --gpx]\n"
                               "  RECORDING  a recording on the PC, or on a card:\n"
                               "             CARD_IMAGE_OR_DEVICE/Brix/FOLDER/NAME.mp4\n"
                               "  --csv      the samples and fixes as CSV\n"
                               "  --gpx      the valid fixes as a GPX 1.1 track\n"
                               "  Without either, a readable listing.\n";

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
    default:
        return "the file could not be read to the end of its index or telemetry (cut short, or a read failed)";
    }
}

enum class Format { Text, Csv, Gpx };

} // namespace

int main(int argc, char **argv) {
    std::string path;
    Format format = Format::Text;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help")
            return std::cout << kUsage, 0;
        if ((arg == "--csv" || arg == "--gpx") && format != Format::Text)
            return usage_error("--csv and --gpx: one format only");
        if (arg == "--csv")
            format = Format::Csv;
        else if (arg == "--gpx")
            format = Format::Gpx;
        else if (arg.starts_with("-"))
            return usage_error("unknown option " + arg);
        else if (!path.empty())
            return usage_error("one recording only; extra " + arg);
        else
            path = arg;
    }
    if (path.empty())
        return usage_error("no recording given");

    dashview::CTextData data;
    int result;
    try {
        auto source = telemetry_tool::OpenRecordingSource(path);
        // Tell a missing file apart from a recording without telemetry.
        int handle = source->open(path.c_str(), O_RDONLY, 0);
        if (handle < 0)
            throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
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
    std::cout.flush();
    if (result < 0) {
        std::cerr << "dashview-telemetry: " << path << ": telemetry could not be read"
                  << (data.accSamples.empty() && data.gpsFixes.empty() ? "" : " completely") << ": "
                  << result_text(result) << "\n";
        return 1;
    }
    return std::cout ? 0 : 1;
}
