// Recovery of generated recordings cut and damaged at chosen bytes, judged
// by demuxing the result with FFmpeg against the finished recording.
#include "cut_check.h"
#include "recovery.h"
#include "recovery_fixture.h"
#include "reference_choice.h"
#include "telemetry.h"
#include "test_file_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

namespace fs = std::filesystem;
using namespace recovery_test;
using dashview::recovery::RecoveryError;

namespace {

// The values are the stream indexes FFmpeg reports and also the indexes into the report's tracks.
enum Stream { kVideo = 0, kSound = 1, kTelemetry = 2 };

// Holds one finished recording and its packets, against which the tests judge what was recovered.
// The tests share both, so damage goes into copies and `whole_` is only read.
class Recovery : public ::testing::Test {
protected:
    // The reference differs from the recording in length and seed, so a result that took its
    // sample count or time stamps from the reference would not match.
    static void SetUpTestSuite() {
        MakeRecording(path("reference.mp4"), 2, 320, 180, 1);
        MakeRecording(path("whole.mp4"), 3, 320, 180, 2);
        whole_ = new std::vector<Packet>(ReadPackets(path("whole.mp4")));
    }
    static void TearDownTestSuite() { delete whole_; }

    static std::string path(const std::string &name) { return (TestDir() / name).string(); }

    static dashview::recovery::RecoveryReport recover(const std::string &cut, const std::string &out,
                                                      const std::string &reference = path("reference.mp4")) {
        return dashview::recovery::Recover(testops::PosixOps(), cut, reference, out);
    }

    // The packet of `stream` nearest the middle of the recording.
    static const Packet &middle(int stream) {
        // Relies on the packets being in file order. It starts with the first packet of the stream
        // and moves on while packets begin before half the last packet's position: with packets at
        // 100, 400 and 700 and the last at 1000, it returns the one at 400. The stream must have a
        // packet, since the result is dereferenced.
        const Packet *best = nullptr;
        for (const Packet &p : *whole_)
            if (p.stream == stream && (!best || p.pos < int64_t(whole_->back().pos / 2)))
                best = &p;
        return *best;
    }

    // The pointers lead into `packets`, which must outlive the map. Looking up a track that has no
    // packets gives an empty list.
    static std::map<int, std::vector<const Packet *>> by_stream(const std::vector<Packet> &packets) {
        std::map<int, std::vector<const Packet *>> out;
        for (const Packet &p : packets)
            out[p.stream].push_back(&p);
        return out;
    }

    // Same samples with the same bytes and times, track by track.
    static void expect_same_samples(const std::vector<Packet> &expected, const std::vector<Packet> &got) {
        // The counts are compared first, so that the loop cannot index past the shorter list. A
        // failed ASSERT leaves only this helper; the calling test runs on.
        auto e = by_stream(expected), g = by_stream(got);
        for (int s : {kVideo, kSound, kTelemetry}) {
            ASSERT_EQ(g[s].size(), e[s].size()) << "stream " << s;
            for (size_t i = 0; i < e[s].size(); ++i) {
                ASSERT_EQ(g[s][i]->pts, e[s][i]->pts) << "stream " << s << " sample " << i;
                ASSERT_EQ(g[s][i]->data, e[s][i]->data) << "stream " << s << " sample " << i;
            }
        }
    }

