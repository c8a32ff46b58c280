// The robot race: 20 robots on the generated "rabbithill" riding their
// lines, headless, as --warp runs it. The figure is simulated time over CPU
// time ("x_real", goal 50) for the whole race tick, and its parts: the race
// tick with the robots' controls held (world step and contacts), the robot
// logic alone (path upkeep, picking, driving) and the contacts alone.
#include <benchmark/benchmark.h>

#include "base/data_index.h"
#include "base/messages.h"
#include "race/reset.h"
#include "sim/scene.h"
#include "sim/world_tick.h"
#include "support/data_home.h"

namespace {

void drop_message(const char*, void*) {}

constexpr int ROBOTS = 20;

struct RobotBench {
    TestDataHome home{RW_BINARY_DIR};
    physics_scene* scene = nullptr;
    RaceSession session;
    RobotBench() {
        file_list();  // the archive: gate and bike collision shapes
        set_message_sink(drop_message, nullptr);
        scene = scene_create(nullptr);
        race_session_init(&session, scene, nullptr);
        int lineup[RIDER_SLOTS] = {};
        for (int k = 0; k < ROBOTS; k++) lineup[k] = LINEUP_ROBOT;
        const RaceRequest request = {lineup, "rabbithill", "Rabbit Hill", 0, 3, 2, false};
        if (!race_reset(&session, request, 1700000000)) return;
        // Past the start: the field strung out along the first lap.
        while (session.race.now < session.race.gate_drop_tick + 30 * 128) race_tick(&session.race);
    }
    ~RobotBench() {
        race_session_free(&session);
        scene_destroy(scene);
        set_message_sink(nullptr, nullptr);
    }
};

void report(benchmark::State& state, int ticks) {
    state.counters["x_real"] = benchmark::Counter(ticks / 128.0, benchmark::Counter::kIsRate);
    state.counters["us_per_bike_tick"] =
        benchmark::Counter(ticks * (double)ROBOTS, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RobotRaceTick(benchmark::State& state) {
    RobotBench b;
    int ticks = 0;
    for (auto _ : state) {
        race_tick(&b.session.race);
        ticks++;
    }
    report(state, ticks);
}
BENCHMARK(BM_RobotRaceTick)->Unit(benchmark::kMicrosecond)->MinTime(3);

// The same tick with the robots' controls held as they are: world step,
// contacts and the controls-to-forces step, no robot logic.
void BM_RobotRaceTickWithoutLogic(benchmark::State& state) {
    RobotBench b;
    b.session.race.hooks.robot_step = [](void* self, Rider* r, int tick) {
        scene_control_step((physics_scene*)self, r, tick);
    };
    b.session.race.hooks.self = b.scene;
    int ticks = 0;
    for (auto _ : state) {
        race_tick(&b.session.race);
        ticks++;
    }
    report(state, ticks);
}
BENCHMARK(BM_RobotRaceTickWithoutLogic)->Unit(benchmark::kMicrosecond)->MinTime(3);

// The robot logic alone for every robot, on the field as it stands.
void BM_RobotLogic(benchmark::State& state) {
    RobotBench b;
    Race& race = b.session.race;
    int ticks = 0;
    for (auto _ : state) {
        for (int k = 0; k < ROBOTS; k++) {
            Rider* r = b.scene->slots->slot[k].rider;
            RobotEnv env{&b.session.robots.lines, race.now, race.gate_drop_tick, 2, true, b.scene->slots,
                         b.session.track.terrain, &b.session.random};
            robot_drive(&b.session.robots.robot[k], r, env);
        }
        ticks++;
    }
    report(state, ticks);
}
BENCHMARK(BM_RobotLogic)->Unit(benchmark::kMicrosecond)->MinTime(3);

// The contacts alone: ground, statues and rider against rider.
void BM_RobotRaceContacts(benchmark::State& state) {
    RobotBench b;
    int ticks = 0;
    for (auto _ : state) {
        contact_make(&b.scene->contacts, b.scene->slots, &b.scene->world, b.session.race.now);
        dJointGroupEmpty(b.scene->world.contacts);
        ticks++;
    }
    report(state, ticks);
}
BENCHMARK(BM_RobotRaceContacts)->Unit(benchmark::kMicrosecond)->MinTime(3);

}  // namespace
