// Which SDL renderer draws a channel's pictures.
#pragma once

#include <SDL.h>

namespace dashview {

// kAccelerated: the driver asked for, else SDL's first choice (OpenGL).
enum class RendererKind { kAccelerated, kSoftware };

// The renderer to use, from the one asked for by name (SDL_RENDER_DRIVER;
// null or empty when none) and the OpenGL driver's renderer string (null
// when OpenGL cannot be used). An OpenGL that itself draws in software
// (Mesa's llvmpipe, softpipe or swrast, as under Xvfb) costs more CPU than
// SDL's software renderer for the same pictures, and adds threads of its own.
RendererKind choose_renderer(const char *asked_driver, const char *gl_renderer);

// Whether an OpenGL renderer string names a driver that rasterises on the CPU.
bool is_software_gl(const char *gl_renderer);

// A renderer for a channel's window that never waits for the vertical
// refresh: the engine thread presents every channel in turn, so a present
// that waits holds back the channels behind it (their clocks fall behind
// and a seek's landing waits a refresh per channel). Chosen by
// choose_renderer; OpenGL is asked once per process which driver it has.
SDL_Renderer *make_renderer(SDL_Window *w);

// Whether choose_renderer picks the software renderer in this process.
bool software_rendering_chosen();

// Whether `r` is SDL's software renderer, which draws RGB pictures best:
// it would convert a YUV texture at every present.
bool is_software_renderer(SDL_Renderer *r);

} // namespace dashview
