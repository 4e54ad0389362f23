// Rechecking an evidence package: every file its manifest names must be
// there with the same SHA-256, the manifest itself must match its line in
// SHA256SUMS, and nothing else may have been added.
#pragma once

#include <string>
#include <vector>

namespace dashview::evidence {

struct VerifyFinding {
    std::string file; // relative to the package
    std::string problem;
};

struct VerifyReport {
    std::string error; // the package cannot be checked at all
    int checked = 0;   // files whose hash matched
    std::vector<VerifyFinding> findings;
    bool ok() const { return error.empty() && findings.empty(); }
};

VerifyReport VerifyPackage(const std::string &folder);

} // namespace dashview::evidence
