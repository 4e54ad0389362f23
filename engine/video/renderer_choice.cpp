#include "renderer_choice.h"

#include <SDL_opengl.h>

#include <cstring>
#include <string>

namespace dashview {
namespace {

// The OpenGL driver's renderer string, from a small hidden window of its
// own (the panes' windows belong to the host and stay untouched); empty
// when OpenGL cannot be used. Asked once: the driver does not change while
// the process runs.
const std::string &gl_renderer_name() {
    static const std::string name = [] {
        std::string found;
        SDL_Window *w = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!w)
            return found;
        if (SDL_GLContext c = SDL_GL_CreateContext(w)) {
            using GetString = const GLubyte *(APIENTRY *)(GLenum);
            auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
            const GLubyte *s = get ? get(GL_RENDERER) : nullptr;
            if (s)
                found = reinterpret_cast<const char *>(s);
            SDL_GL_DeleteContext(c);
        }
        SDL_DestroyWindow(w);
        return found;
    }();
    return name;
}

} // namespace

bool is_software_gl(const char *gl_renderer) {
    if (!gl_renderer)
        return true;
    for (const char *name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"})
        if (std::strstr(gl_renderer, name))
            return true;
    return false;
}

RendererKind choose_renderer(const char *asked_driver, const char *gl_renderer) {
    if (asked_driver && *asked_driver)
        return SDL_strcasecmp(asked_driver, "software") == 0 ? RendererKind::kSoftware : RendererKind::kAccelerated;
    return !gl_renderer || !*gl_renderer || is_software_gl(gl_renderer) ? RendererKind::kSoftware
                                                                        : RendererKind::kAccelerated;
}

bool software_rendering_chosen() {
    const char *asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool asked_any = asked && *asked;
    return choose_renderer(asked, asked_any ? nullptr : gl_renderer_name().c_str()) == RendererKind::kSoftware;
}

SDL_Renderer *make_renderer(SDL_Window *w) {
    if (software_rendering_chosen()) {
        // Unless told otherwise, SDL shows a software window surface through an
        // OpenGL texture, which is the very cost this choice avoids; shared
        // memory puts the pixels on the X server directly.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        if (SDL_Renderer *r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE))
            return r;
    }
    // SDL_RENDER_DRIVER's renderer, else SDL's first choice (OpenGL).
    SDL_Renderer *r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED);
    return r ? r : SDL_CreateRenderer(w, -1, 0);
}

bool is_software_renderer(SDL_Renderer *r) {
    SDL_RendererInfo info{};
    return r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

} // namespace dashview
