// Robot riders racing on the generated tracks, headless, through the real
// reset and race tick: the lines files the content generator wrote, the
// start at the gate, laps timed at the checkpoints. What a player would
// see: a field of robots at each skill finishing its laps, the novices
// slower than the amateurs and the amateurs slower than the experts.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/data_index.h"
#include "base/messages.h"
#include "race/reset.h"
#include "sim/rider_rules.h"
#include "sim/robot_roster.h"
#include "sim/scene.h"
#include "support/data_home.h"
#include "support/message_sink.h"

#if defined(__SANITIZE_ADDRESS__)
#define RW_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RW_SANITIZED 1
#endif
#endif

namespace {

#ifdef RW_SANITIZED
// The sanitizer pass: a shorter race, one lap of five robots, start
// included. One holdup of a few of them (a tangle off the start) moves the
// median of five laps, so the paces are compared by each skill's fastest lap.
constexpr int ROBOTS = 5, LAPS = 1;
constexpr bool BY_FASTEST_LAP = true;
#else
constexpr int ROBOTS = 20, LAPS = 3;
constexpr bool BY_FASTEST_LAP = false;
#endif
constexpr double PACE_MARGIN = 1.03;
// How long the race runs on after the winner is in (ticks): the slowest
// lap with room to spare, so that every robot still riding reaches a
// finish line and takes the flag.
constexpr int ROBOT_FLAG_WAIT = 200 * 128;

struct RobotRace {
    TestDataHome home{RW_BINARY_DIR};  // the generated content is the game data
    physics_scene* scene = nullptr;
    RaceSession session;
    std::vector<std::string> messages;

    RobotRace() {
        file_list();  // the archive: gate and bike collision shapes
        set_message_sink(collect_message, &messages);
        scene = scene_create(nullptr);
        race_session_init(&session, scene, nullptr);
    }
    ~RobotRace() {
        race_session_free(&session);
        scene_destroy(scene);
        set_message_sink(nullptr, nullptr);
    }
    Race& race() { return session.race; }
};

struct RaceOutcome {
    int finished = 0;
    int crashes = 0;
    std::vector<int> lap_ticks;  // every complete lap after the first of every robot
    int samples = 0, failures = 0;  // the robots' statistics of the lines they rode
    double race_seconds = 0;
};

RaceOutcome run_race(const char* track, int robots, int laps, int skill, long long seed) {
    RobotRace run;
    int lineup[RIDER_SLOTS] = {};
    for (int k = 0; k < robots; k++) lineup[k] = LINEUP_ROBOT;
    const RaceRequest request = {lineup, track, track, 0, laps, skill, false};
    RaceOutcome out;
    EXPECT_TRUE(race_reset(&run.session, request, seed));
    Race& race = run.race();
    EXPECT_FALSE(run.session.robots.lines.rows.empty());
    // Until everyone is in. Once the winner is in, every other rider takes
    // the flag at its next finish line, up to a slow lap later; a robot still
    // out 200 s after the winner is stuck somewhere.
    int limit = race.gate_drop_tick + laps * 200 * 128;
    while (!race.is_results_final && race.now < limit) {
        race_tick(&race);
        if (race.leader_last_tick >= 0) limit = race.leader_last_tick + ROBOT_FLAG_WAIT;
    }
    out.race_seconds = race.now / 128.0;
    for (int k = 0; k < robots; k++) {
        const Rider* r = run.scene->slots->slot[k].rider;
        if (!r) continue;
        out.crashes += r->aid.crash_count;
        if (race_is_finished(&race, k)) {
            out.finished++;
        } else {
            const dReal* p = dBodyGetPosition(r->bike.body[BODY_FRAME]);
            const Robot& robot = run.session.robots.robot[k];
            const dReal* v = dBodyGetLinearVel(r->bike.body[BODY_FRAME]);
            int near = -1;
            double near_d = 1e30;
            for (int j = 0; j < robots; j++) {
                const Rider* o = run.scene->slots->slot[j].rider;
                if (!o || j == k) continue;
                const dReal* q = dBodyGetPosition(o->bike.body[BODY_FRAME]);
                const double d = hypot(q[0] - p[0], q[2] - p[2]);
                if (d < near_d) near_d = d, near = j;
            }
            printf("  slot %d did not finish: %d steps, at (%.0f, %.0f), speed %.1f, recovery %d, stalled %.1f s, "
                   "%d crashes, nearest rider %d at %.1f ft\n",
                   k, race.entrant[k].timing.steps, p[0], p[2], hypot(v[0], v[2]), robot.recovery,
                   (race.now - robot.progress_tick) / 128.0, r->aid.crash_count, near, near_d);
        }
        for (int lap = laps > 1 ? 2 : 1; lap <= laps; lap++) {
            const int t = timing_lap_ticks(race.gates, &race.entrant[k].timing, lap, race.gate_drop_tick);
            if (t > 0) out.lap_ticks.push_back(t);
        }
    }
    for (const LineRow& row : run.session.robots.lines.rows)
        for (const LineCandidate& c : row.candidate) out.samples += c.samples, out.failures += c.failures;
    return out;
}

double median_seconds(std::vector<int> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2] / 128.0;
}

