/*
 * Rehashes what a package's manifest lists and collects each mismatch as a finding, so one run
 * shows all of them. A manifest that cannot be opened or parsed ends the check early with only
 * `error` set. Otherwise its own hash is compared with SHA256SUMS, then each listed file is
 * hashed, and last the folder is walked for files nobody named. The set `named` links the last two
 * steps.
 */
#include "package_verify.h"

#include "package_files.h"
#include "package_manifest.h"

#include <QFile>

#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>

namespace dashview::evidence {
namespace {

namespace fs = std::filesystem;

inline constexpr const char *kSumsName = "SHA256SUMS";

// A manifest can be edited too: a name it gives must stay in the package.
std::string Inside(const std::string &folder, const std::string &relative) {
    // "clips/a.mp4" is joined in two steps, "clips" and then "a.mp4", so PathInFolder sees each
    // part by itself. The caller catches std::invalid_argument as the refusal of a name.
    std::string path = folder;
    std::istringstream parts(relative);
    for (std::string part; std::getline(parts, part, '/');)
        path = PathInFolder(path, part);
    return path;
}

// The manifest's own hash, from SHA256SUMS: a manifest edited to match a
// changed file no longer matches that.
void CheckManifestSum(const std::string &folder, VerifyReport &report) {
    QFile sums(QString::fromStdString(folder + "/" + kSumsName));
    if (!sums.open(QIODevice::ReadOnly)) {
        report.findings.push_back({kSumsName, "cannot be read: " + sums.errorString().toStdString()});
        return;
    }
    const std::string suffix = std::string("  ") + kManifestName;
    while (!sums.atEnd()) {
        const std::string line = sums.readLine().trimmed().toStdString();
        // The exact length means nothing but 64 characters stands before the suffix, so substr(0,
        // 64) below is the whole hash.
        if (line.size() != 64 + suffix.size() || !line.ends_with(suffix))
            continue;
        const std::string hash = HashFile(folder + "/" + kManifestName);
        if (hash != line.substr(0, 64))
            report.findings.push_back(
                {kManifestName, "changed: its SHA-256 is " + hash + ", " + kSumsName + " says " + line.substr(0, 64)});
        // The first line that names the manifest decides, match or not; the finding after the loop
        // is for a list without such a line.
        return;
    }
    report.findings.push_back({kSumsName, std::string("does not name ") + kManifestName});
}

} // namespace

VerifyReport VerifyPackage(const std::string &folder) {
    VerifyReport report;
    QFile file(QString::fromStdString(folder + "/" + kManifestName));
    if (!file.open(QIODevice::ReadOnly)) {
        report.error = "cannot read " + folder + "/" + kManifestName + ": " + file.errorString().toStdString();
        return report;
    }
    const std::vector<HashedFile> files = HashedFilesOf(file.readAll(), &report.error);
    if (!report.error.empty())
        return report;

    CheckManifestSum(folder, report);
    // Neither file is expected in the manifest's list, so both start in the set or the walk would
    // call them added.
    std::set<std::string> named = {kManifestName, kSumsName};
    for (const HashedFile &f : files) {
        // Inserted before the path is checked, so a refused or unreadable name gets one finding
        // and is not also reported as added.
        named.insert(f.file);
        std::string path;
        try {
            path = Inside(folder, f.file);
        } catch (const std::invalid_argument &e) {
            report.findings.push_back({f.file, e.what()});
            continue;
        }
        std::string why;
        const std::string hash = HashFile(path, &why);
        // An empty hash is the sign of a failed read, so it must be tested before the comparison,
        // which would call the file changed.
        if (hash.empty())
            report.findings.push_back({f.file, "cannot be read: " + why});
        else if (hash != f.sha256)
            report.findings.push_back({f.file, "changed: its SHA-256 is " + hash + ", the manifest says " + f.sha256});
        else
            ++report.checked;
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory())
            continue;
        // Names are compared relative to the package, the form the manifest uses.
        const std::string relative = fs::relative(it->path(), folder).string();
        if (!named.count(relative))
            report.findings.push_back({relative, "added: the manifest does not name it"});
    }
    return report;
}

} // namespace dashview::evidence
