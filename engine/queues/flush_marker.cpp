#include "flush_marker.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <new>

namespace dashview {

namespace {
// One address shared by every marker, so copies made by a queue match too.
const char kFlushText[] = "FLUSH";

uint8_t *flush_data() {
    // FFmpeg's data pointer is non-const; nothing ever writes through it
    // because the size is 0 and there is no buffer behind it.
    return reinterpret_cast<uint8_t *>(const_cast<char *>(kFlushText));
}
} // namespace

FlushMarker::FlushMarker() : pkt_(av_packet_alloc()) {
    if (!pkt_)
        throw std::bad_alloc();
    pkt_->data = flush_data();
    pkt_->size = 0;
}

FlushMarker::~FlushMarker() {
    // buf is null, so freeing the packet leaves the text alone.
    av_packet_free(&pkt_);
}

bool FlushMarker::is(const AVPacket *pkt) {
    return pkt && pkt->data == flush_data();
}

} // namespace dashview
