/* Preloaded into the real program by bench/frame_rate/run.sh: every buffer
 * swap appends the monotonic clock (ns) to the file named by RW_SWAP_LOG, so
 * the frame times of the whole loop (ticks, drawing and the swap) are read
 * from outside without changing the program. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef void (*swap_fn)(void*);

void SDL_GL_SwapWindow(void* window) {
    static swap_fn real;
    static FILE* out;
    static int opened;
    if (!real) real = (swap_fn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (!opened) {
        const char* name = getenv("RW_SWAP_LOG");
        out = name ? fopen(name, "a") : NULL;
        if (out) setvbuf(out, NULL, _IOLBF, 0);
        opened = 1;
    }
    if (real) real(window);
    if (out) {
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        fprintf(out, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
    }
}
