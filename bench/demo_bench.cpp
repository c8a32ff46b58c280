// Demo size and seeking on a 10-minute, 40-rider demo written by the
// recorder. Size: the file against the floor of 39 bytes per rider per
// captured tick (every 4 ticks); the format costs 44 bytes per state and 9 per
// record, about 1.13x at 40 riders, and nothing beyond that is the goal.
// Seeking: from a just-opened file to the middle, by the record index (a
// rewind's way) and by reading forward (a skip's way); goal 100 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/data_file.h"
#include "base/ticks.h"
#include "net/demo_player.h"
#include "net/demo_recorder.h"
#include "sim/bike_info.h"
#include "sim/scene.h"
#include "support/data_home.h"

namespace {

constexpr int RIDERS = 40;
constexpr int TICKS = 10 * 60 * TICKS_PER_SECOND;

// The demo, written once for every benchmark of this file.
struct LongDemo {
    TestDataHome home;
    std::string path;
    long bytes = 0;

    LongDemo() {
        physics_scene* scene = scene_create(nullptr);
        const BikeInfo* info = find_bike_info("crf250(2008)");
        std::vector<RiderDescription> described(RIDER_SLOTS);
        for (int k = 0; k < RIDERS; k++) {
            Rider* r = rider_create(scene->slots, k, RIDER_ROBOT, &scene->world, info, nullptr, false, nullptr);
            const double at[3] = {100.0 + 10 * k, 5, 100};
            bike_body_move(&r->bike, at);
            described[k] = {"crf250(2008)", "", "", "", "", std::to_string(k), "Rider"};
        }
        DemoRecorder rec;
        demo_recorder_init(&rec);
        DemoRecordingRequest q = {};
        q.track = "backyard";
        q.laps = 3;
        q.gate_drop_tick = 1800;
        q.descriptions = described.data();
        q.side_length = 4096;
        q.base_height = -50;
        if (!demo_recorder_start(&rec, scene->slots, &q)) return;
        demo_recorder_tick(&rec, scene->slots, 0, true);
        const double step[3] = {0.3, 0.001, 0.2};
        for (int now = 1; now <= TICKS; now++) {
            if (now % 4 == 0)
                for (int k = 0; k < RIDERS; k++) bike_body_move(&scene->slots->slot[k].rider->bike, step);
            demo_recorder_tick(&rec, scene->slots, now, false);
        }
        demo_recorder_stop(&rec, scene->slots, TICKS);
        scene_destroy(scene);
        path = home.home_dir() + "demos/default.rwdemo";
        if (DataStream* s = open_data_file(path.c_str(), "rb")) {
            char block[65536];
            int got;
            while ((got = data_read(s, block, sizeof block)) > 0) bytes += got;
            close_data_file(s);
        }
    }
};

LongDemo& long_demo() {
    static LongDemo demo;
    return demo;
}

void open_mapped(DemoPlayer* p, rider_slots* slots) {
    demo_player_init(p);
    if (!demo_player_open(p, long_demo().path.c_str())) return;
    for (int k = 0; k < RIDERS; k++) demo_player_map(p, k, k);
    int32_t now = 0;
    demo_player_tick(p, slots, &now, nullptr);
}

void BM_DemoSize(benchmark::State& state) {
    LongDemo& demo = long_demo();
    for (auto _ : state) benchmark::DoNotOptimize(demo.bytes);
    const double floor = 39.0 * RIDERS * TICKS / 4;
    state.counters["bytes"] = (double)demo.bytes;
    state.counters["x_floor"] = demo.bytes / floor;
}
BENCHMARK(BM_DemoSize)->Iterations(1);

void BM_DemoSeekMiddleByIndex(benchmark::State& state) {
    rider_slots* slots = rider_slots_create();
    for (auto _ : state) {
        DemoPlayer p;
        open_mapped(&p, slots);
        benchmark::DoNotOptimize(demo_player_seek_before(&p, TICKS / 2, slots, nullptr));
        demo_player_close(&p);
    }
    rider_slots_free(slots);
}
BENCHMARK(BM_DemoSeekMiddleByIndex)->Unit(benchmark::kMillisecond);

void BM_DemoSkipToMiddleReadingForward(benchmark::State& state) {
    rider_slots* slots = rider_slots_create();
    for (auto _ : state) {
        DemoPlayer p;
        open_mapped(&p, slots);
        demo_player_skip_to(&p, TICKS / 2, slots, nullptr);
        demo_player_close(&p);
    }
    rider_slots_free(slots);
}
BENCHMARK(BM_DemoSkipToMiddleReadingForward)->Unit(benchmark::kMillisecond);

}  // namespace
