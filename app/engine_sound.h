// What the player hears: every bike's engine note, synthesised a little
// ahead of its looping voice from engine speed and load through the bike's
// engine sound definition, and the effect sounds the track scripts place in
// the world; once per frame each voice gets its pitch (Doppler), loudness
// (distance, the volume settings) and pan (the listener's right axis).
// Owns the engine voices, the effect sounds and the shared sound tables;
// borrows the audio device. Without a device every call does nothing.
// Units: feet, ft/s, rpm, pound-feet; the synthesis runs at 44100 samples/s.
// Main thread only.
#pragma once
#include <stdint.h>

#include <random>
#include <string>

#include "sim/sound_def.h"

struct audio_device;
struct mixer_voice;
struct BikeInfo;

constexpr int SOUND_RATE = 44100;          // samples per second of the synthesis
constexpr int SOUND_LEAD = 4410;           // samples written ahead of playback
constexpr int SOUND_BLOCK_MAX = 8820;      // samples synthesised per bike and frame
constexpr int SOUND_SLOTS = 160;
constexpr int EFFECT_SOUNDS = 256;
constexpr double SPEED_OF_SOUND_RECIPROCAL = 0.0008767085;  // s/ft: 1 / 1140.6 ft/s

struct SoundOscillator {
    const SoundCell* cell;  // borrowed from the sound table; null until the first firing
    int64_t phase;          // sample index with 10 fraction bits
    int64_t increment;
    float weight;
};

// One bike's engine note.
struct EngineVoice {
    mixer_voice* voice;           // owned: 32768 bytes, looping
    // The synthesised signal, a ring of SOUND_HISTORY; its first
    // SOUND_BLOCK_MAX values are repeated after the end so that the pipe's
    // taps read a block without wrapping.
    float history[SOUND_HISTORY + SOUND_BLOCK_MAX];
    int write_position;           // next ring index, 0..32767
    EngineSoundDef def;
    SoundOscillator oscillator[4];
    uint32_t firing_phase;        // 24-bit fixed point; one overflow per firing
    uint32_t firing_increment;
    uint32_t firing_count;
    float last_rpm;
    bool random_flag;             // a uniform draw exceeded the load at the last firing
};

struct EffectSound {
    mixer_voice* voice;     // owned; null for a free entry
    std::string name;
    float position[3];      // ft
    float velocity[3];      // ft/s
    float base_frequency;   // Hz
    float volume;           // 0..1
};

struct SoundListener {
    float position[3];  // ft
    float right[3];     // unit vector
    float velocity[3];  // ft/s
};

// What one frame needs of a bike slot.
struct EngineSoundInput {
    bool is_hidden;     // the race hides the bike: silent
    bool is_viewed;
    float rpm;
    float torque;       // lb ft
    float throttle;     // 0..1
    float position[3];  // ft
    float velocity[3];  // ft/s
};

struct SoundSystem {
    audio_device* device;  // borrowed; null: silent
    SoundLibrary library;
    EngineVoice* engine[SOUND_SLOTS];  // owned; null for a slot without a voice
    EffectSound effect[EFFECT_SOUNDS];
    int effect_count;      // entries used
    SoundListener listener;
    float volume;          // "Volume", 0..10
    float competitor_volume;  // "Competitor Volume", 0..10
    std::mt19937 random;   // the random flag's draws
};

void sound_system_init(SoundSystem* s, audio_device* device);
// Every voice freed (engines and effects); the tables stay.
void sound_system_release_voices(SoundSystem* s);
// Frees the voices and the sound tables.
void sound_system_free(SoundSystem* s);

// The bike's engine sound definition (sim/sound_def.h) is read and its voice
// created in `slot`, replacing any there; `base_name` may be empty.
void load_engine_sound(SoundSystem* s, int slot, const BikeInfo* info, const char* base_name);
// Creates the voice of a slot whose definition is already in `def`.
void create_engine_voice(SoundSystem* s, int slot, const EngineSoundDef* def);
void free_engine_voice(SoundSystem* s, int slot);

// Synthesises the samples due for one engine (at most 8820) at engine speed
// `rpm` and load `load` (0..1), the voice's play position `play_position`,
// writing the bytes to `out`; returns their count (the block started at the
// write position the voice had before).
int engine_synthesise(EngineVoice* e, int play_position, float rpm, float load, std::mt19937* random,
                      unsigned char* out);

// Once per frame: the engines of `inputs` (SOUND_SLOTS entries; a slot
// without an engine voice is skipped) and the effect sounds, with the
// volume factor (0, 0.25 or 1).
void update_sounds(SoundSystem* s, float factor, const EngineSoundInput* inputs);

// The Doppler ratio of a source at `position` moving at `velocity`.
float doppler_ratio(const SoundListener* l, const float position[3], const float velocity[3]);
// Pan -32767..32767 of a source for the listener; 0 at the listener.
int sound_pan(const SoundListener* l, const float position[3]);
// Firing frequency (Hz, 5..22050) of an engine cycle at `rpm`.
double firing_frequency(const EngineSoundDef* def, double rpm);

// Effect sounds for the track scripts: an index, or -1 when 256 are loaded
// or the file cannot be read or is empty. A loaded name is cloned.
// SEAM (track scripts): `add_sound` and the other sound natives reach these
// through a table the program gives the script host. SEAM (console): the
// "pipe" command recomputes the viewed engine's taps with sound_pipe_line.
int load_effect_sound(SoundSystem* s, const char* name);
void effect_sound_play(SoundSystem* s, int index);
void effect_sound_stop(SoundSystem* s, int index);
void effect_sound_set_loop(SoundSystem* s, int index, bool is_looping);
// Plays effect `index` at `factor` times the rate it was recorded at (a
// factor that is not a positive number plays it as recorded).
// Frees every effect sound (they belong to the track's script, which is
// unloaded): the next one loaded is number 0 again.
void effect_sounds_free(SoundSystem* s);
void effect_sound_set_frequency(SoundSystem* s, int index, float factor);
EffectSound* effect_sound(SoundSystem* s, int index);  // null outside the entries in use
