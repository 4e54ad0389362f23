// A file an export writes is made under a hidden temporary name beside its
// destination and linked into place only when whole, so that a cancel or a
// failure leaves nothing a user could take for a finished clip.
#pragma once

#include <string>

struct AVFormatContext;

namespace dashview::evidence {

// Creates ".LEAF.partial-PID-N" exclusively in the destination's folder, with
// mode 0666 less the umask (not mkstemp: its file is the owner's alone, and
// setting the mode after it would mean reading the process's umask, which is
// not safe beside other threads). The descriptor, with `temp` its path; or -1
// with errno set and `temp` empty.
int CreatePartialFile(const std::string &destination, std::string &temp);

// Writes the MP4's trailer and closes its file: 0, or FFmpeg's error code.
int FinishMp4(AVFormatContext *out);

// Syncs the whole partial file and links it to `destination` (a link, unlike
// a rename, never replaces what took the name meanwhile), then drops the
// temporary name. 0, or the errno of the step that failed, with `naming` true
// when it was the link.
int PlacePartialFile(const std::string &temp, const std::string &destination, bool &naming);

// The folder the destination is in, as a message names it ("." for none).
std::string FolderOf(const std::string &destination);

} // namespace dashview::evidence
