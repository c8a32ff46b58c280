// Demos in the race: which file a race plays and records, the file's riders
// in the free slots of the line-up, the player's read-ahead before each
// physics step, the shown riders' states, the recorder after each race
// tick, the fast-lap ghost of practice, and seeking in playback. Owned by the
// race session (race/reset.h), which calls it from the reset; the race tick
// reaches it through `Race::demo`. Times are ticks. Main thread only.
#pragma once
#include <string>

#include "net/demo_player.h"
#include "net/demo_recorder.h"

struct Race;
struct RaceRequest;
struct RaceSession;
struct rider_slots;

// How a chosen demo is played.
enum DemoMode {
    DEMO_MODE_NONE = 0,
    DEMO_MODE_PLAYBACK_ONLY = 1,  // no local rider, nothing recorded
    DEMO_MODE_RACE_AGAINST = 2,   // the local rider races the file's riders, recorded as usual
};

extern const char* const DEMO_DEFAULT_FILE;  // "@demos/default.rwdemo"

struct RaceDemo {
    DemoRecorder recorder;
    DemoPlayer player;
    int demo_backups;          // the "demo_backups" setting
    int next_ordinal;          // the file rider the next free slot takes at the reset
    bool is_ghost;             // the player plays the practice fast-lap ghost
    bool is_accurate_skip;     // --accurate-skip: a skip runs the race steps
    float side_length, base_height;  // ft, of the loaded terrain: the packing ranges
    RaceSession* session;      // borrowed: the session this belongs to
};

void race_demo_init(RaceDemo* d, RaceSession* s);
// Shutdown: playback closes, the recording is finished.
void race_demo_free(RaceDemo* d);

// Reset, before the riders go: playback closes, recording finishes, ghosts
// are forgotten.
void race_demo_close(RaceSession* s);
// Reset, before the track is chosen: opens the file to play (the practice
// ghost, else the request's demo). Returns the track to load: the demo's,
// or the request's when none plays.
std::string race_demo_open(RaceSession* s, const RaceRequest& q);
// Reset, for an empty slot: the next file rider; false when none remains
// (or the rider's bike is unknown: that slot stays empty).
bool race_demo_next_rider(RaceSession* s, RiderDescription* d, int* ordinal);
// The slot that plays a file rider.
void race_demo_map(RaceSession* s, int ordinal, int slot);
// Reset, once the riders exist: starts recording when asked (or in practice
// on a track with gates), unless the file played is the default demo.
void race_demo_start_recording(RaceSession* s, const RaceRequest& q);
// Reset, last: the starting states are recorded and playback steps once.
void race_demo_first_step(RaceSession* s);

// Race tick, before the physics step: the player reads ahead.
void race_demo_before_step(Race* race);
// The scene's hook: every shown rider takes its state at the display tick.
void race_demo_show(Race* race, rider_slots* slots, int tick);
// Race tick, after the tick counter moved on: the recorder.
void race_demo_after_step(Race* race);
// Offline: a shown rider whose recorded states have ended (the file has no
// more records and its newest state is behind) or are older than 10 s; the
// results do not wait for it.
bool race_demo_is_stale(const Race* race, int slot);
// Practice: the local rider's lap counter changed and the next attempt is
// timed from here; `lap_ticks` is the lap just ridden (0: not timed) and
// `steps_at_end` the rider's step count as it ended.
void race_demo_practice_lap(Race* race, int lap_ticks, int steps_at_end);

// Playback with no local rider: skips (positive) or rewinds by `seconds`.
// False when nothing plays or the file cannot seek.
bool race_demo_seek(RaceSession* s, double seconds);
