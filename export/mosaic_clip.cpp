/*
 * Composes up to three channels, with a text band, into one video file. WriteMosaicClip runs a
 * Composer and turns its exceptions into the outcome. Prepare probes the channels, lays the pieces
 * on one timeline and sets up the feeds, the band and the writer; Run then calls Compose for one
 * picture index after another. Compose updates a single reused frame, so a cell is repainted just
 * when its feed gives a different picture.
 */
#include "mosaic_clip.h"

#include "mosaic_band.h"
#include "mosaic_feed.h"
#include "mosaic_writer.h"
#include "telemetry.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace dashview::evidence {
namespace {

// Leaves Run from inside its loops. It is not a std::exception, so the general handler in
// WriteMosaicClip cannot take it for an error.
struct Cancelled {};

// Where each piece lies among the mosaic's pictures.
struct Timeline {
    AVRational fps{30, 1};
    std::vector<int64_t> first; // picture index at each piece's start, and the total last
    // Worked out from the index instead of adding up rounded steps, so rounding errors do not
    // build up: at 30000/1001 pictures a second, picture 30 is at 1001000 us.
    int64_t TimeUs(int64_t index) const { return av_rescale(index, 1000000LL * fps.den, fps.num); }
};

Timeline PlanTimeline(const std::vector<MosaicPiece> &pieces, AVRational fps) {
    Timeline t;
    // An unset or implausible rate, outside 1 to 240, leaves the default of 30.
    if (fps.num > 0 && fps.den > 0 && av_q2d(fps) >= 1 && av_q2d(fps) <= 240)
        t.fps = fps;
    t.first.push_back(0);
    for (const MosaicPiece &p : pieces) {
        // The pictures that start before the piece's end.
        const int64_t lengthUs = std::max<int64_t>(0, p.outMs - p.inMs) * 1000;
        // Rounding up keeps the picture that starts just before the end: 1010 ms at 30 a second is
        // 30.3, so 31 pictures, the last at 1000 ms. A piece that ends at or before its start gets
        // none.
        const int64_t count = av_rescale_rnd(lengthUs, t.fps.num, 1000000LL * t.fps.den, AV_ROUND_UP);
        t.first.push_back(t.first.back() + count);
    }
    return t;
}

// Luma 16 with chroma 128 is black in limited-range YUV; zeros in the chroma planes would give
// green.
void FillDark(AVFrame *f, const MosaicRect &r) {
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane ? 1 : 0;
        for (int row = r.y >> shift; row < (r.y + r.height) >> shift; ++row)
            std::memset(f->data[plane] + size_t(row) * size_t(f->linesize[plane]) + (r.x >> shift), plane ? 128 : 16,
                        size_t(r.width >> shift));
    }
}

// Copies without scaling, so `picture` must already have the size of `r`; Prepare asks the feeds
// for exactly that size.
void Paste(AVFrame *f, const AVFrame *picture, const MosaicRect &r) {
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane ? 1 : 0;
        for (int row = 0; row < r.height >> shift; ++row)
            std::memcpy(f->data[plane] + size_t((r.y >> shift) + row) * size_t(f->linesize[plane]) + (r.x >> shift),
                        picture->data[plane] + size_t(row) * size_t(picture->linesize[plane]),
                        size_t(r.width >> shift));
    }
}

class Composer {
public:
    Composer(const MosaicRequest &r, const MosaicControl &c) : req_(r), control_(c) {}
    MosaicOutcome &outcome() { return outcome_; }
    void Run();

private:
    void Prepare();
    void Compose(size_t piece, int64_t index);

