// Imports point down: a file includes only from its own folder or from
// folders of a lower layer, as the README's layout table gives them. The
// table is read from the README itself, so the rule is written once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = DASHVIEW_SOURCE_DIR;

// Folder (first path element) -> layer, from the rows "| `folder/` | N | ... |".
std::map<std::string, int> ReadLayers() {
    std::ifstream readme(kRoot / "README.md");
    std::map<std::string, int> layers;
    for (std::string line; std::getline(readme, line);) {
        std::istringstream row(line);
        std::string bar1, folder, bar2, layer;
        if (!(row >> bar1 >> folder >> bar2 >> layer) || bar1 != "|" || bar2 != "|")
            continue;
        if (folder.size() < 4 || folder.front() != '`' || !folder.ends_with("/`"))
            continue;
        if (layer.find_first_not_of("0123456789") == std::string::npos)
            layers[folder.substr(1, folder.size() - 3)] = std::stoi(layer);
    }
    return layers;
}

// The name in `#include "name"` or `#include <name>`, or empty.
std::string IncludedName(const std::string &line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return {};
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
        return {};
    const size_t open = line.find_first_of("\"<", at + 7);
    if (open == std::string::npos)
        return {};
    const size_t close = line.find_first_of("\">", open + 1);
    return close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
}

bool IsSource(const fs::path &p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".c";
}

std::string FolderOf(const fs::path &relative) {
    return relative.begin()->string();
}

struct Tree {
    std::vector<fs::path> files;                          // relative to the root
    std::map<std::string, std::set<std::string>> folders; // file name -> folders holding one
};

Tree ScanTree(const std::map<std::string, int> &layers) {
    Tree tree;
    for (const auto &[folder, layer] : layers) {
        for (const auto &entry : fs::recursive_directory_iterator(kRoot / folder)) {
            if (!entry.is_regular_file() || !IsSource(entry.path()))
                continue;
            const fs::path relative = fs::relative(entry.path(), kRoot);
            tree.files.push_back(relative);
            tree.folders[entry.path().filename().string()].insert(folder);
        }
    }
    return tree;
}

TEST(Layout, EveryCodeFolderHasItsLayerInTheReadme) {
    const std::map<std::string, int> layers = ReadLayers();
    for (const auto &entry : fs::directory_iterator(kRoot)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name == "tests" || name == "bench" || name.starts_with("build") ||
            name.starts_with("."))
            continue;
        bool hasCode = false;
        for (const auto &file : fs::recursive_directory_iterator(entry.path()))
            hasCode = hasCode || (file.is_regular_file() && IsSource(file.path()));
        if (hasCode) {
            EXPECT_TRUE(layers.count(name)) << name << "/ holds code but has no layer in the README's layout table";
        }
    }
}

TEST(Layout, IncludesPointDown) {
    const std::map<std::string, int> layers = ReadLayers();
    ASSERT_FALSE(layers.empty()) << "no layout table in the README";
    const Tree tree = ScanTree(layers);
    std::ostringstream faults;
    for (const fs::path &file : tree.files) {
        const std::string own = FolderOf(file);
        std::ifstream in(kRoot / file);
        int lineNo = 0;
        for (std::string line; std::getline(in, line);) {
            ++lineNo;
            const std::string name = IncludedName(line);
            if (name.empty())
                continue;
            const auto holders = tree.folders.find(fs::path(name).filename().string());
            // System and library headers, and the file's own folder, are always fine.
            if (holders == tree.folders.end() || holders->second.count(own))
                continue;
            for (const std::string &other : holders->second) {
                if (layers.at(other) >= layers.at(own))
                    faults << file.string() << ":" << lineNo << " includes " << name << " from " << other << "/ (layer "
                           << layers.at(other) << ", not below " << own << "/'s " << layers.at(own) << ")\n";
            }
        }
    }
    EXPECT_TRUE(faults.str().empty()) << faults.str();
}

} // namespace
