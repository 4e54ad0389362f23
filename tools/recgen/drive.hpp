// A made-up drive through central Seoul (Gwanghwamun, City Hall, Seoul
// Station, Yongsan, over the Hangang Bridge to Noryangjin) that the
// telemetry of the generated recordings follows: the car speeds up,
// cruises, brakes hard, waits, drives on, and loses its GPS fix for a few
// seconds now and then. A parked car stands still with a valid fix.
#pragma once

#include <cstdint>
#include <ctime>

namespace recgen {

struct Motion {
    float x = 0, y = 0, z = 0;                // g: lateral, longitudinal (forward +), vertical
    float gyro_x = 0, gyro_y = 0, gyro_z = 0; // deg/s
};

struct Position {
    bool valid = false;   // false: the receiver has no fix ('V')
    double latitude = 0;  // degrees
    double longitude = 0; // degrees
    int satellites = 0;
    float speed_kmh = 0;
    float heading = 0; // degrees clockwise from north
};

class Drive {
public:
    // `seed` varies only the sensor noise; `parked` keeps the car still.
    Drive(uint32_t seed, bool parked);

    // `t` is in seconds since the start of the drive; it may run on for
    // hours either way (the speed profile repeats, the car turns round at
    // route ends).
    float speed_kmh(double t) const;
    Position position(double t) const;
    Motion motion(double t) const;

    // One drive goes on through all wall-clock time, begun at start_time():
    // recordings of consecutive moments continue one another in position,
    // speed and heading. Wall clock as if UTC.
    static std::time_t start_time();
    static double seconds_at(std::time_t wall);

    // Start of the hard-braking in every cycle of the speed profile.
    static double hard_brake_start();
    static double cycle_seconds();

private:
    double distance(double t) const; // metres travelled
    double noise(uint64_t sample, uint64_t axis) const;

    uint32_t seed_;
    bool parked_;
};

} // namespace recgen
