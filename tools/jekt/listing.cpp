/*
 * Turns the card library's raw folder and file records into FolderInfo and FileEntry values, and
 * splits card paths. Folder totals come from a query per folder, also when all folders are listed.
 * File lists are fetched page by page and handed to a callback, and the search for a single file
 * is built on that same walk. Library errors become Failure, while a malformed path is a
 * UsageError.
 */
#include "listing.hpp"

#include <cstring>

#include "errors.hpp"

namespace jektcli {

namespace {

// A name that fills its whole field has no terminating NUL, so the scan stops at the field's
// capacity.
std::string bounded_string(const char *text, size_t capacity) {
    return std::string(text, strnlen(text, capacity));
}

FolderInfo to_folder(const stDIR_INFO &record, uint64_t total, uint64_t free) {
    return {bounded_string(record.name, sizeof(record.name)), total, free, record.max_files, record.type};
}

} // namespace

FolderInfo folder_info(Card &card, const std::string &folder) {
    stDIR_INFO record{};
    uint64_t total = 0, free = 0;
    int code = CL_Marl_Get_Dir_Info(card.dev(), folder.c_str(), &record, &total, &free);
    if (code == JEKT_E_NO_FOLDER)
        throw Failure("no folder " + folder + " on card " + card.path());
    if (code != JEKT_OK)
        throw Failure("cannot read folder " + folder + " of " + card.path() + ": " + describe_code(code));
    return to_folder(record, total, free);
}

std::vector<FolderInfo> list_folders(Card &card) {
    // The count is one byte, so 255 records always fit.
    std::vector<uint8_t> buffer(1 + 255 * sizeof(stDIR_INFO));
    int code = CL_Marl_Get_Dir_List(card.dev(), buffer.data());
    if (code != JEKT_OK)
        throw Failure("cannot list the folders of " + card.path() + ": " + describe_code(code));
    std::vector<FolderInfo> folders;
    for (size_t i = 0; i < buffer[0]; ++i) {
        // The records start at offset 1, right after the count byte, and so may be misaligned;
        // copying each one out avoids reading it through a misaligned pointer.
        stDIR_INFO record{};
        std::memcpy(&record, buffer.data() + 1 + i * sizeof(stDIR_INFO), sizeof(record));
        // Only the name is taken from the list record. folder_info asks again by name because the
        // total and free byte counts come from that call.
        folders.push_back(folder_info(card, bounded_string(record.name, sizeof(record.name))));
    }
    return folders;
}

void for_each_file(Card &card, const std::string &folder, bool newest_first,
                   const std::function<void(const FileEntry &)> &visit) {
    // Room for a 4-byte header followed by 30 records.
    std::vector<uint8_t> page(sizeof(uint32_t) + kFileListPage * sizeof(stFILE_INFO));
    uint32_t start = 1;
    for (;;) {
        // The page size goes in through the header and is set again for every call, because the
        // same buffer also receives the reply. `start` is passed by address and never changed
        // here, so the walk moves on only as the library advances it; a count of 0 ends it.
        std::memcpy(page.data(), &kFileListPage, sizeof(kFileListPage));
        int count = CL_Marl_Get_FileList(card.dev(), folder.c_str(), &start, page.data(), newest_first ? 1 : 0);
        if (count < 0)
            throw Failure("cannot list folder " + folder + " of " + card.path());
        if (count == 0)
            return;
        // Tested before any record is read, since the buffer holds no more than 30.
        if (uint32_t(count) > kFileListPage)
            throw Failure("the card library returned " + std::to_string(count) + " files for a page of " +
                          std::to_string(kFileListPage));
        for (int i = 0; i < count; ++i) {
            stFILE_INFO info{};
            std::memcpy(&info, page.data() + sizeof(uint32_t) + size_t(i) * sizeof(info), sizeof(info));
            visit({bounded_string(info.name, sizeof(info.name)), info.fd, info.size});
        }
    }
}

// The walk cannot be stopped early, so the whole folder is read even after a match; `found` keeps
// the first one. An empty result means the name is not in the folder.
std::optional<FileEntry> find_file(Card &card, const std::string &folder, std::string_view name) {
    std::optional<FileEntry> found;
    for_each_file(card, folder, false, [&](const FileEntry &entry) {
        if (!found && entry.name == name)
            found = entry;
    });
    return found;
}

// Splits at the last slash: "/REC/clip.avi" has it at index 4, giving folder "REC" and name
// "clip.avi". "/clip.avi" fails because its only slash is at 0, and "/REC/" because nothing
// follows the last slash.
CardPath parse_card_path(std::string_view text) {
    size_t slash = text.rfind('/');
    if (!text.starts_with('/') || slash == 0 || slash + 1 >= text.size())
        throw UsageError("card paths look like /FOLDER/NAME, not " + std::string(text));
    return {std::string(text.substr(1, slash - 1)), std::string(text.substr(slash + 1))};
}

} // namespace jektcli
