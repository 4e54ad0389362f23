// Finding the recording files of a source: the folders of an open card, or a
// folder of the PC.
#pragma once

#include <jekt.h>

#include <string>
#include <vector>

namespace dashview {

// Names asked of the library per listing call.
inline constexpr uint32_t kListingBatch = 30;

// Appends source + "/" + folder + "/" + name for every file of each card
// folder, paging through the library's file list kListingBatch at a time,
// oldest first. Names are taken as the card holds them (no name check); a
// folder that is missing or empty adds nothing. `unclosed`, when given, also
// gets the paths of files the card lists as never closed (size 0): the ones
// a power loss leaves.
void ScanCardFolders(stDEV_DESC *dev, const std::string &source, const std::vector<std::string> &folders,
                     std::vector<std::string> &paths, std::vector<std::string> *unclosed = nullptr);

// Appends the full path of every file of `folder` whose name ends in
// "." + extension (any case) and passes IsRecordingName. With `recursive`,
// subfolders are searched too, but, as with a "*.mp4" search pattern, only
// those whose own names end in that extension. Symbolic links to folders are
// not followed; a folder that cannot be read adds nothing.
void ScanFolder(const std::string &folder, const std::string &extension, bool recursive,
                std::vector<std::string> &paths);

// A card's folders copied to the PC as they are: appends what ScanFolder
// finds (recursively) in each subfolder of `folder` named exactly as one of
// `cardFolders`.
void ScanCopiedCardFolders(const std::string &folder, const std::vector<std::string> &cardFolders,
                           std::vector<std::string> &paths);

} // namespace dashview
