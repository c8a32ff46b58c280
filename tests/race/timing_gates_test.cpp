/*
 * Exercises the timing gates: reading and writing the "timing_gates" text file (start slots with
 * optional gate statue names, checkpoints, and the first-lap and normal-lap gate lists), crossing
 * detection in timing_advance, lap counting and lap times, the cutting penalty, and the per-gate
 * counted flags. GatesFile puts each text in a temporary folder and reads it back through the data
 * layer, so the reader gets the same kind of stream it gets for game data. record_statue collects
 * every statue the reader asks to create, which lets a test check where each gate stands.
 * LINE_GATES places four gates on one line, so a rider's x alone decides which gate a move
 * crosses.
 */
#include "race/timing_gates.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "base/data_file.h"
#include "support/temp_dir.h"

namespace {

// Reads `text` as a "timing_gates" file through the data layer.
struct GatesFile {
    TempDir dir;
    // Writes the text into the temporary folder and reads it back through open_data_file; returns
    // false when the open fails or the reader rejects the file.
    bool read(TimingGates* g, const std::string& text, const gate_statue_ops* ops = nullptr) {
        dir.write("timing_gates", text);
        DataStream* s = open_data_file((dir.path + "/timing_gates").c_str(), "rb");
        if (!s) return false;
        bool ok = timing_gates_read(g, s, ops, false);
        close_data_file(s);
        return ok;
    }
    std::string write(const TimingGates& g) {
        // Writes g to a second file and returns its text, which the round-trip test feeds back
        // through read().
        DataStream* s = open_data_file((dir.path + "/written").c_str(), "wb");
        EXPECT_TRUE(s && timing_gates_write(&g, s));
        close_data_file(s);
        return dir.read("written");
    }
};

struct MadeStatue {
    float position[3];
    float angle;
    std::string mesh, texture, shape;
};

// Records each statue the reader asks for. The returned index is what the reader stores in the
// slot's statue field, as SlotsNamesAnglesAndGateStatues checks.
int record_statue(void* self, const float p[3], float angle, const char* mesh, const char* texture,
                  const char* shape) {
    auto* made = (std::vector<MadeStatue>*)self;
    made->push_back(MadeStatue{{p[0], p[1], p[2]}, angle, mesh, texture, shape});
    return (int)made->size() - 1;
}

// Four gates on a straight line along +x at x = 10, 20, 30, 40 (radius 5),
// the same four for the first lap and every later lap.
const char* const LINE_GATES =
    "checkpoints:\n"
    "5 [10 0 0] [1 0 0]\n5 [20 0 0] [1 0 0]\n5 [30 0 0] [1 0 0]\n5 [40 0 0] [1 0 0]\n"
    "firstlap:\n0 1 2 3\nnormallap:\n0 1 2 3\n";

// The x of gate 0..3 in LINE_GATES: 10, 20, 30 and 40.
float gate_x(int gate) { return 10.0f * (gate + 1); }

}  // namespace

// Names given on a slot line replace the defaults in the order mesh, texture, shape; any name left
// out stays @startgate.jm, @startgate.ppm or @startgate.shp.
TEST(TimingGatesRead, SlotsNamesAnglesAndGateStatues) {
    GatesFile f;
    TimingGates g;
    std::vector<MadeStatue> made;
    const gate_statue_ops ops = {record_statue, &made};
    ASSERT_TRUE(f.read(&g,
                       "startinggate:\n"
                       "[100 5 200] 0\n"
                       "[110 5 200] 0.5 @gate.jm\n"
                       "[120 5 200] 7 @gate.jm @gate.png\n"
                       "[130 5 200] -1 @gate.jm @gate.png @gate.shp\n" +
                           std::string(LINE_GATES),
                       &ops));
    ASSERT_EQ(g.slots.size(), 4u);
    ASSERT_EQ(made.size(), 4u);
    struct { const char* mesh; const char* texture; const char* shape; } want[] = {
        {"@startgate.jm", "@startgate.ppm", "@startgate.shp"},
        {"@gate.jm", "@startgate.ppm", "@startgate.shp"},
        {"@gate.jm", "@gate.png", "@startgate.shp"},
        {"@gate.jm", "@gate.png", "@gate.shp"},
    };
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.slots[i].mesh, want[i].mesh);
        EXPECT_EQ(g.slots[i].texture, want[i].texture);
        EXPECT_EQ(g.slots[i].shape, want[i].shape);
        EXPECT_EQ(made[i].shape, want[i].shape);
        EXPECT_EQ(g.slots[i].statue, i);
        // The gate stands 3 ft ahead of the slot, along the slot's heading.
        const float a = g.slots[i].angle;
        EXPECT_NEAR(made[i].position[0], g.slots[i].position[0] - 3 * sinf(a), 1e-4f);
        EXPECT_NEAR(made[i].position[2], g.slots[i].position[2] - 3 * cosf(a), 1e-4f);
        EXPECT_EQ(made[i].angle, a);
    }
    // 7 rad lies outside -pi..pi and wraps to 7 - 2 pi.
    EXPECT_NEAR(g.slots[2].angle, 7 - 2 * M_PI, 1e-5);
    EXPECT_EQ(g.slots[3].angle, -1.0f);
}

