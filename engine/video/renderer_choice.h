// Which SDL renderer draws a channel's pictures.
#pragma once

#include <SDL.h>

namespace dashview {

// A renderer for a channel's window that never waits for the vertical
// refresh: the engine thread presents every channel in turn, so a present
// that waits holds back the channels behind it (their clocks fall behind
// and a seek's landing waits a refresh per channel). SDL's first choice
// (OpenGL), or SDL_RENDER_DRIVER's. Measured under Xvfb, SDL's software
// renderer cost as much CPU as OpenGL drawn by Mesa in software, and its
// presents waited longer on a busy X server.
SDL_Renderer *make_renderer(SDL_Window *w);

// Whether `r` is SDL's software renderer, which draws RGB pictures best:
// it would convert a YUV texture at every present.
bool is_software_renderer(SDL_Renderer *r);

} // namespace dashview
