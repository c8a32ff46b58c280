// The software mixer: 8-bit voices summed into 8- or 16-bit output through
// precomputed level tables, the loudest voices first up to a budget. Pure
// integer code with no SDL and no lock: the device layer (platform/audio.h)
// owns a mixer, takes the sound lock around every call and feeds its output
// to the sound card or to the recording. Rates are Hz, lengths are samples
// (one byte each), volume 0..32767, pan -32768 (left) .. 32767 (right).
#pragma once
#include <stdint.h>

constexpr int MIXER_LEVELS = 32;       // volume levels 0..31 per channel
constexpr int MIXER_MIN_RATE = 4000;   // Hz; the device rate is kept within these
constexpr int MIXER_MAX_RATE = 192000;

// 8-bit unsigned mono PCM shared by a voice and its clones.
struct mixer_sample {
    int references;
    int length;            // bytes, > 0
    unsigned char* bytes;  // owned
};

struct mixer_voice {
    mixer_sample* sample;  // shared; freed with its last voice
    int base_rate;         // Hz of the stored bytes (the mixer rate)
    int frequency;         // Hz of playback
    int volume;            // 0..32767
    int pan;               // -32768..32767; -32768 on a mono mixer
    bool is_looping;
    bool is_playing;
    bool is_finished;      // a voice that is not looping reached its end
    int position;          // sample index
    uint32_t fraction;     // 31-bit fraction of a sample
    int level[2];          // left, right level 0..31
    // Level lists: the voice's entry per channel while it plays.
    mixer_voice* next[2];
    mixer_voice* previous[2];
    int listed_level[2];   // the list the entry is in; -1 when not listed
    mixer_voice* next_voice;  // every voice of the mixer, for freeing
};

struct mixer {
    int rate;              // Hz
    int channels;          // 1 or 2
    int budget;            // voice entries added per fragment ("sound-channels")
    int max_samples;       // the largest fragment mix_fragment accepts
    int32_t* accumulator;  // owned, channels x max_samples
    mixer_voice* lists[2][MIXER_LEVELS];
    mixer_voice* voices;   // every live voice
};

// Null when memory runs out. The rate is clamped to MIXER_MIN_RATE..
// MIXER_MAX_RATE, channels to 1..2, the budget to at least 0.
[[nodiscard]] mixer* mixer_create(int rate, int channels, int budget, int max_samples);
// Frees the mixer and every voice still alive.
void mixer_destroy(mixer* m);

// The 256-entry table of level L (0..31): sample byte s -> about
// (s - 128) * L / 32, rounded by an error-distributing walk. Built once.
const int8_t* mixer_level_table(int level);
// Left and right levels of volume v (clamped to 0..32767) at pan p.
void mixer_levels(int volume, int pan, bool is_mono, int* left, int* right);
// The mix-ahead fragment count of a "sound-mixahead" in milliseconds: at
// least 1, at most 32.
int mixer_mixahead_fragments(int milliseconds);

// Mixes `n` samples (at most max_samples) into the accumulators and writes
// them as 8-bit unsigned (out8) or 16-bit signed (out16) interleaved frames;
// either pointer may be null. Returns the number of list entries heard.
int mixer_mix(mixer* m, int n, uint8_t* out8, int16_t* out16);

// ---- voices ---------------------------------------------------------------

// A new stopped voice from `length` bytes recorded at `rate` Hz (0: already
// at the mixer rate), converted to the mixer rate once. Null when the data
// is empty, converts to nothing or memory runs out.
[[nodiscard]] mixer_voice* mixer_voice_create(mixer* m, int length, const unsigned char* bytes, int rate);
// A new stopped voice sharing the sample; null when memory runs out.
[[nodiscard]] mixer_voice* mixer_voice_clone(mixer* m, const mixer_voice* v);
void mixer_voice_free(mixer* m, mixer_voice* v);
void mixer_voice_play(mixer* m, mixer_voice* v);  // from the start, from any state
void mixer_voice_stop(mixer* m, mixer_voice* v);
void mixer_voice_set_frequency(mixer_voice* v, int hz);  // clamped to at least 1
void mixer_voice_set_volume(mixer* m, mixer_voice* v, int volume);
void mixer_voice_set_pan(mixer* m, mixer_voice* v, int pan);
void mixer_voice_set_loop(mixer_voice* v, bool is_looping);
int mixer_voice_position(const mixer_voice* v);  // while playing, else 0
// Overwrites the sample from `offset` (taken modulo the length), wrapping at
// its end; of a longer write only the last `length` bytes are kept.
void mixer_voice_write(mixer_voice* v, int length, const unsigned char* bytes, int offset);
