// Entry points of a channel player's threads and the stream set-up they
// share.
#pragma once

namespace dashview {

struct ChannelPlayer;

int run_read_thread(void *player);
int run_video_thread(void *player);
int run_refresh_thread(void *player);

// Opens the decoder of stream `index` and starts what consumes it (the video
// thread, or the audio output). 0 or -1.
int open_stream(ChannelPlayer &p, int index);
// Stops the consumer of stream `index` and forgets the stream; the decoder
// itself is freed with the player, since a capture may still read it.
void close_stream(ChannelPlayer &p, int index);

} // namespace dashview
