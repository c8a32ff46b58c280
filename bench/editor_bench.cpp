// The track editor on the generated "rabbithill" (2049 x 2049 vertices) in an
// 800 x 600 window at the default radius and zoom: one Raise application
// (set heights, reshade the touched area, mark it for the renderer), a
// checkpoint, an undo, and the memory of the eight-level undo ring.
#include <benchmark/benchmark.h>

#include <string>

#include "track/editor.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"

namespace {

struct EditedTrack {
    Terrain* t = nullptr;
    Editor e;
    bool open(bool lod = false) {
        t = terrain_load((std::string(RW_BINARY_DIR) + "/rabbithill").c_str(), TerrainLoadParams{});
        if (!t) return false;
        // The renderer's level of detail (method 1, the default ground detail), without GL.
        if (lod && !terrain_lod_create(t, TerrainLodParams{1, 1, 0.125f / 70})) return false;
        editor_start(&e, t, "rabbithill", nullptr);
        editor_set_cursor(&e, 400, 300, 800, 600);
        return true;
    }
    ~EditedTrack() { terrain_free(t); }
    // The brush's places: a grid of spots two radii apart over the middle of the track.
    void spot(int n, float* x, float* z) const {
        const float step = 2 * editor_brush_radius(&e);
        const int across = (int)(t->size * 0.8f / step);
        *x = t->size * 0.1f + step * (float)(n % across);
        *z = t->size * 0.1f + step * (float)((n / across) % across);
    }
};

}  // namespace

// Argument 1: with the renderer's level of detail, whose frame tick takes the
// marked region (error pass share and texture stamps) after each application.
static void BM_EditorBrushRabbithill(benchmark::State& state) {
    EditedTrack a;
    const bool lod = state.range(0) == 1;
    if (!a.open(lod)) {
        state.SkipWithError("the content target has not run");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        float x, z;
        a.spot(n++, &x, &z);
        if (n % 64 == 0) {  // fresh reference heights now and then, so every application does its work
            state.PauseTiming();
            editor_checkpoint(&a.e);
            state.ResumeTiming();
        }
        editor_apply_brush(&a.e, x, z, x, z);
        terrain_reshade(a.t);
        if (lod) terrain_tick(a.t, 0);
    }
    state.counters["radius_ft"] = editor_brush_radius(&a.e);
}
BENCHMARK(BM_EditorBrushRabbithill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_EditorCheckpointRabbithill(benchmark::State& state) {
    EditedTrack a;
    if (!a.open()) {
        state.SkipWithError("the content target has not run");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        float x, z;
        a.spot(n++, &x, &z);
        editor_apply_brush(&a.e, x, z, x, z);
        state.ResumeTiming();
        editor_checkpoint(&a.e);
    }
    size_t bytes = 0;
    for (const EditorUndoSlot& s : a.e.ring)
        bytes += s.heights.capacity() * sizeof(float) + s.shading.capacity() + s.normals.capacity();
    state.counters["ring_MB"] = (double)bytes / (1 << 20);
}
BENCHMARK(BM_EditorCheckpointRabbithill)->Unit(benchmark::kMillisecond)->Iterations(16);

static void BM_EditorUndoRabbithill(benchmark::State& state) {
    EditedTrack a;
    if (!a.open()) {
        state.SkipWithError("the content target has not run");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        float x, z;
        a.spot(n++, &x, &z);
        editor_apply_brush(&a.e, x, z, x, z);
        editor_checkpoint(&a.e);
        state.ResumeTiming();
        editor_undo(&a.e);
    }
}
BENCHMARK(BM_EditorUndoRabbithill)->Unit(benchmark::kMillisecond)->Iterations(16);
