// Imports point down: a file includes only from its own folder or from
// folders of a lower layer, as the README's layout table gives them. The
// table is read from the README itself, so the rule is written once. Rows
// of subfolders ("`engine/player/`") layer the parts of one folder among
// themselves.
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

// Folder -> layer, from the rows "| `folder/` | N | ... |"; a subfolder's
// row gives it a layer among its siblings.
std::map<std::string, int> ReadAllLayers() {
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

bool IsSubfolder(const std::string &folder) {
    return folder.find('/') != std::string::npos;
}

// The top folders' layers.
std::map<std::string, int> ReadLayers() {
    std::map<std::string, int> top;
    for (const auto &[folder, layer] : ReadAllLayers())
        if (!IsSubfolder(folder))
            top[folder] = layer;
    return top;
}

// Parent folder -> its subfolders' layers ("engine" -> {"engine/front": 3, ...}).
std::map<std::string, std::map<std::string, int>> ReadPartLayers() {
    std::map<std::string, std::map<std::string, int>> parts;
    for (const auto &[folder, layer] : ReadAllLayers())
        if (IsSubfolder(folder))
            parts[fs::path(folder).parent_path().string()][folder] = layer;
    return parts;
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

bool HoldsCode(const fs::path &dir) {
    for (const auto &file : fs::recursive_directory_iterator(dir))
        if (file.is_regular_file() && IsSource(file.path()))
            return true;
    return false;
}

struct Tree {
    std::vector<std::pair<fs::path, std::string>> files;  // relative to the root, with its folder
    std::map<std::string, std::set<std::string>> folders; // file name -> folders holding one
};

Tree ScanTree(const std::map<std::string, int> &layers) {
    Tree tree;
    for (const auto &[folder, layer] : layers) {
        for (const auto &entry : fs::recursive_directory_iterator(kRoot / folder)) {
            if (!entry.is_regular_file() || !IsSource(entry.path()))
                continue;
            const fs::path relative = fs::relative(entry.path(), kRoot);
            tree.files.emplace_back(relative, folder);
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
        if (HoldsCode(entry.path())) {
            EXPECT_TRUE(layers.count(name)) << name << "/ holds code but has no layer in the README's layout table";
        }
    }
}

// Every include of a file of `layers`' folders that names a file held by
// another of those folders, where that folder's layer is not below the
// including file's.
std::string UpwardIncludes(const std::map<std::string, int> &layers) {
    const Tree tree = ScanTree(layers);
    std::ostringstream faults;
    for (const auto &[file, own] : tree.files) {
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
    return faults.str();
}

TEST(Layout, IncludesPointDown) {
    const std::map<std::string, int> layers = ReadLayers();
    ASSERT_FALSE(layers.empty()) << "no layout table in the README";
    const std::string faults = UpwardIncludes(layers);
    EXPECT_TRUE(faults.empty()) << faults;
}

// A folder whose parts have rows has one for each part that holds code, so
// that a new part cannot slip past the rule.
TEST(Layout, EveryPartOfALayeredFolderHasItsLayer) {
    for (const auto &[parent, parts] : ReadPartLayers()) {
        for (const auto &entry : fs::directory_iterator(kRoot / parent)) {
            const std::string part = parent + "/" + entry.path().filename().string();
            if (entry.is_directory() && HoldsCode(entry.path())) {
                EXPECT_TRUE(parts.count(part)) << part << "/ holds code but has no layer in the README";
            }
        }
    }
}

TEST(Layout, PartsOfAFolderIncludePointDown) {
    const auto parts = ReadPartLayers();
    ASSERT_TRUE(parts.count("engine")) << "no layers for the engine's parts in the README";
    for (const auto &[parent, layers] : parts) {
        SCOPED_TRACE(parent);
        const std::string faults = UpwardIncludes(layers);
        EXPECT_TRUE(faults.empty()) << faults;
    }
}

} // namespace
