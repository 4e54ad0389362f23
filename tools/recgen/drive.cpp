#include "drive.hpp"

#include <array>
#include <cmath>
#include <iterator>

namespace recgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kGravity = 9.80665;
constexpr double kEarthRadius = 6371000.0;

struct LatLon {
    double lat, lon;
};

// Along Sejong-daero and Hangang-daero, roughly on the road.
constexpr std::array<LatLon, 11> kRoute{{
    {37.57590, 126.97685}, // Gwanghwamun Square
    {37.57140, 126.97690}, // Sejongno intersection
    {37.56650, 126.97800}, // Seoul City Hall
    {37.56000, 126.97520}, // Sungnyemun
    {37.55470, 126.97070}, // Seoul Station
    {37.54100, 126.97170}, // Namyeong
    {37.53470, 126.97310}, // Samgakji
    {37.52700, 126.96400}, // Hangang-ro
    {37.52000, 126.95900}, // Hangang Bridge, north end
    {37.51750, 126.95800}, // Nodeul Island
    {37.51200, 126.95400}, // Noryangjin
}};

constexpr LatLon kParkingLot{37.55515, 126.96905}; // behind Seoul Station

struct SpeedPoint {
    double t, kmh;
};

// One cycle of the speed profile; linear in between. 55 km/h to 0 in
// 2.5 s at 20 s is the hard braking (about 0.6 g).
constexpr std::array<SpeedPoint, 14> kProfile{{
    {0, 0},
    {2, 0},
    {10, 42},
    {16, 50},
    {20, 55},
    {22.5, 0},
    {30, 0},
    {38, 45},
    {50, 60},
    {60, 58},
    {70, 35},
    {78, 40},
    {86, 10},
    {90, 0},
}};

// Seconds of each cycle without a fix: start-up, then an underpass.
constexpr std::array<SpeedPoint, 2> kNoFix{{{0, 2}, {13, 15}}};

double metres_between(LatLon a, LatLon b) {
    double dlat = (b.lat - a.lat) * kPi / 180;
    double dlon = (b.lon - a.lon) * kPi / 180 * std::cos((a.lat + b.lat) / 2 * kPi / 180);
    return kEarthRadius * std::hypot(dlat, dlon);
}

double bearing(LatLon a, LatLon b) {
    double dy = b.lat - a.lat;
    double dx = (b.lon - a.lon) * std::cos(a.lat * kPi / 180);
    double deg = std::atan2(dx, dy) * 180 / kPi;
    return deg < 0 ? deg + 360 : deg;
}

double route_length() {
    double total = 0;
    for (size_t i = 1; i < kRoute.size(); ++i)
        total += metres_between(kRoute[i - 1], kRoute[i]);
    return total;
}

// Metres covered from the start of a cycle to `t` inside it (exact for a
// piecewise-linear speed).
double cycle_distance(double t) {
    double metres = 0;
    for (size_t i = 1; i < kProfile.size() && kProfile[i - 1].t < t; ++i) {
        SpeedPoint a = kProfile[i - 1], b = kProfile[i];
        double end = std::min(t, b.t);
        double v_end = a.kmh + (b.kmh - a.kmh) * (end - a.t) / (b.t - a.t);
        metres += (a.kmh + v_end) / 2 / 3.6 * (end - a.t);
    }
    return metres;
}

// x modulo m, in [0, m) also for negative x.
double wrap(double x, double m) {
    return x - std::floor(x / m) * m;
}

uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

} // namespace

Drive::Drive(uint32_t seed, bool parked) : seed_(seed), parked_(parked) {}

// 2024-05-17 08:30:00, the generator's default start: a recording made then
// begins with the car setting off.
std::time_t Drive::start_time() {
    return 1715934600;
}
double Drive::seconds_at(std::time_t wall) {
    return std::difftime(wall, start_time());
}

double Drive::hard_brake_start() {
    return 20.0;
}
double Drive::cycle_seconds() {
    return kProfile.back().t;
}

float Drive::speed_kmh(double t) const {
    if (parked_)
        return 0;
    double c = wrap(t, cycle_seconds());
    for (size_t i = 1; i < kProfile.size(); ++i)
        if (c <= kProfile[i].t) {
            SpeedPoint a = kProfile[i - 1], b = kProfile[i];
            return float(a.kmh + (b.kmh - a.kmh) * (c - a.t) / (b.t - a.t));
        }
    return 0;
}

double Drive::distance(double t) const {
    double cycles = std::floor(t / cycle_seconds());
    return cycles * cycle_distance(cycle_seconds()) + cycle_distance(t - cycles * cycle_seconds());
}

Position Drive::position(double t) const {
    Position p;
    if (parked_) {
        p = {true, kParkingLot.lat, kParkingLot.lon, 7, 0, 0};
        return p;
    }
    double c = wrap(t, cycle_seconds());
    for (SpeedPoint gap : kNoFix)
        if (c >= gap.t && c < gap.kmh)
            return p; // no fix: position, speed and satellites stay zero
    // The car turns round at either end of the route.
    double length = route_length();
    double along = wrap(distance(t), 2 * length);
    bool back = along > length;
    if (back)
        along = 2 * length - along;
    size_t i = 1;
    double seg = metres_between(kRoute[0], kRoute[1]);
    while (along > seg && i + 1 < kRoute.size()) {
        along -= seg;
        ++i;
        seg = metres_between(kRoute[i - 1], kRoute[i]);
    }
    double f = seg > 0 ? std::min(1.0, along / seg) : 0;
    LatLon a = kRoute[i - 1], b = kRoute[i];
    p.valid = true;
    p.latitude = a.lat + (b.lat - a.lat) * f;
    p.longitude = a.lon + (b.lon - a.lon) * f;
    p.satellites = 8 + int(mix(seed_ ^ uint64_t(int64_t(std::floor(t)))) % 4);
    p.speed_kmh = speed_kmh(t);
    p.heading = float(back ? bearing(b, a) : bearing(a, b));
    return p;
}

double Drive::noise(uint64_t sample, uint64_t axis) const {
    uint64_t h = mix(mix(seed_) ^ mix(sample * 8 + axis));
    return double(h >> 11) / double(1ull << 53) * 2 - 1; // [-1, 1)
}

Motion Drive::motion(double t) const {
    uint64_t sample = uint64_t(std::llround(t * 1000));
    double v = speed_kmh(t);
    // Road vibration grows with speed; a parked car barely moves.
    double shake = parked_ ? 0.004 : 0.01 + v * 0.0006;
    constexpr double dt = 0.05;
    double accel = (speed_kmh(t + dt) - speed_kmh(t - dt)) / 3.6 / (2 * dt) / kGravity;
    double sway = parked_ ? 0 : 0.04 * std::sin(t * 0.7) * std::min(1.0, v / 40);
    Motion m;
    m.x = float(sway + shake * noise(sample, 0));
    m.y = float(accel + shake * noise(sample, 1));
    m.z = float(1.0 + 1.5 * shake * noise(sample, 2));
    m.gyro_x = float(0.5 * noise(sample, 3));
    m.gyro_y = float(0.5 * noise(sample, 4));
    m.gyro_z = float(sway * 20 + 0.5 * noise(sample, 5));
    return m;
}

} // namespace recgen
