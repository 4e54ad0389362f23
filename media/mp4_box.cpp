/*
 * Walks size-prefixed boxes within a byte range. ReadBoxHeader checks one header against the end
 * of its parent, ChildBoxes steps from box to box by the sizes that passed, and FindBox narrows
 * the range to the matched box's payload for each further step of a path. An accepted size covers
 * at least the 8-byte header and fits the parent, so a walk moves forward and stays in range.
 */
#include "mp4_box.h"

#include <algorithm>
#include <cstring>

namespace dashview::media {

bool Box::is(const char *name) const {
    return std::memcmp(type, name, sizeof type) == 0;
}

BoxStatus ReadBoxHeader(const uint8_t *p, size_t available, uint64_t at, uint64_t end, Box &box) {
    box = Box{};
    box.offset = at;
    const uint64_t room = at < end ? end - at : 0;
    if (room == 0)
        return BoxStatus::End;
    const uint64_t readable = std::min<uint64_t>(available, room);
    if (readable < kBoxHeaderSize)
        return BoxStatus::Truncated;
    std::memcpy(box.type, p + 4, sizeof box.type);
    box.size = ReadBigEndian(p, 4);
    box.header = kBoxHeaderSize;
    if (box.size == 0) {
        box.toEnd = true;
        box.size = room;
        return BoxStatus::Ok;
    }
    if (box.size == 1) {
        box.large = true;
        if (readable < kLargeBoxHeaderSize)
            return BoxStatus::Truncated;
        box.size = ReadBigEndian(p + 8, 8);
        box.header = kLargeBoxHeaderSize;
    }
    // A 64-bit size has to cover 16 bytes: 12 written in the large form is refused here.
    if (box.size < box.header)
        return BoxStatus::TooSmall;
    // Comparing with the room left avoids offset + size, which a huge 64-bit size could overflow.
    if (box.size > room)
        return BoxStatus::PastParent;
    return BoxStatus::Ok;
}

bool ChildBoxes::next(Box &box) {
    // The first status other than Ok sticks, so further calls keep returning false.
    if (status_ != BoxStatus::Ok)
        return false;
    const uint64_t left = at_ < end_ ? end_ - at_ : 0;
    status_ = ReadBoxHeader(data_ + at_, size_t(std::min<uint64_t>(left, kLargeBoxHeaderSize)), at_, end_, box);
    if (status_ != BoxStatus::Ok)
        return false;
    at_ = box.end();
    return true;
}

bool FindBox(const uint8_t *data, uint64_t begin, uint64_t end, std::string_view path, Box &box) {
    for (;;) {
        const size_t slash = path.find('/');
        const std::string_view step = path.substr(0, slash);
        // This also refuses an empty step, such as the one after the slash in "moov/".
        if (step.size() != sizeof box.type)
            return false;
        ChildBoxes children(data, begin, end);
        bool found = false;
        while (!found && children.next(box))
            found = std::memcmp(box.type, step.data(), sizeof box.type) == 0;
        if (!found)
            return false;
        if (slash == std::string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
        begin = box.payload();
        end = box.end();
    }
}

} // namespace dashview::media
