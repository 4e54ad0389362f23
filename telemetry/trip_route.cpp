#include "trip_route.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace dashview {
namespace {

constexpr double kEarthRadiusMetres = 6'371'008.8; // mean radius

struct Point {
    double lat, lon;
    int64_t timeMs;
    float kmh;
};

// Fixes stamped less than a second apart are judged as a second apart: a
// receiver reports once a second, and two at one moment must not be refused
// for a jitter of metres.
bool reachable(const Point &from, const Point &to) {
    const double seconds = std::max(1.0, double(to.timeMs - from.timeMs) / 1000);
    return HaversineMetres(from.lat, from.lon, to.lat, to.lon) / seconds * 3.6 <= kMaxPlausibleKmh;
}

class RouteWalk {
public:
    void Add(const Point &p) {
        if (!last_ || reachable(*last_, p)) {
            Take(p, true);
        } else if (doubt_ && reachable(*doubt_, p)) {
            // The last fix taken was the jump: go on from the one refused.
            --route_.fixes;
            Take(*doubt_, false);
            Take(p, true);
        } else {
            doubt_ = p;
            return;
        }
        doubt_.reset();
    }
    const TripRoute &Route() const { return route_; }

private:
    void Take(const Point &p, bool measure) {
        if (last_ && measure)
            route_.metres += HaversineMetres(last_->lat, last_->lon, p.lat, p.lon);
        if (std::isfinite(p.kmh) && p.kmh <= kMaxPlausibleKmh)
            route_.topKmh = std::max(route_.topKmh, double(p.kmh));
        ++route_.fixes;
        last_ = p;
    }

    TripRoute route_;
    std::optional<Point> last_;
    std::optional<Point> doubt_;
};

} // namespace

double HaversineMetres(double lat1, double lon1, double lat2, double lon2) {
    constexpr double rad = std::numbers::pi / 180;
    const double dlat = (lat2 - lat1) * rad, dlon = (lon2 - lon1) * rad;
    const double a =
        std::pow(std::sin(dlat / 2), 2) + std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::pow(std::sin(dlon / 2), 2);
    return 2 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(a)));
}

bool IsMappableFix(const CGPSData &fix) {
    return fix.IsValid() && std::isfinite(fix.latitude) && std::isfinite(fix.longitude) &&
           std::fabs(fix.latitude) <= 90 && fix.longitude >= -180 && fix.longitude <= 180;
}

TripRoute MeasureRoute(const std::vector<TripPart> &parts) {
    std::vector<Point> points;
    for (const TripPart &part : parts)
        if (part.telemetry)
            for (const CGPSData &fix : part.telemetry->gpsFixes)
                if (IsMappableFix(fix))
                    points.push_back({fix.latitude, fix.longitude, part.startMs + fix.timeMs, fix.speed});
    // An event recording inside a drive repeats moments the drive holds.
    std::stable_sort(points.begin(), points.end(), [](const Point &a, const Point &b) { return a.timeMs < b.timeMs; });
    RouteWalk walk;
    int64_t last = std::numeric_limits<int64_t>::min();
    for (const Point &p : points)
        if (p.timeMs > last) {
            walk.Add(p);
            last = p.timeMs;
        }
    return walk.Route();
}

} // namespace dashview
