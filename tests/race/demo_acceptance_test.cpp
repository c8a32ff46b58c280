// Demos of whole races on the generated tracks, headless, through the real
// reset and race tick: a scripted player and a scripted robot race a lap of
// "backyard" while it is recorded; the demo played back gives the recorded
// history entries bit for bit, shows the recorded states and times the same
// laps; a skip to the middle lands where playing through does. In practice
// the fastest lap becomes the ghost that rides along.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "base/data_file.h"
#include "base/data_index.h"
#include "base/messages.h"
#include "base/ticks.h"
#include "net/replayed_rider.h"
#include "race/reset.h"
#include "sim/replay.h"
#include "track/terrain.h"
#include "sim/scene.h"
#include "support/course_driver.h"
#include "support/data_home.h"
#include "support/message_sink.h"
#include "tools/content/track.h"

namespace {

using Entries = std::map<int32_t, std::string>;  // tick -> packed state bytes

struct DemoRun {
    TestDataHome home{RW_BINARY_DIR};  // the generated content is the game data
    physics_scene* scene = nullptr;
    RaceSession session;
    Course course = course_build(compact_design().course);
    std::map<int, double> pace;           // scripted riders by slot: fastest ft/s
    std::map<int, CourseFollower> follow;
    std::vector<std::string> messages;
    rider_input_settings input = {false, false};

    DemoRun() {
        file_list();
        set_message_sink(collect_message, &messages);
        scene = scene_create(nullptr);
        race_session_init(&session, scene, nullptr);
        session.race.hooks.robot_step = [](void* self, Rider* r, int tick) {
            DemoRun* run = (DemoRun*)self;
            float channels[CHANNEL_COUNT];
            run->channels_for(r, channels);
            rider_apply_channels(r, channels, &run->input);
            scene_control_step(run->scene, r, tick);
        };
        session.race.hooks.self = this;
    }
    ~DemoRun() {
        race_session_free(&session);
        scene_destroy(scene);
        set_message_sink(nullptr, nullptr);
    }
    Race& race() { return session.race; }
    rider_slots* slots() { return scene->slots; }

    void channels_for(const Rider* r, float channels[CHANNEL_COUNT]) {
        auto f = follow.try_emplace(r->slot, CourseFollower{&course}).first;
        course_channels(r, &f->second, pace.at(r->slot), 0, channels);
        if (race().now <= race().gate_drop_tick) {
            channels[CHANNEL_THROTTLE] = channels[CHANNEL_STEER] = 0;
            channels[CHANNEL_FRONT_BRAKE] = channels[CHANNEL_REAR_BRAKE] = 1;
        }
    }
    void tick() {
        const int local = race().local_slot;
        if (local != NO_LOCAL_RIDER) {
            Rider* r = slots()->slot[local].rider;
            float channels[CHANNEL_COUNT];
            channels_for(r, channels);
            (void)scene_apply_channels(scene, local, channels, &input);
            race_apply_local_controls(&race(), r);
        }
        race_tick(&race());
    }
    bool reset(const int* lineup, const char* demo, int mode, bool record) {
        RaceRequest q = {lineup, "backyard", "Backyard", 0, 1, 0, false, demo, mode, record};
        return race_reset(&session, q, 1700000000);
    }
    // Every entry a history holds now, added to `into`.
    void collect(int slot, Entries* into) {
        const StateHistory& h = slots()->history[slot];
        for (const state_history_entry& e : h.entry)
            if (e.tick >= 0) (*into)[e.tick] = std::string((const char*)e.state.bytes, PACKED_STATE_SIZE);
    }
    Entries entries_from(int slot, int32_t from) {
        Entries out;
        collect(slot, &out);
        out.erase(out.begin(), out.lower_bound(from));
        return out;
    }
};

packed_state_ranges ranges_of(DemoRun& run, int slot) {
    return rider_state_ranges(run.slots()->slot[slot].rider, run.session.track.terrain->size,
                              run.session.track.terrain->min_height);
}

const int RECORDED[2] = {0, 1};  // the player, then the robot

// Equal entries, or the first tick where they part.
::testing::AssertionResult same_entries(const Entries& got, const Entries& want) {
    if (got == want) return ::testing::AssertionSuccess();
    auto a = got.begin(), b = want.begin();
    while (a != got.end() && b != want.end() && *a == *b) ++a, ++b;
    return ::testing::AssertionFailure() << got.size() << " entries against " << want.size() << "; first apart at tick "
                                         << (a != got.end() ? a->first : -1) << " / " << (b != want.end() ? b->first : -1);
}

}  // namespace

