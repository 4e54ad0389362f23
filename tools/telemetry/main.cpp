// dashview-telemetry RECORDING [--csv | --gpx]
// Prints the accelerometer samples and GPS fixes of a recording as Dashview
// reads them, or writes them as CSV or GPX 1.1 to standard output.
#include "recording_source.h"
#include "telemetry.h"
#include "telemetry_export.h"

#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: dashview-telemetry RECORDING [--csv | --gpx]\n"
                 "  RECORDING  a recording on the PC, or on a card:\n"
                 "             CARD_IMAGE_OR_DEVICE/Brix/FOLDER/NAME.mp4\n";
    return 2;
}

enum class Format { Text, Csv, Gpx };

} // namespace

int main(int argc, char **argv)
{
    std::string path;
    Format format = Format::Text;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--csv" && format == Format::Text)
            format = Format::Csv;
        else if (arg == "--gpx" && format == Format::Text)
            format = Format::Gpx;
        else if (arg == "-h" || arg == "--help")
            return usage(), 0;
        else if (arg.starts_with("-") || !path.empty())
            return usage();
        else
            path = arg;
    }
    if (path.empty())
        return usage();

    dashview::CTextData data;
    int result;
    try {
        auto source = telemetry_tool::OpenRecordingSource(path);
        // Tell a missing file apart from a recording without telemetry.
        int handle = source->ops().open(path.c_str(), O_RDONLY, 0);
        if (handle < 0)
            throw std::runtime_error("cannot open " + path);
        source->ops().close(handle);
        result = dashview::ExtractTelemetry(source->ops(), path.c_str(), data);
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
                  << (data.accSamples.empty() && data.gpsFixes.empty() ? "" : " completely")
                  << " (result " << result << ")\n";
        return 1;
    }
    return std::cout ? 0 : 1;
}
