// Which finished recording serves as the reference for a cut one.
#pragma once

#include "file_ops.h"

#include <string>
#include <vector>

namespace dashview::recovery {

// Why `reference` cannot serve `cut`, as far as their names in the camera's
// scheme tell: another channel, or another recording mode (parked footage
// follows settings of its own). Empty when they fit, or when a name is not in
// the scheme (then only the contents can tell).
std::string ReferenceNameMismatch(const std::string &cut, const std::string &reference);

// The recording among `candidates` (paths of the same source) that has the
// cut recording's channel and mode, is finished, and is nearest to it: in
// its folder first, then nearest in time. "" when none is.
std::string ChooseReference(const FileOps &ops, const std::string &cut, const std::vector<std::string> &candidates);

} // namespace dashview::recovery
