// Sound for a full grid of 160 engines: synthesis of one second of every
// engine's note (the generated four-stroke sound table), and one second of
// mixing on the sound card's mixer (22050 Hz stereo, 16 voices heard) and
// on the recording device (88320 Hz). Each iteration is one second of
// audio, so its time is the share of a core the sound costs.
#include <benchmark/benchmark.h>
#include <math.h>

#include <memory>
#include <vector>

#include "app/engine_sound.h"
#include "base/data_index.h"
#include "platform/audio.h"
#include "platform/mixer.h"
#include "sim/bike_info.h"
#include "support/data_home.h"

static void BM_EngineSynthesis160(benchmark::State& state) {
    TestDataHome home{RW_BINARY_DIR};
    file_list();
    audio_device* device = open_readback_audio(88320, 690);
    auto sounds = std::make_unique<SoundSystem>();
    sound_system_init(sounds.get(), device);
    const BikeInfo* bike = find_bike_info("crf250(2008)");
    for (int k = 0; k < SOUND_SLOTS; k++) load_engine_sound(sounds.get(), k, bike, "");
    static unsigned char out[SOUND_BLOCK_MAX];
    int position = 0;
    double rpm = 3000;
    for (auto _ : state) {
        // Five blocks of 8820 samples: one second at 44100 Hz.
        for (int b = 0; b < 5; b++) {
            position = (position + SOUND_BLOCK_MAX) % SOUND_HISTORY;
            rpm = rpm > 12000 ? 3000 : rpm + 400;
            for (int k = 0; k < SOUND_SLOTS; k++) {
                EngineVoice* e = sounds->engine[k];
                benchmark::DoNotOptimize(
                    engine_synthesise(e, position, (float)(rpm + 10 * k), (k % 3) * 0.5f, &sounds->random, out));
            }
        }
    }
    state.SetLabel(sounds->engine[0]->def.table->name);
    sound_system_free(sounds.get());
    close_audio(device);
}
BENCHMARK(BM_EngineSynthesis160)->Unit(benchmark::kMillisecond);

// 160 looping engine voices spread over the volume levels.
static void add_voices(mixer* m) {
    std::vector<unsigned char> ring(SOUND_HISTORY);
    for (int i = 0; i < SOUND_HISTORY; i++) ring[i] = (unsigned char)(128 + 90 * sin(i * 0.05));
    for (int k = 0; k < SOUND_SLOTS; k++) {
        mixer_voice* v = mixer_voice_create(m, SOUND_HISTORY, ring.data(), 0);
        mixer_voice_set_loop(v, true);
        mixer_voice_set_frequency(v, 44100 + 37 * k);
        mixer_voice_set_volume(m, v, 32767 - 200 * k);
        mixer_voice_set_pan(m, v, (k * 409) % 65536 - 32768);
        mixer_voice_play(m, v);
    }
}

static void BM_MixCard160(benchmark::State& state) {
    mixer* m = mixer_create(22050, 2, 16, 22050 / 64);
    add_voices(m);
    std::vector<uint8_t> out(2 * 22050 / 64);
    for (auto _ : state)
        for (int f = 0; f < 64; f++) benchmark::DoNotOptimize(mixer_mix(m, 22050 / 64, out.data(), nullptr));
    mixer_destroy(m);
}
BENCHMARK(BM_MixCard160)->Unit(benchmark::kMillisecond);

static void BM_MixReadback160(benchmark::State& state) {
    mixer* m = mixer_create(88320, 2, 16, 690);
    add_voices(m);
    std::vector<uint8_t> out(2 * 690);
    for (auto _ : state)
        for (int t = 0; t < 128; t++) benchmark::DoNotOptimize(mixer_mix(m, 690, out.data(), nullptr));
    mixer_destroy(m);
}
BENCHMARK(BM_MixReadback160)->Unit(benchmark::kMillisecond);
