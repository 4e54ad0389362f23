/*
 * Builds one shared card image with two command line tools and gives tests copies of it. A
 * finished card is reused; without one, recordings are generated, packed into an image in a
 * separate folder, and that folder is renamed into place. A tool's failure travels as an exception
 * up to TripCard, which turns it into a test failure and an empty path.
 */
#include "trip_card.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace dashview::uitest {
namespace {

namespace fs = std::filesystem;

void Run(const std::string &program, const std::vector<std::string> &args) {
    std::string line = program;
    for (const std::string &a : args)
        line += " '" + a + "'";
    std::string out;
    FILE *pipe = popen((line + " 2>&1").c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + program);
    // Reads to the end before pclose, so a tool with much output neither blocks on a full pipe nor
    // loses the text that goes into the exception.
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(line + ": " + out);
}

void Make(const fs::path &dir) {
    const fs::path files = dir / "files";
    fs::create_directories(files);
    const std::vector<std::string> small = {"--channel", "1", "--fps", "2", "--size", "64x48"};
    auto gen = [&](std::vector<std::string> args) {
        args.insert(args.end(), small.begin(), small.end());
        Run(DASHVIEW_RECGEN_PATH, args);
    };
    gen({"file", files.string(), "--trip", "3", "--seconds", "60", "--start", "2024-05-17 08:30:00"});
    gen({"file", files.string(), "--trip", "2", "--seconds", "60", "--start", "2024-05-17 09:10:00"});
    // Twenty seconds from 08:31:20 end at 08:31:40, within the minute that starts at 08:31:00.
    gen({"file", (files / "20240517_083120_EV_C1.mp4").string(), "--seconds", "20", "--start", "2024-05-17 08:31:20"});
    gen({"file", (files / "20240517_100000_PK_C1.mp4").string(), "--seconds", "10", "--start", "2024-05-17 10:00:00"});
    const std::string image = (dir / "card.img").string();
    Run(JEKT_CLI_PATH, {"mkcard", image, "--size", "1G", "--force"});
    for (const auto &e : fs::directory_iterator(files)) {
        // In 20240517_083120_EV_C1.mp4 the date and time with their underscores fill characters 0
        // to 15, so the kind is at 16 and 17. Anything but EV and PK goes to DRIVING.
        const std::string name = e.path().filename().string();
        const std::string kind = name.substr(16, 2);
        const char *folder = kind == "EV" ? "EVENT" : kind == "PK" ? "PARKED" : "DRIVING";
        Run(JEKT_CLI_PATH, {"put", image, e.path().string(), std::string("/") + folder + "/" + name});
    }
    fs::remove_all(files);
}

// Made aside and renamed into place, so tests run side by side never see
// half a card.
std::string TripCard() {
    const fs::path dir = DASHVIEW_TRIP_CARD_DIR;
    if (fs::exists(dir / "card.img"))
        return (dir / "card.img").string();
    // Beside the final folder, so the rename stays within one file system; the process number
    // keeps test processes apart.
    const fs::path aside = dir.string() + ".part-" + std::to_string(::getpid());
    fs::remove_all(aside);
    try {
        Make(aside);
    } catch (const std::exception &e) {
        fs::remove_all(aside);
        ADD_FAILURE() << e.what();
        return {};
    }
    std::error_code ec;
    fs::rename(aside, dir, ec);
    fs::remove_all(aside); // another test's card came first
    return (dir / "card.img").string();
}

} // namespace

std::string CopyOfTripCard(const QTemporaryDir &dir) {
    const std::string card = TripCard();
    if (card.empty())
        return {};
    const std::string copy = dir.filePath(QStringLiteral("trips.img")).toStdString();
    fs::copy_file(card, copy, fs::copy_options::overwrite_existing);
    return copy;
}

} // namespace dashview::uitest