// Lap entries of 100000 and above carry a flag on top of the gate number. 100009 keeps its flag
// and has its gate clamped to 2, giving 100002. Flagged entries are not counted, and two counted
// normal-lap entries are too few where three suffice.
TEST(TimingGatesRead, ListsValidityAndDamagedLines) {
    struct {
        const char* name;
        std::string text;
        bool valid;
        std::vector<int> first;  // expected first-lap entries when valid
        int slots;
    } cases[] = {
        {"plain", LINE_GATES, true, {0, 1, 2, 3}, 0},
        {"negative gates become 0, too high ones the last, flags stay",
         "checkpoints:\n5 [10 0 0] [1 0 0]\n5 [20 0 0] [1 0 0]\n5 [30 0 0] [1 0 0]\n"
         "firstlap:\n-4 1 9 100001 100009 2\nnormallap:\n0 1 2\n",
         true, {0, 1, 2, 100001, 100002, 2}, 0},
        {"two normal-lap entries time no laps",
         "checkpoints:\n5 [10 0 0] [1 0 0]\nfirstlap:\n0 0 0\nnormallap:\n0 0\n", false, {}, 0},
        {"three entries but only two counted",
         "checkpoints:\n5 [10 0 0] [1 0 0]\nfirstlap:\n0 0 0\nnormallap:\n0 0 100000\n", false, {}, 0},
        {"no checkpoints", "firstlap:\n0 1 2\nnormallap:\n0 1 2\n", false, {}, 0},
        {"a non-finite checkpoint is dropped and ends the checkpoints (gate 1 is clamped to gate 0)",
         "checkpoints:\n5 [10 0 0] [1 0 0]\nnan [20 0 0] [1 0 0]\n"
         "firstlap:\n0 1 1\nnormallap:\n0 0 0\n",
         true, {0, 0, 0}, 0},
        {"a damaged slot line ends the slots and with them the file",
         "startinggate:\n[1 2 3] 0\n[1 2 inf] 0\n[4 5 6] 0\n" + std::string(LINE_GATES), false, {}, 1},
        {"empty file", "", false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GatesFile f;
        TimingGates g;
        // A rejected file leaves every list empty, but slots read before the damage stay, as the
        // one-slot case shows.
        EXPECT_EQ(f.read(&g, c.text), c.valid);
        EXPECT_EQ(g.is_valid, c.valid);
        EXPECT_EQ((int)g.slots.size(), c.slots);
        if (c.valid) {
            EXPECT_EQ(g.first_lap, c.first);
        } else {
            EXPECT_TRUE(g.checkpoints.empty());
            EXPECT_TRUE(g.first_lap.empty());
            EXPECT_TRUE(g.normal_lap.empty());
        }
    }
}

TEST(TimingGatesWrite, RoundTripKeepsSlotsCheckpointsAndFlags) {
    GatesFile f;
    TimingGates g;
    ASSERT_TRUE(f.read(&g,
                       "startinggate:\n[100.5 5 200] 0.25\n[110 5 200] -0.5 @gate.jm null @gate.shp\n"
                       "checkpoints:\n5 [10 0 0] [1 0 0]\n6.5 [20 1 2] [0 0 -1]\n7 [30 0 0] [1 0 0]\n"
                       "firstlap:\n0 100001 2 1\nnormallap:\n0 1 2 100000\n"));
    const std::string written = f.write(g);
    TimingGates again;
    ASSERT_TRUE(f.read(&again, written)) << written;
    ASSERT_EQ(again.slots.size(), g.slots.size());
    for (size_t i = 0; i < g.slots.size(); i++) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(again.slots[i].position[k], g.slots[i].position[k]);
        EXPECT_FLOAT_EQ(again.slots[i].angle, g.slots[i].angle);
        EXPECT_EQ(again.slots[i].mesh, g.slots[i].mesh);
        EXPECT_EQ(again.slots[i].texture, g.slots[i].texture);
        EXPECT_EQ(again.slots[i].shape, g.slots[i].shape);
    }
    ASSERT_EQ(again.checkpoints.size(), 3u);
    EXPECT_FLOAT_EQ(again.checkpoints[1].radius, 6.5f);
    EXPECT_FLOAT_EQ(again.checkpoints[1].centre[2], 2);
    EXPECT_FLOAT_EQ(again.checkpoints[1].direction[2], -1);
    EXPECT_EQ(again.first_lap, g.first_lap);
    // The flagged normal-lap entry 100000 survives the write unchanged.
    EXPECT_EQ(again.normal_lap, (std::vector<int>{0, 1, 2, 100000}));
    // A slot with the default gate writes no names; another writes all three.
    EXPECT_NE(written.find("[100.500000 5.000000 200.000000] 0.250000\n"), std::string::npos) << written;
    EXPECT_NE(written.find(" @gate.jm null @gate.shp\n"), std::string::npos) << written;
}

