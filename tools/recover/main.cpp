// dashview-recover CUT.mp4 [--reference GOOD.mp4] OUT.mp4
// Rebuilds a playable recording from one cut by a power loss.
#include "recording_source.h"
#include "recovery.h"
#include "candidates.h"
#include "reference_choice.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

int usage(FILE *to)
{
    std::fputs("usage: dashview-recover CUT.mp4 [--reference GOOD.mp4] OUT.mp4\n"
               "  CUT.mp4    a recording cut by a power loss, on the PC or on a card\n"
               "             (CARD_IMAGE_OR_DEVICE/Brix/FOLDER/NAME.mp4); it is only read\n"
               "  GOOD.mp4   a finished recording of the same channel and resolution;\n"
               "             by default one beside CUT.mp4 or in the card's other folders\n"
               "  OUT.mp4    the recovered recording, a new file on the PC\n",
               to);
    return to == stderr ? 2 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> files;
    std::string reference;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help")
            return usage(stdout);
        if (arg == "--reference" && i + 1 < argc && reference.empty())
            reference = argv[++i];
        else if (arg.starts_with("-") || files.size() == 2)
            return usage(stderr);
        else
            files.push_back(arg);
    }
    if (files.size() != 2)
        return usage(stderr);
    av_log_set_level(AV_LOG_ERROR);
    const std::string &cut = files[0], &out = files[1];
    try {
        auto source = telemetry_tool::OpenRecordingSource(reference.empty() || cut.find("/Brix/") != std::string::npos
                                                              ? cut
                                                              : reference);
        if (reference.empty()) {
            reference = dashview::recovery::ChooseReference(source->ops(), cut, recover_tool::NearbyRecordings(cut));
            if (reference.empty()) {
                std::fprintf(stderr, "dashview-recover: no finished recording of the same channel beside %s; "
                                     "name one with --reference\n", cut.c_str());
                return 1;
            }
        }
        std::printf("reference  %s\n", reference.c_str());
        dashview::recovery::RecoveryReport report = dashview::recovery::Recover(source->ops(), cut, reference, out);
        std::fputs(dashview::recovery::DescribeReport(report).c_str(), stdout);
        std::printf("written    %s\n", out.c_str());
        return 0;
    } catch (const dashview::recovery::RecoveryError &e) {
        std::fprintf(stderr, "dashview-recover: %s\n", e.what());
        return e.kind == dashview::recovery::RecoveryError::Kind::NothingToRecover ? 3 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "dashview-recover: %s\n", e.what());
        return 1;
    }
}
