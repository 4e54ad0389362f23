/*
 * Creates a window's SDL renderer, preferring SDL's own software renderer when OpenGL itself would
 * draw in software. The first OpenGL renderer made without a driver hint is probed through its
 * renderer string, and the answer is kept in g_gl_kind for later windows. A driver hint from the
 * user skips both the probe and the replacement.
 */
#include "renderer_choice.h"

#include <atomic>
#include <cstring>

namespace dashview {
namespace {

constexpr unsigned kGlRenderer = 0x1F01; // glGetString's GL_RENDERER

// Mesa's software rasterisers, as their renderer strings name them.
bool gl_draws_in_software() {
  using GetString = const unsigned char *(*)(unsigned);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const char *name = get ? reinterpret_cast<const char *>(get(kGlRenderer)) : nullptr;
  // No name counts as hardware, so the renderer already made is kept.
  if (!name)
    return false;
  for (const char *soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (std::strstr(name, soft))
      return true;
  return false;
}

int driver_index(const char *name) {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info{};
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, name) == 0)
      return i;
  }
  return -1;
}

bool is_opengl(SDL_Renderer *r) {
  // Comparing six characters also matches SDL's "opengles" and "opengles2" drivers.
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(r, &info) == 0 && std::strncmp(info.name, "opengl", 6) == 0;
}

// Learnt from the first OpenGL renderer made: the same for every window.
enum GlKind { kUnknown, kHardware, kSoftware };
std::atomic<int> g_gl_kind{kUnknown};

} // namespace

SDL_Renderer *make_renderer(SDL_Window *w) {
  const char *hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool chosen_by_user = hint && *hint;
  const int software = driver_index("software");
  // If this creation fails, control falls through to the ordinary choice below.
  if (!chosen_by_user && g_gl_kind.load() == kSoftware && software >= 0)
    if (SDL_Renderer *r = SDL_CreateRenderer(w, software, 0))
      return r;
  SDL_Renderer *r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED);
  if (!r)
    r = SDL_CreateRenderer(w, -1, 0);
  if (!r || chosen_by_user || g_gl_kind.load() != kUnknown || !is_opengl(r))
    return r;
  // The new renderer's context is current on this thread.
  g_gl_kind = gl_draws_in_software() ? kSoftware : kHardware;
  if (g_gl_kind.load() == kHardware || software < 0)
    return r;
  // SDL allows one renderer per window, so the old one has to go before its replacement is made.
  SDL_DestroyRenderer(r);
  if (SDL_Renderer *s = SDL_CreateRenderer(w, software, 0))
    return s;
  // The first renderer is already gone, so any driver SDL can start is accepted here.
  return SDL_CreateRenderer(w, -1, 0);
}

bool is_software_renderer(SDL_Renderer *r) {
  SDL_RendererInfo info{};
  return r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

} // namespace dashview
