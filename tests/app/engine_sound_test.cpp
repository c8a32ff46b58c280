// Engine synthesis, voice placement and effect sounds over the read-back
// device (no sound card needed).
#include <gtest/gtest.h>
#include <math.h>

#include <fstream>
#include <memory>

#include "app/engine_sound.h"
#include "app/program_sound.h"
#include "platform/audio.h"
#include "platform/mixer.h"
#include "support/temp_dir.h"

namespace {

// Each test gets a read-back device and a fresh SoundSystem bound to it. SetUp stops the test if
// the device cannot open, and TearDown frees the sound system before closing the device it was
// initialised with.
struct SoundFixture : ::testing::Test {
    audio_device* device = nullptr;
    std::unique_ptr<SoundSystem> sounds = std::make_unique<SoundSystem>();
    // One zeroed input per slot, for the update_sounds calls in tests that drive no engine through
    // it.
    EngineSoundInput inputs[SOUND_SLOTS] = {};
    void SetUp() override {
        device = open_readback_audio(88320, 690);
        ASSERT_TRUE(device);
        sound_system_init(sounds.get(), device);
    }
    void TearDown() override {
        sound_system_free(sounds.get());
        close_audio(device);
    }
    // Starts from the library's four-stroke defaults, so each test changes only the fields it
    // checks.
    EngineSoundDef four_stroke() {
        EngineSoundDef def;
        sound_def_defaults(&sounds->library, &def, ENGINE_FOUR_STROKE);
        return def;
    }
};

// Everything is zero except the right axis, which points along +x. A source at +x is hard right
// and one at -z is straight ahead, as the pan cases expect.
SoundListener listener_at_origin() {
    SoundListener l{};
    l.right[0] = 1;
    return l;
}

}  // namespace

// The expected ratios follow the moving-source form 1/(1 ∓ v·k), with k the reciprocal of the
// speed of sound; motion across the line of sight gives 1. At and beyond the speed of sound, and
// at 1000 ft/s, the test expects 0.125 instead of the formula, while 800 ft/s still follows it. A
// source 0.01 ft away gives 1.
TEST(SoundPlacement, DopplerRatio) {
    const SoundListener l = listener_at_origin();
    const double k = SPEED_OF_SOUND_RECIPROCAL;
    struct {
        const char* name;
        float position[3], velocity[3];
        double want;
    } cases[] = {
        {"approaching at 100 ft/s", {100, 0, 0}, {-100, 0, 0}, 1 / (1 - 100 * k)},
        {"receding at 100 ft/s", {100, 0, 0}, {100, 0, 0}, 1 / (1 + 100 * k)},
        {"crossing sideways", {100, 0, 0}, {0, 0, 50}, 1},
        {"supersonic towards the listener", {100, 0, 0}, {-2000, 0, 0}, 0.125},
        {"exactly at the speed of sound", {100, 0, 0}, {(float)(-1 / k), 0, 0}, 0.125},
        {"approaching at 800 ft/s", {100, 0, 0}, {-800, 0, 0}, 1 / (1 - 800 * k)},
        {"just above eight times", {100, 0, 0}, {-1000, 0, 0}, 0.125},
        {"at the listener", {0.01f, 0, 0}, {-500, 0, 0}, 1},
    };
    // The tolerance is relative to the expected ratio, so large and small ratios are checked to
    // the same number of digits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(doppler_ratio(&l, c.position, c.velocity), c.want, 1e-5 * c.want);
    }
    // A listener moving towards a still source gets the moving-observer form 1 + v·k instead,
    // which at 100 ft/s is slightly above 1.
    SoundListener moving = l;
    moving.velocity[0] = 100;  // towards a source at +x
    const float at[3] = {100, 0, 0}, still[3] = {0, 0, 0};
    EXPECT_NEAR(doppler_ratio(&moving, at, still), 1 + 100 * k, 1e-5);
}

