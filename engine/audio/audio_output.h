// Sound of the slot's first channel: the single SDL audio device, decoding on
// demand inside its callback, resampling to signed 16-bit, drift correction
// against the master clock, volume, and silence at half speed.
#pragma once

#include "audio_channel.h"

#include <SDL.h>

namespace dashview {

// Opens the process's audio device for the wanted layout and rate, falling
// back through fewer channels. Returns the device buffer size in bytes and
// fills `target`, or -1.
int open_audio(AudioChannel &p, const AVChannelLayout *wanted_layout, int wanted_rate, AudioParams *target);

// After the audio decoder (p.audio_dec) is open: opens the device, starts the
// audio packet queue and un-pauses the device. 0, or -1 (no sound then).
int open_audio_stream(AudioChannel &p);

// Aborts the audio queue, closes the device and frees the audio state.
void close_audio_stream(AudioChannel &p);

// SDL's callback; `opaque` is the AudioChannel.
void audio_callback(void *opaque, Uint8 *stream, int len);

// Decodes the next audio frame into p.audio.buffer; bytes ready or < 0.
int decode_audio(AudioChannel &p, double *pts);

// The sample count to produce for a frame of `sample_count` samples so that
// the sound follows the master clock.
int synchronise_audio(AudioChannel &p, int sample_count);

} // namespace dashview
