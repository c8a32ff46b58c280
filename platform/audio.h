// The audio device and its voices. One device at a time, with one of two
// back-ends behind a table of functions: the sound card (the software mixer
// on its own thread, queueing fragments to SDL) or the read-back device,
// which mixes one step at a time for a recording and has no thread. Every
// voice operation takes the sound lock. Voices are 8-bit unsigned mono (128
// is silence); rates are Hz, volume 0..32767, pan -32768 (left) .. 32767.
// Options (NOLT_OPTIONS): "dsnd" (read; no back-end on this system),
// "waveout", "sound-rate", "sound-channels", "sound-mixahead".
#pragma once
#include <stdint.h>

struct audio_device;  // owned from open_audio / open_readback_audio to close_audio
struct mixer_voice;
typedef mixer_voice audio_voice;  // owned from voice_create / voice_clone to voice_free

// What varies between back-ends. `self` is the back-end's own record.
struct audio_device_ops {
    const char* name;
    void (*lock)(void* self);    // the sound lock; no-op without a mixer thread
    void (*unlock)(void* self);
    void (*update)(void* self);  // once per rendered frame
    // Mixes one step and returns its bytes; null where the back-end plays
    // by itself (optional).
    const uint8_t* (*step)(void* self, int* bytes);
    void (*close)(void* self);   // stops the thread and frees the back-end
};

// The sound card: "Opening waveOut audio..." and the texts that follow in
// the log; null (logged) when there is no device or any step fails.
[[nodiscard]] audio_device* open_audio();
// The recording device: stereo, 8-bit, `rate` Hz, `frames_per_step` frames
// for each readback_step. Null ("Malloc failed") when memory runs out.
[[nodiscard]] audio_device* open_readback_audio(int rate, int frames_per_step);
// "Closing audio": stops the mixer thread and frees the device and every
// voice still alive. Null logs "Can't close audio, not open".
void close_audio(audio_device* device);
void audio_update(audio_device* device);
// Read-back device: mixes one step and returns its bytes (2 x frames); null
// on any other device.
const uint8_t* readback_step(audio_device* device, int* bytes);
// The device's mixing rate (Hz) and channel count.
int audio_rate(const audio_device* device);
int audio_channels(const audio_device* device);

// A new stopped voice from `length` bytes at `rate` Hz (0: the device rate);
// null when the data is empty or memory runs out.
[[nodiscard]] audio_voice* voice_create(audio_device* device, int length, const unsigned char* bytes, int rate);
[[nodiscard]] audio_voice* voice_clone(audio_device* device, audio_voice* voice);
void voice_free(audio_device* device, audio_voice* voice);
void voice_play(audio_device* device, audio_voice* voice);
void voice_stop(audio_device* device, audio_voice* voice);
void voice_set_frequency(audio_device* device, audio_voice* voice, int hz);
void voice_set_volume(audio_device* device, audio_voice* voice, int volume);
void voice_set_pan(audio_device* device, audio_voice* voice, int pan);
void voice_set_loop(audio_device* device, audio_voice* voice, bool is_looping);
int voice_position(audio_device* device, audio_voice* voice);
void voice_write(audio_device* device, audio_voice* voice, int length, const unsigned char* bytes, int offset);
