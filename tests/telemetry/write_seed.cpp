// Writes a small valid recording, the seed of the telemetry fuzzer's corpus.
#include "mp4_fixture.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    fixture::Recording rec = fixture::Typical(4);
    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(rec.bytes.data(), 1, rec.bytes.size(), f) != rec.bytes.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