TEST(TimingCrossing, GatesPassedSkippedAndHeld) {
    GatesFile f;
    TimingGates g;
    ASSERT_TRUE(f.read(&g, LINE_GATES));
    // The first value is the three-lap target that LapsAndTheFinish names; the second stays 0 for
    // every case here.
    const timing_race_view race = {3, 0};
    // want_passed is the step that timing_advance reports for this move, or -1 for none.
    struct Move { float x, z; int want_passed; };
    struct {
        const char* name;
        std::vector<Move> moves;  // one per tick, from a fresh timing
        // The tick of each recorded step, or -1 where that step was skipped.
        std::vector<int> passages;
        int steps;
    } cases[] = {
        {"in order", {{10, 0, 0}, {20, 0, 1}, {30, 0, 2}}, {0, 1, 2}, 3},
        {"on the gate's line counts", {{10, 4, 0}}, {0}, 1},
        {"behind the line does not", {{9.9f, 0, -1}}, {}, 0},
        {"beside the gate does not", {{10, 5.1f, -1}}, {}, 0},
        {"a missed gate is recorded as skipped", {{10, 0, 0}, {30, 0, 2}}, {0, -1, 1}, 3},
        {"three ahead is not counted", {{40, 0, -1}}, {}, 0},
        {"the finish line cannot be skipped",
         {{10, 0, 0}, {20, 0, 1}, {30, 0, 2}, {10, 0, -1}, {20, 0, -1}, {40, 0, 3}, {10, 0, 4}},
         {0, 1, 2, 5, 6},
         5},
        {"a skipped gate is taken again",
         {{10, 0, 0}, {30, 0, 2}, {20, 0, 1}, {30, 0, 2}},
         {0, 2, 3},
         3},
    };
    // Worked: from step 0, crossing gate 2 at tick 1 records step 1 as skipped (-1) and step 2 at
    // tick 1. Gate 3 from a fresh start is three steps ahead and is ignored. After three steps the
    // finish, step 3, cannot be skipped, so gates 0 and 1 at ticks 3 and 4 count for nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RiderTiming t{};
        int tick = 0;
        for (const Move& m : c.moves) {
            SCOPED_TRACE(tick);
            EXPECT_EQ(timing_advance(&g, &t, m.x, m.z, tick, &race).passed_step, m.want_passed);
            tick++;
        }
        // After a skip, crossing gate 1 at tick 2 fills step 1, and gate 2 at tick 3 replaces step
        // 2's tick; steps stays 3.
        EXPECT_EQ(t.steps, c.steps);
        std::vector<int> got;
        for (int k = 0; k < t.steps; k++) got.push_back(timing_passage(&t, k));
        EXPECT_EQ(got, c.passages);
    }
}

