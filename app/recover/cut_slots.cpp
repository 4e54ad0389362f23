/*
 * Works on the channel paths of catalogue slots, in which an empty string is a channel without a
 * file. FindCutFiles tests the files once; CutChannels then only looks paths up in its result.
 * WithRecovered pairs its two lists by position.
 */
#include "cut_slots.h"

#include "cut_check.h"

namespace dashview {

std::set<std::string> FindCutFiles(const FileOps &ops, const std::vector<CGroupFile> &entries,
                                   const std::function<bool(const std::string &)> &mayBeCut) {
    std::set<std::string> cut;
    for (const CGroupFile &slot : entries)
        for (const std::string &path : slot.strPath)
            if (!path.empty() && (!mayBeCut || mayBeCut(path)) && recovery::IsCutRecording(ops, path))
                cut.insert(path);
    return cut;
}

QStringList CutChannels(const CGroupFile &slot, const std::set<std::string> &cutFiles) {
    QStringList out;
    for (const std::string &path : slot.strPath)
        if (!path.empty() && cutFiles.count(path))
            out << QString::fromStdString(path);
    return out;
}

QStringList AllChannelFiles(const std::vector<CGroupFile> &entries) {
    QStringList out;
    for (const CGroupFile &slot : entries)
        for (const std::string &path : slot.strPath)
            if (!path.empty())
                out << QString::fromStdString(path);
    return out;
}

CGroupFile WithRecovered(CGroupFile slot, const QStringList &cut, const QStringList &recovered) {
    for (std::string &path : slot.strPath) {
        // With cut {a, b} and recovered {x, ""}, a becomes x, b becomes empty and nFiles drops by
        // one.
        const qsizetype i = cut.indexOf(QString::fromStdString(path));
        if (i < 0)
            continue;
        path = i < recovered.size() ? recovered[i].toStdString() : std::string();
        if (path.empty())
            --slot.nFiles;
    }
    return slot;
}

} // namespace dashview