TEST(DemoAcceptance, BackyardLapRecordedAndPlayedBack) {
    DemoRun run;
    int lineup[RIDER_SLOTS] = {};
    lineup[0] = LINEUP_HUMAN;
    lineup[1] = LINEUP_ROBOT;
    run.pace[0] = 44;
    run.pace[1] = 40;
    ASSERT_TRUE(run.reset(lineup, nullptr, DEMO_MODE_NONE, true));
    ASSERT_TRUE(demo_recorder_is_recording(&run.session.demo.recorder));
    const int gate = run.race().gate_drop_tick;
    Entries recorded[2];
    while (!run.race().is_results_final && run.race().now < 200 * 128) {
        run.tick();
        for (int i = 0; i < 2; i++) run.collect(RECORDED[i], &recorded[i]);
    }
    ASSERT_TRUE(run.race().is_results_final) << "the scripted lap was not finished";
    const int end = run.race().now;
    std::vector<int> passages[2];
    for (int i = 0; i < 2; i++) passages[i] = run.race().entrant[RECORDED[i]].timing.passages;

    // Played back: nobody rides here, and the file's riders take slots 0 and 1.
    int empty[RIDER_SLOTS] = {};
    ASSERT_TRUE(run.reset(empty, "@demos/default.rwdemo", DEMO_MODE_PLAYBACK_ONLY, true));
    EXPECT_FALSE(demo_recorder_is_recording(&run.session.demo.recorder)) << "Playback Only records nothing, even when asked";
    EXPECT_EQ(run.race().local_slot, NO_LOCAL_RIDER);
    EXPECT_EQ(run.race().gate_drop_tick, gate);
    EXPECT_EQ(run.race().now, 0);
    for (int i = 0; i < 2; i++) ASSERT_EQ(run.slots()->slot[i].status, RIDER_SHOWN);
    Entries played[2];
    int shown_checks = 0;
    std::map<int32_t, Entries> middle;  // what playing through holds at the middle
    const int32_t mid = end / 2 & ~3;
    while (run.race().now < end + 64) {
        const int32_t now = run.race().now;
        run.tick();
        for (int i = 0; i < 2; i++) {
            run.collect(i, &played[i]);
            // The state shown at a recorded tick is the recorded one, within a quantisation step.
            const auto at = recorded[i].find(now);
            if (at == recorded[i].end() || now == 0) continue;
            PackedRiderState shown, want;
            int older, newer;
            ASSERT_TRUE(replay_shown_state(&run.slots()->history[i], now, false, &shown, &older, &newer));
            memcpy(want.bytes, at->second.data(), PACKED_STATE_SIZE);
            const packed_state_ranges ranges = ranges_of(run, i);
            const rider_state_values a = packed_state_decode(&shown, &ranges), b = packed_state_decode(&want, &ranges);
            for (int k = 0; k < 3; k++) ASSERT_NEAR(a.frame_position[k], b.frame_position[k], ranges.side_length / 16777215.0 * 1.01);
            for (int k = 0; k < 4; k++) {
                ASSERT_NEAR(a.frame_quaternion[k], b.frame_quaternion[k], 2.0 / 65535 * 1.01);
                ASSERT_NEAR(a.rider_quaternion[k], b.rider_quaternion[k], 2.0 / 65535 * 1.01);
            }
            ASSERT_EQ(memcmp(shown.bytes + PACKED_WHEEL_ANGLES, want.bytes + PACKED_WHEEL_ANGLES, 2), 0);
            // The bike itself stands there (moved on by one world step).
            const dReal* p = dBodyGetPosition(run.slots()->slot[i].rider->bike.body[BODY_FRAME]);
            ASSERT_LT(hypot(p[0] - b.frame_position[0], p[2] - b.frame_position[2]), 1.0) << "tick " << now;
            shown_checks++;
        }
        if (now == mid)
            for (int i = 0; i < 2; i++) middle[i] = run.entries_from(i, mid - 128);
    }
    EXPECT_GT(shown_checks, 200);
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        // The recording's stop added the states of its last tick.
        ASSERT_EQ(played[i].rbegin()->first, end);
        played[i].erase(end);
        EXPECT_TRUE(same_entries(played[i], recorded[i])) << "history entries bit for bit";
        const std::vector<int>& replayed = run.race().entrant[i].timing.passages;
        ASSERT_EQ(replayed.size(), passages[i].size());
        for (size_t k = 0; k < replayed.size(); k++) EXPECT_NEAR(replayed[k], passages[i][k], 4) << "step " << k;
    }

    // A skip to the middle from near the start lands where playing through does.
    for (bool accurate : {false, true}) {
        SCOPED_TRACE(accurate ? "--accurate-skip" : "seeking in the file");
        ASSERT_TRUE(run.reset(empty, "@demos/default.rwdemo", DEMO_MODE_PLAYBACK_ONLY, false));
        run.session.demo.is_accurate_skip = accurate;
        while (run.race().now < 40) run.tick();
        ASSERT_TRUE(race_demo_seek(&run.session, (mid - run.race().now) / 128.0));
        ASSERT_EQ(run.race().now, mid);
        run.tick();
        for (int i = 0; i < 2; i++) {
            EXPECT_TRUE(same_entries(run.entries_from(i, mid - 128), middle[i]));
            std::vector<int> want;
            for (int t : passages[i]) if (t <= mid) want.push_back(t);
            const std::vector<int>& got = run.race().entrant[i].timing.passages;
            ASSERT_EQ(got.size(), want.size());
            for (size_t k = 0; k < got.size(); k++) EXPECT_NEAR(got[k], want[k], accurate ? 4 : 8) << "step " << k;
        }
        // And back: a rewind forgets the passages after it.
        ASSERT_TRUE(race_demo_seek(&run.session, -10));
        ASSERT_EQ(run.race().now, mid - 1280 + 1);
        for (int i = 0; i < 2; i++)
            for (int t : run.race().entrant[i].timing.passages) EXPECT_LE(t, run.race().now);
        EXPECT_LT(run.race().entrant[0].timing.passages.size(), passages[0].size());
    }
}

