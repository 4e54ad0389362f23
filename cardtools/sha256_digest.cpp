/*
 * Computes SHA-256 digests with libavutil and writes them as lines of a checksum list. Data goes
 * in through any number of Update calls, FinishHex closes the digest, and Sha256Line sets the hex
 * beside a file name.
 */
#include "sha256_digest.h"

#include <cstdint>
#include <new>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

namespace dashview::backup {

void Sha256::Free::operator()(AVSHA *sha) const { av_free(sha); }

Sha256::Sha256() : sha_(av_sha_alloc()) {
    if (!sha_)
        throw std::bad_alloc();
    av_sha_init(sha_.get(), 256);
}

Sha256::~Sha256() = default;

void Sha256::Update(const void *data, size_t size) {
    av_sha_update(sha_.get(), static_cast<const uint8_t *>(data), size);
}

std::string Sha256::FinishHex() {
    uint8_t digest[32];
    av_sha_final(sha_.get(), digest);
    // Begins a new digest, so the same object can hash the next input; the final call has used up
    // the old state.
    av_sha_init(sha_.get(), 256);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : digest) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

std::string Sha256Line(std::string_view hex, std::string_view name) {
    std::string escaped;
    bool needsEscape = false;
    for (char c : name) {
        switch (c) {
        case '\\': escaped += "\\\\"; needsEscape = true; break;
        case '\n': escaped += "\\n"; needsEscape = true; break;
        case '\r': escaped += "\\r"; needsEscape = true; break;
        default: escaped += c;
        }
    }
    std::string line = needsEscape ? "\\" : "";
    line.append(hex);
    line += "  ";
    line += escaped;
    line += '\n';
    return line;
}

} // namespace dashview::backup
