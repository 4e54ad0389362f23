// The command line of dashview-play: what scripts and benchmarks rely on.
#include "play_options.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace dashview::play {
namespace {

// Builds the arguments as main would get them, program name first and counted. The array has no
// closing null pointer, so the count is the parser's only bound.
PlayOptions parse(std::initializer_list<const char *> args) {
    std::vector<char *> argv{const_cast<char *>("dashview-play")};
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    return parse_play_options(int(argv.size()), argv.data());
}

TEST(PlayOptions, ReadsEveryOption) {
    // The values differ from the defaults checked in the next test, such as volume 80 against 50,
    // so an option that was skipped would show.
    PlayOptions o =
        parse({"--seek", "2500", "--paused", "--play-for", "1.5", "--capture", "/tmp/x", "--speed", "half", "--volume",
               "80", "--brightness", "20", "--pane", "320x180", "--quiet", "a.mp4", "none", "c.mp4"});
    EXPECT_EQ(o.seek_ms, 2500);
    EXPECT_TRUE(o.paused_seek);
    EXPECT_DOUBLE_EQ(*o.play_for_s, 1.5);
    EXPECT_EQ(*o.capture, "/tmp/x");
    EXPECT_EQ(o.speed, 0.5);
    EXPECT_EQ(o.volume, 80);
    EXPECT_EQ(o.brightness, 20);
    EXPECT_EQ(o.pane_width, 320);
    EXPECT_EQ(o.pane_height, 180);
    EXPECT_TRUE(o.quiet);
    // Files go to channels by position. "none" uses up the second place, which keeps c.mp4 in the
    // third instead of moving it up.
    EXPECT_EQ(o.files[0], "a.mp4");
    EXPECT_EQ(o.files[1], "") << "none leaves the channel empty";
    EXPECT_EQ(o.files[2], "c.mp4");
}

TEST(PlayOptions, DefaultsPlayOneFileAtNormalSpeed) {
    PlayOptions o = parse({"only.mp4"});
    EXPECT_EQ(o.files[0], "only.mp4");
    EXPECT_TRUE(o.files[1].empty() && o.files[2].empty());
    EXPECT_FALSE(o.seek_ms || o.play_for_s || o.capture || o.steps);
    EXPECT_EQ(o.speed, 1);
    EXPECT_EQ(o.volume, 50);
    EXPECT_EQ(o.brightness, 50);
}

TEST(PlayOptions, ReadsEverySpeedAndSteps) {
    // The words and the numbers lead to the same rates: "half" and "0.5" both give 0.5. Each rate
    // is a power of two and exact in a double, so plain equality is enough.
    const std::vector<std::pair<const char *, double>> speeds = {
        {"half", 0.5}, {"normal", 1}, {"0.5", 0.5}, {"1", 1}, {"2", 2}, {"4", 4}, {"8", 8}, {"16", 16}};
    for (const auto &[text, rate] : speeds)
        EXPECT_EQ(parse({"--speed", text, "a.mp4"}).speed, rate) << text;
    // The value "-30" starts with a dash and must still be read as the number of steps, not as an
    // option. --seek and --paused are there because --step is refused without them.
    PlayOptions o = parse({"--seek", "2000", "--paused", "--step", "-30", "a.mp4"});
    EXPECT_EQ(o.steps, -30);
}

TEST(PlayOptions, RefusesWhatItCannotPlay) {
    // Rows that test an option's value end in a file name, so that the refusal comes from that
    // value and not from having nothing to play.
    const std::vector<std::vector<const char *>> bad = {
        {},                                    // nothing to play
        {"none", "none"},                      // only empty channels
        {"a", "b", "c", "d"},                  // four files
        {"--seek", "soon", "a"},               // not a number
        {"--seek"},                            // missing value
        {"--play-for", "-1", "a"},             // negative time
        {"--speed", "double", "a"},            // unknown speed
        {"--speed", "3", "a"},                 // no such speed
        {"--step", "-30", "a"},                // a step with nowhere to start
        {"--seek", "100", "--step", "2", "a"}, // nor from a seek that plays on
        {"--seek", "100", "--paused", "--step", "x", "a"},
        {"--volume", "101", "a"}, // out of range
        {"--pane", "320", "a"},   // no height
        {"--pane", "8x8", "a"},   // too small
        {"--fast", "a"},          // unknown option
    };
    for (const auto &args : bad) {
        std::vector<char *> argv{const_cast<char *>("dashview-play")};
        for (const char *a : args)
            argv.push_back(const_cast<char *>(a));
        // Only std::invalid_argument counts as a refusal; another exception type fails the row.
        // EXPECT lets the remaining rows run after a failure.
        EXPECT_THROW(parse_play_options(int(argv.size()), argv.data()), std::invalid_argument)
            << (args.empty() ? "(no arguments)" : args[0]);
    }
}

} // namespace
} // namespace dashview::play
