// The program's sound: the audio device chosen at start-up (the recording
// device with --record-audio, none with --nosound, else the sound card), the
// recording file, and the engine and effect sounds of the rider slots. The
// frame loop calls it once per frame and after every race step; the race
// reset loads and frees the engine sounds through it. Owned by start-up
// from its open to its close. Main thread only.
#pragma once
#include <string>

#include "app/engine_sound.h"

struct DataStream;
struct rider_slots;
struct Rider;

constexpr int READBACK_FRAMES_PER_TICK = 690;  // at 88320 Hz, 128 ticks a second

struct ProgramSound {
    audio_device* device;    // owned; null: silent
    DataStream* recording;   // owned; the --record-audio file
    SoundSystem sounds;
    float factor;            // the volume factor of the last frame
    bool has_write_failed;   // the recording could not be written (logged once)
};

// Start-up: with `record_audio` (a file name) the recording device, after
// opening that file ("Can't open '%s' to record audio" in the log and no
// sound when it cannot be written); else none with `no_sound`; else the
// sound card. False when the session runs silently.
bool program_sound_open(ProgramSound* p, const std::string& record_audio, bool no_sound);
// Shutdown: every voice and sample freed.
void program_sound_release(ProgramSound* p);
// Shutdown "Closing audio": the device, the recording file, the sound tables.
void program_sound_close(ProgramSound* p);

// The volume factor of a frame: 0 while paused or in the editor view; with
// a menu shown 0 for one's own bike and 0.25 otherwise; 1 while riding.
float sound_volume_factor(bool paused, bool editor_view, bool menu_shown, bool viewed_bike_local);

// Once per frame: the listener rides with the viewed bike (0-based slot,
// or none), every engine is synthesised and placed, the effects placed.
void program_sound_frame(ProgramSound* p, float factor, const rider_slots* slots, int viewed_slot);
// After a race step with the recording device: synthesis catches up, one
// tick is mixed and its 1380 bytes appended to the file.
void program_sound_tick(ProgramSound* p, const rider_slots* slots, int viewed_slot);

// The rider's engine sound, from its bike's definition (`bike_texture`
// names the first file tried); and its release with the rider.
void program_sound_load_engine(ProgramSound* p, int slot, const Rider* r, const char* bike_texture);
void program_sound_free_engine(ProgramSound* p, int slot);
