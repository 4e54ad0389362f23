/*
 * Turns the argument list into a PlayOptions in one pass from left to right, then checks what
 * depends on several arguments together. Bad input leaves as std::invalid_argument, whose text
 * main prints above the usage. Options may stand before, between or after the file names, and when
 * one is repeated its last value wins.
 */
#include "play_options.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace dashview::play {
namespace {

// The whole text must be a number: strtoll stops at the first character it cannot use, so "12x"
// leaves `end` on the x. Empty text would pass that test, hence the separate one for it.
long long number(const char *text, const char *what) {
    char *end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (!*text || *end)
        throw std::invalid_argument(std::string("not a number for ") + what + ": " + text);
    return v;
}

double speed_value(std::string_view v) {
    if (v == "half")
        return 0.5;
    if (v == "normal")
        return 1;
    // Rates are matched by spelling, not by value: "2" is taken, "2.0" is refused.
    for (const char *rate : {"0.5", "1", "2", "4", "8", "16"})
        if (v == rate)
            return std::strtod(rate, nullptr);
    throw std::invalid_argument("--speed takes 0.5, 1, 2, 4, 8 or 16 (or half, normal), not " + std::string(v));
}

} // namespace

const char *play_usage() {
    return "usage: dashview-play [options] FILE1 [FILE2 [FILE3]]\n"
           "  Plays one to three channel files of a recording in step (\"none\" leaves a channel empty).\n"
           "  A file is a PC path or a card path: CARD-IMAGE-OR-DEVICE/Brix/FOLDER/NAME.\n"
           "  --seek MS          seek to MS once playback runs\n"
           "  --paused           with --seek: land on the target frame and stay paused\n"
           "  --play-for SECONDS quit after SECONDS\n"
           "  --capture PREFIX   capture PREFIX_C1.jpg ... just before quitting\n"
           "  --step N           after --seek MS --paused: N pictures forward (back when negative),\n"
           "                     printing \"landed MS\" and then \"step MS\" for each picture reached;\n"
           "                     quits after the last one\n"
           "  --speed 0.5|1|2|4|8|16  (or half|normal); sound plays at 1 only\n"
           "  --volume 0..100    --brightness 0..100\n"
           "  --pane WIDTHxHEIGHT size of each pane (default 426x240)\n"
           "  --quiet            no position lines on standard output\n"
           "  --help             this text\n"
           "  At the end it prints how many late pictures it dropped.\n"
           "keys: space pause/play, Left/Right -/+2 s, S step, F flip, M mirror, C capture,\n"
           "      B step back, ] faster, [ slower, + normal speed, - half speed, Q or Escape quit\n";
}

PlayOptions parse_play_options(int argc, char **argv) {
    PlayOptions o;
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&](const char *what) -> const char * {
            if (i + 1 >= argc)
                throw std::invalid_argument(std::string("missing value for ") + what);
            // Moving `i` on consumes the value, so the loop does not read it as an option of its
            // own: "--step -3" gives -3.
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            // Returns before the closing checks, so --help needs no file. Arguments after it are
            // not looked at, but a bad one before it has already thrown.
            o.help = true;
            return o;
        }
        if (a == "--seek") {
            o.seek_ms = int(number(value("--seek"), "--seek"));
        } else if (a == "--paused") {
            o.paused_seek = true;
        } else if (a == "--play-for") {
            const char *v = value("--play-for");
            char *end = nullptr;
            o.play_for_s = std::strtod(v, &end);
            // Zero is accepted and ends the run on the first turn of main's loop.
            if (!*v || *end || *o.play_for_s < 0)
                throw std::invalid_argument(std::string("bad --play-for: ") + v);
        } else if (a == "--capture") {
            o.capture = value("--capture");
        } else if (a == "--speed") {
            o.speed = speed_value(value("--speed"));
        } else if (a == "--step") {
            o.steps = int(number(value("--step"), "--step"));
        } else if (a == "--volume" || a == "--brightness") {
            int v = int(number(value(argv[i]), argv[i]));
            if (v < 0 || v > 100)
                throw std::invalid_argument(std::string(a) + " takes 0..100");
            (a == "--volume" ? o.volume : o.brightness) = v;
        } else if (a == "--pane") {
            std::string v = value("--pane");
            size_t x = v.find('x');
            if (x == std::string::npos)
                throw std::invalid_argument("--pane takes WIDTHxHEIGHT");
            // "640x360" splits at index 3 into "640" and "360". With a side missing, as in "x360",
            // number() refuses the empty half.
            o.pane_width = int(number(v.substr(0, x).c_str(), "--pane"));
            o.pane_height = int(number(v.substr(x + 1).c_str(), "--pane"));
            if (o.pane_width < 16 || o.pane_height < 16 || o.pane_width > 4096 || o.pane_height > 4096)
                throw std::invalid_argument("--pane sizes lie between 16 and 4096");
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            // A lone "-" does not get here: it is taken as a file name.
            throw std::invalid_argument(std::string("unknown option ") + argv[i]);
        } else {
            // "none" uses up a place too, so this bound keeps the index below within the array.
            // "none a.mp4" leaves files[0] empty and puts a.mp4 in files[1], the second channel.
            if (files == 3)
                throw std::invalid_argument("at most three files");
            o.files[size_t(files++)] = a == "none" ? "" : std::string(a);
        }
    }
    // Checked after the loop because the three options may come in any order. seek_ms is an
    // optional, so "--seek 0" counts as given.
    if (o.steps && !(o.seek_ms && o.paused_seek))
        throw std::invalid_argument("--step needs --seek MS --paused to start from");
    // Naming only "none" is refused as well; main's first_file counts on at least one real name.
    if (files == 0 || (o.files[0].empty() && o.files[1].empty() && o.files[2].empty()))
        throw std::invalid_argument("no file to play");
    return o;
}

} // namespace dashview::play
