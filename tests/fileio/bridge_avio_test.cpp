// The demuxer reading through the bridge, from the PC and from the card.
#include "bridge_avio.h"
#include "recording_source.h"
#include "recording_card.h"
#include "tiny_mp4.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace dashview;

namespace {

// An empty error means that every step worked. The counts cover the first pass only, without the
// packet read after seeking back.
struct Demuxed {
    std::string error;
    int64_t size = 0;
    int streams = 0;
    int packets = 0;
    int64_t bytes = 0;
};

// Opens `path` through the bridge, reads every packet, then seeks back to
// the start and reads one more.
Demuxed demux(const FileOps &ops, const std::string &path) {
    Demuxed d;
    AVIOContext *io = open_bridge_avio(path.c_str(), ops);
    if (!io) {
        d.error = "cannot open " + path;
        return d;
    }
    d.size = avio_size(io);
    // The context is given its reader before opening, so libavformat reads through the bridge and
    // does not open the path itself. The custom flag leaves closing that reader to this function.
    AVFormatContext *fmt = avformat_alloc_context();
    fmt->pb = io;
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure this frees the context and sets the pointer to null, so the shared close below
    // then does nothing.
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
        d.error = "avformat_open_input failed";
    } else {
        if (avformat_find_stream_info(fmt, nullptr) < 0)
            d.error = "no stream info";
        d.streams = int(fmt->nb_streams);
        AVPacket *pkt = av_packet_alloc();
        // The loop ends on a read error just as at the end of the file, so callers compare the
        // packet count to notice a file that stopped early.
        while (av_read_frame(fmt, pkt) >= 0) {
            ++d.packets;
            d.bytes += pkt->size;
            av_packet_unref(pkt);
        }
        // Stream -1 lets the demuxer choose the stream. By now the file has been read to its end,
        // so this needs a real backward seek through the bridge.
        if (av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BACKWARD) < 0 || av_read_frame(fmt, pkt) < 0)
            d.error = "cannot read after seeking back";
        av_packet_free(&pkt);
    }
    // The demuxer goes first, since it holds a pointer to the reader until it is closed.
    avformat_close_input(&fmt);
    if (close_bridge_avio(&io) != 0)
        d.error = "close failed";
    return d;
}

cardtest::Bytes file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return cardtest::Bytes(std::istreambuf_iterator<char>(in), {});
}

class BridgeAvioTest : public dashview_test::RecordingCardTest {
protected:
    void SetUp() override {
        RecordingCardTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it must be checked
        // before using what it prepares.
        if (HasFatalFailure())
            return;
        mp4 = dir.file("20191029_105636_AB_C1.mp4");
        std::string failed = dashview_test::write_tiny_mp4(mp4, 25);
        if (!failed.empty())
            GTEST_SKIP() << "cannot make a test MP4: " << failed;
        source_ = recordings();
    }
    // Runs after a skipped SetUp too, when source_ is still null. Otherwise each test must have
    // closed all it opened, on the PC and on the card.
    void TearDown() override {
        if (source_)
            EXPECT_EQ(source_->OpenCount(), 0);
        RecordingCardTest::TearDown();
    }
    std::string mp4;
    std::shared_ptr<RecordingSource> source_;
};

// The same bytes are read twice through one source, and only the path decides where they come
// from, so any difference lies in the reading. The 25 packets are the 25 asked for when the file
// was made.
TEST_F(BridgeAvioTest, DemuxesFromThePcAndFromTheCardAlike) {
    const cardtest::Bytes bytes = file_bytes(mp4);
    put("DRIVING", "20191029_105636_AB_C1.mp4", bytes);

    Demuxed pc = demux(*source_, mp4);
    ASSERT_EQ(pc.error, "");
    EXPECT_EQ(pc.size, int64_t(bytes.size()));
    EXPECT_EQ(pc.streams, 1);
    EXPECT_EQ(pc.packets, 25);

    Demuxed card = demux(*source_, source() + "/DRIVING/20191029_105636_AB_C1.mp4");
    ASSERT_EQ(card.error, "");
    EXPECT_EQ(card.size, pc.size);
    EXPECT_EQ(card.streams, pc.streams);
    EXPECT_EQ(card.packets, pc.packets);
    EXPECT_EQ(card.bytes, pc.bytes);
}

// A failed open must also leave no file counted as open, which TearDown checks.
TEST_F(BridgeAvioTest, MissingFileGivesNoContext) {
    EXPECT_EQ(open_bridge_avio(dir.file("none.mp4").c_str(), *source_), nullptr);
    EXPECT_EQ(open_bridge_avio((source() + "/EVENT/none.mp4").c_str(), *source_), nullptr);
}

// Recordings from the recordings generator, when it has made its demo set.
TEST(BridgeAvioDemoTest, DemuxesTheDemoRecordings) {
    namespace fs = std::filesystem;
    // With an error code, a missing demo folder gives an empty list and a skip instead of an
    // exception.
    std::error_code ec;
    std::vector<std::string> files;
    for (fs::recursive_directory_iterator it(DASHVIEW_DEMO_DIR, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".mp4")
            files.push_back(it->path().string());
    if (files.empty())
        GTEST_SKIP() << "no demo recordings in " << DASHVIEW_DEMO_DIR << " (the recordings generator makes them)";
    const RecordingSource pc;
    for (const std::string &f : files) {
        Demuxed d = demux(pc, f);
        EXPECT_EQ(d.error, "") << f;
        EXPECT_GT(d.packets, 0) << f;
        EXPECT_EQ(d.size, int64_t(fs::file_size(f))) << f;
    }
    // Checked after the loop, so a handle left open by any one of the files shows here.
    EXPECT_EQ(pc.OpenCount(), 0);
}

} // namespace