double fastest_seconds(const std::vector<int>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end()) / 128.0;
}

}  // namespace

TEST(RobotRace, EachSkillFinishesInTheOrderOfItsPace) {
    double pace[3] = {};
    for (int skill = 0; skill < 3; skill++) {
        SCOPED_TRACE(skill);
        const RaceOutcome o = run_race("rabbithill", ROBOTS, LAPS, skill, 1700000000 + skill);
        pace[skill] = BY_FASTEST_LAP ? fastest_seconds(o.lap_ticks) : median_seconds(o.lap_ticks);
        printf("skill %d: %d of %d finished %d laps in %.1f s, %d crashes, median lap %.2f s, fastest %.2f s\n", skill,
               o.finished, ROBOTS, LAPS, o.race_seconds, o.crashes, median_seconds(o.lap_ticks),
               fastest_seconds(o.lap_ticks));
        // All but one at most: a robot that loses minutes in the start's
        // funnel or in a recovery can still be out when the wait after the
        // winner ends (see the diagnostic run below).
        EXPECT_GE(o.finished, ROBOTS - 1);
        EXPECT_LE(o.crashes, 5);
    }
    EXPECT_GT(pace[0], pace[1] * PACE_MARGIN);
    EXPECT_GT(pace[1], pace[2] * PACE_MARGIN);
}

TEST(RobotRace, RobotsFinishTheCompactTrackAtEverySkill) {
    // Four a race: the compact track's start funnels into a 24-ft course.
    for (int skill = 0; skill < 3; skill++) {
        SCOPED_TRACE(skill);
        const RaceOutcome o = run_race("backyard", 4, LAPS > 1 ? 2 : 1, skill, 1700000100 + skill);
        printf("backyard, skill %d: %d of 4 finished in %.1f s, %d crashes, median lap %.2f s\n", skill, o.finished,
               o.race_seconds, o.crashes, median_seconds(o.lap_ticks));
        EXPECT_EQ(o.finished, 4);
        EXPECT_LE(o.crashes, 5);
    }
    // Alone on the track (no traffic to void its runs) a robot's lap judges
    // the lines whose sections a gate closed: samples for most of them (a
    // moment slower than 5 ft/s voids the run until the next gate).
    const RaceOutcome alone = run_race("backyard", 1, 1, 2, 1700000101);
    EXPECT_EQ(alone.finished, 1);
    EXPECT_LE(alone.samples + alone.failures, 7);  // eight counted gates in the first lap
    EXPECT_GE(alone.samples, 3);
}

// Robots take their roster entry's personality, or the test personality
// with --practice.
TEST(RobotRace, PersonalitiesFromTheRosterOrPractice) {
    for (bool practice : {false, true}) {
        SCOPED_TRACE(practice);
        TestDataHome home{RW_BINARY_DIR};
        file_list();
        physics_scene* scene = scene_create(nullptr);
        RaceSession session;
        race_reset_ops ops{};
        ops.practice_robots = practice;
        race_session_init(&session, scene, &ops);
        int lineup[RIDER_SLOTS] = {};
        for (int k = 0; k < 6; k++) lineup[k] = LINEUP_ROBOT;
        ASSERT_TRUE(race_reset(&session, RaceRequest{lineup, "backyard", "Backyard", 0, 1, 0, false}, 1700000400));
        for (int k = 0; k < 6; k++) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(session.robots.is_robot[k]);
            const int entry = session.roster_order[k];
            const int expected = practice ? 4 : robot_personality_find(robot_roster_entry(entry).personality);
            EXPECT_EQ(session.robots.robot[k].personality, expected);
        }
        race_session_free(&session);
        scene_destroy(scene);
    }
}

namespace {

// One watched robot's bike and controls, for the diagnostic run.
void print_watched(const RobotRace& run, int k) {
    if (k < 0 || k >= RIDER_SLOTS || !run.scene->slots->slot[k].rider) return;
    const Rider* r = run.scene->slots->slot[k].rider;
    const dReal* p = dBodyGetPosition(r->bike.body[BODY_FRAME]);
    const dReal* v = dBodyGetLinearVel(r->bike.body[BODY_FRAME]);
    const dReal* m = dBodyGetRotation(r->bike.body[BODY_FRAME]);
    const wheel_record* w = r->bike.wheel;
    printf("  t %.3f slot %d at (%.2f, %.2f, %.2f) v %.1f rec %d lean %.2f pitch %.2f rpm %.0f gear %d thr %.2f "
           "clutch %.2f brakes %.1f %.1f steer %.2f crash %d depth %.2f %.2f slip %.1f %.1f load %.0f %.0f\n",
           run.session.race.now / 128.0, k, p[0], p[1], p[2], hypot(v[0], v[2]), run.session.robots.robot[k].recovery,
           rider_lean_angle(m), -m[6], r->engine_speed * 60 / (2 * M_PI), r->controls.gear, r->controls.throttle,
           r->controls.clutch, r->controls.front_brake, r->controls.rear_brake, r->controls.steering,
           r->aid.crash_count, w[0].depth, w[1].depth, hypot(w[0].contact_velocity[0], w[0].contact_velocity[2]),
           hypot(w[1].contact_velocity[0], w[1].contact_velocity[2]), w[0].contact_feedback.f1[1],
           w[1].contact_feedback.f1[1]);
}

}  // namespace

