// The two audio back-ends over the software mixer: the sound card, fed by a
// mixer thread that queues fragments of rate / 64 samples to SDL a few
// fragments ahead, and the read-back device that mixes one step per call.
#include "platform/audio.h"

#include <SDL.h>
#include <stdlib.h>

#include <algorithm>

#include "platform/log.h"
#include "platform/mixer.h"

// The mixer thread writes into these fragment buffers in turn, wrapping after the last.
static constexpr int FRAGMENTS = 64;         // fragment ring of the sound card
static constexpr int CHECK_MS = 15;          // wait between checks of the queue
// After this many waits in a row with the queue still too full, the queued audio is dropped and
// counting starts over.
static constexpr int CHECKS_BEFORE_RESET = 67;  // about 1 s

// The handle callers hold: the back-end's ops table and record, plus its mixer, so rate and
// channels can be read without knowing the back-end.
struct audio_device {
    const audio_device_ops* ops;
    void* self;    // the back-end's record
    mixer* mix;    // shared with the back-end, which owns it
};

// Only one device may exist at a time: both open calls refuse while this is set, and close_audio
// clears it.
static audio_device* open_device;  // the one device open, or null

// ---- the sound card -------------------------------------------------------------

struct card_backend {
    mixer* mix;                   // owned
    SDL_AudioDeviceID device;
    bool is_16_bit;
    int fragment_samples;         // rate / 64 frames
    int fragment_bytes;
    // Mixing stays this many fragments ahead of what the card has played.
    int mixahead;                 // fragments queued ahead
    uint8_t* fragments;           // owned, FRAGMENTS x fragment_bytes
    SDL_mutex* lock;              // the sound lock
    SDL_Thread* thread;
    // card_close sets this to 1, and the thread reads it before each fragment and during each
    // queue check.
    SDL_atomic_t stop;
};

// These are CARD_OPS's lock and unlock: voice calls from the main thread take the same mutex the
// mixer thread holds while mixing.
static void card_lock(void* self) { SDL_LockMutex(((card_backend*)self)->lock); }
static void card_unlock(void* self) { SDL_UnlockMutex(((card_backend*)self)->lock); }
// No per-frame work is needed, because the thread feeds the card on its own.
static void no_update(void*) {}

static int mixer_thread(void* self) {
    card_backend* b = (card_backend*)self;
    log("Audio thread begin\n");
    int written = 0, index = 0;
    while (!SDL_AtomicGet(&b->stop)) {
        uint8_t* fragment = b->fragments + (size_t)index * b->fragment_bytes;
        // The lock covers only the mixing, not queueing or waiting, so a voice call waits at most
        // for one fragment's mix.
        SDL_LockMutex(b->lock);
        if (b->is_16_bit)
            mixer_mix(b->mix, b->fragment_samples, nullptr, (int16_t*)fragment);
        else
            mixer_mix(b->mix, b->fragment_samples, fragment, nullptr);
        SDL_UnlockMutex(b->lock);
        // A queue failure is logged and that fragment is lost, but the loop goes on.
        if (SDL_QueueAudio(b->device, fragment, (Uint32)b->fragment_bytes) != 0) log("Audio thread: Write error\n");
        index = (index + 1) % FRAGMENTS;
        written++;
        // The first mixahead fragments are queued without waiting, to fill the queue.
        if (written < b->mixahead) continue;
        // The fragment queued mix-ahead fragments ago must have gone to the
        // card before the next one is mixed.
        const Uint32 ahead = (Uint32)(b->mixahead - 1) * (Uint32)b->fragment_bytes;
        int checks = 0;
        // Checking stop here as well keeps card_close from waiting on a full queue longer than
        // about one 15 ms delay.
        while (!SDL_AtomicGet(&b->stop) && SDL_GetQueuedAudioSize(b->device) > ahead) {
            SDL_Delay(CHECK_MS);
            if (++checks >= CHECKS_BEFORE_RESET) {
                // Clearing drops all queued audio, so a stalled device cannot keep the thread
                // waiting forever.
                SDL_ClearQueuedAudio(b->device);
                log("Audio thread: Timeout on fragment %d\n", written);
                checks = 0;
            }
        }
    }
    log("Audio thread end\n");
    return 0;
}

