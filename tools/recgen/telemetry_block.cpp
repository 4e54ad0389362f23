/*
 * Packs one second of telemetry into a fixed-size block: a UDT record, the ACC records, then one
 * GPS record. The Packer appends little-endian bytes at a running offset, and each tag() first
 * checks the size of the record before it. The block starts out zeroed, so whatever follows the
 * last record is padding.
 */
#include "telemetry_block.hpp"

#include <cstring>
#include <stdexcept>

namespace recgen {
namespace {

namespace media = dashview::media;

class Packer {
public:
    explicit Packer(TelemetryBlock &block) : block_(block) {}

    // Opens a record; the one before must have come out at its layout's size.
    void tag(const char (&text)[4]) {
        // Passes on the first call, when offset, start and size are all still 0.
        end_record();
        record_at_ = at_;
        auto kind = media::TelemetryRecordKind(reinterpret_cast<const uint8_t *>(text));
        record_size_ = size_t(media::TelemetryRecordSize(kind));
        bytes(text, media::kRecordTagSize);
    }
    void end_record() const {
        if (at_ - record_at_ != record_size_)
            throw std::logic_error("a telemetry record was packed at a size its layout does not have");
    }
    void i32(int32_t v) { little(uint32_t(v), 4); }
    void f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        little(bits, 4);
    }
    void f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        little(bits, 8);
    }
    // The checked access throws std::out_of_range if the records outgrow the block.
    void u8(uint8_t v) { block_.at(at_++) = v; }
    size_t size() const { return at_; }

private:
    void bytes(const char *p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            u8(uint8_t(p[i]));
    }
    // Lowest byte first, whatever the host's byte order: 0x0102 in two bytes is 02 01.
    void little(uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            u8(uint8_t(v >> (8 * i)));
    }

    TelemetryBlock &block_;
    size_t at_ = 0;
    size_t record_at_ = 0;
    size_t record_size_ = 0;
};

void stamp(Packer &p, std::time_t whole, int32_t micros) {
    p.i32(int32_t(whole));
    p.i32(micros);
}

} // namespace

TelemetryBlock telemetry_block(const Drive &drive, std::time_t start, double drive_time, int second) {
    TelemetryBlock block{};
    Packer p(block);
    std::time_t now = start + second;

    p.tag("UDT");
    p.i32(int32_t(now)); // the viewer skips it; the recorder's clock is a fair guess

    for (int i = 0; i < kAccPerBlock; ++i) {
        // Spreads the samples evenly over the second, starting at 0, and the same offset serves
        // both the stamp and the motion looked up.
        int32_t micros = i * 1000000 / kAccPerBlock;
        Motion m = drive.motion(drive_time + second + micros / 1e6);
        p.tag("ACC");
        stamp(p, now, micros);
        for (float v : {m.x, m.y, m.z, m.gyro_x, m.gyro_y, m.gyro_z})
            p.f32(v);
    }

    Position g = drive.position(drive_time + second);
    p.tag("GPS");
    stamp(p, now, 0);
    p.u8(g.valid ? 'A' : 'V');
    p.f64(g.latitude);
    p.f64(g.longitude);
    p.i32(g.satellites);
    p.f32(g.speed_kmh);
    p.f32(g.heading);

    // No further tag() follows, so the GPS record's size has to be checked here.
    p.end_record();
    return block;
}

} // namespace recgen
