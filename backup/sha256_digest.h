// SHA-256 over a stream of bytes (OpenSSL's implementation), and the line a
// checksum file holds in the format `sha256sum -c` reads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace dashview::backup {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void Update(const void *data, size_t size);
    // The digest as 64 lower-case hex digits; the object starts over.
    std::string FinishHex();

private:
    struct Free {
        void operator()(evp_md_ctx_st *ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> ctx_;
};

// "HEX  NAME\n", with NAME (a file beside the checksum file) escaped the way
// sha256sum escapes it: a backslash or newline in it gives a line that starts
// with "\".
std::string Sha256Line(std::string_view hex, std::string_view name);

} // namespace dashview::backup
