// Small helpers of the backup tests: a private folder, file contents, and
// what sha256sum -c says about a checksum file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace backuptest {

// A private folder under TMPDIR, removed with everything in it.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    const std::string &path() const { return path_; }
    std::string Path(const std::string &name) const { return path_ + "/" + name; }
    // Every name in the folder (hidden ones too), sorted.
    std::vector<std::string> Names() const { return NamesIn(path_); }
    static std::vector<std::string> NamesIn(const std::string &folder);

private:
    std::string path_;
};

// Position-dependent bytes, so that misplaced ones show.
std::vector<unsigned char> Pattern(size_t size, uint32_t seed);
std::vector<unsigned char> ReadFile(const std::string &path);
std::string ReadText(const std::string &path);
void WriteText(const std::string &path, const std::string &text);

struct RunResult {
    int exitCode = -1;
    std::string out;
};
// Runs a program (found on PATH) inside `folder`; its standard output.
RunResult RunIn(const std::string &folder, const std::vector<std::string> &argv);

// Standard output of `sha256sum -c FILE` run inside `folder`, as the
// checksum file's names are relative to it; a failure adds its exit code.
std::string Sha256sumCheck(const std::string &folder, const std::string &file);

} // namespace backuptest
