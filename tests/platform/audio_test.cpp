// The software mixer and the two audio devices (the sound card under SDL's
// dummy driver, and the read-back device).
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <time.h>

#include <vector>

#include "platform/audio.h"
#include "platform/mixer.h"

// Volume and pan map to left and right levels from 0 to 31; at centre, full volume splits to 15
// each side, and mono sends everything left.
TEST(MixerLevels, VolumeAndPan) {
    struct {
        const char* name;
        int volume, pan;
        bool mono;
        int left, right;
    } cases[] = {
        {"full volume, centre", 32767, 0, false, 15, 15},
        {"full volume, hard right", 32767, 32767, false, 0, 31},
        {"full volume, hard left", 32767, -32768, false, 31, 0},
        {"mono ignores the pan", 32767, 32767, true, 31, 0},
        {"silent", 0, 0, false, 0, 0},
        {"volume above the range is clamped", 100000, 0, false, 15, 15},
        {"negative volume is silence", -5, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int left = -1, right = -1;
        mixer_levels(c.volume, c.pan, c.mono, &left, &right);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
}

// Each level table maps an unsigned 8-bit sample to the signed contribution (s − 128) × level /
// 32, rounded to within half a step, rising with s and zero at 128.
TEST(MixerLevels, TablesRoundTheExactContribution) {
    for (int level = 0; level < MIXER_LEVELS; level++) {
        SCOPED_TRACE(level);
        const int8_t* t = mixer_level_table(level);
        EXPECT_EQ(t[128], 0);
        for (int s = 0; s < 256; s++) {
            const double exact = (s - 128) * level / 32.0;
            EXPECT_LE(fabs(t[s] - exact), 0.5) << s;
            if (s > 0) EXPECT_GE(t[s], t[s - 1]);
        }
    }
    // At level 31, 127 × 31 / 32 = 123.03 rounds to 123, and −128 × 31 / 32 = −124 exactly.
    EXPECT_EQ(mixer_level_table(31)[255], 123);
    EXPECT_EQ(mixer_level_table(31)[0], -124);
}

TEST(MixerLevels, MixaheadFragments) {
    // Fragment counts stay between 1 and 32: zero and negative times give 1, and 500 ms and above
    // give 32.
    struct { int ms, fragments; } cases[] = {{10, 1}, {1000, 32}, {125, 8}, {0, 1}, {-50, 1}, {515, 32}, {500, 32}, {250, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(mixer_mixahead_fragments(c.ms), c.fragments);
    }
}

// Owns one mixer per test, destroyed in TearDown even when make's assertion fails.
struct MixerFixture : ::testing::Test {
    mixer* m = nullptr;
    void make(int rate, int channels, int budget, int max_samples = 1024) {
        m = mixer_create(rate, channels, budget, max_samples);
        ASSERT_TRUE(m);
    }
    // Rate 0 keeps the mixer's own rate, as CreationConvertsTheRateOnce shows with a frequency of
    // 22050.
    mixer_voice* voice(std::vector<unsigned char> bytes, int volume, bool loop = true) {
        mixer_voice* v = mixer_voice_create(m, (int)bytes.size(), bytes.data(), 0);
        EXPECT_TRUE(v);
        mixer_voice_set_loop(v, loop);
        mixer_voice_set_volume(m, v, volume);
        mixer_voice_play(m, v);
        return v;
    }
    void TearDown() override { mixer_destroy(m); }
};

// With a budget of 16, the mixer reports 16 voices heard, yet all 20 advance by 100 samples, so
// skipped voices stay in time.
TEST_F(MixerFixture, BudgetHearsTheFirstVoicesAndAdvancesTheRest) {
    make(22050, 1, 16);
    std::vector<mixer_voice*> voices;
    for (int i = 0; i < 20; i++) voices.push_back(voice(std::vector<unsigned char>(1000, 200), 20000));
    // Null output buffers still advance the voices.
    EXPECT_EQ(mixer_mix(m, 100, nullptr, nullptr), 16);
    for (mixer_voice* v : voices) EXPECT_EQ(mixer_voice_position(v), 100);
}

// With a budget of 1, the level-31 voice is the one heard: its 255 samples give 123, plus the 128
// bias.
TEST_F(MixerFixture, LouderVoicesWinTheBudget) {
    make(22050, 1, 1);
    voice(std::vector<unsigned char>(100, 255), 8000);
    voice(std::vector<unsigned char>(100, 255), 32767);  // level 31
    std::vector<uint8_t> out(10);
    EXPECT_EQ(mixer_mix(m, 10, out.data(), nullptr), 1);
    EXPECT_EQ(out[0], 123 + 128);
}

// In stereo a voice counts once per channel toward the result, 2 here, but its position advances
// only once, by 50.
TEST_F(MixerFixture, StereoVoiceAdvancesOncePerFragment) {
    make(22050, 2, 16);
    mixer_voice* v = voice(std::vector<unsigned char>(1000, 255), 32767);
    std::vector<uint8_t> out8(2 * 50);
    std::vector<int16_t> out16(2 * 50);
    EXPECT_EQ(mixer_mix(m, 50, out8.data(), out16.data()), 2);  // one entry per channel
    EXPECT_EQ(mixer_voice_position(v), 50);
    EXPECT_EQ(out8[0], mixer_level_table(15)[255] + 128);
    EXPECT_EQ(out8[1], mixer_level_table(15)[255] + 128);
    // The 16-bit output is the 8-bit contribution times 256.
    EXPECT_EQ(out16[0], mixer_level_table(15)[255] * 256);
}

// Four level-31 voices at sample 0 each add −124, summing to −496; the sum clamps to 0 in 8-bit
// and to −127 × 256 in 16-bit output.
TEST_F(MixerFixture, OutputClampsTheSum) {
    make(22050, 1, 16);
    for (int i = 0; i < 4; i++) voice(std::vector<unsigned char>(64, 0), 32767);  // 4 x -124
    std::vector<uint8_t> out8(8);
    std::vector<int16_t> out16(8);
    mixer_mix(m, 8, out8.data(), out16.data());
    EXPECT_EQ(out8[0], 0);
    EXPECT_EQ(out16[0], -127 * 256);
}

// At 44100 in a 22050 mixer a voice steps 2 samples per output, so 100 outputs reach 200; at 11025
// it steps 0.5, so 101 outputs add 50.5.
TEST_F(MixerFixture, FrequencyStepsWithAThirtyOneBitFraction) {
    make(22050, 1, 16);
    mixer_voice* v = voice(std::vector<unsigned char>(100000, 128), 32767);
    mixer_voice_set_frequency(v, 44100);
    mixer_mix(m, 100, nullptr, nullptr);
    EXPECT_EQ(mixer_voice_position(v), 200);
    mixer_voice_set_frequency(v, 11025);
    mixer_mix(m, 101, nullptr, nullptr);
    EXPECT_EQ(mixer_voice_position(v), 250);  // 50.5: the half sample is carried
    mixer_mix(m, 1, nullptr, nullptr);
    EXPECT_EQ(mixer_voice_position(v), 251);
}

// Over 40 outputs, both 30-sample voices pass their end: the one-shot finishes and resets to 0,
// and the looping one wraps to 40 − 30 = 10.
TEST_F(MixerFixture, OneShotVoiceFinishesAndLoopingVoiceWraps) {
    make(22050, 1, 16);
    mixer_voice* once = voice(std::vector<unsigned char>(30, 255), 32767, false);
    mixer_voice* loop = voice(std::vector<unsigned char>(30, 255), 32767, true);
    std::vector<uint8_t> out(40);
    mixer_mix(m, 40, out.data(), nullptr);
    EXPECT_TRUE(once->is_finished);
    EXPECT_FALSE(once->is_playing);
    EXPECT_EQ(mixer_voice_position(once), 0);
    EXPECT_EQ(mixer_voice_position(loop), 10);
    // Past its end the one-shot voice adds nothing: only the looping one sounds.
    EXPECT_EQ(out[35], mixer_level_table(31)[255] + 128);
    mixer_voice_play(m, once);  // restarts from any state
    EXPECT_TRUE(once->is_playing);
    EXPECT_FALSE(once->is_finished);
}

// An 11025 source in a 22050 mixer doubles each sample to length 8; a 44100 source keeps every
// other byte, 10 and 30.
TEST_F(MixerFixture, CreationConvertsTheRateOnce) {
    make(22050, 1, 16);
    const unsigned char bytes[] = {10, 20, 30, 40};
    mixer_voice* v = mixer_voice_create(m, 4, bytes, 11025);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->sample->length, 8);
    const unsigned char want[] = {10, 10, 20, 20, 30, 30, 40, 40};
    for (int i = 0; i < 8; i++) EXPECT_EQ(v->sample->bytes[i], want[i]) << i;
    EXPECT_EQ(v->frequency, 22050);
    mixer_voice* faster = mixer_voice_create(m, 4, bytes, 44100);
    ASSERT_TRUE(faster);
    EXPECT_EQ(faster->sample->length, 2);
    EXPECT_EQ(faster->sample->bytes[1], 30);
    // One byte at four times the mixer rate converts to zero length, and creation fails, as it
    // does for empty input.
    EXPECT_FALSE(mixer_voice_create(m, 1, bytes, 88200));  // converts to nothing
    EXPECT_FALSE(mixer_voice_create(m, 0, bytes, 0));
}

TEST_F(MixerFixture, WriteWrapsAndKeepsTheLastPartOfALongWrite) {
    make(22050, 1, 16);
    mixer_voice* v = voice(std::vector<unsigned char>(8, 0), 0);
    // The clone shares the sample, so writes through v show through clone.
    mixer_voice* clone = mixer_voice_clone(m, v);
    const unsigned char a[] = {1, 2, 3};
    // Three bytes written at offset 7 wrap: 1 lands at 7, and 2 and 3 land at 0 and 1.
    mixer_voice_write(v, 3, a, 7);
    const unsigned char want_a[] = {2, 3, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 8; i++) EXPECT_EQ(clone->sample->bytes[i], want_a[i]) << i;  // shared sample
    unsigned char b[10];
    for (int i = 0; i < 10; i++) b[i] = (unsigned char)(100 + i);
    // Ten bytes into an 8-byte sample at 0: 100 and 101 are overwritten by 108 and 109 after the
    // wrap, leaving 102 to 107 at offsets 2 to 7.
    mixer_voice_write(v, 10, b, 0);  // bytes 102..109 land where they would have
    const unsigned char want_b[] = {108, 109, 102, 103, 104, 105, 106, 107};
    for (int i = 0; i < 8; i++) EXPECT_EQ(v->sample->bytes[i], want_b[i]) << i;
    // Offset −1 wraps to the last byte, 7.
    mixer_voice_write(v, 1, a, -1);
    EXPECT_EQ(v->sample->bytes[7], 1);
    mixer_voice_free(m, v);
    // Freeing v drops the shared sample's reference count to the clone's one.
    EXPECT_EQ(clone->sample->references, 1);
}

// A playing voice is listed per channel under its level; changing the pan relists it, and stopping
// unlists it (−1) and resets its position.
TEST_F(MixerFixture, VolumeChangesMoveAPlayingVoiceBetweenLists) {
    make(22050, 2, 16);
    mixer_voice* v = voice(std::vector<unsigned char>(8, 200), 32767);
    EXPECT_EQ(v->listed_level[0], 15);
    mixer_voice_set_pan(m, v, 32767);
    EXPECT_EQ(v->listed_level[0], 0);
    EXPECT_EQ(v->listed_level[1], 31);
    mixer_voice_stop(m, v);
    EXPECT_EQ(v->listed_level[1], -1);
    EXPECT_EQ(m->lists[1][31], nullptr);
    EXPECT_EQ(mixer_voice_position(v), 0);
}

// At 88320 Hz with 690 frames per step, in stereo 8-bit, each step gives 1380 bytes; silence is
// the bias 128.
TEST(ReadbackAudio, MixesOneStepOfStereoBytes) {
    audio_device* d = open_readback_audio(88320, 690);
    ASSERT_TRUE(d);
    EXPECT_FALSE(open_readback_audio(88320, 690));  // one device at a time
    EXPECT_EQ(audio_rate(d), 88320);
    EXPECT_EQ(audio_channels(d), 2);
    int bytes = 0;
    const uint8_t* out = readback_step(d, &bytes);
    ASSERT_EQ(bytes, 1380);
    for (int i = 0; i < bytes; i++) ASSERT_EQ(out[i], 128);
    std::vector<unsigned char> loud(1000, 255);
    audio_voice* v = voice_create(d, 1000, loud.data(), 0);
    voice_set_volume(d, v, 32767);
    voice_set_pan(d, v, 32767);
    voice_play(d, v);
    out = readback_step(d, &bytes);
    // With a hard-right pan, left stays at the bias and right gets 123 from level 31.
    EXPECT_EQ(out[0], 128);                    // left
    EXPECT_EQ(out[1], 128 + 123);              // right
    // One step advances the voice by the device's 690 frames.
    EXPECT_EQ(voice_position(d, v), 690);
    close_audio(d);  // frees the voice still alive
}

TEST(SoundCard, OpensOnTheDummyDriverAndPlays) {
    // Overwrite flag 0 keeps any driver already chosen in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    audio_device* d = open_audio();
    ASSERT_TRUE(d);
    EXPECT_EQ(audio_rate(d), 22050);
    int bytes = -1;
    // The sound card has no read-back: the call returns null and sets bytes to 0.
    EXPECT_FALSE(readback_step(d, &bytes));
    EXPECT_EQ(bytes, 0);
    std::vector<unsigned char> tone(2205);
    for (int i = 0; i < 2205; i++) tone[i] = (unsigned char)(128 + 100 * sin(i * 0.2));
    audio_voice* v = voice_create(d, 2205, tone.data(), 22050);
    voice_set_volume(d, v, 20000);
    voice_set_loop(d, v, true);
    voice_play(d, v);
    int position = 0;
    for (int i = 0; i < 100 && position == 0; i++) {  // the thread mixes in the background
        audio_update(d);
        position = voice_position(d, v);
        // Ten milliseconds between polls, so up to about one second in all.
        struct timespec ts{0, 10000000};
        nanosleep(&ts, nullptr);
    }
    EXPECT_GT(position, 0);
    voice_free(d, v);
    close_audio(d);
}

TEST(SoundCard, RateOptionOutsideTheMixersRangeIsClamped) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Overwrite flag 1 replaces any existing options; they are unset right after opening so later
    // tests don't inherit them.
    setenv("NOLT_OPTIONS", "[sound-rate:0][sound-mixahead:-5][sound-channels:-3]", 1);
    audio_device* d = open_audio();
    unsetenv("NOLT_OPTIONS");
    ASSERT_TRUE(d);
    // A rate of 0 clamps up to the mixer's minimum, while negative mixahead and channels still let
    // the device open.
    EXPECT_EQ(audio_rate(d), MIXER_MIN_RATE);
    close_audio(d);
}

TEST(SoundCard, SwitchedOffByTheWaveoutOption) {
    setenv("NOLT_OPTIONS", "[waveout:no]", 1);
    // "[waveout:no]" makes open_audio return null rather than a device.
    EXPECT_FALSE(open_audio());
    unsetenv("NOLT_OPTIONS");
}
