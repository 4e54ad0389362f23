// The map view: the page GPSMap.htm beside the program, showing the
// recording's (or trip's) route coloured by speed with its legend, the event
// marks, and a marker at the playback position.
#pragma once

#include "iexplorer_ctrl.h"
#include "map_script.h"
#include "telemetry_presenter.h"
#include "text_data.h"

#include <functional>
#include <vector>

namespace dashview {

class CWndGPSData : public CIExplorerCtrl, public TelemetryView {
    Q_OBJECT
public:
    explicit CWndGPSData(QWidget *parent);

    // A new recording or trip (or none): no marker before its first valid
    // fix, and no marks until SetEventMarks. With none, the page drops the
    // last track, marks and marker and LoadMap gives false, so the window
    // hides the map.
    void ShowTelemetry(const CTextData *telemetry) override;
    void ShowPosition(int64_t positionMs) override { UpdateMap(positionMs); }
    // Loads the page for the current recording (once per recording); false
    // when it has no fixes or the page is missing.
    bool LoadMap();
    void UpdateMap(int64_t positionMs);
    bool MapLoaded() const { return mapLoaded_; }

    // The page; by default GPSMap.htm beside the program, else where it is
    // installed (data_files.h).
    void SetPagePath(const QString &path) { pagePath_ = path; }
    QString PagePath() const;
    // Whether tiles may be fetched; by default a default route on this
    // machine.
    void SetConnectivityTest(std::function<bool()> test) { online_ = std::move(test); }
    bool LoadedOnline() const { return loadedOnline_; }
    // The page's note that it shows the track without tiles, in the
    // window's language; empty: the page's own English note.
    void SetOfflineText(const QString &text) { offlineText_ = text; }
    // The unit of the legend's speed bands (km/h by default); a page shown
    // takes it at once.
    void SetSpeedUnit(SpeedUnit unit);
    // The event recordings and incidents of what is shown, at positions on
    // its timeline; shown now when the page is there, else when it loads.
    void SetEventMarks(std::vector<MapMark> marks);

signals:
    // A point of the route or a mark was clicked: play from there (ms on
    // the timeline of what is shown).
    void seekRequested(qint64 positionMs);

private:
    void OnPageMessage(const QString &text);

    const CTextData *telemetry_ = nullptr; // the engine's, not owned
    bool mapLoaded_ = false;
    bool loadedOnline_ = false;
    // Bumped with each recording so the page is loaded once per recording,
    // not again on every resume from pause.
    quint64 generation_ = 0;
    quint64 loadedGeneration_ = 0;
    QString pagePath_;
    QString offlineText_;
    std::function<bool()> online_;
    MapState state_;
    SpeedUnit unit_ = SpeedUnit::Kmh;
    std::vector<MapMark> marks_;
};

} // namespace dashview
