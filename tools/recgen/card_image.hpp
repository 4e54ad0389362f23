// The demo card image: made and filled by the `jekt` tool, as a user would,
// plus one file written through the card library and never closed, as a
// power cut leaves the file being recorded.
#pragma once

#include <cstdint>
#include <string>

namespace recgen {

// Runs `jekt mkcard IMAGE --size <mib>M --force`.
void make_card(const std::string &jekt, const std::string &image, uint64_t mib);

// Runs `jekt put IMAGE FILE CARD_PATH` (CARD_PATH like /DRIVING/name.mp4).
void put_on_card(const std::string &jekt, const std::string &image, const std::string &file,
                 const std::string &card_path);

// Creates CARD_PATH, writes `bytes` of `file` into it and lets go of the
// card without closing the file, so its size is never committed.
void put_uncommitted(const std::string &image, const std::string &file, const std::string &card_path, uint64_t bytes);

} // namespace recgen
