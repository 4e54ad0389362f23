// The media module sits below every reader and writer of a recording: it
// may include its own headers and the standard library, nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The name in `#include "name"`, or "" for any other line.
std::string quoted_include(const std::string &line) {
    const size_t hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line[hash] != '#')
        return "";
    const size_t word = line.find_first_not_of(" \t", hash + 1);
    if (word == std::string::npos || line.compare(word, 7, "include") != 0)
        return "";
    const size_t open = line.find('"', word + 7);
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

TEST(MediaLayering, IncludesNothingFromAbove) {
    const fs::path dir = DASHVIEW_MEDIA_DIR;
    int files = 0;
    for (const auto &entry : fs::directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp")
            continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string name = quoted_include(line);
            if (!name.empty()) {
                EXPECT_TRUE(fs::exists(dir / name)) << entry.path().filename().string() << ":" << number << " includes "
                                                    << name << " from outside media/";
            }
        }
    }
    EXPECT_GT(files, 0) << "no sources in " << dir;
}

} // namespace
