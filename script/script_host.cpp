#include "script/script_host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>

#include <duktape.h>

#include "base/alloc.h"
#include "base/data_file.h"
#include "base/messages.h"
#include "platform/log.h"
#include "track/terrain.h"

// Distinct handler error texts shown per track load; later ones are only counted.
enum { HANDLER_ERRORS_SHOWN = 64 };

static double clock_now(const ScriptHost* h) {
    if (h->clock) return h->clock(h->clock_self);
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The engine asks every 256 instructions. Once a call has overrun, every
// later check says so too, so a script's catch block cannot swallow the stop.
extern "C" int rw_script_exec_timeout(void* udata) {
    ScriptHost* h = (ScriptHost*)udata;
    if (!h) return 0;
    if (h->is_timed_out) return 1;
    if (h->deadline <= 0 || clock_now(h) < h->deadline) return 0;
    h->is_timed_out = true;
    return 1;
}

// The heap's blocks carry their size in front, so the host knows what the
// heap holds and refuses to let it pass its limit.
struct alignas(16) heap_block {
    size_t size;
};

// The check between instructions misses a loop of slow built-ins (a few
// instructions per 100k-element join): every 16th block of 64 KiB or more
// also looks at the clock, and once the call has overrun no such block is
// given (the engine's retries after a collection included), so the
// built-in fails and the stop follows. Smaller blocks still are: the stop's
// own error, with its file and line, needs them.
static bool is_over_time(ScriptHost* h, size_t size) {
    if (size < 65536) return false;
    if (h->is_timed_out) return true;
    if (h->deadline <= 0 || (++h->allocations & 15) != 0) return false;
    if (clock_now(h) < h->deadline) return false;
    h->is_timed_out = true;
    return true;
}

static void* heap_alloc(void* udata, duk_size_t size) {
    ScriptHost* h = (ScriptHost*)udata;
    if (size > h->heap_limit - h->heap_bytes || is_over_time(h, size)) return nullptr;
    heap_block* b = (heap_block*)mem_alloc(sizeof(heap_block) + size);
    if (!b) return nullptr;
    b->size = size;
    h->heap_bytes += size;
    return b + 1;
}

static void heap_free(void* udata, void* ptr) {
    if (!ptr) return;
    ScriptHost* h = (ScriptHost*)udata;
    heap_block* b = (heap_block*)ptr - 1;
    h->heap_bytes -= b->size;
    mem_free(b);
}

static void* heap_realloc(void* udata, void* ptr, duk_size_t size) {
    if (!ptr) return heap_alloc(udata, size);
    ScriptHost* h = (ScriptHost*)udata;
    heap_block* b = (heap_block*)ptr - 1;
    const size_t old = b->size;
    if (size > old && (size - old > h->heap_limit - h->heap_bytes || is_over_time(h, size))) return nullptr;
    heap_block* n = (heap_block*)mem_resize(b, sizeof(heap_block) + size);
    if (!n) return nullptr;
    n->size = size;
    h->heap_bytes = h->heap_bytes - old + size;
    return n + 1;
}

// Reached only by an error outside any protected call: a bug of ours.
static void heap_fatal(void*, const char* message) {
    log("Script engine fatal error: %s\n", message ? message : "");
    abort();
}

void script_host_init(ScriptHost* host, const script_game_ops* game) {
    host->ctx = nullptr;
    host->file.clear();
    host->is_frills = false;
    host->is_loading = false;
    host->is_off = false;
    host->error[0] = 0;
    host->heap_bytes = 0;
    host->heap_limit = SCRIPT_HEAP_LIMIT;
    host->handler_budget_ms = SCRIPT_HANDLER_BUDGET_MS;
    host->load_budget_ms = SCRIPT_LOAD_BUDGET_MS;
    host->deadline = 0;
    host->call_start = 0;
    host->is_timed_out = false;
    host->allocations = 0;
    host->clock = nullptr;
    host->clock_self = nullptr;
    host->handler_errors.clear();
    host->sequences.clear();
    host->sounds.clear();
    host->game = game ? *game : script_game_ops{};
}

void script_host_free(ScriptHost* host) {
    script_host_unload(host);
    host->game = script_game_ops{};
}

bool script_host_is_loaded(const ScriptHost* host) { return host->ctx != nullptr; }

void script_host_unload(ScriptHost* host) {
    for (const auto& e : host->handler_errors)
        if (e.second > 1) log("javascript error repeated %d times: %.900s\n", e.second, e.first.c_str());
    host->handler_errors.clear();
    if (host->ctx) {
        for (size_t i = 0; i < host->sounds.size(); i++) {
            ScriptSound s = host->sounds[i];
            if (!s.is_playing || !host->game.update_sound) continue;
            s.is_playing = false;
            host->game.update_sound(host->game.self, s.data, &s);
        }
        duk_destroy_heap(host->ctx);
    }
    host->ctx = nullptr;
    host->sequences.clear();
    host->sounds.clear();
    host->is_loading = false;
    host->is_off = false;
    host->deadline = 0;
    host->is_timed_out = false;
}

// Where an error value was raised and what it says, into host->error. Runs
// protected: a thrown object's getters are script code.
struct describe_args {
    ScriptHost* host;
    int line;            // 0: not known
    char file[256];
};

static duk_ret_t describe_entry(duk_context* ctx, void* udata) {
    describe_args* d = (describe_args*)udata;
    ScriptHost* h = d->host;
    // [error]
    int line = 0;
    char stack_file[256] = "";
    if (duk_is_object(ctx, -1)) {
        duk_get_prop_string(ctx, -1, "lineNumber");
        const double n = duk_get_number_default(ctx, -1, 0);
        line = n >= 0 && n < 1e9 ? (int)n : 0;
        duk_pop(ctx);
        duk_get_prop_string(ctx, -1, "fileName");
        const char* f = duk_get_string_default(ctx, -1, "");
        if (f[0]) snprintf(stack_file, sizeof stack_file, "%s", f);
        duk_pop(ctx);
    }
    if (stack_file[0]) snprintf(d->file, sizeof d->file, "%s", stack_file);
    d->line = line;
    const char* file = d->file;
    const char* text = duk_safe_to_string(ctx, -1);
    if (line > 0)
        snprintf(h->error, sizeof h->error, "%s:%d: %s", file, line, text);
    else
        snprintf(h->error, sizeof h->error, "%s: %s", file, text);
    return 0;
}

// Runs `fn` protected under a deadline of `budget_ms`. On an error its text
// is in host->error; an overrun also switches the script off and says so.
// `start` is the clock (s) the budget counts from; 0: now.
static bool run_protected(ScriptHost* h, duk_safe_call_function fn, void* udata, int nargs, int budget_ms,
                          double start = 0) {
    duk_context* ctx = h->ctx;
    h->is_timed_out = false;
    h->call_start = start > 0 ? start : clock_now(h);
    h->deadline = h->call_start + budget_ms / 1000.0;
    const duk_idx_t top = duk_get_top(ctx) - nargs;
    const bool ok = duk_safe_call(ctx, fn, udata, nargs, 1) == DUK_EXEC_SUCCESS;
    const bool timed_out = h->is_timed_out;
    const double elapsed_ms = (clock_now(h) - h->call_start) * 1000;
    if (!ok) {
        describe_args d;
        d.host = h;
        d.line = 0;
        snprintf(d.file, sizeof d.file, "%s", h->file.c_str());
        h->is_timed_out = false;  // describing reads the error's own properties
        h->deadline = clock_now(h) + 0.01;
        if (duk_safe_call(ctx, describe_entry, &d, 1, 1) != DUK_EXEC_SUCCESS)
            snprintf(h->error, sizeof h->error, "%s: error", h->file.c_str());
        // The first "<file>:<line>" is where the script was stopped.
        if (timed_out) {
            const int ms = elapsed_ms < 1e9 ? (int)(elapsed_ms + 0.5) : 1000000000;
            if (d.line > 0)
                snprintf(h->error, sizeof h->error, "%s:%d: script stopped after %d ms, track script off", d.file,
                         d.line, ms);
            else
                snprintf(h->error, sizeof h->error, "%s: script stopped after %d ms, track script off", d.file, ms);
            h->is_off = true;
            show_messagef("javascript error: %.900s\n", h->error);
        }
    }
    duk_set_top(ctx, top);
    h->deadline = 0;
    h->is_timed_out = false;
    return ok;
}

struct eval_args {
    const char* file;
    const char* source;
    size_t length;
};

static duk_ret_t eval_entry(duk_context* ctx, void* udata) {
    const eval_args* a = (const eval_args*)udata;
    duk_push_lstring(ctx, a->source, a->length);
    duk_push_string(ctx, a->file);
    duk_compile(ctx, 0);
    duk_call(ctx, 0);
    return 0;
}

static duk_ret_t make_rw_entry(duk_context* ctx, void*) {
    duk_push_global_object(ctx);
    duk_push_object(ctx);
    script_register_natives(ctx);
    duk_put_prop_string(ctx, -2, "rw");
    duk_pop(ctx);
    return 0;
}

bool script_host_load(ScriptHost* host, const char* file, const char* source, size_t length) {
    script_host_unload(host);
    host->file = file;
    host->error[0] = 0;
    host->heap_bytes = 0;
    host->ctx = duk_create_heap(heap_alloc, heap_realloc, heap_free, host, heap_fatal);
    if (!host->ctx) {
        show_messagef("javascript error: %.900s\n", "no memory for the track script");
        return false;
    }
    host->is_loading = true;
    // One budget for the whole load: "rw", the prelude and the script.
    const double start = clock_now(host);
    if (!run_protected(host, make_rw_entry, nullptr, 0, host->load_budget_ms, start))
        show_messagef("javascript error: %.900s\n", host->error);
    eval_args prelude = {"prelude", script_prelude, strlen(script_prelude)};
    const std::string file_name = host->file;
    host->file = "prelude";
    if (!host->is_off && !run_protected(host, eval_entry, &prelude, 0, host->load_budget_ms, start) &&
        !host->is_off)
        show_messagef("javascript error: %.900s\n", host->error);
    host->file = file_name;
    eval_args script = {host->file.c_str(), source, length};
    if (!host->is_off && !run_protected(host, eval_entry, &script, 0, host->load_budget_ms, start) &&
        !host->is_off)
        show_messagef("javascript error: %.900s\n", host->error);
    host->is_loading = false;
    return true;
}

bool script_host_load_track(ScriptHost* host, const char* folder) {
    script_host_unload(host);
    host->is_frills = false;
    const char* files[] = {"frills.js", "nofrills.js"};
    for (const char* f : files) {
        size_t size = 0;
        char* text = file_to_buffer(terrain_file_name(folder, f).c_str(), &size);
        if (!text) continue;
        host->is_frills = f == files[0];
        script_host_load(host, f, text, size);
        mem_free(text);
        return true;
    }
    return false;
}

struct call_args {
    const char* name;
    const char* const* args;
    int count;
    double result;
    const char* missing;  // the rest of the name that could not be found
    bool is_not_function;
};

static duk_ret_t call_entry(duk_context* ctx, void* udata) {
    call_args* a = (call_args*)udata;
    duk_push_global_object(ctx);
    const char* p = a->name;
    char part[1024];
    for (;;) {
        const char* dot = strchr(p, '.');
        const size_t n = dot ? (size_t)(dot - p) : strlen(p);
        if (n >= sizeof part || !duk_is_object(ctx, -1)) {
            a->missing = p;
            return 0;
        }
        memcpy(part, p, n);
        part[n] = 0;
        duk_get_prop_string(ctx, -1, part);
        duk_remove(ctx, -2);
        if (!dot) break;
        p = dot + 1;
    }
    if (!duk_is_function(ctx, -1)) {
        a->is_not_function = true;
        return 0;
    }
    for (int i = 0; i < a->count; i++) duk_push_string(ctx, a->args[i] ? a->args[i] : "");
    duk_call(ctx, a->count);
    a->result = duk_is_number(ctx, -1) ? duk_get_number(ctx, -1) : 0;
    return 0;
}

bool script_host_call(ScriptHost* host, const char* name, const char* const* args, int count, double* result) {
    *result = 0;
    if (!host->ctx) {
        snprintf(host->error, sizeof host->error, "can't find %.800s", name);
        return false;
    }
    if (host->is_off) {
        snprintf(host->error, sizeof host->error, "%s: track script off", host->file.c_str());
        return false;
    }
    call_args a = {name, args, count, 0, nullptr, false};
    if (!run_protected(host, call_entry, &a, 0, host->handler_budget_ms)) return false;
    if (a.missing) {
        snprintf(host->error, sizeof host->error, "can't find %.800s", a.missing);
        return false;
    }
    if (a.is_not_function) {
        snprintf(host->error, sizeof host->error, "%.800s is not a function", name);
        return false;
    }
    *result = a.result;
    return true;
}

static void run_handler(ScriptHost* host, const char* name, const char* arg) {
    if (!host->ctx || host->is_off) return;
    double result;
    if (script_host_call(host, name, &arg, 1, &result) || host->is_off) return;
    // Shown once per distinct text; the rest are counted.
    auto at = host->handler_errors.find(host->error);
    if (at != host->handler_errors.end()) {
        at->second++;
        return;
    }
    if (host->handler_errors.size() >= HANDLER_ERRORS_SHOWN) return;
    host->handler_errors.emplace(host->error, 1);
    show_messagef("javascript error: %.900s\n", host->error);
}

void script_host_tick(ScriptHost* host, int display_tick) {
    char text[16];
    snprintf(text, sizeof text, "%d", display_tick > 0 ? display_tick : 0);
    run_handler(host, "rw.tic_handler_", text);
}

void script_host_frame(ScriptHost* host, int display_tick) {
    char text[16];
    snprintf(text, sizeof text, "%d", display_tick > 0 ? display_tick : 0);
    run_handler(host, "rw.frame_handler_", text);
}

void script_host_message(ScriptHost* host, const char* text) {
    run_handler(host, "rw.script_message_handler_", text ? text : "");
}

bool script_host_may_broadcast(const ScriptHost* host) {
    return host->ctx && host->file == "nofrills.js" && host->game.is_connected &&
           host->game.is_connected(host->game.self);
}