// Pan is the full ±32767 for a source on the right axis and 0 straight ahead. It is also 0 when no
// direction can be formed: a source almost on the listener, or a NaN coordinate.
TEST(SoundPlacement, PanFollowsTheListenersRightAxis) {
    const SoundListener l = listener_at_origin();
    struct { const char* name; float position[3]; int want; } cases[] = {
        {"on the right", {10, 0, 0}, 32767},
        {"on the left", {-10, 0, 0}, -32767},
        {"ahead", {0, 0, -10}, 0},
        {"at the listener", {0.001f, 0, 0.001f}, 0},
        {"not a number", {NAN, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sound_pan(&l, c.position), c.want);
    }
}

// Only these flag patterns are pinned. Either of the first two set gives silence, the third set
// together with the fourth gives silence, the third alone gives a quarter, and none of the first
// three with the fourth gives full volume.
TEST(SoundPlacement, VolumeFactorOfTheFrame) {
    EXPECT_EQ(sound_volume_factor(true, false, false, true), 0);
    EXPECT_EQ(sound_volume_factor(false, true, false, true), 0);
    EXPECT_EQ(sound_volume_factor(false, false, false, true), 1);
    EXPECT_EQ(sound_volume_factor(false, false, true, true), 0);
    EXPECT_EQ(sound_volume_factor(false, false, true, false), 0.25f);
}

// min_rpm is cleared so that 0 rpm reaches the 5 Hz floor. At 6000 rpm a four-stroke turns 100
// times a second and fires every second turn, which gives 50 Hz. Very large rpm is capped at 22050
// Hz, and NaN falls to the floor.
TEST_F(SoundFixture, FiringFrequencyLimits) {
    EngineSoundDef def = four_stroke();
    def.min_rpm = 0;
    EXPECT_EQ(firing_frequency(&def, 0), 5);  // 0 rpm still fires at 5 Hz
    EXPECT_EQ(firing_frequency(&def, NAN), 5);
    EXPECT_EQ(firing_frequency(&def, 1e12), 22050);
    EXPECT_DOUBLE_EQ(firing_frequency(&def, 6000), 50);

    create_engine_voice(sounds.get(), 0, &def);
    EngineVoice* e = sounds->engine[0];
    ASSERT_TRUE(e);
    std::vector<unsigned char> out(SOUND_BLOCK_MAX);
    // The expected increment is the firing frequency times 2^24 over 44100, a fixed-point step per
    // output sample. For 5 Hz that is round(16777216 × 5 / 44100) = 1902.
    struct { const char* name; float rpm; uint32_t increment; } cases[] = {
        {"0 rpm", 0, (uint32_t)llround(16777216.0 * 5 / 44100)},
        {"infinite rpm: the low end", INFINITY, (uint32_t)llround(16777216.0 * 5 / 44100)},
        {"6000 rpm", 6000, (uint32_t)llround(16777216.0 * 50 / 44100)},
    };
    int position = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int k = 0; k < 4; k++) {  // later blocks start from the rpm of the one before
            // Each block starts one full block past the previous one, wrapped to the ring, so
            // every call has a block to write.
            position = (position + SOUND_BLOCK_MAX) % SOUND_HISTORY;
            ASSERT_GT(engine_synthesise(e, position, c.rpm, 1, &sounds->random, out.data()), 0);
        }
        // Infinite rpm is expected to settle on the 5 Hz floor, like 0 rpm, and not on the 22050
        // Hz cap.
        EXPECT_EQ(e->firing_increment, c.increment);
    }
}

// Synthesis writes until it is SOUND_LEAD samples ahead of the playback position, at most
// SOUND_BLOCK_MAX per call, and returns how many samples it wrote; write_position keeps the
// running total.
TEST_F(SoundFixture, SynthesisStaysTheLeadAheadOfPlayback) {
    const EngineSoundDef def = four_stroke();
    create_engine_voice(sounds.get(), 0, &def);
    EngineVoice* e = sounds->engine[0];
    std::vector<unsigned char> out(SOUND_BLOCK_MAX);
    EXPECT_EQ(engine_synthesise(e, 0, 5000, 1, &sounds->random, out.data()), SOUND_LEAD);
    EXPECT_EQ(e->write_position, SOUND_LEAD);
    EXPECT_EQ(engine_synthesise(e, 0, 5000, 1, &sounds->random, out.data()), 0);  // already ahead
    EXPECT_EQ(engine_synthesise(e, 100, 5000, 1, &sounds->random, out.data()), 100);
    EXPECT_EQ(engine_synthesise(e, 12000, 5000, 1, &sounds->random, out.data()), SOUND_BLOCK_MAX);  // capped
    // The positions add up: SOUND_LEAD from the first call, 100 from the third and one capped
    // block from the fourth.
    EXPECT_EQ(e->write_position, SOUND_LEAD + 100 + SOUND_BLOCK_MAX);
    // Playback wrapped past the end of the ring: still a short step ahead.
    e->write_position = 32000;
    // The -32768 and +32768 cancel, so the count is the distance from write position 32000 up to
    // 30000 + SOUND_LEAD, measured across the end of the ring.
    EXPECT_EQ(engine_synthesise(e, 30000, 5000, 1, &sounds->random, out.data()), 30000 + SOUND_LEAD - 32768 - 32000 + 32768);
    EXPECT_EQ(e->write_position, (30000 + SOUND_LEAD) % SOUND_HISTORY);
    // Only the first 100 bytes of the last block are compared; differing values show that a
    // waveform was written there.
    int low = 255, high = 0;
    for (int j = 0; j < 100; j++) low = std::min<int>(low, out[j]), high = std::max<int>(high, out[j]);
    EXPECT_LT(low, high);  // a note, not silence
}

