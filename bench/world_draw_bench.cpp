// The world frame at the start of a full race: the program's reset onto
// rabbithill with 40 riders behind the gates (the player and 39 robots),
// seen from above the end of the row at 800 x 600, against the same frame
// without riders (the per-bike cost is their difference / 40), with the
// fixed pipeline (second argument 0) and with the shader programs the game
// uses by default (1). BM_WorldFrameDetail draws the same 40 bikes all at
// their nearest level of detail (argument 0) and all at their farthest (1),
// for the cost of a bike near and far. Each frame ends in glFinish so the
// time is the drawing's. Needs a display:
//     xvfb-run -a build/rw_bench --benchmark_filter=WorldFrame
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <math.h>
#include <time.h>

#include "base/data_index.h"
#include "race/reset.h"
#include "render/gl_ext.h"
#include "render/model.h"
#include "render/shader.h"
#include "render/terrain_render.h"
#include "render/texture.h"
#include "render/world_draw.h"
#include "base/render_options.h"
#include "sim/scene.h"
#include "support/data_home.h"
#include "support/gl_context.h"
#include "track/terrain_lod.h"

namespace {

const int WIDTH = 800, HEIGHT = 600;

bool load_bike_model(void*, const char* name) { return load_model(name) != nullptr; }
void* load_statue_model(void*, const char* name) { return load_model(name); }
unsigned load_statue_texture(void*, const char* name) {
    const int tid = load_texture(name);
    return tid > 0 ? (unsigned)tid : 0u;
}

struct StartOfRace {
    TestDataHome home{RW_BINARY_DIR};
    physics_scene* scene = nullptr;
    RaceSession session;
    bool ok = false;
    StartOfRace(int riders) {
        if (!test_gl_context() || !test_gl_target(WIDTH, HEIGHT)) return;
        file_list();
        begin_texture_generation();
        scene = scene_create(nullptr);
        race_reset_ops ops{};
        ops.track.terrain = terrain_render_load_params(terrain_render_choose(0, false));
        ops.bike_assets.load_model = load_bike_model;
        ops.track.statue_assets.load_model = load_statue_model;
        ops.track.statue_assets.load_texture = load_statue_texture;
        race_session_init(&session, scene, &ops);
        int lineup[RIDER_SLOTS] = {};
        for (int k = 0; k < riders; k++) lineup[k] = k ? LINEUP_ROBOT : LINEUP_HUMAN;
        const RaceRequest request = {lineup, "rabbithill", nullptr, 0, 3, 0, false};
        ok = race_reset(&session, request, 1);
    }
    ~StartOfRace() {
        race_session_free(&session);
        scene_destroy(scene);
        test_gl_target_release();
        delete_unused_models(true);
        delete_unused_textures(true);
    }
};

double process_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

// From behind and above the first slot, looking down the row of gates.
WorldCamera row_camera(const Terrain* t) {
    const double eye[3] = {1527, terrain_height(t, 1527, 2550) + 12, 2550}, at[3] = {1547, 28, 2490};
    double f[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    double l = sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f) v /= l;
    double s[3] = {-f[2], 0, f[0]};
    l = sqrt(s[0] * s[0] + s[2] * s[2]);
    s[0] /= l, s[2] /= l;
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    WorldCamera c;
    for (int i = 0; i < 3; i++) {
        c.position[i] = (float)eye[i];
        c.matrix[i] = (float)(i == 0 ? s[0] : i == 1 ? u[0] : -f[0]);
        c.matrix[3 + i] = (float)(i == 0 ? s[1] : i == 1 ? u[1] : -f[1]);
        c.matrix[6 + i] = (float)(i == 0 ? s[2] : i == 1 ? u[2] : -f[2]);
    }
    c.fov = 60;
    return c;
}

// One frame after another from the row camera; `lod_scale` scales the
// distances the levels of detail are chosen by (1: as seen).
void world_frames(benchmark::State& state, bool with_riders, bool shaders, float lod_scale) {
    StartOfRace race(40);
    if (!race.ok) {
        state.SkipWithError("no GL context or no rabbithill");
        return;
    }
    detect_gl(test_gl_proc_address);
    if (build_shaders(shaders) != shaders) {
        state.SkipWithError("the shader programs do not build here");
        return;
    }
    WorldScene scene{};
    scene.terrain = race.session.track.terrain;
    scene.lighting = &race.session.track.lighting;
    scene.slots = with_riders ? race.scene->slots : nullptr;
    scene.race = &race.session.race;
    scene.width = WIDTH, scene.height = HEIGHT;
    const WorldCamera camera = row_camera(scene.terrain);
    const float saved_scale = render_options().lod_scale;
    render_options_for_startup().lod_scale = lod_scale;
    for (int i = 0; i < 20; i++) draw_world(scene, camera, -1);  // the ground's textures are built
    glFinish();
    // The CPU time of every thread (llvmpipe draws on threads of its own):
    // steadier than the wall clock on a shared machine.
    const double cpu0 = process_cpu_seconds();
    for (auto _ : state) {
        draw_world(scene, camera, -1);
        glFinish();
    }
    state.counters["process_cpu_ms"] =
        benchmark::Counter((process_cpu_seconds() - cpu0) * 1000, benchmark::Counter::kAvgIterations);
    state.counters["model_triangles"] = model_stats().triangles;
    state.counters["ground_polygons"] = terrain_statistics(scene.terrain).polygons;
    delete_shaders();
    render_options_for_startup().lod_scale = saved_scale;
}

void BM_WorldFrame(benchmark::State& state) { world_frames(state, state.range(0) != 0, state.range(1) != 0, 1); }
BENCHMARK(BM_WorldFrame)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

namespace {

// Every bike at its nearest level (distances shrunk a thousandfold) or its
// farthest (grown a thousandfold), with the shader programs.
void BM_WorldFrameDetail(benchmark::State& state) { world_frames(state, true, true, state.range(0) ? 1000.0f : 0.001f); }
BENCHMARK(BM_WorldFrameDetail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
