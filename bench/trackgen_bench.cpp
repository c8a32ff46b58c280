// The track generator on one core, as the command runs it: designing,
// building and checking (robot lines included) a full-size outdoor track and
// a small stadium, then writing every file of the folder. Target: the
// 2049-vertex outdoor track in 10 s.
#include <benchmark/benchmark.h>

#include <memory>

#include "support/temp_dir.h"
#include "tools/content/content.h"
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
        // The ground (heights, shading), objects, lines again, map.
        TempDir out;
        if (!content_write_track_folder(result->track, out.path + "/bench")) state.SkipWithError("not written");
    }
}

static void BM_TrackgenOutdoor2049(benchmark::State& state) { run(state, TRACKGEN_OUTDOOR, 2049); }
static void BM_TrackgenStadium513(benchmark::State& state) { run(state, TRACKGEN_STADIUM, 513); }
BENCHMARK(BM_TrackgenOutdoor2049)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TrackgenStadium513)->Unit(benchmark::kMillisecond)->Iterations(3);
