// jekt get: copy one file from a card to the local file system.
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "commands.hpp"
#include "errors.hpp"
#include "library.hpp"
#include "listing.hpp"
#include "output_file.hpp"
#include "progress.hpp"

namespace fs = std::filesystem;

namespace jektcli {
namespace {

constexpr std::string_view kHelp =
    "usage: jekt get DEVICE /FOLDER/NAME [OUT] [--force]\n\n"
    "Copies the card file /FOLDER/NAME to OUT (default: NAME in the current\n"
    "directory; into OUT/NAME when OUT is a directory). The copy is written\n"
    "under a temporary name and renamed when complete.\n\n"
    "A file that was written but never closed gets a whole-cluster size when\n"
    "it is opened: the card library commits it on the card, and that size is\n"
    "what is copied.\n\n"
    "  --force   replace OUT if it exists\n";

constexpr std::array kOptions{OptionDef{"force", false}};
constexpr int kReadChunk = 1 << 20;

fs::path output_path(const ParsedArgs& args, const CardPath& source) {
    if (args.positional.size() < 3)
        return source.name;
    fs::path out = args.positional[2];
    if (fs::is_directory(out))
        out /= source.name;
    return out;
}

uint32_t open_file_size(Card& card, const CardFile& file) {
    stFILE_INFO info{};
    if (CL_Marl_Get_FileInfo(card.dev(), file.fd(), &info) != 0)
        throw Failure("cannot read the size of an open file on " + card.path());
    return info.size;
}

void copy_out(Card& card, const CardFile& file, const std::string& name, uint32_t size,
              OutputFile& out) {
    std::vector<unsigned char> buffer(kReadChunk);
    Progress progress(name, size);
    uint64_t done = 0;
    while (done < size) {
        if (interrupted())
            throw Failure("interrupted; nothing was written");
        int want = int(std::min<uint64_t>(buffer.size(), size - done));
        int got = CL_Marl_File_Read(card.dev(), buffer.data(), want, file.fd());
        if (got < 0 || got > want)
            throw Failure("reading " + name + " failed after " + std::to_string(done) + " bytes");
        if (got == 0)
            throw Failure(name + " ends after " + std::to_string(done) + " of " +
                          std::to_string(size) + " bytes");
        out.write(std::span(buffer.data(), size_t(got)));
        done += uint64_t(got);
        progress.update(done);
    }
}

int run_get(const ParsedArgs& args) {
    CardPath source = parse_card_path(args.positional[1]);
    fs::path out = output_path(args, source);
    bool force = args.has("force");
    if (fs::is_directory(out))
        throw Failure(out.string() + " is a directory");
    if (fs::exists(out) && !force)
        throw Failure(out.string() + " exists (use --force to replace it)");
    catch_interrupts();
    Library library;
    Card card(args.positional[0]);
    folder_info(card, source.folder);
    std::optional<FileEntry> entry = find_file(card, source.folder, source.name);
    if (!entry)
        throw Failure("no file " + source.text() + " on card " + card.path());
    if (entry->size == 0)
        std::fprintf(stderr, "jekt: note: %s was never closed; opening it commits it with a "
                             "whole-cluster size\n", source.text().c_str());
    CardFile file(card, source.text(), "r");
    uint32_t size = open_file_size(card, file);
    OutputFile output(out);
    copy_out(card, file, source.text(), size, output);
    file.close();
    output.commit(force);
    std::printf("%s: %" PRIu32 " bytes to %s\n", source.text().c_str(), size, out.c_str());
    return 0;
}

} // namespace

const Command kGetCommand{"get", "copy a file from a card", kHelp, kOptions, 2, 3, run_get};

} // namespace jektcli