    static std::vector<Packet> *whole_;
};
std::vector<Packet> *Recovery::whole_ = nullptr;

TEST_F(Recovery, CutInsideASampleKeepsEveryWholeSampleBeforeIt) {
    struct Case {
        const char *label;
        int stream;
        const char *reason;
    };
    const Case cases[] = {
        {"video", kVideo, "inside a video sample"},
        {"sound", kSound, "inside a sound sample"},
        {"telemetry", kTelemetry, "inside a telemetry sample"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const Packet &victim = middle(c.stream);
        // Cuts through the middle of the sample: one of 200 bytes at 1000 is cut at 1100, and the
        // report must then name 1000, where the last whole data ends.
        uint64_t at = uint64_t(victim.pos) + victim.data.size() / 2;
        std::string cut = path(std::string("cut-") + c.label + ".mp4"),
                    out = path(std::string("out-") + c.label + ".mp4");
        CutAt(path("whole.mp4"), cut, at);
        std::vector<uint8_t> before = ReadBytes(cut);

        auto report = recover(cut, out);

        EXPECT_EQ(ReadBytes(cut), before) << "the cut recording is only read";
        std::vector<Packet> expected = WholeBefore(*whole_, at);
        expect_same_samples(expected, ReadPackets(out));
        EXPECT_EQ(report.stopped_at, uint64_t(victim.pos));
        EXPECT_NE(report.stop_reason.find(c.reason), std::string::npos) << report.stop_reason;
        EXPECT_EQ(report.tracks[kVideo].samples, int64_t(by_stream(expected)[kVideo].size()));

        // Dashview's telemetry reader finds every whole block in the new index.
        dashview::CTextData text;
        // Each generated telemetry sample carries one GPS record, so the number of fixes must
        // equal the number of whole telemetry samples.
        EXPECT_GE(dashview::ExtractTelemetry(testops::PosixOps(), out.c_str(), text), 0);
        EXPECT_EQ(text.gpsFixes.size(), by_stream(expected)[kTelemetry].size());
    }
}

TEST_F(Recovery, NothingToRecoverBeforeTheFirstSample) {
    // The first sample is the sound encoder's priming frame: alone it is nothing.
    const Packet &priming = whole_->front();
    // The last cut point below is worked out from this packet, so the test stops if the recording
    // does not begin with sound.
    ASSERT_EQ(priming.stream, kSound);
    // The cuts fall within the headers, right after them, one byte further on, and five bytes into
    // the sample after the priming frame. In the last case one whole sample exists and still does
    // not count as a recording.
    const uint64_t points[] = {20, 44, 48, 49, uint64_t(priming.pos) + priming.data.size() + 5};
    for (uint64_t at : points) {
        SCOPED_TRACE(at);
        std::string cut = path("early.mp4"), out = path("early-out.mp4");
        CutAt(path("whole.mp4"), cut, at);
        try {
            recover(cut, out);
            // Reached only when nothing was thrown.
            ADD_FAILURE() << "recovered something";
        } catch (const RecoveryError &e) {
            EXPECT_EQ(e.kind, RecoveryError::Kind::NothingToRecover) << e.what();
            EXPECT_NE(std::string(e.what()).find("nothing to recover"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(Recovery, RefusesAReferenceOfAnotherResolution) {
    MakeRecording(path("wide.mp4"), 1, 640, 360, 3);
    std::string cut = path("cut-res.mp4"), out = path("out-res.mp4");
    CutAt(path("whole.mp4"), cut, ReadBytes(path("whole.mp4")).size() / 2);
    try {
        recover(cut, out, path("wide.mp4"));
        ADD_FAILURE() << "a 640x360 reference was taken for a 320x180 recording";
    } catch (const RecoveryError &e) {
        // The kind separates a wrong reference from an unreadable file or an empty cut; the
        // message must also name the resolution of the reference.
        EXPECT_EQ(e.kind, RecoveryError::Kind::Mismatch) << e.what();
        EXPECT_NE(std::string(e.what()).find("640x360"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(out));
}

// The reference is right and the cut recording's first picture is damaged:
// the next key picture shows the reference fits, and the rest is recovered.
TEST_F(Recovery, DamageInTheCutRecordingsFirstPictureIsNoMismatch) {
    std::string cut = path("cut-first-picture.mp4"), out = path("out-first-picture.mp4");
    CutAt(path("whole.mp4"), cut, ReadBytes(path("whole.mp4")).size() / 2);
    // Looks for the lowest position, which is the first picture in the file.
    const Packet *first = nullptr;
    for (const Packet &p : *whole_)
        if (p.stream == kVideo && (!first || p.pos < first->pos))
            first = &p;
    ASSERT_NE(first, nullptr);
    std::vector<uint8_t> bytes = ReadBytes(cut);
    // Inside the picture's slice data, clear of the length fields before it.
    const size_t from = size_t(first->pos) + first->data.size() * 3 / 4;
    // Overwrites an eighth of the picture from three quarters on: bytes 6000 to 6999 of a picture
    // of 8000. The damage therefore ends inside this picture and leaves the next sample untouched.
    for (size_t i = from; i < from + first->data.size() / 8; ++i)
        bytes[i] = 0xFF;
    WriteBytes(cut, bytes);
    try {
        auto report = recover(cut, out, path("reference.mp4"));
        EXPECT_GT(report.tracks[kVideo].samples, 0);
        EXPECT_TRUE(fs::exists(out));
    } catch (const RecoveryError &e) {
        ADD_FAILURE() << "refused: " << e.what();
    }
}

// Past the last write a card holds zeros up to the cluster's end, or
// whatever an earlier file left there.
TEST_F(Recovery, BytesAfterTheCutAreLeftOut) {
    // A stream of -1 puts the cut right after a whole sample instead of inside one.
    struct Case {
        const char *label;
        int stream;  // the sample the cut falls in
        bool random; // else zeros
        const char *reason;
    };
    const Case cases[] = {
        {"random after a whole sample", -1, true, "no sample of any track"},
        {"zeros after a whole sample", -1, false, "zeros"},
        {"zeros after a cut video sample", kVideo, false, "inside a video sample (zeros follow"},
        {"zeros after a cut sound frame", kSound, false, "inside a sound sample (zeros follow"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const Packet &last = middle(c.stream < 0 ? kSound : c.stream);
        // For a sample of 200 bytes at 1000 the cut is at 1200 when the sample is to stay whole
        // and at 1100 when it is to be broken.
        uint64_t at = uint64_t(last.pos) + (c.stream < 0 ? last.data.size() : last.data.size() / 2);
        std::string cut = path("cut-tail.mp4"), out = path("out-tail.mp4");
        std::filesystem::remove(out); // the last case's
        CutAt(path("whole.mp4"), cut, at);
        std::vector<uint8_t> bytes = ReadBytes(cut);
        std::mt19937 random(7);
        // The added 65536 bytes are zeros; the random case then overwrites everything from the cut
        // on. The fixed seed gives the same bytes in each run.
        bytes.resize(bytes.size() + 65536);
        if (c.random)
            std::generate(bytes.begin() + long(at), bytes.end(), [&] { return uint8_t(random()); });
        WriteBytes(cut, bytes);

        auto report = recover(cut, out);

        expect_same_samples(WholeBefore(*whole_, at), ReadPackets(out));
        // After a whole sample the recovery stops at the cut itself; after a broken one it goes
        // back to where that sample began.
        EXPECT_EQ(report.stopped_at, c.stream < 0 ? at : uint64_t(last.pos));
        EXPECT_NE(report.stop_reason.find(c.reason), std::string::npos) << report.stop_reason;
    }
}

// A damaged stretch costs only the samples in it: the next telemetry block
// is found by its layout and its time stamp puts the rest back in step.
TEST_F(Recovery, DamagedStretchIsSkippedAndTheRestStaysInStep) {
    std::vector<uint8_t> bytes = ReadBytes(path("whole.mp4"));
    const Packet &first_lost = middle(kVideo);
    // The damage begins three bytes into the sample and covers 3000 bytes, so it can reach across
    // several samples.
    uint64_t from = uint64_t(first_lost.pos) + 3;
    std::mt19937 random(11);
    for (uint64_t i = from; i < from + 3000; ++i)
        bytes[i] = uint8_t(random());
    std::string damaged = path("damaged-whole.mp4"), cut = path("damaged.mp4"), out = path("out-damaged.mp4");
    WriteBytes(damaged, bytes);
    // The cut falls at the end of the last sample, so no sample is lost to it and the missing ones
    // are due to the damage alone.
    uint64_t media_end = uint64_t(whole_->back().pos) + whole_->back().data.size();
    CutAt(damaged, cut, media_end);

    auto report = recover(cut, out);

    EXPECT_EQ(report.resyncs, 1);
    const Packet *resumed = nullptr;
    // Finds the first telemetry sample that begins after the damage, the point where recovery can
    // pick up again.
    for (const Packet &p : *whole_)
        if (p.stream == kTelemetry && uint64_t(p.pos) > from + 3000 && !resumed)
            resumed = &p;
    ASSERT_NE(resumed, nullptr);
    // Intact samples between the damage and that telemetry block are expected to be lost too: with
    // damage up to 9000 and the block at 9600, a sound frame at 9200 is left out. From the block
    // on, samples must keep their original times.
    std::vector<Packet> expected;
    for (const Packet &p : *whole_)
        if (p.pos < first_lost.pos || p.pos >= resumed->pos)
            expected.push_back(p);
    expect_same_samples(expected, ReadPackets(out));
}

// The PC's files, but reads of one file fail from byte `from` on, as a card
// pulled out or a bad sector does.
class FailingReads : public dashview::FileOps {
public:
    // The path is compared as text, so it must be spelled exactly as the code under test passes it
    // to open.
    FailingReads(std::string path, int64_t from) : path_(std::move(path)), from_(from) {}
    int open(const char *path, int flags, int mode) const override {
        const int h = pc().open(path, flags, mode);
        // Remembers the handle, because read is given no path to recognise the file by.
        if (h >= 0 && path_ == path)
            failing_ = h;
        return h;
    }
    int read(int handle, void *buffer, unsigned size) const override {
        // Seeking by 0 asks for the position without moving it. A read that would reach past
        // `from_` fails as a whole: with the limit at 1000, asking for 200 bytes at 900 returns
        // none, not the first 100.
        if (handle == failing_ && pc().seek(handle, 0, SEEK_CUR) + int64_t(size) > from_) {
            // Set because the caller's message is expected to contain the system's text for this
            // error.
            errno = EIO;
            return -1;
        }
        return pc().read(handle, buffer, size);
    }
    int write(int handle, const void *buffer, unsigned size) const override { return pc().write(handle, buffer, size); }
    int64_t seek(int handle, int64_t offset, int whence) const override { return pc().seek(handle, offset, whence); }
    int fstat(int handle, struct stat *status) const override { return pc().fstat(handle, status); }
    int close(int handle) const override { return pc().close(handle); }

private:
    static const dashview::FileOps &pc() { return dashview::PcFiles(); }
    std::string path_;
    int64_t from_;
    // Mutable because open is const in the interface; -1 matches no opened handle.
    mutable int failing_ = -1;
};

// What could not be read was written all the same: recovering without it
// would lose those seconds and call them never written.
TEST_F(Recovery, AFailedReadIsToldNotTakenForTheCut) {
    const std::string cut = path("cut-unreadable.mp4"), out = path("out-unreadable.mp4");
    CutAt(path("whole.mp4"), cut, uint64_t(whole_->back().pos));
    // Reads fail from the middle video sample on, well before the real cut, so there is readable
    // data that a careless recovery could return as the whole.
    const FailingReads ops(cut, middle(kVideo).pos);
    try {
        dashview::recovery::Recover(ops, cut, path("reference.mp4"), out);
        ADD_FAILURE() << "a recording that could not be read was recovered";
    } catch (const RecoveryError &e) {
        EXPECT_EQ(e.kind, RecoveryError::Kind::Input);
        EXPECT_NE(std::string(e.what()).find("cannot read " + cut), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(std::strerror(EIO)), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(Recovery, NeverWritesOverItsInputs) {
    std::string cut = path("cut-self.mp4");
    CutAt(path("whole.mp4"), cut, 5000);
    std::vector<uint8_t> before = ReadBytes(cut);
    // Tries the cut recording and then the reference as the output; both must be refused.
    for (const std::string &out : {cut, path("reference.mp4")})
        EXPECT_THROW(recover(cut, out), RecoveryError) << out;
    EXPECT_EQ(ReadBytes(cut), before);
}

TEST_F(Recovery, ChoosesAFinishedRecordingOfTheSameChannel) {
    fs::path folder = TestDir() / "DRIVING";
    fs::create_directories(folder);
    auto name = [&](const char *n) { return (folder / n).string(); };
    // This recording is three minutes older than the one to recover. The two that are nearer in
    // time, at 08:31 and 08:32, are a cut one and one of another channel, so choosing by time
    // alone would fail.
    fs::copy_file(path("reference.mp4"), name("20240517_083000_NF_C1.mp4"), fs::copy_options::overwrite_existing);
    fs::copy_file(path("reference.mp4"), name("20240517_083200_NF_C2.mp4"), fs::copy_options::overwrite_existing);
    CutAt(path("whole.mp4"), name("20240517_083100_NF_C1.mp4"), 30000); // another cut one
    CutAt(path("whole.mp4"), name("20240517_083300_NF_C1.mp4"), 30000); // the one to recover
    std::vector<std::string> all;
    // The list also contains the recording to recover, which must not be chosen as its own
    // reference.
    for (const auto &e : fs::directory_iterator(folder))
        all.push_back(e.path().string());
    EXPECT_EQ(dashview::recovery::ChooseReference(testops::PosixOps(), name("20240517_083300_NF_C1.mp4"), all),
              name("20240517_083000_NF_C1.mp4"));
    // With only another channel on offer the answer is an empty string, not the next best file.
    EXPECT_EQ(dashview::recovery::ChooseReference(testops::PosixOps(), name("20240517_083300_NF_C1.mp4"),
                                                  {name("20240517_083200_NF_C2.mp4")}),
              "");
}

} // namespace

namespace {

TEST_F(Recovery, TellsCutRecordingsFromFinishedOnes) {
    CutAt(path("whole.mp4"), path("check-half.mp4"), 20000);
    CutAt(path("whole.mp4"), path("check-early.mp4"), 44);
    std::vector<uint8_t> zeros = ReadBytes(path("check-half.mp4"));
    // Pads the cut recording with zeros to 131072 bytes, as when a card keeps a file up to the end
    // of its cluster; it must still count as cut.
    zeros.resize(131072);
    WriteBytes(path("check-cluster.mp4"), zeros);
    WriteBytes(path("check-text.mp4"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
    struct Case {
        const char *name;
        bool cut;
    };
    // Text that is no recording and a file that does not exist both give false, so a false answer
    // alone does not mean a finished recording.
    const Case cases[] = {{"whole.mp4", false},        {"check-half.mp4", true},  {"check-early.mp4", true},
                          {"check-cluster.mp4", true}, {"check-text.mp4", false}, {"missing.mp4", false}};
    for (const Case &c : cases)
        EXPECT_EQ(dashview::recovery::IsCutRecording(testops::PosixOps(), path(c.name)), c.cut) << c.name;
}

} // namespace
