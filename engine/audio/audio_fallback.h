// Which channel count to ask the audio device for when it refuses one.
#pragma once

namespace dashview {

// The next, smaller or more common, channel count to try after the device
// refused `channels`; 0 when nothing is left to try.
int next_channel_count(int channels);

} // namespace dashview
