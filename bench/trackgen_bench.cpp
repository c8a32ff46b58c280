// The track generator on one core: designing, building and checking (robot
// lines included) a full-size outdoor track and a small stadium, and the
// files of the outdoor one. Target: the 2049-vertex outdoor track in 10 s.
#include <benchmark/benchmark.h>

#include <memory>

#include "tools/content/track_files.h"
#include "tools/trackgen/trackgen.h"

static void run(benchmark::State& state, TrackgenStyle style, int size) {
    for (auto _ : state) {
        TrackgenParams p = trackgen_default_params();
        p.name = "bench";
        p.style = style;
        p.size = size;
        auto result = std::make_unique<TrackgenResult>();
        if (!trackgen_build(p, result.get(), nullptr, nullptr)) state.SkipWithError("no track kept the limits");
        state.counters["attempts"] = result->attempt + 1;
        // The files besides the ground: shading, objects, lines again, map.
        ContentFiles files = track_files(result->track);
        benchmark::DoNotOptimize(files.size());
    }
}

static void BM_TrackgenOutdoor2049(benchmark::State& state) { run(state, TRACKGEN_OUTDOOR, 2049); }
static void BM_TrackgenStadium513(benchmark::State& state) { run(state, TRACKGEN_STADIUM, 513); }
BENCHMARK(BM_TrackgenOutdoor2049)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TrackgenStadium513)->Unit(benchmark::kMillisecond)->Iterations(3);