    const MosaicRequest &req_;
    const MosaicControl &control_;
    MosaicOutcome outcome_;
    MosaicGeometry geometry_;
    Timeline timeline_;
    std::array<MosaicRect, 3> pictures_;
    std::vector<CTextData> telemetry_;
    // Feed 0 and the writer get a plain pointer to this. Being declared before them, it is
    // destroyed after them.
    std::shared_ptr<AVCodecParameters> sound_;
    std::array<std::unique_ptr<ChannelFeed>, 3> feeds_;
    // What each cell of frame_ holds now; null means dark.
    std::array<FramePtr, 3> shown_;
    std::unique_ptr<TextBand> band_;
    std::unique_ptr<MosaicWriter> writer_;
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> frame_{nullptr, [](AVFrame *f) { av_frame_free(&f); }};
};

void Composer::Prepare() {
    geometry_ = PlanMosaic(req_.layout, req_.height);
    // A channel is probed until it has a shape, and that shape then serves for all its pieces.
    std::array<std::optional<ChannelShape>, 3> shapes;
    for (size_t ch = 0; ch < 3; ++ch)
        for (const MosaicPiece &p : req_.pieces)
            if (!shapes[ch] && !p.paths[ch].empty())
                shapes[ch] = ProbeChannel(*req_.ops, p.paths[ch]);
    const auto front = std::find_if(shapes.begin(), shapes.end(), [](auto &s) { return s.has_value(); });
    if (front == shapes.end())
        throw std::runtime_error("the range has no pictures of any channel");
    // The first channel with a shape sets the rate for the whole mosaic. Sound, in contrast, is
    // taken from channel 0 or not at all.
    timeline_ = PlanTimeline(req_.pieces, (*front)->fps);
    if (shapes[0] && shapes[0]->sound)
        sound_ = shapes[0]->sound;
    for (const MosaicPiece &p : req_.pieces) {
        // Added even for a piece without a file, because Compose looks telemetry up by piece
        // index.
        telemetry_.emplace_back();
        const auto path = std::find_if(p.paths.begin(), p.paths.end(), [](auto &s) { return !s.empty(); });
        if (path != p.paths.end())
            ExtractTelemetry(*req_.ops, path->c_str(), telemetry_.back()); // what was read before damage is kept
    }
    const int64_t halfUs = timeline_.TimeUs(1) / 2;
    for (size_t ch = 0; ch < 3; ++ch) {
        pictures_[ch] =
            FitPicture(geometry_.cells[ch], shapes[ch] ? shapes[ch]->width : 0, shapes[ch] ? shapes[ch]->height : 0);
        // Without a feed the cell keeps the dark fill given to the whole frame below.
        if (!shapes[ch])
            continue;
        std::vector<FeedPiece> pieces;
        for (size_t k = 0; k < req_.pieces.size(); ++k) {
            const MosaicPiece &p = req_.pieces[k];
            pieces.push_back({p.paths[ch], p.inMs, p.outMs, timeline_.TimeUs(timeline_.first[k])});
        }
        feeds_[ch] = std::make_unique<ChannelFeed>(*req_.ops, std::move(pieces), pictures_[ch].width,
                                                   pictures_[ch].height, halfUs, ch == 0 ? sound_.get() : nullptr);
    }
    band_ = std::make_unique<TextBand>(geometry_.band.width, geometry_.band.height);
    writer_ = std::make_unique<MosaicWriter>(
        req_.destination, MosaicEncoding{geometry_.width, geometry_.height, timeline_.fps, sound_.get(), req_.preset});
    frame_.reset(av_frame_alloc());
    if (!frame_)
        throw std::bad_alloc();
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = geometry_.width;
    frame_->height = geometry_.height;
    if (av_frame_get_buffer(frame_.get(), 0) < 0)
        throw std::bad_alloc();
    FillDark(frame_.get(), {0, 0, geometry_.width, geometry_.height});
}

