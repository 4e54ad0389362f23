/*
 * Reads the kernel's text tables of mounts and swap areas into records and paths. ReadMountTable
 * passes the mountinfo stream to ParseMountInfo, which gives each line to ParseLine and keeps
 * those that parse; a table that cannot be opened gives an empty list, not an error. Unescape
 * serves both tables and runs after a line is split at whitespace, since decoding first would
 * break up paths that hold spaces.
 */
#include "mount_table.h"

#include <array>
#include <fstream>
#include <sstream>

namespace dashview {

namespace {

std::string Unescape(const std::string &field) {
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash counts as an escape only with three octal digits behind it: \040 gives 0 *
        // 64 + 4 * 8 + 0 = 32, a space. Otherwise it is copied like other characters.
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue"
bool ParseLine(const std::string &line, MountRecord *rec) {
    std::istringstream in(line);
    std::string id, parent, devnum, root, point, field;
    if (!(in >> id >> parent >> devnum >> root >> point))
        return false;
    const size_t colon = devnum.find(':');
    if (colon == std::string::npos)
        return false;
    // stoul throws when there are no digits or the number is too large; either way the line is
    // dropped.
    try {
        rec->major = unsigned(std::stoul(devnum.substr(0, colon)));
        rec->minor = unsigned(std::stoul(devnum.substr(colon + 1)));
    } catch (...) {
        return false;
    }
    while (in >> field && field != "-") {
    } // optional fields end at the separator
    std::string fstype, source;
    // If the loop did not stop at the dash, the line ended before its separator.
    if (field != "-" || !(in >> fstype >> source))
        return false;
    rec->root = Unescape(root);
    rec->mountPoint = Unescape(point);
    rec->source = Unescape(source);
    rec->fsType = Unescape(fstype);
    return true;
}

} // namespace

std::vector<MountRecord> ParseMountInfo(std::istream &in) {
    std::vector<MountRecord> mounts;
    std::string line;
    while (std::getline(in, line)) {
        MountRecord rec;
        if (ParseLine(line, &rec))
            mounts.push_back(std::move(rec));
    }
    return mounts;
}

std::vector<MountRecord> ReadMountTable() {
    std::ifstream in("/proc/self/mountinfo");
    return ParseMountInfo(in);
}

bool IsSystemMountPoint(const std::string &mountPoint) {
    static const std::array<const char *, 10> kSystem = {"/",    "/boot", "/boot/efi", "/efi", "/usr",
                                                         "/var", "/home", "/opt",      "/srv", "/nix"};
    // The whole string must match: /boot/efi is found because it has its own entry, not because of
    // /boot.
    for (const char *p : kSystem)
        if (mountPoint == p)
            return true;
    return false;
}

std::vector<std::string> ReadSwapAreas() {
    std::ifstream in("/proc/swaps");
    std::vector<std::string> areas;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string path;
        if (fields >> path)
            areas.push_back(Unescape(path));
    }
    return areas;
}

} // namespace dashview
