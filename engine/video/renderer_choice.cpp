#include "renderer_choice.h"

namespace dashview {

SDL_Renderer *make_renderer(SDL_Window *w) {
  SDL_Renderer *r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED);
  return r ? r : SDL_CreateRenderer(w, -1, 0);
}

bool is_software_renderer(SDL_Renderer *r) {
  SDL_RendererInfo info{};
  return r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

} // namespace dashview