// Rides `laps` clean laps, one gate per tick starting at `tick`; returns the
// last result.
static timing_advance_result ride_laps(const TimingGates& g, RiderTiming* t, int laps, int* tick,
                                       const timing_race_view& race) {
    timing_advance_result r{};
    // Four gates per lap, so gate n % 4 at its x with z 0 passes every gate in order, and each
    // crossing must be recorded.
    for (int n = 0; n < laps * 4; n++) {
        r = timing_advance(&g, t, gate_x(n % 4), 0, (*tick)++, &race);
        EXPECT_GE(r.passed_step, 0);
    }
    return r;
}

TEST(TimingCrossing, LapsAndTheFinish) {
    GatesFile f;
    TimingGates g;
    ASSERT_TRUE(f.read(&g, LINE_GATES));
    // Target 3 laps: the leader finishes on lap 3 ...
    RiderTiming leader{};
    int tick = 100;
    // Two laps are 8 steps: the lap completes, but the target is three.
    timing_advance_result r = ride_laps(g, &leader, 2, &tick, {3, 0});
    EXPECT_TRUE(r.is_lap_complete);
    EXPECT_FALSE(leader.is_finished);
    // The second value, 8, is the leader's step count at this point.
    r = ride_laps(g, &leader, 1, &tick, {3, 8});
    EXPECT_TRUE(r.is_now_finished);
    EXPECT_EQ(timing_laps_completed(&g, leader.steps), 3);
    // ... and stops counting.
    EXPECT_EQ(timing_advance(&g, &leader, gate_x(0), 0, tick, nullptr).passed_step, -1);
    // Once the leader is through, everybody finishes at the next finish line.
    RiderTiming behind{};
    // With the leader's 12 steps in the view, one lap is enough for this rider to finish.
    r = ride_laps(g, &behind, 1, &tick, {3, leader.steps});
    EXPECT_TRUE(r.is_now_finished);
    EXPECT_EQ(timing_laps_completed(&g, behind.steps), 1);
}