static void card_close(void* self) {
    card_backend* b = (card_backend*)self;
    // This also serves records open_card built only in part, where calloc left unset handles zero.
    // The thread is stopped and joined first, because it uses the device, mutex and mixer freed
    // below.
    if (b->thread) {
        SDL_AtomicSet(&b->stop, 1);
        SDL_WaitThread(b->thread, nullptr);
    }
    if (b->device) {
        SDL_ClearQueuedAudio(b->device);
        SDL_CloseAudioDevice(b->device);
    }
    if (b->lock) SDL_DestroyMutex(b->lock);
    free(b->fragments);
    mixer_destroy(b->mix);
    free(b);
    // Releases the audio subsystem open_card initialised.
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// There is no step entry, so readback_step returns null for the card.
static const audio_device_ops CARD_OPS = {"waveOut", card_lock, card_unlock, no_update, nullptr, card_close};

// Returns the smallest power of two from 64 up that reaches n, capped at 16384; for example, 344
// frames gives 512.
static int power_of_two_at_least(int n) {
    int p = 64;
    while (p < n && p < 16384) p *= 2;
    return p;
}

static card_backend* open_card() {
    log("Opening waveOut audio...\n");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("No audio device\n");
        return nullptr;
    }
    card_backend* b = (card_backend*)calloc(1, sizeof(card_backend));
    if (!b) {
        log("malloc() failed\n");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    const char* name = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
    // The rate is clamped to the mixer's range before any size is derived from it.
    const int rate = std::clamp(option_int("sound-rate", 22050), MIXER_MIN_RATE, MIXER_MAX_RATE);
    const int budget = option_int("sound-channels", 16);
    b->mixahead = mixer_mixahead_fragments(option_int("sound-mixahead", 125));
    b->fragment_samples = rate / 64;

    log("Found a %s\n", name ? name : SDL_GetCurrentAudioDriver());
    log("Waveout rate: %d\n", rate);
    log("Waveout channels: %d\n", budget);
    // One fragment is 1/64 s, so fragments × 1000 / 64 gives milliseconds; for example, 8
    // fragments is 125.
    log("Waveout mixahead: %d\n", b->mixahead * 1000 / 64);

    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_U8;
    want.channels = 2;
    // SDL's buffer size is a power of two, while the fragment itself stays rate / 64 frames.
    want.samples = (Uint16)power_of_two_at_least(b->fragment_samples);
    b->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                    SDL_AUDIO_ALLOW_CHANNELS_CHANGE | SDL_AUDIO_ALLOW_FORMAT_CHANGE);
    // Formats other than 8 and 16 bits, and more than two channels: SDL
    // converts from what the mixer writes.
    if (b->device && ((have.format != AUDIO_U8 && have.format != AUDIO_S16SYS) || have.channels > 2)) {
        SDL_CloseAudioDevice(b->device);
        // The reopen asks for 16-bit if the device offered it and 8-bit otherwise, at most stereo,
        // and allows no changes, so SDL converts from that format.
        want.format = have.format == AUDIO_S16SYS ? AUDIO_S16SYS : AUDIO_U8;
        want.channels = have.channels >= 2 ? 2 : 1;
        b->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (!b->device) {
        log("Can't open waveOut\n");
        card_close(b);
        return nullptr;
    }
    // A mono device gets a mono mixer, and any other device gets two channels.
    const int channels = have.channels >= 2 ? 2 : 1;
    b->is_16_bit = have.format == AUDIO_S16SYS;
    // For example, 344 frames in 8-bit stereo make 688 bytes per fragment.
    b->fragment_bytes = b->fragment_samples * channels * (b->is_16_bit ? 2 : 1);
    b->fragments = (uint8_t*)calloc(FRAGMENTS, (size_t)b->fragment_bytes);
    if (!b->fragments) {
        log("GlobalAlloc() failed\n");
        card_close(b);
        return nullptr;
    }
    b->mix = mixer_create(rate, channels, budget, b->fragment_samples);
    if (!b->mix) {
        log("malloc() failed\n");
        card_close(b);
        return nullptr;
    }
    b->lock = SDL_CreateMutex();
    if (!b->lock) {
        log("Can't create mutex\n");
        card_close(b);
        return nullptr;
    }
    // The device is unpaused before the thread starts queueing.
    SDL_PauseAudioDevice(b->device, 0);
    // The thread starts last, once every member it reads exists.
    b->thread = SDL_CreateThread(mixer_thread, "mixer", b);
    if (!b->thread) {
        log("Can't create thread\n");
        card_close(b);
        return nullptr;
    }
    log("Audio opened!\n");
    return b;
}

// ---- the read-back device -------------------------------------------------------

struct readback_backend {
    mixer* mix;        // owned
    int frames;        // per step
    // Two bytes per frame: 8-bit stereo.
    uint8_t* output;   // owned, 2 x frames
};

// The read-back device mixes on the caller's thread, so it needs no lock.
static void no_lock(void*) {}

// Each call mixes exactly one step into the same buffer and returns it, so the bytes are valid
// only until the next call.
static const uint8_t* readback_mix(void* self, int* bytes) {
    readback_backend* b = (readback_backend*)self;
    mixer_mix(b->mix, b->frames, b->output, nullptr);
    *bytes = 2 * b->frames;
    return b->output;
}

static void readback_close(void* self) {
    readback_backend* b = (readback_backend*)self;
    mixer_destroy(b->mix);
    free(b->output);
    free(b);
}

static const audio_device_ops READBACK_OPS = {"readback", no_lock, no_lock, no_update, readback_mix, readback_close};

// ---- the device -----------------------------------------------------------------

static audio_device* wrap(const audio_device_ops* ops, void* self, mixer* mix) {
    // On allocation failure the back-end is closed here, so the caller gets null with nothing left
    // to free.
    audio_device* d = (audio_device*)calloc(1, sizeof(audio_device));
    if (!d) {
        ops->close(self);
        return nullptr;
    }
    *d = audio_device{ops, self, mix};
    open_device = d;
    return d;
}

audio_device* open_audio() {
    if (open_device) {
        log("Audio already open\n");
        return nullptr;
    }
    (void)option_flag("dsnd", true);  // read for compatibility: no such back-end here
    // With the waveout option off, no device is opened, and nothing is logged.
    if (!option_flag("waveout", true)) return nullptr;
    card_backend* b = open_card();
    return b ? wrap(&CARD_OPS, b, b->mix) : nullptr;
}

audio_device* open_readback_audio(int rate, int frames_per_step) {
    if (open_device) {
        log("Audio already open\n");
        return nullptr;
    }
    log("Opening readback audio...\n");
    readback_backend* b = (readback_backend*)calloc(1, sizeof(readback_backend));
    if (b) {
        // At least one frame per step, so the buffers are never empty.
        b->frames = std::max(frames_per_step, 1);
        b->output = (uint8_t*)calloc(2, (size_t)b->frames);
        b->mix = mixer_create(rate, 2, option_int("sound-channels", 16), b->frames);
    }
    if (!b || !b->output || !b->mix) {
        log("Malloc failed\n");
        // A partly made record is released through readback_close.
        if (b) readback_close(b);
        return nullptr;
    }
    log("Audio opened!\n");
    return wrap(&READBACK_OPS, b, b->mix);
}

void close_audio(audio_device* device) {
    if (!device) {
        log("Can't close audio, not open\n");
        return;
    }
    log("Closing audio\n");
    device->ops->close(device->self);
    // The slot is cleared only for the registered device.
    if (open_device == device) open_device = nullptr;
    free(device);
}

void audio_update(audio_device* device) {
    if (device) device->ops->update(device->self);
}

const uint8_t* readback_step(audio_device* device, int* bytes) {
    *bytes = 0;
    // Only the read-back device has a step entry.
    if (!device || !device->ops->step) return nullptr;
    return device->ops->step(device->self, bytes);
}

// Returns 0 without a device. Both values come from the mixer, so a mono card reports 1 channel.
int audio_rate(const audio_device* device) { return device ? device->mix->rate : 0; }
int audio_channels(const audio_device* device) { return device ? device->mix->channels : 0; }

// ---- voices under the sound lock --------------------------------------------------

struct sound_lock {
    audio_device* d;
    // Holds the device's lock for the scope: the card's mutex shared with the mixer thread, or
    // nothing for read-back.
    explicit sound_lock(audio_device* device) : d(device) { d->ops->lock(d->self); }
    ~sound_lock() { d->ops->unlock(d->self); }
};

// Every voice call holds sound_lock so voices do not change in the middle of a mix. A null device,
// and for the others also a null voice, makes the call do nothing.
audio_voice* voice_create(audio_device* device, int length, const unsigned char* bytes, int rate) {
    if (!device) return nullptr;
    sound_lock hold(device);
    return mixer_voice_create(device->mix, length, bytes, rate);
}

audio_voice* voice_clone(audio_device* device, audio_voice* voice) {
    if (!device || !voice) return nullptr;
    sound_lock hold(device);
    return mixer_voice_clone(device->mix, voice);
}

void voice_free(audio_device* device, audio_voice* voice) {
    if (!device || !voice) return;
    sound_lock hold(device);
    mixer_voice_free(device->mix, voice);
}

void voice_play(audio_device* device, audio_voice* voice) {
    if (!device || !voice) return;
    sound_lock hold(device);
    mixer_voice_play(device->mix, voice);
}

void voice_stop(audio_device* device, audio_voice* voice) {
    if (!device || !voice) return;
    sound_lock hold(device);
    mixer_voice_stop(device->mix, voice);
}

void voice_set_frequency(audio_device* device, audio_voice* voice, int hz) {
    if (!device || !voice) return;
    sound_lock hold(device);
    // Frequency and loop act on the voice alone, but they still take the lock because the thread
    // reads both while mixing.
    mixer_voice_set_frequency(voice, hz);
}

void voice_set_volume(audio_device* device, audio_voice* voice, int volume) {
    if (!device || !voice) return;
    sound_lock hold(device);
    mixer_voice_set_volume(device->mix, voice, volume);
}

void voice_set_pan(audio_device* device, audio_voice* voice, int pan) {
    if (!device || !voice) return;
    sound_lock hold(device);
    mixer_voice_set_pan(device->mix, voice, pan);
}

void voice_set_loop(audio_device* device, audio_voice* voice, bool is_looping) {
    if (!device || !voice) return;
    sound_lock hold(device);
    mixer_voice_set_loop(voice, is_looping);
}

int voice_position(audio_device* device, audio_voice* voice) {
    if (!device || !voice) return 0;
    sound_lock hold(device);
    // Returns 0 without a device or voice.
    return mixer_voice_position(voice);
}

void voice_write(audio_device* device, audio_voice* voice, int length, const unsigned char* bytes, int offset) {
    if (!device || !voice) return;
    sound_lock hold(device);
    mixer_voice_write(voice, length, bytes, offset);
}
