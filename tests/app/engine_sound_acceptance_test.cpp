// Acceptance: a crf250(2008) accelerates at full throttle through its gears
// (automatic shifting) on the generated content's engine sound, the listener
// riding along, and the program's recording path writes the read-back mix of
// every tick. In 0.1 s windows the note's fundamental (found by
// autocorrelation) follows the firing frequency, and it drops at each
// upshift by about the ratio of the gears.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "app/program_sound.h"
#include "app/settings.h"
#include "base/data_index.h"
#include "sim/drivetrain.h"
#include "sim/engine.h"
#include "sim/riding_scene.h"
#include "support/data_home.h"

namespace {

constexpr int TICKS_PER_S = 128;
constexpr int MIX_RATE = 88320;
constexpr int DECIMATE = 4;                      // the analysis runs at 22080 Hz
constexpr int RATE = MIX_RATE / DECIMATE;
constexpr int WINDOW = RATE / 10;                // 0.1 s

// The fundamental (Hz) of a window by normalised autocorrelation: the
// shortest lag whose peak comes within 85 % of the best one (a lag of two
// periods correlates as well as one), refined by a parabola.
double fundamental(const float* x, int n, double low_hz, double high_hz) {
    const int min_lag = (int)(RATE / high_hz), max_lag = std::min((int)(RATE / low_hz), n / 2);
    std::vector<double> r(max_lag + 2, 0);
    double best = 0;
    for (int lag = min_lag - 1; lag <= max_lag + 1; lag++) {
        double xy = 0, xx = 0, yy = 0;
        for (int i = 0; i + lag < n; i++) {
            xy += x[i] * x[i + lag];
            xx += x[i] * x[i];
            yy += x[i + lag] * x[i + lag];
        }
        r[lag] = xx > 0 && yy > 0 ? xy / sqrt(xx * yy) : 0;
        if (lag >= min_lag && lag <= max_lag) best = std::max(best, r[lag]);
    }
    for (int lag = min_lag; lag <= max_lag; lag++) {
        if (r[lag] < 0.85 * best || r[lag] < r[lag - 1] || r[lag] < r[lag + 1]) continue;
        const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
        const double d = a - 2 * b + c;
        const double shift = d < 0 ? 0.5 * (a - c) / d : 0;
        return RATE / (lag + shift);
    }
    return 0;
}

}  // namespace

TEST(EngineSoundAcceptance, FundamentalFollowsTheFiringFrequencyThroughTheGears) {
    TestDataHome home{RW_BINARY_DIR};  // the generated content: the four-stroke sound table
    file_list();
    settings().volume.value = 10;
    const std::string recording = home.dir.path + "/mix.raw";

    RidingScene s;
    ASSERT_TRUE(s.create(0.1));
    auto sound = std::make_unique<ProgramSound>();
    ASSERT_TRUE(program_sound_open(sound.get(), recording, false));
    program_sound_load_engine(sound.get(), 0, s.r, "");
    ASSERT_TRUE(sound->sounds.engine[0]);
    ASSERT_EQ(sound->sounds.engine[0]->def.table->name, "@sounds/fourstroke.table");

    const float firing_factor = sound->sounds.engine[0]->def.firing_factor;  // a four-stroke: every other turn
    const float min_rpm = sound->sounds.engine[0]->def.min_rpm;
    s.clutch_lever = 1;
    for (int t = 0; t < TICKS_PER_S / 2; t++) s.step();  // settle, clutch in: not recorded
    s.r->controls.throttle = 1;
    s.clutch_lever = 0;
    const int ticks = 20 * TICKS_PER_S;
    std::vector<float> rpm(ticks);
    std::vector<int> gear(ticks);
    for (int t = 0; t < ticks; t++) {
        if (t % 4 == 0) program_sound_frame(sound.get(), 1, s.scene->slots, 0);  // 32 frames a second
        s.step();
        program_sound_tick(sound.get(), s.scene->slots, 0);
        rpm[t] = s.r->engine_speed * RPM_PER_RAD_S;
        gear[t] = s.r->controls.gear;
    }
    program_sound_close(sound.get());

    std::ifstream in(recording, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), (size_t)ticks * 1380);  // 690 stereo frames a tick, no header
    std::vector<float> mono(bytes.size() / 2 / DECIMATE);
    for (size_t i = 0; i < mono.size(); i++) {
        float sum = 0;
        for (int k = 0; k < DECIMATE; k++) sum += bytes[2 * (i * DECIMATE + k)] + bytes[2 * (i * DECIMATE + k) + 1] - 256;
        mono[i] = sum / (2 * DECIMATE);
    }

    // Each window against the firing frequency of the mean rpm of the ticks
    // 0.1 s earlier: the note is synthesised that far ahead of playback.
    const int windows = (int)mono.size() / WINDOW;
    std::vector<double> measured(windows), expected(windows);
    int good = 0;
    for (int w = 1; w < windows; w++) {
        const int t0 = (w - 1) * TICKS_PER_S / 10, t1 = w * TICKS_PER_S / 10;
        double mean = 0;
        for (int t = t0; t < t1; t++) mean += rpm[t];
        mean /= t1 - t0;
        expected[w] = firing_factor * std::max(mean, (double)min_rpm) / 60;
        measured[w] = fundamental(&mono[(size_t)w * WINDOW], WINDOW, 15, 400);
        if (fabs(measured[w] - expected[w]) <= 0.1 * expected[w]) good++;
    }
    printf("%d of %d windows within 10 %% of the firing frequency\n", good, windows - 1);
    EXPECT_GE(good, (int)ceil(0.9 * (windows - 1)));

    // At each upshift the engine speed falls (by less than the ratio of the
    // gears: the clutch slips and the rear tyre gives) and the note falls
    // with it.
    const BikeInfo* bike = s.r->bike.info;
    int shifts = 0;
    for (int t = 1; t < ticks; t++) {
        if (gear[t] != gear[t - 1] + 1) continue;
        const int before = t * 10 / TICKS_PER_S;  // the last window whose note comes from before the shift
        if (before < 0 || before + 5 >= windows) continue;
        int after = before + 1;
        for (int w = before + 2; w <= before + 4; w++)
            if (expected[w] < expected[after]) after = w;
        shifts++;
        const double engine = expected[after] / expected[before];
        const double note = measured[after] / measured[before];
        const double gears = drive_ratio(bike, gear[t], 1) / drive_ratio(bike, gear[t - 1], 1);
        printf("upshift to gear %d at %.2f s: note x %.3f, engine x %.3f, gears x %.3f\n", gear[t] + 1, t / 128.0,
               note, engine, gears);
        EXPECT_LT(engine, 0.98) << "the engine speed drops at the upshift at tick " << t;
        EXPECT_NEAR(note, engine, 0.04) << "upshift at tick " << t;
    }
    EXPECT_GE(shifts, 3);
}
