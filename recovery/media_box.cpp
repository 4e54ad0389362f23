/*
 * Steps from one top-level box header to the next, starting at byte 0, until it meets the media
 * data, then returns where the samples start and the file's size as their end. Each way of not
 * getting there throws a RecoveryError whose kind carries meaning: IsCutRecording counts
 * NothingToRecover as cut and the other kinds as not cut. The order of the tests therefore decides
 * the answer for a damaged file.
 */
#include "media_box.h"

#include "mp4_box.h"
#include "recovery.h"

#include <cctype>
#include <cstring>

namespace dashview::recovery {
namespace {

bool box_type(const uint8_t *p) {
    for (int i = 0; i < 4; ++i)
        if (!std::isalnum(p[i]) && p[i] != ' ')
            return false;
    return true;
}

} // namespace

MediaData FindMediaData(ByteSource &source) {
    uint64_t at = 0;
    // Bounds the walk: sixteen boxes without media data end in the error after the loop.
    for (int boxes = 0; boxes < 16; ++boxes) {
        size_t n = 0;
        const uint8_t *p = source.bytes(at, media::kLargeBoxHeaderSize, n);
        // A box that ends exactly at the file's end leads here with n at 0 and p null, so this
        // test must come before p is read.
        if (n < media::kBoxHeaderSize) {
            if (at == 0)
                throw RecoveryError(RecoveryError::Kind::Input, "the file is empty");
            throw RecoveryError(RecoveryError::Kind::NothingToRecover,
                                "nothing to recover: the file ends before its media data begins");
        }
        if (!box_type(p + 4) || (at == 0 && std::memcmp(p + 4, "ftyp", 4)))
            throw RecoveryError(RecoveryError::Kind::Input, "the file is not an MP4 recording");
        media::Box box;
        const media::BoxStatus status = media::ReadBoxHeader(p, n, at, source.size(), box);
        if (status == media::BoxStatus::Truncated)
            throw RecoveryError(RecoveryError::Kind::NothingToRecover,
                                "nothing to recover: the file ends in the media data's header");
        if (box.is("moov"))
            throw RecoveryError(RecoveryError::Kind::Input,
                                "the recording has its index: it was not cut and plays as it is");
        if (box.is("mdat")) {
            // The size of a cut recording's media data was never set, so only
            // a finished one has a box after it: its index, perhaps.
            size_t m = 0;
            const uint8_t *next = status == media::BoxStatus::Ok && !box.toEnd && box.end() + 8 <= source.size()
                                      ? source.bytes(box.end(), 8, m)
                                      : nullptr;
            if (next && m == 8 && !std::memcmp(next + 4, "moov", 4))
                throw RecoveryError(RecoveryError::Kind::Input,
                                    "the recording has its index: it was not cut and plays as it is");
            // Reached also when the box's size runs past the end of the file, because mdat is
            // tested before PastParent.
            return {box.payload(), source.size()};
        }
        // A box ahead of the media data claims more bytes than the file holds, so the cut fell
        // inside it.
        if (status == media::BoxStatus::PastParent)
            throw RecoveryError(RecoveryError::Kind::NothingToRecover,
                                "nothing to recover: the file ends before its media data begins");
        if (status != media::BoxStatus::Ok || box.toEnd)
            throw RecoveryError(RecoveryError::Kind::Input,
                                "the file's box structure is damaged before its media data");
        at = box.end();
    }
    throw RecoveryError(RecoveryError::Kind::Input, "the file has no media data box");
}

} // namespace dashview::recovery