// A diagnostic run, not part of the suite: RW_DIAG_TRACK, RW_DIAG_SKILL,
// RW_DIAG_SEED, RW_DIAG_ROBOTS and RW_DIAG_LAPS choose the race; every 2 s
// it prints the robots that are recovering or slower than 12 ft/s after the
// drop; RW_DIAG_WATCH_A and RW_DIAG_WATCH_B name two slots to print every
// quarter second until RW_DIAG_WATCH_UNTIL s of race time (bike, controls,
// tires). Run with --gtest_also_run_disabled_tests --gtest_filter=*Diagnose*.
TEST(RobotRace, DISABLED_Diagnose) {
    auto env = [](const char* name, long long fallback) {
        const char* v = getenv(name);
        return v ? atoll(v) : fallback;
    };
    const char* track = getenv("RW_DIAG_TRACK") ? getenv("RW_DIAG_TRACK") : "rabbithill";
    const int skill = (int)env("RW_DIAG_SKILL", 0), robots = (int)env("RW_DIAG_ROBOTS", 20),
              laps = (int)env("RW_DIAG_LAPS", 3);
    const long long seed = env("RW_DIAG_SEED", 1700000000 + skill);
    const int watch_a = (int)env("RW_DIAG_WATCH_A", -1), watch_b = (int)env("RW_DIAG_WATCH_B", -1);
    const int watch_until = (int)env("RW_DIAG_WATCH_UNTIL", 30);  // s of race time
    RobotRace run;
    int lineup[RIDER_SLOTS] = {};
    for (int k = 0; k < robots; k++) lineup[k] = LINEUP_ROBOT;
    ASSERT_TRUE(race_reset(&run.session, RaceRequest{lineup, track, track, 0, laps, skill, false}, seed));
    Race& race = run.race();
    int limit = race.gate_drop_tick + laps * 200 * 128;
    while (!race.is_results_final && race.now < limit) {
        race_tick(&race);
        if (race.leader_last_tick >= 0) limit = race.leader_last_tick + ROBOT_FLAG_WAIT;
        if (race.now % 32 == 0 && race.now < watch_until * 128)
            for (int k : {watch_a, watch_b}) print_watched(run, k);
        if (race.now < race.gate_drop_tick + 6 * 128 || race.now % 256) continue;
        for (int k = 0; k < robots; k++) {
            const Rider* r = run.scene->slots->slot[k].rider;
            const Robot& robot = run.session.robots.robot[k];
            if (!r || race_is_finished(&race, k)) continue;
            const dReal* p = dBodyGetPosition(r->bike.body[BODY_FRAME]);
            const dReal* v = dBodyGetLinearVel(r->bike.body[BODY_FRAME]);
            const double speed = hypot(v[0], v[2]);
            if (robot.recovery == 0 && speed >= 12) continue;
            double next[3] = {};
            robot_next_point(&robot, next);
            printf("t %.0f slot %d steps %d at (%.0f, %.0f, %.0f) v %.1f rec %d stalled %.1f idx %d/%d next (%.0f, "
                   "%.0f) thr %.2f clutch %.2f steer %.2f crash %d\n",
                   race.now / 128.0, k, race.entrant[k].timing.steps, p[0], p[1], p[2], speed, robot.recovery,
                   (race.now - robot.progress_tick) / 128.0, robot.index, (int)robot.path.size(), next[0], next[2],
                   r->controls.throttle, r->controls.clutch, r->controls.steering, r->aid.crash_count);
        }
    }
    int finished = 0, crashes = 0;
    std::vector<int> laps_ridden;
    for (int k = 0; k < robots; k++) {
        finished += race_is_finished(&race, k) ? 1 : 0;
        if (const Rider* r = run.scene->slots->slot[k].rider) {
            crashes += r->aid.crash_count;
            if (!race_is_finished(&race, k)) {
                const dReal* p = dBodyGetPosition(r->bike.body[BODY_FRAME]);
                printf("  slot %d did not finish: %d steps, at (%.0f, %.0f), recovery %d, stalled %.1f s\n", k,
                       race.entrant[k].timing.steps, p[0], p[2], run.session.robots.robot[k].recovery,
                       (race.now - run.session.robots.robot[k].progress_tick) / 128.0);
            }
        }
        for (int lap = laps > 1 ? 2 : 1; lap <= laps; lap++) {
            const int t = timing_lap_ticks(race.gates, &race.entrant[k].timing, lap, race.gate_drop_tick);
            if (t > 0) laps_ridden.push_back(t);
        }
    }
    printf("%s skill %d seed %lld: %d of %d finished in %.1f s, %d crashes, median lap %.2f s, fastest %.2f s\n",
           track, skill, seed, finished, robots, race.now / 128.0, crashes, median_seconds(laps_ridden),
           fastest_seconds(laps_ridden));
}
