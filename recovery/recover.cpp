/*
 * Runs a recovery as a chain of steps, cheapest refusals first: the paths, the names, then loading
 * the reference, finding the media data, walking it for samples, checking that the video fits and
 * only then writing. The reference supplies track layout and timing to the later steps, and the
 * walk's samples go both into the output and into the report. A refusal at any step leaves as an
 * exception, so a returned report means the output was written. The remaining functions turn the
 * report's byte offsets into seconds and text for the user.
 */
#include "recovery.h"

#include "byte_source.h"
#include "mdat_walk.h"
#include "media_box.h"
#include "rebuild.h"
#include "reference.h"
#include "reference_choice.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>

namespace dashview::recovery {
namespace {

// The output must never be one of the inputs, whatever the spelling, nor
// any other file unless the caller means to replace it. Said before the long
// work; writing claims the name again.
void check_output(const std::string &out, const std::string &cut, const std::string &reference,
                  ExistingOutput existing) {
    // With an error code, equivalent returns false instead of throwing when a path cannot be
    // resolved, as for an output that does not exist yet.
    std::error_code ec;
    for (const std::string &in : {cut, reference})
        if (out == in || std::filesystem::equivalent(out, in, ec))
            throw RecoveryError(RecoveryError::Kind::Output,
                                "the recovered recording must go to a new file, not over " + in);
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // file already there.
    const auto type = std::filesystem::symlink_status(out, ec).type();
    if (existing == ExistingOutput::Refuse && type != std::filesystem::file_type::not_found && !ec)
        throw RecoveryError(RecoveryError::Kind::Output,
                            out + " exists already; the recovered recording goes to a new file");
}

RecoveryReport summarise(const Reference &ref, const WalkResult &walk, const MediaData &media, uint64_t size) {
    RecoveryReport r;
    for (const ReferenceTrack &t : ref.tracks)
        r.tracks.push_back({t.kind, 0, 0});
    // -1 marks a track of which no sample was found; its seconds then stay 0. The walk's track
    // numbers index these vectors directly, so they must be numbers of the reference's tracks.
    std::vector<int64_t> last(ref.tracks.size(), -1);
    for (const FoundSample &s : walk.samples) {
        ++r.tracks[size_t(s.track)].samples;
        last[size_t(s.track)] = s.index;
    }
    for (size_t t = 0; t < ref.tracks.size(); ++t) {
        const ReferenceTrack &rt = ref.tracks[t];
        // Pictures decoded ahead of their showing end that much later.
        const int64_t shown_later = rt.kind == TrackKind::Video ? rt.first_pts - rt.first_dts : 0;
        // The time of the index after the last one is where the last sample ends. It rests on the
        // index, not on the count of samples, so a gap in the indices still counts as time.
        if (last[t] >= 0)
            r.tracks[t].seconds = double(SampleTime(rt, last[t] + 1) + shown_later) * av_q2d(rt.time_base);
        r.duration = std::max(r.duration, r.tracks[t].seconds);
    }
    r.media_start = media.payload;
    r.stopped_at = walk.stopped_at;
    // Keeps written_end from falling before stopped_at, so the unwritten rest is never negative.
    r.written_end = std::max(walk.written_end, walk.stopped_at);
    r.file_size = size;
    r.stop_reason = walk.reason;
    r.resyncs = walk.resyncs;
    r.skipped_bytes = walk.skipped;
    return r;
}

RecoveryReport recover(const FileOps &ops, const std::string &cut, const std::string &reference, const std::string &out,
                       ExistingOutput existing) {
    check_output(out, cut, reference, existing);
    // The names are compared before either file is opened, so a wrong channel or mode is told
    // without any reading.
    if (std::string why = ReferenceNameMismatch(cut, reference); !why.empty())
        throw RecoveryError(RecoveryError::Kind::Mismatch, why);
    Reference ref = LoadReference(ops, reference);
    ByteSource source(ops, cut);
    MediaData media = FindMediaData(source);
    // Past this check the payload begins inside the file, which the subtraction in the next
    // refusal's message relies on, being unsigned.
    if (media.payload >= source.size())
        throw RecoveryError(RecoveryError::Kind::NothingToRecover,
                            "nothing to recover: the power failed right after the media data began, "
                            "before any sample was written");
    WalkResult walk = MdatWalker(source, ref).walk(media.payload);
    if (walk.samples.empty())
        throw RecoveryError(RecoveryError::Kind::NothingToRecover, "nothing to recover: no whole sample in the " +
                                                                       std::to_string(source.size() - media.payload) +
                                                                       " bytes of media data (" + walk.reason + ")");
    // Sound alone, before the first picture, is at most the encoder's
    // priming: nothing a player would show or play.
    if (std::none_of(walk.samples.begin(), walk.samples.end(),
                     [&](const FoundSample &s) { return ref.tracks[size_t(s.track)].kind != TrackKind::Audio; }))
        throw RecoveryError(RecoveryError::Kind::NothingToRecover,
                            "nothing to recover: no whole picture or telemetry block before the cut (" + walk.reason +
                                ")");
    // Must come before writing: a reference that does not fit is then refused while a file at the
    // output's path is still untouched.
    CheckVideoFits(source, ref, walk);
    WriteRebuilt(source, ref, walk, out, existing == ExistingOutput::Replace);
    return summarise(ref, walk, media, source.size());
}

} // namespace

RecoveryReport Recover(const FileOps &ops, const std::string &cut, const std::string &reference, const std::string &out,
                       ExistingOutput existing) {
    // Callers tell the user a RecoveryError; memory running out on a long
    // recording is one more reason to tell, not a crash of the window.
    try {
        return recover(ops, cut, reference, out, existing);
    } catch (const std::bad_alloc &) {
        // Covers every step, not just the writing: LoadReference, too, throws bad_alloc when
        // FFmpeg cannot allocate.
        throw RecoveryError(RecoveryError::Kind::Output, "not enough memory to rebuild " + cut);
    }
}

KeptTime KeptTimeOf(const RecoveryReport &r) {
    KeptTime k;
    k.kept = r.duration;
    // Bytes that gave samples: the stretch walked, less what was skipped, held at 0 by the min
    // because the type is unsigned. With media_start 1000, stopped_at 61000 and 10000 bytes
    // skipped, 50000 were taken; over 10 s kept that is 5000 bytes a second. A written_end of
    // 63000 then gives 0.4 s not written, and the skipped bytes 2 s damaged.
    const uint64_t taken = r.stopped_at - r.media_start - std::min(r.skipped_bytes, r.stopped_at - r.media_start);
    const double per_second = k.kept > 0 ? double(taken) / k.kept : 0;
    // With nothing kept there is no rate to divide by, and both estimates stay 0.
    if (per_second > 0) {
        k.not_written = double(r.written_end - std::min(r.written_end, r.stopped_at)) / per_second;
        k.damaged = double(r.skipped_bytes) / per_second;
    }
    k.written = k.kept + k.not_written;
    // The tracks listed are the reference's, so a reference without telemetry never raises this
    // flag.
    for (const TrackSummary &t : r.tracks)
        k.telemetry_missing = k.telemetry_missing || (t.kind == TrackKind::Telemetry && t.samples == 0);
    return k;
}

std::string DescribeKept(const RecoveryReport &r) {
    const KeptTime k = KeptTimeOf(r);
    char text[256];
    // Anything under 0.05 s would print as 0.0 with one decimal, so it counts as everything kept.
    if (k.not_written < 0.05)
        std::snprintf(text, sizeof text, "kept all %.1f s that were written", k.kept);
    else
        std::snprintf(text, sizeof text, "kept %.1f s of %.1f s; the last %.1f s were not written whole", k.kept,
                      k.written, k.not_written);
    std::string out = text;
    if (r.resyncs) {
        std::snprintf(text, sizeof text, "; %d damaged stretch(es) cost %.1f s", r.resyncs, k.damaged);
        out += text;
    }
    if (k.telemetry_missing)
        out += "; no telemetry was written before the cut";
    return out;
}

std::string DescribeReport(const RecoveryReport &r) {
    // Indexed by the value of TrackKind, so the order must follow that enum.
    static const char *const kNames[] = {"video", "sound", "telemetry"};
    std::string text;
    char line[256];
    for (const TrackSummary &t : r.tracks) {
        std::snprintf(line, sizeof line, "%-10s %8lld samples  %8.3f s\n", kNames[int(t.kind)],
                      static_cast<long long>(t.samples), t.seconds);
        text += line;
    }
    std::snprintf(line, sizeof line, "duration   %.3f s\n", r.duration);
    text += line;
    std::snprintf(line, sizeof line, "stopped at byte %llu of %llu: %s\n",
                  static_cast<unsigned long long>(r.stopped_at), static_cast<unsigned long long>(r.file_size),
                  r.stop_reason.c_str());
    text += line;
    if (r.resyncs) {
        std::snprintf(line, sizeof line, "skipped %d damaged stretch(es), %llu bytes\n", r.resyncs,
                      static_cast<unsigned long long>(r.skipped_bytes));
        text += line;
    }
    return text + DescribeKept(r) + "\n";
}

} // namespace dashview::recovery
