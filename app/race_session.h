// The program's race: the race reset and race tick wired to the real loading
// screen, the registries of textures and models, the player's setup and the
// frame loop's hooks (race step, viewed bike, running order, the player's
// channels, --warp restarts). Owned by start-up from the scene's creation to
// shutdown. Main thread only.
#pragma once
#include <string>

#include "app/loop_tables.h"
#include "race/online_race.h"
#include "race/reset.h"
#include "script/race_game.h"
#include "script/script_host.h"

struct ProgramSound;

struct CommandLine;
struct TrackList;
struct physics_scene;

struct AppRace {
    physics_scene* scene;     // borrowed
    const TrackList* tracks;  // borrowed
    RaceSession session;
    int lineup[RIDER_SLOTS];  // the line-up of the race running
    bool warp;                // --warp: restart whenever the leader has done the laps
    bool was_backing_up;      // the back-up channel in the last tick
    std::string demo_file;    // the demo the next resets play; empty: none
    int demo_mode;            // DemoMode of `demo_file`
    bool record_demo;         // the next resets record ("Record Demo")
    ProgramSound* sound;      // borrowed; null: no sound
    bool force_reload;        // the next reset loads the track again (console "forcereload")
    OnlineRace online;        // the race-server client (--connect, the Multiplayer menu)
    ScriptHost script;        // the track script (app/track_script.h)
    ScriptRaceGame script_game;  // what its natives reach
};

void app_race_init(AppRace* a, physics_scene* scene, const TrackList* tracks, const CommandLine& line);
// Track teardown and the riders (before the scene goes).
void app_race_free(AppRace* a);

// A reset onto the selected track with `lineup` (null: practice), then the
// loop's viewed bike and the process working set. False when the track
// cannot be loaded.
bool app_race_reset(AppRace* a, const int* lineup, int race_ticks, int laps, int robot_skill);
// Start-up: the race behind the gates of the start-up track, 1000 laps, no
// time limit, the "Robot Skill" setting, nothing recorded. Until robots and
// menus exist the player rides slot 0 alone. A demo named on the command
// line plays on its own track instead, with an empty line-up.
bool app_race_start(AppRace* a);
// Plays `file` (a data name or a path) on its track: "Playback Only" with an
// empty line-up, or "Race Against" with the player in slot `gate`. False
// (with a log line) when the file is no demo or its track is not installed.
// SEAM (menus): the "Playback Race" menu calls this with its file and mode.
bool app_race_play_demo(AppRace* a, const char* file, int mode, int gate);
// --connect: no race at start-up; the server's join starts one.
void app_race_connect(AppRace* a, const std::string& address);

// The loop's hooks for the race and the scene (the riding views draw the
// world, app/race_view.h).
FrameLoopHooks app_race_hooks(AppRace* a);
