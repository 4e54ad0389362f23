// The playback speeds: the front's speed modes, the factor by which each
// stretches presentation times, and when a speed is too fast to decode
// every picture. Modes 1 and 2 (half and normal speed) keep their numbers.
#pragma once

namespace dashview {

enum { SPEED_HALF = 1, SPEED_NORMAL = 2, SPEED_2X = 3, SPEED_4X = 4, SPEED_8X = 5, SPEED_16X = 6 };

// Pictures per picture interval of the recording: 0.5 for SPEED_HALF, 16
// for SPEED_16X; 0 for a number that is no mode.
double speed_rate(int mode);
// The factor presentation times are stretched by (1 / rate); 1 for a
// number that is no mode.
double speed_factor_of(int mode);
// The mode playing at `rate` (0.5, 1, 2, 4, 8 or 16); 0 for another rate.
int speed_mode_of_rate(double rate);
// At 8x and faster only key frames are decoded: no machine this plays on
// decodes three channels at 240 pictures a second, and leaving out whole
// groups of pictures keeps every picture shown exact.
bool fast_forward(double factor);

} // namespace dashview