TEST(TimingLaps, LapTimesAndPositions) {
    GatesFile f;
    TimingGates g;
    ASSERT_TRUE(f.read(&g, LINE_GATES));
    RiderTiming t{};
    t.steps = 10;
    // Ten steps; the finish crossings are steps 3 and 7, at ticks 400 and 850.
    t.passages = {100, 200, 300, 400, 500, 600, 700, 850, 900, 1000};
    struct { const char* name; int lap, want; } cases[] = {
        {"lap 1 from the drop", 1, 400 - 50},
        {"lap 2 finish to finish", 2, 850 - 400},
        {"the last completed lap", -1, 850 - 400},
        {"a lap not completed", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 50 is the drop tick, so lap 1 takes 400 - 50 = 350.
        EXPECT_EQ(timing_lap_ticks(&g, &t, c.lap, 50), c.want);
    }
    t.passages[3] = -1;
    // Without the lap-1 finish passage, lap 2 has no start tick.
    EXPECT_EQ(timing_lap_ticks(&g, &t, 2, 50), 0) << "a missing finish passage";
    // Laps count whole laps of steps: 3 steps make 0 laps, 4 make 1 and 8 make 2.
    EXPECT_EQ(timing_laps_completed(&g, 3), 0);
    EXPECT_EQ(timing_laps_completed(&g, 4), 1);
    EXPECT_EQ(timing_laps_completed(&g, 8), 2);
    EXPECT_EQ(timing_position_in_lap(&g, 3), 3);
    EXPECT_EQ(timing_position_in_lap(&g, 6), 3);
    // Setting the step count trims the passages and reopens the finish.
    t.is_finished = true;
    timing_set_steps(&t, 2);
    EXPECT_EQ(t.passages.size(), 2u);
    EXPECT_FALSE(t.is_finished);
}

TEST(TimingPenalty, CuttingCostsTheFieldTimePlusOneSecond) {
    GatesFile f;
    TimingGates g;
    ASSERT_TRUE(f.read(&g, LINE_GATES));
    // Each timing lists steps, passage ticks and is_finished; the cutter skipped step 1 and took
    // 220 - 100 = 120 ticks.
    RiderTiming clean{3, {100, 200, 300}, false};
    RiderTiming slower{3, {100, 220, 400}, false};
    RiderTiming cutter{3, {100, -1, 220}, false};
    const RiderTiming* field[] = {&clean, &slower, &cutter};
    // Reference: the mean of the clean riders over steps 0..2, (200 + 300) / 2,
    // plus one second; the cutter took 120 ticks.
    EXPECT_DOUBLE_EQ(timing_cutting_penalty(&g, &cutter, field, 3), 250.0 + 128 - 120);
    // Nobody else drove it: 60 s plus one second.
    const RiderTiming* alone[] = {&cutter};
    // The cutter rode alone, so there is no clean reference: 61 × 128 - 120 = 7688.
    EXPECT_DOUBLE_EQ(timing_cutting_penalty(&g, &cutter, alone, 1), 61.0 * 128 - 120);
    // A clean rider owes nothing; a cut slower than the field owes nothing.
    EXPECT_DOUBLE_EQ(timing_cutting_penalty(&g, &clean, field, 3), 0);
    RiderTiming slow_cut{3, {100, -1, 900}, false};
    // Its 800 ticks exceed the 250-tick reference plus a second, so it owes nothing.
    EXPECT_DOUBLE_EQ(timing_cutting_penalty(&g, &slow_cut, field, 3), 0);
    // A cut in a later lap is judged against every clean lap of the field.
    RiderTiming two_laps{9, {10, 20, 30, 40, 50, 60, 70, 80, 90}, false};  // 20 ticks for gates 0..2 of a lap
    // Cut over steps 4 to 6 of lap 2, from 50 to 55, that is 5 ticks.
    RiderTiming later_cut{7, {10, 20, 30, 40, 50, -1, 55}, false};
    const RiderTiming* later_field[] = {&two_laps, &later_cut};
    // The clean rider's gates 0..2 take 20 ticks in each lap, so 20 + 128 - 5 = 143.
    EXPECT_DOUBLE_EQ(timing_cutting_penalty(&g, &later_cut, later_field, 2), 20.0 + 128 - 5);
}

TEST(TimingSwitchPoints, StateAndChangeInBothLists) {
    TimingGates g;
    // An entry of 100000 plus a gate marks that gate as not counted at that point of the lap.
    g.first_lap = {0, 1, 100002, 3};
    g.normal_lap = {1, 100001, 2, 100003, 4};
    struct Case {
        int gate, state;
    } cases[] = {{0, SWITCH_YES}, {1, SWITCH_MIXED}, {2, SWITCH_MIXED}, {3, SWITCH_MIXED}, {4, SWITCH_YES},
                 {5, SWITCH_NOT_REFERENCED}};
    // YES means every entry of the gate is counted, NO means none, MIXED means some, and gate 5
    // appears in neither list.
    for (const Case& c : cases) EXPECT_EQ(timing_switch_point(&g, c.gate), c.state) << c.gate;
    // Flags every entry of gate 1 in both lists, which leaves first_lap with two counted entries,
    // gates 0 and 3.
    timing_set_switch_point(&g, 1, false);
    EXPECT_EQ(timing_switch_point(&g, 1), SWITCH_NO);
    EXPECT_EQ(g.first_lap, (std::vector<int>{0, 100001, 100002, 3}));
    EXPECT_EQ(g.counted_first, 2);
    // Clears the flag on gate 2; normal_lap's entry for gate 2 was already plain, and its counted
    // entries are gates 2 and 4.
    timing_set_switch_point(&g, 2, true);
    EXPECT_EQ(timing_switch_point(&g, 2), SWITCH_YES);
    EXPECT_EQ(g.normal_lap, (std::vector<int>{100001, 100001, 2, 100003, 4}));
    EXPECT_EQ(g.counted_normal, 2);
}
