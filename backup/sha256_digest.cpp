/*
 * Feeds bytes through one OpenSSL digest context and formats the result as a checksum line. The
 * constructor leaves the context ready for Update, and FinishHex readies it again, so one object
 * can hash several streams in turn.
 */
#include "sha256_digest.h"

#include <new>

#include <openssl/evp.h>

namespace dashview::backup {

// OpenSSL's digest uses the processor's SHA instructions where there are
// any: a copy is hashed twice, and a portable implementation would set the
// pace of the whole backup.
void Sha256::Free::operator()(EVP_MD_CTX *ctx) const {
    EVP_MD_CTX_free(ctx);
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    // If the setup fails after the context was made, ctx_ still frees it as the exception leaves.
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

Sha256::~Sha256() = default;

void Sha256::Update(const void *data, size_t size) {
    EVP_DigestUpdate(ctx_.get(), data, size);
}

std::string Sha256::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_.get(), digest, &length);
    // A finished context takes no more data until it is initialised again.
    EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

std::string Sha256Line(std::string_view hex, std::string_view name) {
    std::string escaped;
    bool needsEscape = false;
    for (char c : name) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            needsEscape = true;
            break;
        case '\n':
            escaped += "\\n";
            needsEscape = true;
            break;
        case '\r':
            escaped += "\\r";
            needsEscape = true;
            break;
        default:
            escaped += c;
        }
    }
    // The leading backslash tells sha256sum to undo the escapes: the name a\b gives \HEX, two
    // spaces, then a\\b.
    std::string line = needsEscape ? "\\" : "";
    line.append(hex);
    line += "  ";
    line += escaped;
    line += '\n';
    return line;
}

} // namespace dashview::backup
