// A file an export writes is made under a hidden temporary name beside its
// destination and linked into place only when whole, so that a cancel or a
// failure leaves nothing a user could take for a finished clip.
#pragma once

#include <string>

namespace dashview::evidence {

// Creates ".LEAF.partial-PID-N" exclusively in the destination's folder, with
// mode 0666 less the umask (not mkstemp: its file is the owner's alone, and
// setting the mode after it would mean reading the process's umask, which is
// not safe beside other threads). The descriptor, with `temp` its path; or -1
// with errno set and `temp` empty.
int CreatePartialFile(const std::string &destination, std::string &temp);

// The folder the destination is in, as a message names it ("." for none).
std::string FolderOf(const std::string &destination);

} // namespace dashview::evidence
