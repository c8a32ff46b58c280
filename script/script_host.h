// The track script host: one Duktape heap per track running "frills.js" or
// "nofrills.js", the global object "rw" with its natives and prelude, and the
// handlers the race tick, the frame and script messages call. Owned by the
// program's session, loaded by the race reset and freed at the next load or
// at exit. A script is hostile input: every entry into the engine runs
// protected, the heap is capped, each call has a time budget (a script that
// overruns it is switched off until the track reloads) and every error names
// file and line. Main thread only.
#pragma once
#include <stddef.h>

#include <map>
#include <string>
#include <vector>

#include "script/pose_sequence.h"
#include "script/script_game.h"

struct duk_hthread;

enum {
    SCRIPT_ERROR_CHARS = 1024,        // the error buffer, with its NUL
    SCRIPT_MAX_SOUNDS = 256,
    SCRIPT_HEAP_LIMIT = 64 << 20,     // bytes a track's heap may hold
    SCRIPT_HANDLER_BUDGET_MS = 50,
    SCRIPT_LOAD_BUDGET_MS = 2000,
};

struct ScriptHost {
    duk_hthread* ctx;                 // owned; null: no script
    std::string file;                 // "frills.js" or "nofrills.js" as loaded (messages name it)
    bool is_frills;                   // the track flag: "frills.js" was used
    bool is_loading;                  // the script file itself is being evaluated
    bool is_off;                      // stopped after overrunning its time until the track reloads
    char error[SCRIPT_ERROR_CHARS];   // the last error text
    // Limits.
    size_t heap_bytes;                // held by the heap now
    size_t heap_limit;                // bytes; SCRIPT_HEAP_LIMIT by default
    int handler_budget_ms, load_budget_ms;
    double deadline;                  // clock (s) the running call must end by; 0: none
    double call_start;                // clock (s) the running call started
    bool is_timed_out;                // the running call overran; every check says so until it returns
    unsigned allocations;             // counts the heap's allocations (every 16th looks at the clock)
    double (*clock)(void* self);      // seconds; null: the steady clock
    void* clock_self;
    // Handler errors shown once per text; repeats counted, logged at unload.
    std::map<std::string, int> handler_errors;
    // What the script made.
    std::vector<PoseSequence> sequences;
    std::vector<ScriptSound> sounds;
    // The game as the natives see it (borrowed; null entries fail).
    script_game_ops game;
};

void script_host_init(ScriptHost* host, const script_game_ops* game);
// Unloads the script and forgets the table.
void script_host_free(ScriptHost* host);

// Loads the track folder's script: "frills.js" when the folder has one, else
// "nofrills.js"; none is fine. `folder` is a data name ("@tracks/x" or a path).
// Returns whether a script runs.
bool script_host_load_track(ScriptHost* host, const char* folder);
// Creates the heap and "rw", runs the prelude and then `source` compiled
// under the name `file`. Errors are shown as "javascript error: ..." and
// loading goes on. False only when no heap could be made.
bool script_host_load(ScriptHost* host, const char* file, const char* source, size_t length);
// Frees the pose sequences, the sounds and the heap; logs repeated handler errors.
void script_host_unload(ScriptHost* host);
bool script_host_is_loaded(const ScriptHost* host);

// Calls the function at the dotted `name` (from the global object) with
// string arguments. True with its numeric result (0 for non-numbers) in
// `result`; false with the reason in `host->error` ("can't find ...",
// "... is not a function", "<file>:<line>: <message>").
bool script_host_call(ScriptHost* host, const char* name, const char* const* args, int count,
                      double* result);

// The handlers: the tick handler first in each race tick, the frame handler
// after the camera is set, and each arriving script message. `display_tick`
// is the current tick less the replay display delay (at least 0).
void script_host_tick(ScriptHost* host, int display_tick);
void script_host_frame(ScriptHost* host, int display_tick);
void script_host_message(ScriptHost* host, const char* text);

// Script messages go out only while connected and running "nofrills.js",
// the file every client checked through the track digest ("frills.js" may
// differ between clients).
bool script_host_may_broadcast(const ScriptHost* host);

// The prelude's text (part of the program) and the natives' registration.
extern const char* const script_prelude;
void script_register_natives(duk_hthread* ctx);
// How many natives "rw" holds, and the name of each.
int script_native_count();
const char* script_native_name(int i);