// Rows map to indices 0, 1 and 2 for keys 9000, 1000 and 5000, and columns to 0 and 1 for loads 1
// and 0. The expected cell numbers fit row × 2 + column.
TEST_F(SoundFixture, CornerWeightsBracketRpmAndLoadInAnyKeyOrder) {
    // Keys out of order: rows 9000, 1000, 5000; columns 1, 0.
    auto table = std::make_unique<SoundTable>();
    SoundRecording recording{"r", std::vector<float>(64, 0.5f)};
    table->rows = 3;
    table->columns = 2;
    table->row_keys = {9000, 1000, 5000};
    table->column_keys = {1, 0};
    // Every cell holds the same 64-sample recording split into 4 cycles; only cell 0 has a remap
    // list.
    for (int i = 0; i < 6; i++) table->cells.push_back(SoundCell{&recording, 4, i == 0 ? std::vector<int>{3, 1} : std::vector<int>{}});
    EngineSoundDef def = four_stroke();
    def.table = table.get();
    // With no bias or scale entries, the rpm reaches the table lookup unchanged.
    def.bias_count = def.scale_count = 0;
    // For rpm 3000, between 1000 and 5000, the row fraction is (3000 - 1000) / 4000 = 0.5, and
    // load 0.25 lies a quarter of the way from 0 to 1. The corners then get 0.5 × 0.75 = 0.375 at
    // load 0 and 0.5 × 0.25 = 0.125 at load 1. Outside every key, the nearest corner takes all the
    // weight.
    struct {
        const char* name;
        float rpm, load;
        int cells[4];
        float weights[4];
    } cases[] = {
        {"between rows 1000 and 5000, load 0.25", 3000, 0.25f, {3, 2, 5, 4}, {0.375f, 0.125f, 0.375f, 0.125f}},
        {"above every row key", 20000, 1, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {"below every key", 100, -3, {3, 3, 3, 3}, {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting min_rpm and last_rpm to the case's rpm makes the block start from that rpm and
        // not from an earlier one.
        def.min_rpm = c.rpm;
        create_engine_voice(sounds.get(), 0, &def);
        EngineVoice* e = sounds->engine[0];
        e->last_rpm = c.rpm;
        std::vector<unsigned char> out(SOUND_BLOCK_MAX);
        ASSERT_GT(engine_synthesise(e, 0, c.rpm, c.load, &sounds->random, out.data()), 0);
        for (int k = 0; k < 4; k++) {
            // The pointer difference from the table's first cell gives the cell index.
            EXPECT_EQ(e->oscillator[k].cell - table->cells.data(), c.cells[k]) << k;
            EXPECT_NEAR(e->oscillator[k].weight, c.weights[k], 1e-6) << k;
        }
    }
    // The remap list picks the recorded cycle: firing k plays cycle remap[k mod 2] of 4 (16 samples each).
    create_engine_voice(sounds.get(), 0, &def);
    EngineVoice* e = sounds->engine[0];
    def.min_rpm = 20000;
    std::vector<unsigned char> out(SOUND_BLOCK_MAX);
    e->last_rpm = 20000;
    (void)engine_synthesise(e, 0, 20000, 1, &sounds->random, out.data());
    // More than one firing must happen in the block, so that the mod-2 choice is exercised.
    const uint32_t k = e->firing_count;
    EXPECT_GT(k, 1u);
    // Odd firings play remap[1] = 1 and even ones play remap[0] = 3; each cycle is 64 / 4 = 16
    // samples.
    const int cycle = k % 2 ? 1 : 3;
    const SoundOscillator& o = e->oscillator[0];
    // The phase has run on since the firing; it started at the cycle's first sample.
    EXPECT_GE(o.phase >> 10, cycle * 16);
    EXPECT_LT(o.phase >> 10, cycle * 16 + 16);
}

// A cycle count of 0.001 makes one cycle far longer than the 10 recorded samples. At 40000 rpm,
// the phase and its step must both stay below 10 << 10, inside the recording.
TEST_F(SoundFixture, RecordingOfLessThanACycleIsReadWithinItself) {
    SoundRecording recording{"r", std::vector<float>(10, 0.25f)};
    SoundTable table{"t", 1, 1, {0}, {0}, {SoundCell{&recording, 0.001, {}}}, {}};
    EngineSoundDef def = four_stroke();
    def.table = &table;
    create_engine_voice(sounds.get(), 0, &def);
    EngineVoice* e = sounds->engine[0];
    std::vector<unsigned char> out(SOUND_BLOCK_MAX);
    ASSERT_GT(engine_synthesise(e, 0, 40000, 1, &sounds->random, out.data()), 0);
    EXPECT_GE(e->oscillator[0].phase, 0);
    EXPECT_LT(e->oscillator[0].phase, 10 << 10);
    EXPECT_LT(e->oscillator[0].increment, 10 << 10);
}

// A scale of 1e38 and a bias of 3e38 push the rpm beyond float range during firings. Three blocks
// are synthesised at successive SOUND_LEAD playback positions.
TEST_F(SoundFixture, ExtremeJitterKeepsTheRingFinite) {
    SoundRecording recording{"r", std::vector<float>(64, 0.5f)};
    SoundTable table{"t", 2, 1, {1000, 9000}, {0}, {SoundCell{&recording, 2, {}}, SoundCell{&recording, 2, {}}}, {}};
    EngineSoundDef def = four_stroke();
    def.table = &table;
    def.scale[0] = 1e38f;  // an rpm beyond a float at the firing
    def.scale_count = 1;
    def.bias[0] = 3e38f;
    def.bias_count = 1;
    create_engine_voice(sounds.get(), 0, &def);
    EngineVoice* e = sounds->engine[0];
    std::vector<unsigned char> out(SOUND_BLOCK_MAX);
    for (int k = 1; k <= 3; k++)
        ASSERT_GT(engine_synthesise(e, k * SOUND_LEAD, 14000, 0.5f, &sounds->random, out.data()), 0);
    // The check is written as two comparisons so that a NaN sample also fails, since every
    // comparison with NaN is false.
    for (float y : e->history) ASSERT_TRUE(y >= -16 && y <= 16);
}

// Slot 0 is viewed at the listener, slot 1 sits 49 ft to the left, and slot 2 is fed NaN and
// infinite values. The second argument of update_sounds scales every volume; the end of the test
// checks it with 0.25.
TEST_F(SoundFixture, VoicesTakeVolumePitchAndPanFromThePlace) {
    const EngineSoundDef def = four_stroke();
    create_engine_voice(sounds.get(), 0, &def);
    create_engine_voice(sounds.get(), 1, &def);
    create_engine_voice(sounds.get(), 2, &def);
    sounds->listener = listener_at_origin();
    inputs[0] = EngineSoundInput{false, true, 5000, 1, 1, {0, 0, 0}, {0, 0, 0}};
    inputs[1] = EngineSoundInput{false, false, 5000, 1, 0, {-49, 0, 0}, {0, 0, 0}};
    // The broken input must still yield finite voice settings: silent, centred and at 100 Hz.
    inputs[2] = EngineSoundInput{false, false, NAN, NAN, NAN, {NAN, 0, 0}, {0, INFINITY, 0}};
    update_sounds(sounds.get(), 1, inputs);
    const mixer_voice* viewed = sounds->engine[0]->voice;
    EXPECT_EQ(viewed->volume, 32767);  // full throttle, at the listener
    // At 5000 rpm with no relative motion, the voice plays at 44100 Hz.
    EXPECT_EQ(viewed->frequency, 44100);
    EXPECT_EQ(viewed->pan, 0);
    const mixer_voice* other = sounds->engine[1]->voice;
    // 0.1 x 8 x 0.1 x 10 loudness, closed throttle 0.5, half as loud at 49 ft.
    EXPECT_EQ(other->volume, (int)(0.8 * 0.5 * 0.5 * 32767));
    EXPECT_EQ(other->pan, -32767);
    const mixer_voice* broken = sounds->engine[2]->voice;
    EXPECT_EQ(broken->volume, 0);
    EXPECT_EQ(broken->frequency, 100);
    EXPECT_EQ(broken->pan, 0);

    // Hiding the input silences its voice at once. Clearing the flag and passing 0.25 gives a
    // quarter of full volume.
    inputs[0].is_hidden = true;
    update_sounds(sounds.get(), 1, inputs);
    EXPECT_EQ(viewed->volume, 0);
    inputs[0].is_hidden = false;
    update_sounds(sounds.get(), 0.25f, inputs);
    EXPECT_EQ(viewed->volume, (int)(0.25 * 32767));
}

// Raw files hold two bytes per sample, so the 8 bytes below become 4 samples. Effect sounds are
// numbered from 0 in load order, and loading a path already loaded shares its sample.
TEST_F(SoundFixture, EffectSoundsLoadRawSamplesAndCloneByName) {
    TempDir dir;
    const std::string path = dir.path + "/clank.raw";
    {
        std::ofstream f(path, std::ios::binary);
        const unsigned char bytes[] = {0x00, 0x80, 0xFF, 0x7F, 0x34, 0x12, 0xFF, 0xFF};  // -32768, 32767, 0x1234, -1
        f.write((const char*)bytes, sizeof bytes);
    }
    std::ofstream(dir.path + "/empty.raw").close();
    // Loading fails with -1 for a missing file and for an empty file.
    const int a = load_effect_sound(sounds.get(), path.c_str());
    ASSERT_EQ(a, 0);
    const mixer_voice* v = effect_sound(sounds.get(), a)->voice;
    ASSERT_EQ(v->sample->length, 4);
    const unsigned char want[] = {0x00, 0xFF, 0x92, 0x7F};
    for (int i = 0; i < 4; i++) EXPECT_EQ(v->sample->bytes[i], want[i]) << i;
    const int b = load_effect_sound(sounds.get(), path.c_str());
    EXPECT_EQ(b, 1);
    EXPECT_EQ(effect_sound(sounds.get(), b)->voice->sample, v->sample);  // a clone
    EXPECT_EQ(load_effect_sound(sounds.get(), (dir.path + "/missing.raw").c_str()), -1);
    EXPECT_EQ(load_effect_sound(sounds.get(), (dir.path + "/empty.raw").c_str()), -1);

    // Sound 0 is placed 49 ft along +x and closes at 100 ft/s. It is expected half as loud by
    // distance, times 0.8, hard right, and raised from 22050 Hz by the approaching Doppler ratio.
    EffectSound* x = effect_sound(sounds.get(), a);
    x->position[0] = 49;
    x->velocity[0] = -100;
    effect_sound_play(sounds.get(), a);
    update_sounds(sounds.get(), 1, inputs);
    EXPECT_EQ(x->voice->volume, (int)(0.5 * 0.8 * 32767));
    EXPECT_NEAR(x->voice->frequency, 22050 / (1 - 100 * SPEED_OF_SOUND_RECIPROCAL), 1.5);
    EXPECT_EQ(x->voice->pan, 32767);
    // A script's frequency factor: twice as high; a factor that is no number plays as recorded.
    effect_sound_set_frequency(sounds.get(), a, 2);
    update_sounds(sounds.get(), 1, inputs);
    // The tolerance doubles along with the frequency.
    EXPECT_NEAR(x->voice->frequency, 2 * 22050 / (1 - 100 * SPEED_OF_SOUND_RECIPROCAL), 3);
    effect_sound_set_frequency(sounds.get(), a, NAN);
    update_sounds(sounds.get(), 1, inputs);
    EXPECT_NEAR(x->voice->frequency, 22050 / (1 - 100 * SPEED_OF_SOUND_RECIPROCAL), 1.5);

    // Slots 2 up to EFFECT_SOUNDS - 1 fill in order. One more load fails, and the index
    // EFFECT_SOUNDS itself is out of range.
    for (int i = 2; i < EFFECT_SOUNDS; i++) ASSERT_EQ(load_effect_sound(sounds.get(), path.c_str()), i);
    EXPECT_EQ(load_effect_sound(sounds.get(), path.c_str()), -1);  // 256 loaded
    EXPECT_FALSE(effect_sound(sounds.get(), EFFECT_SOUNDS));
    // The script that loaded them is unloaded: all go, and numbering starts again.
    effect_sounds_free(sounds.get());
    // After effect_sounds_free no index is valid, and the next load gets 0 again.
    EXPECT_FALSE(effect_sound(sounds.get(), 0));
    EXPECT_EQ(load_effect_sound(sounds.get(), path.c_str()), 0);
}

// Initialised with no device, the system creates no engine voice and loads no effect, while
// update_sounds and sound_system_free still run.
TEST(SoundWithoutDevice, EveryCallIsSkipped) {
    auto sounds = std::make_unique<SoundSystem>();
    sound_system_init(sounds.get(), nullptr);
    EngineSoundDef def;
    sound_def_defaults(&sounds->library, &def, ENGINE_TWO_STROKE);
    create_engine_voice(sounds.get(), 0, &def);
    EXPECT_FALSE(sounds->engine[0]);
    EXPECT_EQ(load_effect_sound(sounds.get(), "@sounds/crowd.raw"), -1);
    EngineSoundInput inputs[SOUND_SLOTS] = {};
    update_sounds(sounds.get(), 1, inputs);
    sound_system_free(sounds.get());
}

// Each tap reads SOUND_HISTORY - d in the ring, which is d samples back. Three taps have gain 0,
// and one feeds back 300 samples later at 0.5. A single impulse therefore recurs every 300 samples
// and halves each time: 0.5 at 300, 0.25 at 600.
TEST_F(SoundFixture, PipeEchoesRunOnAcrossTheEndOfTheRing) {
    EngineSoundDef def = four_stroke();
    for (PipeTap& t : def.pipe) t = PipeTap{SOUND_HISTORY - 77, 0};
    def.pipe[3] = PipeTap{SOUND_HISTORY - 300, 0.5f};  // one echo 300 samples later, at half the level
    def.table = nullptr;                               // no engine: the pipe alone
    create_engine_voice(sounds.get(), 0, &def);
    EngineVoice* e = sounds->engine[0];
    // The impulse sits 2000 samples before the end of the ring, so the echoes that follow are
    // written across its wrap.
    const int impulse = SOUND_HISTORY - 2000;
    e->history[impulse] = 1;
    e->write_position = impulse + 1;
    std::vector<unsigned char> out(SOUND_BLOCK_MAX);
    // Each playback position puts write_position + SOUND_BLOCK_MAX exactly SOUND_LEAD ahead, so
    // every call must write one full block.
    for (int block = 0; block < 3; block++)
        ASSERT_EQ(engine_synthesise(e, (e->write_position + SOUND_BLOCK_MAX - SOUND_LEAD) % SOUND_HISTORY, 0, 0,
                                    &sounds->random, out.data()),
                  SOUND_BLOCK_MAX);
    for (int j = 1; j <= 3 * SOUND_BLOCK_MAX; j++) {
        const int at = (impulse + j) % SOUND_HISTORY;
        // Integer division gives the echo number: at j = 600 the expected value is 0.5^2 = 0.25.
        const float want = j % 300 == 0 ? powf(0.5f, (float)(j / 300)) : 0.0f;
        ASSERT_NEAR(e->history[at], want, 1e-7f) << j;
    }
    EXPECT_EQ(out[1], 127);  // the voice's bytes: (0 + 1) x 127
}

// A plain file stands where the recording's folder would be, so opening with a recording path
// inside it fails. The object is left with neither device nor recording, and the frame, tick and
// close calls still run. Opening with an empty path and the no-sound flag also returns false.
TEST(ProgramSoundOpen, UnwritableRecordingFileRunsSilently) {
    TempDir dir;
    const std::string blocker = dir.path + "/file";
    std::ofstream(blocker).close();  // a file where the recording's folder would be
    auto p = std::make_unique<ProgramSound>();
    EXPECT_FALSE(program_sound_open(p.get(), blocker + "/mix.raw", false));
    EXPECT_FALSE(p->device);
    EXPECT_FALSE(p->recording);
    program_sound_frame(p.get(), 1, nullptr, 0);  // skipped without a device
    program_sound_tick(p.get(), nullptr, 0);
    program_sound_close(p.get());
    EXPECT_FALSE(program_sound_open(p.get(), "", true));  // --nosound: no device at all
    program_sound_close(p.get());
}
