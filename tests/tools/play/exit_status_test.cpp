// dashview-play run as a user runs it: each channel it cannot play is named
// in one line of standard error with the reason, and a slot of nothing
// playable ends at once with a failure status.
#include "recording.hpp"
#include "xvfb_server.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;                 // exit status, or -1 when the tool did not exit normally
    std::vector<std::string> errors; // lines of standard error
};

class PlayTool : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dashview-play-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    std::string good_recording() {
        const std::string p = path("good_C1.mp4");
        if (!fs::exists(p)) {
            recgen::RecordingOptions o;
            o.seconds = 2;
            recgen::write_recording(p, o);
        }
        return p;
    }

    // The recording's other streams without its pictures.
    std::string without_video() {
        const std::string from = good_recording(), to = path("novideo_C2.mp4");
        AVFormatContext *in = nullptr, *out = nullptr;
        EXPECT_EQ(avformat_open_input(&in, from.c_str(), nullptr, nullptr), 0);
        EXPECT_GE(avformat_find_stream_info(in, nullptr), 0);
        EXPECT_GE(avformat_alloc_output_context2(&out, nullptr, "mp4", to.c_str()), 0);
        std::vector<int> map(in->nb_streams, -1);
        for (unsigned i = 0; i < in->nb_streams; ++i) {
            if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                continue;
            AVStream *st = avformat_new_stream(out, nullptr);
            avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar);
            st->time_base = in->streams[i]->time_base;
            map[i] = st->index;
        }
        EXPECT_GT(out->nb_streams, 0u) << "the recording has nothing but video";
        EXPECT_GE(avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE), 0);
        EXPECT_EQ(avformat_write_header(out, nullptr), 0);
        AVPacket *pkt = av_packet_alloc();
        while (av_read_frame(in, pkt) >= 0) {
            const int target = map[size_t(pkt->stream_index)];
            if (target >= 0) {
                av_packet_rescale_ts(pkt, in->streams[pkt->stream_index]->time_base, out->streams[target]->time_base);
                pkt->stream_index = target;
                pkt->pos = -1;
                av_interleaved_write_frame(out, pkt);
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        av_write_trailer(out);
        avio_closep(&out->pb);
        avformat_free_context(out);
        avformat_close_input(&in);
        return to;
    }

    std::string text_file() {
        const std::string p = path("notes_C3.mp4");
        std::ofstream(p) << "shopping list: milk, bread\n";
        return p;
    }

    // The first half of a recording: what a power cut leaves.
    std::string cut_recording() {
        std::ifstream in(good_recording(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string p = path("cut_C1.mp4");
        std::ofstream(p, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        return p;
    }

    Outcome run(const std::vector<std::string> &args) {
        const std::string err = path("stderr.txt");
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            std::vector<char *> argv{const_cast<char *>(DASHVIEW_PLAY_PATH)};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            // Leaks at exit are not this test's matter: SDL unloads the GL driver
            // whose blocks the checker then cannot name, and the exit status would
            // turn on that instead of on what the tool says.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        Outcome r;
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(err);
        for (std::string line; std::getline(in, line);)
            r.errors.push_back(line);
        return r;
    }

    fs::path dir_;
};

// Lines of standard error that name `file`.
std::vector<std::string> lines_naming(const Outcome &r, const std::string &file) {
    std::vector<std::string> out;
    for (const std::string &line : r.errors)
        if (line.find(file) != std::string::npos)
            out.push_back(line);
    return out;
}

std::string all(const Outcome &r) {
    std::ostringstream os;
    for (const std::string &line : r.errors)
        os << line << "\n";
    return os.str();
}

TEST_F(PlayTool, AChannelThatCannotBePlayedFailsAtOnceWithItsReason) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const struct {
        const char *what;
        std::string file;
        const char *reason;
    } cases[] = {
        {"text file named .mp4", text_file(), "not a recording"},
        {"missing file", path("missing_C1.mp4"), "cannot be opened"},
        {"MP4 without video", without_video(), "no video"},
        {"recording cut by a power loss", cut_recording(), "power loss"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without the limit a tool that wrongly plays on would never end.
        Outcome r = run({"--play-for", "10", c.file});
        EXPECT_NE(r.status, 0);
        auto named = lines_naming(r, c.file);
        ASSERT_EQ(named.size(), 1u) << all(r);
        EXPECT_NE(named[0].find(c.reason), std::string::npos) << named[0];
    }
}

TEST_F(PlayTool, TheChannelsThatCanBePlayedStillPlay) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const std::string missing = path("missing_C2.mp4");
    Outcome r = run({"--play-for", "1", "--quiet", good_recording(), missing});
    EXPECT_EQ(r.status, 0) << all(r);
    EXPECT_EQ(lines_naming(r, missing).size(), 1u) << all(r);
    EXPECT_TRUE(lines_naming(r, good_recording()).empty()) << all(r);
}

} // namespace