void Composer::Compose(size_t piece, int64_t index) {
    const int64_t atUs = timeline_.TimeUs(index);
    // The encoder may still hold the last picture's buffers. If so, this copies them, contents
    // included, so the cells not repainted below stay right.
    if (av_frame_make_writable(frame_.get()) < 0)
        throw std::bad_alloc();
    for (size_t ch = 0; ch < 3; ++ch) {
        if (!feeds_[ch])
            continue;
        FramePtr picture = feeds_[ch]->PictureAt(atUs);
        // The same picture as last time, or still none, is already in the frame.
        if (picture == shown_[ch])
            continue;
        if (picture)
            Paste(frame_.get(), picture.get(), pictures_[ch]);
        else
            FillDark(frame_.get(), pictures_[ch]);
        shown_[ch] = std::move(picture);
    }
    const MosaicPiece &p = req_.pieces[piece];
    // Back from mosaic time to the recording's own: with a piece from 5000 ms that starts at
    // 2000000 us, a picture at 2500000 us shows 5500 ms.
    const int64_t positionMs = p.inMs + (atUs - timeline_.TimeUs(timeline_.first[piece])) / 1000;
    band_->Draw(DescribeMoment(p.recordingMs, positionMs, telemetry_[piece], req_.unit), frame_.get(), geometry_.band.x,
                geometry_.band.y);
    // Sound up to the end of this picture's time goes out before the picture, which keeps the two
    // streams close together in the file.
    if (feeds_[0] && sound_)
        for (SoundPacket &s : feeds_[0]->SoundBefore(atUs + timeline_.TimeUs(1)))
            writer_->Sound(s.packet.get());
    writer_->Picture(frame_.get(), index);
}

void Composer::Run() {
    Prepare();
    const int64_t total = timeline_.first.back();
    for (size_t k = 0; k < req_.pieces.size(); ++k)
        for (int64_t index = timeline_.first[k]; index < timeline_.first[k + 1]; ++index) {
            if (control_.cancelled && control_.cancelled())
                throw Cancelled{};
            Compose(k, index);
            ++outcome_.pictures;
            if (control_.progress)
                control_.progress(double(index + 1) / double(std::max<int64_t>(1, total)));
        }
    if (feeds_[0] && sound_) {
        const int64_t endUs = timeline_.TimeUs(total);
        // Packets starting at or after the last picture's end are dropped, so no sound starts once
        // the pictures are over.
        for (SoundPacket &s : feeds_[0]->RestOfSound())
            if (s.packet->pts < endUs)
                writer_->Sound(s.packet.get());
        outcome_.sound = true;
    }
    for (const auto &feed : feeds_)
        if (feed)
            for (const std::string &note : feed->Notes())
                outcome_.notes.push_back(note);
    // Has to follow the last picture and sound packet, as it closes the writing.
    writer_->Finish();
}

} // namespace

MosaicOutcome WriteMosaicClip(const MosaicRequest &request, const MosaicControl &control) {
    struct stat st;
    // lstat also sees a symbolic link that points nowhere, which stat would report as missing.
    if (::lstat(request.destination.c_str(), &st) == 0) {
        MosaicOutcome outcome;
        outcome.error = request.destination + " already exists; a mosaic never replaces a file";
        outcome.errorNumber = EEXIST;
        return outcome;
    }
    Composer composer(request, control);
    MosaicOutcome &outcome = composer.outcome();
    try {
        composer.Run();
    } catch (const MosaicWriteError &e) {
        // The more specific handlers stand before std::exception, which would otherwise catch them
        // first and lose the error number.
        outcome.error = e.what();
        outcome.errorNumber = e.errorNumber;
    } catch (const Cancelled &) {
        outcome.error = "cancelled";
        outcome.cancelled = true;
    } catch (const std::bad_alloc &) {
        outcome.error = "out of memory while making " + request.destination;
        outcome.errorNumber = ENOMEM;
    } catch (const std::exception &e) {
        outcome.error = e.what();
    }
    if (!outcome.ok())
        outcome.sound = false;
    // Copied because `outcome` refers to a member of the local composer, which ends with this
    // call.
    return MosaicOutcome(outcome);
}

} // namespace dashview::evidence
