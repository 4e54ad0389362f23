// Which recordings of a catalogue a power loss cut, found once per source so
// the list can mark them and playing one can offer to recover it.
#pragma once

#include "file_ops.h"
#include "group_file.h"

#include <QStringList>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace dashview {

// The channel files of `entries` that were never finished (no index), of
// those `mayBeCut` lets through (all when it is empty).
std::set<std::string> FindCutFiles(const FileOps &ops, const std::vector<CGroupFile> &entries,
                                   const std::function<bool(const std::string &)> &mayBeCut = {});

// The channel files of `slot` that are among `cutFiles`, by channel.
QStringList CutChannels(const CGroupFile &slot, const std::set<std::string> &cutFiles);

// Every channel file of `entries`: the candidates for a recovery's reference.
QStringList AllChannelFiles(const std::vector<CGroupFile> &entries);

// `slot` with each of `cut` replaced by the file recovered from it (same
// order); a channel that was not recovered is left out, so the slot plays
// what could be brought back.
CGroupFile WithRecovered(CGroupFile slot, const QStringList &cut, const QStringList &recovered);

} // namespace dashview
