/*
 * Creates one hidden 64x64 SDL window with a compatibility-profile OpenGL context per process, and
 * can add an offscreen framebuffer with colour and depth renderbuffers. The window and context sit
 * in file statics and are never destroyed here, so later calls reuse them. test_gl_target first
 * makes sure the context exists. It then looks up the EXT framebuffer entry points into procs and
 * builds the target. test_gl_target_release relies on those pointers having been filled.
 */
#include "support/gl_context.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <stdio.h>
#include <stdlib.h>

static SDL_Window* window;
static SDL_GLContext context;

bool test_gl_context() {
    if (context) return true;
    // With no X display and no driver chosen, SDL is pointed at its offscreen driver. A driver the
    // caller already set is kept.
    if (!getenv("DISPLAY") && !getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        return false;
    }
    // SDL reads these attributes when the window and context are created, so they must be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window = SDL_CreateWindow("test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        fprintf(stderr, "SDL window: %s\n", SDL_GetError());
        return false;
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        fprintf(stderr, "SDL GL context: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void* test_gl_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }

namespace {
struct TargetProcs {
    PFNGLGENFRAMEBUFFERSEXTPROC gen_framebuffers;
    PFNGLDELETEFRAMEBUFFERSEXTPROC delete_framebuffers;
    PFNGLBINDFRAMEBUFFEREXTPROC bind_framebuffer;
    PFNGLGENRENDERBUFFERSEXTPROC gen_renderbuffers;
    PFNGLDELETERENDERBUFFERSEXTPROC delete_renderbuffers;
    PFNGLBINDRENDERBUFFEREXTPROC bind_renderbuffer;
    PFNGLRENDERBUFFERSTORAGEEXTPROC renderbuffer_storage;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebuffer_renderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC check_framebuffer_status;
};
TargetProcs procs;
// A framebuffer of 0 means no target exists. Both release and rebuild check this.
GLuint framebuffer, renderbuffers[2];

// Casts SDL's lookup to the pointer type. It returns false for an unknown name, so the && chain
// stops at the first missing entry point.
template <typename T>
bool proc(T* out, const char* name) {
    *out = (T)SDL_GL_GetProcAddress(name);
    return *out != nullptr;
}
}  // namespace

void test_gl_target_release() {
    // procs are filled only when a target is built. This early return keeps release from calling
    // unset pointers.
    if (!framebuffer) return;
    procs.bind_framebuffer(GL_FRAMEBUFFER_EXT, 0);
    procs.delete_framebuffers(1, &framebuffer);
    procs.delete_renderbuffers(2, renderbuffers);
    framebuffer = 0;
}

bool test_gl_target(int width, int height) {
    if (!test_gl_context()) return false;
    TargetProcs& p = procs;
    bool ok = proc(&p.gen_framebuffers, "glGenFramebuffersEXT") &&
              proc(&p.delete_framebuffers, "glDeleteFramebuffersEXT") &&
              proc(&p.bind_framebuffer, "glBindFramebufferEXT") &&
              proc(&p.gen_renderbuffers, "glGenRenderbuffersEXT") &&
              proc(&p.delete_renderbuffers, "glDeleteRenderbuffersEXT") &&
              proc(&p.bind_renderbuffer, "glBindRenderbufferEXT") &&
              proc(&p.renderbuffer_storage, "glRenderbufferStorageEXT") &&
              proc(&p.framebuffer_renderbuffer, "glFramebufferRenderbufferEXT") &&
              proc(&p.check_framebuffer_status, "glCheckFramebufferStatusEXT");
    if (!ok) return false;
    // Frees any earlier target, so a call at another size replaces it.
    test_gl_target_release();
    p.gen_framebuffers(1, &framebuffer);
    p.gen_renderbuffers(2, renderbuffers);
    p.bind_renderbuffer(GL_RENDERBUFFER_EXT, renderbuffers[0]);
    p.renderbuffer_storage(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
    p.bind_renderbuffer(GL_RENDERBUFFER_EXT, renderbuffers[1]);
    p.renderbuffer_storage(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width, height);
    // The framebuffer stays bound on return, so later drawing goes into it.
    p.bind_framebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
    p.framebuffer_renderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, renderbuffers[0]);
    p.framebuffer_renderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, renderbuffers[1]);
    // True only if the driver accepts RGBA8 colour with 24-bit depth at this size.
    return p.check_framebuffer_status(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
}
