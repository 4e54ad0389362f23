// dashview-recover CUT.mp4 [--reference GOOD.mp4] [--force] OUT.mp4
// Rebuilds a playable recording from one cut by a power loss.
#include "source_open.h"
#include "recovery.h"
#include "candidates.h"
#include "reference_choice.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr const char *kUsage = "usage: dashview-recover CUT.mp4 [--reference GOOD.mp4] [--force] OUT.mp4\n"
                               "  CUT.mp4    a recording cut by a power loss, on the PC or on a card\n"
                               "             (CARD_IMAGE_OR_DEVICE/Brix/FOLDER/NAME.mp4); it is only read\n"
                               "  GOOD.mp4   a finished recording of the same channel, kind (driving or\n"
                               "             parked) and resolution; by default one beside CUT.mp4 or in\n"
                               "             the card's other folders\n"
                               "  OUT.mp4    the recovered recording, a new file on the PC\n"
                               "  --force    replace OUT.mp4 when it exists\n"
                               "exit status: 0 recovered, 1 failed, 2 bad command line, 3 nothing to recover\n";

// Returns the exit status for a bad command line, so main can return the call directly.
int usage_error(const std::string &why) {
    std::fprintf(stderr, "dashview-recover: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// After parsing, `files` holds the cut recording and then the output. An empty `reference` means
// that one is to be chosen.
struct Arguments {
    std::vector<std::string> files;
    std::string reference;
    bool force = false;
};

// Missing files are told as such, before a reference is looked for. A
// recording on the PC is a regular file: a pipe would block the open for
// good, and a directory or a device is no recording.
void check_readable(const dashview::FileOps &ops, const std::string &path, const char *what) {
    // A failing stat is no error yet: a path inside a card image is unknown to the system, and
    // only the open through `ops` can settle whether it exists.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw std::runtime_error(std::string("cannot read the ") + what + " " + path + ": " +
                                 (S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file"));
    int handle = ops.open(path.c_str(), O_RDONLY, 0);
    if (handle < 0)
        throw std::runtime_error(std::string("cannot read the ") + what + " " + path + ": " + std::strerror(errno));
    // Opened only as a test; the handle is not used for reading.
    ops.close(handle);
}

// Returns the exit status for the cases it reports itself and leaves other failures to main as
// exceptions.
int recover(const Arguments &a) {
    const std::string &cut = a.files[0], &out = a.files[1];
    std::string reference = a.reference;
    std::error_code ec;
    // Tested first, before a card is opened or a reference sought. symlink_status does not follow
    // links, so even a dangling link counts as an existing output.
    if (!a.force && std::filesystem::symlink_status(out, ec).type() != std::filesystem::file_type::not_found && !ec) {
        std::fprintf(stderr, "dashview-recover: %s exists already; name a new file, or add --force to replace it\n",
                     out.c_str());
        return 1;
    }
    // One source has to serve both inputs. It is opened from the cut path, except when a reference
    // is named and the cut is not on a card; the reference then decides, so a cut on the PC can
    // use a reference on a card.
    auto source =
        telemetry_tool::OpenRecordingSource(reference.empty() || dashview::FindCardLocation(cut) ? cut : reference);
    check_readable(*source, cut, "cut recording");
    if (reference.empty()) {
        reference = dashview::recovery::ChooseReference(*source, cut, recover_tool::NearbyRecordings(*source, cut));
        // An empty result means that no candidate was suitable; the user is then asked to name
        // one.
        if (reference.empty()) {
            std::fprintf(stderr,
                         "dashview-recover: no finished recording of the same channel and kind beside %s; "
                         "name one with --reference\n",
                         cut.c_str());
            return 1;
        }
    } else {
        check_readable(*source, reference, "reference recording");
    }
    // Printed before the rebuilding starts, so the choice is known even if that fails.
    std::printf("reference  %s\n", reference.c_str());
    using dashview::recovery::ExistingOutput;
    // The overwrite rule is passed on as well, so it does not rest on the early test alone.
    dashview::recovery::RecoveryReport report = dashview::recovery::Recover(
        *source, cut, reference, out, a.force ? ExistingOutput::Replace : ExistingOutput::Refuse);
    std::fputs(dashview::recovery::DescribeReport(report).c_str(), stdout);
    std::printf("written    %s\n", out.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help")
            return std::fputs(kUsage, stdout), 0;
        // The order of these tests matters. A missing value and a repeated option are caught
        // before `--reference` takes the next argument, and its tests stand before the general one
        // for a leading dash. The value is taken as it is, even if it starts with a dash; a file
        // name of that kind needs a form like ./-name.
        if (arg == "--force" || arg == "-f")
            a.force = true;
        else if (arg == "--reference" && i + 1 >= argc)
            return usage_error("--reference needs a file");
        else if (arg == "--reference" && !a.reference.empty())
            return usage_error("one --reference only");
        else if (arg == "--reference")
            a.reference = argv[++i];
        else if (arg.starts_with("-"))
            return usage_error("unknown option " + arg);
        else if (a.files.size() == 2)
            return usage_error("one cut recording and one output only; extra " + arg);
        else
            a.files.push_back(arg);
    }
    // More than two files were refused in the loop, so there are none or one here.
    if (a.files.size() != 2)
        return usage_error(a.files.empty() ? "no cut recording and no output file" : "no output file");
    // Keeps FFmpeg's warnings and notes out of the tool's own output.
    av_log_set_level(AV_LOG_ERROR);
    try {
        return recover(a);
    } catch (const dashview::recovery::RecoveryError &e) {
        std::fprintf(stderr, "dashview-recover: %s\n", e.what());
        // Status 3 lets a script tell a recording that needs no recovery from a failure.
        return e.kind == dashview::recovery::RecoveryError::Kind::NothingToRecover ? 3 : 1;
    } catch (const std::exception &e) {
        // Takes the remaining exceptions, among them those of check_readable, and maps them to
        // status 1.
        std::fprintf(stderr, "dashview-recover: %s\n", e.what());
        return 1;
    }
}
