#include "power_cut.hpp"
#include "mp4_box.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace recgen {
namespace {

// The mov muxer writes 'ftyp', a small 'free' and then the 'mdat' header with
// a zero size, which only its trailer fills in before the index follows.
dashview::media::Box find_mdat(const std::vector<unsigned char> &file) {
    dashview::media::Box mdat;
    if (!dashview::media::FindBox(file.data(), 0, file.size(), "mdat", mdat))
        throw std::runtime_error("the recording has no media data box");
    return mdat;
}

std::vector<unsigned char> read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail())
        throw std::runtime_error("cannot read " + path);
    return data;
}

} // namespace

CutResult cut_recording(const std::string &finished, const std::string &path, CutPoint at) {
    std::vector<unsigned char> file = read_all(finished);
    dashview::media::Box mdat = find_mdat(file);
    uint64_t payload = mdat.payload();
    uint64_t cut =
        at.media_share >= 0
            ? payload + uint64_t(std::llround(std::clamp(at.media_share, 0.0, 1.0) * double(mdat.end() - payload)))
            : std::min<uint64_t>(at.byte, file.size());
    file.resize(cut);
    // Until the trailer runs, the size field holds the zero the header wrote.
    if (cut <= mdat.end() && cut >= mdat.offset + 4)
        std::fill(file.begin() + long(mdat.offset), file.begin() + long(mdat.offset + 4), 0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
    return {cut, mdat.offset, mdat.end()};
}

CutResult write_cut_recording(const std::string &path, const RecordingOptions &options, CutPoint at) {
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
