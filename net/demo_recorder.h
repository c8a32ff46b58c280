// The demo recorder: one open demo file written while a race runs. Every
// 4 ticks the states of the riders simulated here go into their slots'
// histories; every 16 ticks (and on a final tick) the pending entries of the
// described riders become one states record, and the file is flushed, so a
// file cut by a crash plays to its last record. The race starts, ticks and
// stops it; the network client adds its records through `write_record`.
// Times are ticks; the histories are the slots'. Main thread only.
#pragma once
#include <stdint.h>

#include <string>

#include "net/demo_file.h"

struct DataStream;
struct rider_slots;

// Which slots a demo describes, by the kind of race.
enum DemoRaceKind {
    DEMO_OFFLINE = 0,          // local (0) and robot (2) riders
    DEMO_ONLINE_WATCHING = 1,  // shown (1) and robot riders
    DEMO_ONLINE_RIDING = 2,    // local, shown and robot riders
};

struct DemoRecordingRequest {
    bool is_practice;            // practice with a ghost: "lastlap.rwdemo" in the track folder
    const char* track;           // folder name
    int demo_backups;            // the "demo_backups" setting; clamped to 0..100
    int kind;                    // DemoRaceKind
    int race_ticks, laps, gate_drop_tick;
    const RiderDescription* descriptions;  // DEMO_MAX_RIDERS, by slot; borrowed for the call
    float side_length;           // ft, the terrain's side
    float base_height;           // ft, the terrain's base height
    double clock_seconds;        // the program's clock: seeds the gate disguise
};

struct DemoRecorder {
    DataStream* file;            // owned; null: idle
    std::string name;            // data name of the file recorded
    int kind;
    int rider_count;             // riders described at the start
    int race_ticks, laps, gate_drop_tick;
    bool is_disguised;           // the header's gate value is not the true one yet
    uint32_t previous_length;
    float side_length, base_height;
    std::string pending_name;    // "namedemo": the name the default demo gets at the stop
    std::string stopped_name;    // the file of the last recording stopped
};

void demo_recorder_init(DemoRecorder* r);

// True when a slot of `status` is described in a race of `kind`.
bool demo_slot_is_described(int kind, int status);
// The file a recording goes to: "@<track>/lastlap.rwdemo" in practice, else
// "@demos/default.rwdemo".
std::string demo_recording_name(bool is_practice, const char* track);
// Renames "@demos/default%02d.rwdemo" k to k + 1 for k = n - 2 down to 0, then
// "@demos/default.rwdemo" to "default00" when n > 0; n is clamped to 0..100.
void demo_rotate_backups(int demo_backups);
// The gate value written while a recording is open: gate - 32 - r, r in 0..63
// from the fractional part of the clock.
int demo_disguised_gate(int gate_drop_tick, double clock_seconds);

// Chooses the file, rotates backups, writes the header and the rider blocks.
// False when the file cannot be written (nothing is recorded; nothing is said).
bool demo_recorder_start(DemoRecorder* r, const rider_slots* slots, const DemoRecordingRequest* q);
bool demo_recorder_is_recording(const DemoRecorder* r);
// One tick after the physics step (`now` the race's tick counter): states
// every 4 ticks, a states record every 16; `is_final` captures and writes
// whatever is pending now.
void demo_recorder_tick(DemoRecorder* r, rider_slots* slots, int32_t now, bool is_final);
// One record stamped `now`; nothing when idle.
void demo_recorder_write_record(DemoRecorder* r, int type, const void* payload, uint32_t length, int32_t now);
// Flushes, writes the true header, closes; a pending name renames the
// default demo just stopped.
void demo_recorder_stop(DemoRecorder* r, rider_slots* slots, int32_t now);
// "namedemo": the name is cut at the first white space and ends in ".rwdemo".
// Answers on the message line; false when refused.
bool demo_recorder_set_pending_name(DemoRecorder* r, const char* name);
// A demo name (already ending in ".rwdemo") that stays inside the demos
// folder: no folder separators, no "..", not the bare suffix.
bool demo_name_is_safe(const std::string& name);
