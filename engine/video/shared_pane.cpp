/*
 * Draws and shows a pane through memory the X server reads directly. open_shared_pane sets up the
 * shared image, an SDL surface over its pixels and a software renderer on that surface, so
 * whatever the renderer draws is already in the image. put_shared_pane then only queues a copy
 * request, and wait_for_shared_panes must come before the next drawing, or the server may copy a
 * half-changed picture. File-wide counters tell which puts are known to be finished.
 */
#include "shared_pane.h"

#include "host_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <memory>

namespace dashview {

struct SharedPane {
    Display *display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage *image = nullptr;
    XShmSegmentInfo shm{};
    bool attached = false;
    SDL_Surface *surface = nullptr;
    SDL_Renderer *renderer = nullptr;
    // Value of puts_made after this pane's last put; 0 before the first, so there is nothing to
    // wait for.
    uint64_t put_serial = 0;
};

namespace {

// Puts on any pane's connection, and how many of them the server is known
// to have copied; every pane shares SDL's one connection.
uint64_t puts_made = 0;
uint64_t puts_done = 0;

// The memory the server reads the picture from; false when it cannot share
// it (it then says so through an X error).
bool attach_memory(SharedPane &pane, const XWindowAttributes &a, int width, int height) {
    pane.image = XShmCreateImage(pane.display, a.visual, unsigned(a.depth), ZPixmap, nullptr, &pane.shm,
                                 unsigned(width), unsigned(height));
    if (!pane.image || pane.image->bits_per_pixel != 32)
        return false;
    // The image was made without data, which gives the row length needed to size the segment.
    pane.shm.shmid = shmget(IPC_PRIVATE, size_t(pane.image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
    if (pane.shm.shmid < 0)
        return false;
    void *memory = shmat(pane.shm.shmid, nullptr, 0);
    // Gone as soon as both sides let go of it, the server included, whatever
    // way this process ends.
    shmctl(pane.shm.shmid, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void *>(-1))
        return false;
    pane.shm.shmaddr = pane.image->data = static_cast<char *>(memory);
    pane.shm.readOnly = False;
    pane.attached = x11_calls_succeed(pane.display, [&] { XShmAttach(pane.display, &pane.shm); });
    return pane.attached;
}

bool make_renderer(SharedPane &pane, const XWindowAttributes &a, int width, int height) {
    // The surface must have the visual's own channel layout, because the server copies the pixels
    // as they are; the alpha mask is 0 as a visual has none.
    const Uint32 format = SDL_MasksToPixelFormatEnum(32, Uint32(a.visual->red_mask), Uint32(a.visual->green_mask),
                                                     Uint32(a.visual->blue_mask), 0);
    if (format == SDL_PIXELFORMAT_UNKNOWN)
        return false;
    pane.surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pane.image->data, width, height, 32, pane.image->bytes_per_line, format);
    if (!pane.surface)
        return false;
    pane.renderer = SDL_CreateSoftwareRenderer(pane.surface);
    pane.gc = pane.renderer ? XCreateGC(pane.display, pane.window, 0, nullptr) : nullptr;
    return pane.gc != nullptr;
}

} // namespace

SharedPane *open_shared_pane(SDL_Window *window, int width, int height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (width <= 0 || height <= 0 || !window || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11 || !XShmQueryExtension(info.info.x11.display))
        return nullptr;
    auto pane = std::make_unique<SharedPane>();
    pane->display = info.info.x11.display;
    pane->window = info.info.x11.window;
    XWindowAttributes a{};
    bool ok = false;
    if (!x11_calls_succeed(pane->display, [&] { ok = XGetWindowAttributes(pane->display, pane->window, &a); }) || !ok ||
        a.c_class == InputOnly || !attach_memory(*pane, a, width, height) || !make_renderer(*pane, a, width, height)) {
        // close_shared_pane copes with a half-built pane, as it tests each resource before freeing
        // it.
        close_shared_pane(pane.release());
        return nullptr;
    }
    return pane.release();
}

SDL_Renderer *shared_pane_renderer(SharedPane *pane) {
    return pane ? pane->renderer : nullptr;
}

void put_shared_pane(SharedPane *pane) {
    if (!pane)
        return;
    // SDL batches draw commands; without the flush the server could copy pixels not drawn yet.
    SDL_RenderFlush(pane->renderer);
    XShmPutImage(pane->display, pane->window, pane->gc, pane->image, 0, 0, 0, 0, unsigned(pane->surface->w),
                 unsigned(pane->surface->h), False);
    XFlush(pane->display);
    pane->put_serial = ++puts_made;
}

void wait_for_shared_panes(SharedPane *pane) {
    // With panes put as 1, 2 and 3, waiting for the first syncs and sets puts_done to 3; the other
    // two then return here without a round trip.
    if (!pane || pane->put_serial <= puts_done)
        return;
    XSync(pane->display, False);
    puts_done = puts_made;
}

void close_shared_pane(SharedPane *pane) {
    if (!pane)
        return;
    // The renderer draws into the surface and the surface uses the shared memory, so they go in
    // that order, before the memory is detached.
    if (pane->renderer)
        SDL_DestroyRenderer(pane->renderer);
    if (pane->surface)
        SDL_FreeSurface(pane->surface);
    if (pane->gc)
        XFreeGC(pane->display, pane->gc);
    if (pane->attached) {
        XShmDetach(pane->display, &pane->shm);
        XSync(pane->display, False); // the server lets go of the memory first
        puts_done = puts_made;
    }
    if (pane->image) {
        pane->image->data = nullptr; // the shared memory is not Xlib's to free
        XDestroyImage(pane->image);
    }
    if (pane->shm.shmaddr)
        shmdt(pane->shm.shmaddr);
    delete pane;
}

} // namespace dashview