TEST(DemoAcceptance, RaceAgainstTheDefaultDemoLeavesItAlone) {
    DemoRun run;
    int lineup[RIDER_SLOTS] = {};
    lineup[0] = LINEUP_HUMAN;
    run.pace[0] = 40;
    ASSERT_TRUE(run.reset(lineup, nullptr, DEMO_MODE_NONE, true));
    while (run.race().now < 300) run.tick();
    ASSERT_TRUE(run.reset(lineup, nullptr, DEMO_MODE_NONE, false));  // the recording ends
    const std::string before = run.home.dir.read(TestDataHome::home_file("demos/default.rwdemo"));
    ASSERT_FALSE(before.empty());

    int against[RIDER_SLOTS] = {};
    against[2] = LINEUP_HUMAN;
    run.pace[2] = 40;
    run.messages.clear();
    ASSERT_TRUE(run.reset(against, "@demos/default.rwdemo", DEMO_MODE_RACE_AGAINST, true));
    EXPECT_EQ(run.messages, std::vector<std::string>{"Can't record and play from same file - recording disabled"});
    EXPECT_EQ(run.race().local_slot, 2);
    EXPECT_EQ(run.slots()->slot[0].status, RIDER_SHOWN) << "the file's rider takes the first free slot";
    while (run.race().now < 200) run.tick();
    ASSERT_TRUE(run.reset(lineup, nullptr, DEMO_MODE_NONE, false));
    EXPECT_EQ(run.home.dir.read(TestDataHome::home_file("demos/default.rwdemo")), before);
}

