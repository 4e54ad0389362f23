/*
 * Drives the map page through script calls and turns its click messages into seek requests.
 * ShowTelemetry starts a new generation, LoadMap loads the page once for it and sends track,
 * legend and marks, and UpdateMap sends the call a position needs, if there is one. Marks must be
 * set after ShowTelemetry, which clears them.
 */
#include "wnd_gps_data.h"

#include "data_files.h"

#include <QFileInfo>
#include <QUrlQuery>

#include <utility>

namespace dashview {

namespace {

constexpr QLatin1StringView kSeekMessage{"dashview:seek-ms "};

} // namespace

CWndGPSData::CWndGPSData(QWidget *parent) : CIExplorerCtrl(parent) {
    setObjectName(QStringLiteral("MapView"));
    connect(this, &CIExplorerCtrl::pageMessage, this, &CWndGPSData::OnPageMessage);
}

QString CWndGPSData::PagePath() const {
    if (!pagePath_.isEmpty())
        return pagePath_;
    return FindRuntimeFile(QStringLiteral("GPSMap.htm"), RuntimeFileKind::Data);
}

void CWndGPSData::ShowTelemetry(const CTextData *telemetry) {
    telemetry_ = telemetry;
    // When one recording follows another, mapLoaded_ stays true for the old page; only the
    // differing number tells that the page is stale.
    ++generation_;
    state_ = {};
    marks_.clear();
    if (!telemetry && mapLoaded_) {
        // Hidden now, but the page would show it again until the next
        // recording's page has loaded.
        RunFunction({QStringLiteral("Clear"), {}});
        mapLoaded_ = false;
    }
}

bool CWndGPSData::LoadMap() {
    if (!telemetry_ || telemetry_->gpsFixes.empty()) {
        mapLoaded_ = false;
        return false;
    }
    if (mapLoaded_ && loadedGeneration_ == generation_)
        return true; // resumed from pause: the page and its marker are there
    const QString path = PagePath();
    if (!QFileInfo(path).isFile()) {
        mapLoaded_ = false;
        return false;
    }
    loadedOnline_ = online_ ? online_() : MachineHasDefaultRoute();
    QUrl url = QUrl::fromLocalFile(path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("online"), loadedOnline_ ? QStringLiteral("1") : QStringLiteral("0"));
    // Encoded beforehand because the query reads percent sequences as encoding: a % in the text
    // goes in as %25.
    if (!offlineText_.isEmpty())
        query.addQueryItem(QStringLiteral("offline"), QString::fromLatin1(QUrl::toPercentEncoding(offlineText_)));
    url.setQuery(query);
    if (!Navigate(url)) {
        // A failed load is not counted as done, so the next LoadMap for the same recording tries
        // again.
        mapLoaded_ = false;
        return false;
    }
    RunFunction({QStringLiteral("SetTrack"), {TrackJson(*telemetry_, unit_)}});
    RunFunction({QStringLiteral("SetLegend"), {SpeedLegendJson(unit_)}});
    RunFunction({QStringLiteral("SetMarks"), {MarksJson(*telemetry_, marks_)}});
    loadedGeneration_ = generation_;
    mapLoaded_ = true;
    return true;
}

void CWndGPSData::SetSpeedUnit(SpeedUnit unit) {
    if (unit == unit_)
        return;
    // Stored even when no page is up, since LoadMap builds the track and legend with it.
    unit_ = unit;
    if (mapLoaded_ && loadedGeneration_ == generation_ && telemetry_) {
        RunFunction({QStringLiteral("SetTrack"), {TrackJson(*telemetry_, unit_)}});
        RunFunction({QStringLiteral("SetLegend"), {SpeedLegendJson(unit_)}});
    }
}

void CWndGPSData::SetEventMarks(std::vector<MapMark> marks) {
    marks_ = std::move(marks);
    if (mapLoaded_ && loadedGeneration_ == generation_ && telemetry_)
        RunFunction({QStringLiteral("SetMarks"), {MarksJson(*telemetry_, marks_)}});
}

void CWndGPSData::UpdateMap(int64_t positionMs) {
    if (const auto call = NextMapCall(state_, telemetry_, positionMs))
        RunScript(*call);
}

void CWndGPSData::OnPageMessage(const QString &text) {
    if (!text.startsWith(kSeekMessage))
        return;
    bool ok = false;
    // The rest after the prefix must be a whole number: "dashview:seek-ms 1500" seeks to 1500,
    // while "-5" or "abc" is dropped.
    const qint64 ms = text.mid(kSeekMessage.size()).toLongLong(&ok);
    if (ok && ms >= 0)
        emit seekRequested(ms);
}

} // namespace dashview
