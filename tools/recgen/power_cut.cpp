#include "power_cut.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace recgen {
namespace {

uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

struct MdatBox {
    uint64_t header = 0; // offset of its size field
    uint64_t end = 0;    // first byte after its payload
};

// The mov muxer writes 'ftyp', a small 'free' and then the 'mdat' header with
// a zero size, which only its trailer fills in before the index follows.
MdatBox find_mdat(const std::vector<unsigned char>& file) {
    uint64_t at = 0;
    while (at + 8 <= file.size()) {
        uint64_t size = be32(&file[at]);
        if (std::equal(&file[at + 4], &file[at + 8], "mdat"))
            return {at, size == 0 ? file.size() : at + size};
        if (size < 8)
            break;
        at += size;
    }
    throw std::runtime_error("the recording has no media data box");
}

std::vector<unsigned char> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail())
        throw std::runtime_error("cannot read " + path);
    return data;
}

} // namespace

CutResult cut_recording(const std::string& finished, const std::string& path, CutPoint at) {
    std::vector<unsigned char> file = read_all(finished);
    MdatBox mdat = find_mdat(file);
    uint64_t payload = mdat.header + 8;
    uint64_t cut = at.media_share >= 0
                       ? payload + uint64_t(std::llround(std::clamp(at.media_share, 0.0, 1.0) * double(mdat.end - payload)))
                       : std::min<uint64_t>(at.byte, file.size());
    file.resize(cut);
    // Until the trailer runs, the size field holds the zero the header wrote.
    if (cut <= mdat.end && cut >= mdat.header + 4)
        std::fill(file.begin() + long(mdat.header), file.begin() + long(mdat.header + 4), 0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
    return {cut, mdat.header, mdat.end};
}

CutResult write_cut_recording(const std::string& path, const RecordingOptions& options, CutPoint at) {
    fs::path finished = fs::path(path).concat(".whole.tmp");
    write_recording(finished.string(), options);
    try {
        CutResult r = cut_recording(finished.string(), path, at);
        fs::remove(finished);
        return r;
    } catch (...) {
        fs::remove(finished);
        throw;
    }
}

} // namespace recgen
