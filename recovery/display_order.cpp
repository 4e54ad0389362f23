#include "display_order.h"

#include "recovery.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace dashview::recovery {
namespace {

struct ParserFree {
    void operator()(AVCodecParserContext *p) const { av_parser_close(p); }
};
struct ContextFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};

struct Picture {
    int64_t index; // decoding index, gaps included
    int64_t order; // picture order count
    int segment;   // pictures between two resets of the count
};

std::vector<int64_t> decoding_order(const WalkResult &walk) {
    std::vector<int64_t> shown;
    for (const FoundSample &s : walk.samples)
        if (s.track == 0)
            shown.push_back(s.index);
    return shown;
}

} // namespace

std::vector<int64_t> DisplayIndices(ByteSource &source, const Reference &ref, const WalkResult &walk) {
    const AVCodecParameters *video = ref.tracks[0].parameters.get();
    std::unique_ptr<AVCodecParserContext, ParserFree> parser(av_parser_init(video->codec_id));
    std::unique_ptr<AVCodecContext, ContextFree> context(avcodec_alloc_context3(nullptr));
    if (!parser || !context || avcodec_parameters_to_context(context.get(), video) < 0)
        throw std::bad_alloc();
    parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    std::vector<Picture> pictures;
    std::vector<int64_t> first_index, least_order; // of each segment
    for (const FoundSample &s : walk.samples) {
        if (s.track != 0)
            continue;
        size_t n = 0;
        const uint8_t *p = source.bytes(s.offset, s.size, n);
        if (n != s.size)
            throw RecoveryError(RecoveryError::Kind::Input, "the cut recording could not be read again");
        uint8_t *out = nullptr;
        int out_size = 0;
        parser->output_picture_number = -1;
        av_parser_parse2(parser.get(), context.get(), &out, &out_size, p, int(n), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (parser->output_picture_number < 0)
            return decoding_order(walk); // no count to go by: as decoded
        Picture picture{s.index, int64_t(parser->output_picture_number), int(first_index.size()) - 1};
        // A key picture whose count is at or below every one before it
        // starts the count again: what was before is all shown before it.
        // After a damaged stretch the count has lost its footing: the
        // pictures go on from the index the telemetry gave.
        const bool gap = !pictures.empty() && s.index != pictures.back().index + 1;
        if (picture.segment < 0 || gap || (s.key && picture.order <= least_order.back())) {
            first_index.push_back(s.index);
            least_order.push_back(picture.order);
            ++picture.segment;
        }
        least_order.back() = std::min(least_order.back(), picture.order);
        pictures.push_back(picture);
    }
    // Counts go up by a fixed step per picture: 1 in H.265, 2 in H.264 as
    // encoders set it (or 1 for pictures coded as fields). A few pictures
    // alone would suggest a larger one.
    int64_t step = video->codec_id == AV_CODEC_ID_HEVC ? 1 : 2;
    for (const Picture &p : pictures)
        step = std::gcd(step, p.order - least_order[size_t(p.segment)]);
    std::vector<int64_t> shown;
    for (const Picture &p : pictures)
        shown.push_back(first_index[size_t(p.segment)] +
                        (step ? (p.order - least_order[size_t(p.segment)]) / step : 0));
    return shown;
}

} // namespace dashview::recovery
