#include "media_box.h"

#include "recovery.h"

#include <cctype>
#include <cstring>

namespace dashview::recovery {
namespace {

bool box_type(const uint8_t *p)
{
    for (int i = 0; i < 4; ++i)
        if (!std::isalnum(p[i]) && p[i] != ' ')
            return false;
    return true;
}

} // namespace

MediaData FindMediaData(ByteSource &source)
{
    uint64_t at = 0;
    for (int boxes = 0; boxes < 16; ++boxes) {
        size_t n = 0;
        const uint8_t *p = source.bytes(at, 16, n);
        if (n < 8) {
            if (at == 0)
                throw RecoveryError(RecoveryError::Kind::Input, "the file is empty");
            throw RecoveryError(RecoveryError::Kind::NothingToRecover,
                                "nothing to recover: the file ends before its media data begins");
        }
        if (!box_type(p + 4) || (at == 0 && std::memcmp(p + 4, "ftyp", 4)))
            throw RecoveryError(RecoveryError::Kind::Input, "the file is not an MP4 recording");
        uint64_t size = ReadBigEndian(p, 4), header = 8;
        if (size == 1) {
            if (n < 16)
                throw RecoveryError(RecoveryError::Kind::NothingToRecover,
                                    "nothing to recover: the file ends in the media data's header");
            size = ReadBigEndian(p + 8, 8);
            header = 16;
        }
        if (!std::memcmp(p + 4, "moov", 4))
            throw RecoveryError(RecoveryError::Kind::Input,
                                "the recording has its index: it was not cut and plays as it is");
        if (!std::memcmp(p + 4, "mdat", 4)) {
            // A finished recording may keep its index after the media data.
            size_t m = 0;
            const uint8_t *next = size >= header && at + size + 8 <= source.size() ? source.bytes(at + size, 8, m) : nullptr;
            if (next && m == 8 && !std::memcmp(next + 4, "moov", 4))
                throw RecoveryError(RecoveryError::Kind::Input,
                                    "the recording has its index: it was not cut and plays as it is");
            return {at + header, source.size()};
        }
        if (size < header)
            throw RecoveryError(RecoveryError::Kind::Input, "the file's box structure is damaged before its media data");
        at += size;
    }
    throw RecoveryError(RecoveryError::Kind::Input, "the file has no media data box");
}

} // namespace dashview::recovery