TEST(DemoAcceptance, PracticeKeepsTheFastestLapAsGhost) {
    DemoRun run;
    ASSERT_TRUE(run.reset(nullptr, nullptr, DEMO_MODE_NONE, false));
    Race& race = run.race();
    ASSERT_TRUE(race.is_practice);
    ASSERT_TRUE(demo_recorder_is_recording(&run.session.demo.recorder)) << "practice records the lap";
    const std::string ghost = TestDataHome::home_file("backyard/fastlap.rwdemo");
    EXPECT_FALSE(run.home.dir.exists(ghost));
    // The approach to the line, then laps at 40, 30 (slower) and 44 ft/s (faster).
    const double pace[4] = {40, 40, 30, 44};
    const bool replaced[4] = {true, true, false, true};
    std::string kept;
    for (int change = 0; change < 4; change++) {
        SCOPED_TRACE(change);
        run.pace[0] = pace[change];
        // A lap ends when the lap counter moves or the steps start over.
        const int seen = race.practice_laps_seen, start = race.now;
        bool ended = false;
        while (!ended && race.now < start + 120 * 128) {
            const int steps = race.entrant[0].timing.steps;
            run.tick();
            ended = race.practice_laps_seen != seen || race.entrant[0].timing.steps < steps;
        }
        ASSERT_TRUE(ended) << "the scripted lap did not end";
        if (change > 0) {
            EXPECT_GT(race.last_lap_ticks, 0);
        }
        ASSERT_TRUE(run.home.dir.exists(ghost));
        const std::string now_kept = run.home.dir.read(ghost);
        EXPECT_EQ(now_kept != kept, replaced[change]);
        kept = now_kept;
        // The ghost rides along from where the rider starts the attempt.
        const Rider* g = run.slots()->slot[1].rider;
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(run.slots()->slot[1].status, RIDER_SHOWN);
        for (int n = 0; n < 16; n++) run.tick();
        const dReal* a = dBodyGetPosition(g->bike.body[BODY_FRAME]);
        const dReal* b = dBodyGetPosition(run.slots()->slot[0].rider->bike.body[BODY_FRAME]);
        // The first ghost is the approach from the practice start; later ones
        // start at the line, with the rider.
        if (change > 0) {
            EXPECT_LT(hypot(a[0] - b[0], a[2] - b[2]), 15) << "the ghost starts with the rider";
        }
    }
    printf("backyard practice: best lap %.2f s\n", race.best_lap_ticks * TICK);
}

TEST(DemoAcceptance, FileRidersTakeTheFreeSlots) {
    DemoRun run;
    const std::string riders = "nosuchbike||||\n1\nA\n\ncrf250|gear||||\n2\nB\n\nkx250f(2008)||||\n3\nC\n\n";
    run.home.write_home("demos/three.rwdemo", "RW06 3 0 1 1700\nbackyard\n" + riders);
    run.home.write_home("demos/elsewhere.rwdemo", "RW06 3 0 1 1700\nnosuchtrack\n" + riders);
    int lineup[RIDER_SLOTS] = {};
    lineup[1] = LINEUP_HUMAN;
    run.pace[1] = 30;
    ASSERT_TRUE(run.reset(lineup, "@demos/three.rwdemo", DEMO_MODE_RACE_AGAINST, false));
    // Slot 0 takes the first file rider, whose bike is unknown: it stays empty.
    EXPECT_EQ(run.slots()->slot[0].rider, nullptr);
    EXPECT_EQ(run.slots()->slot[1].status, RIDER_LOCAL);
    ASSERT_NE(run.slots()->slot[2].rider, nullptr);
    EXPECT_EQ(run.slots()->slot[2].status, RIDER_SHOWN);
    EXPECT_EQ(run.race().entrant[2].bike, "crf250(2008)") << "the older bike name";
    EXPECT_EQ(run.race().entrant[2].number, "2");
    EXPECT_EQ(run.slots()->slot[3].status, RIDER_SHOWN);
    EXPECT_EQ(run.slots()->slot[4].rider, nullptr);
    EXPECT_EQ(run.race().gate_drop_tick, 1700);
    // Riders without states are not waited for.
    for (int n = 0; n < 10; n++) run.tick();
    EXPECT_TRUE(race_demo_is_stale(&run.race(), 2));

    // A demo of a track that is not installed: nothing is loaded, nothing plays.
    EXPECT_FALSE(run.reset(lineup, "@demos/elsewhere.rwdemo", DEMO_MODE_RACE_AGAINST, false));
    EXPECT_FALSE(demo_player_is_playing(&run.session.demo.player));
}
