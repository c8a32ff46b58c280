// The natives' table on the program's race: the running order, the riders'
// timing, bikes and tires, the ground and the track's statues read from the
// race session, and the script's lifetime in the race reset (its statues
// cleared, the track folder's script loaded) and tick. What lies above the
// race (textures, effect sounds, the server, the camera) the program adds to
// the table through `app` (app/track_script.cpp). Main thread.
#pragma once

#include "script/script_game.h"

struct RaceSession;
struct ScriptHost;

struct ScriptRaceGame {
    RaceSession* session;   // borrowed
    ScriptHost* host;       // borrowed
    void* app;              // the program, for its own entries
    int statue_base = -1;   // statues before the script's own; -1: none loaded
    int sprite_base = -1;   // sprites before the script's own; -1: none loaded
    bool has_camera;
    double camera[12];      // this frame's camera: position, rotation (row-major)
};

// The race entries of the table on `g` (the others null).
script_game_ops script_race_game_ops(ScriptRaceGame* g);
// The reset's entries: its objects cleared (the statues it added removed,
// the script unloaded), the folder's script loaded, a message handed to it.
void script_race_clear(void* g);
void script_race_load(void* g, const char* folder);
void script_race_message(void* g, const char* text);
// The race tick's first step: the tick handler at the display tick.
void script_race_tick(void* g, int now);
// The display tick of the race: now less the replay delay, at least 0.
int script_race_display_tick(const ScriptRaceGame* g);
