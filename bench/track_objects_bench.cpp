// The track objects of rabbithill: loading their files, the statue grid as
// the riders' collisions ask it (one look-up per rider and tick), and the
// billboard pass seen from the track cameras round the lap at 800 x 600
// (the frame with the track's sprites against the same frame without them;
// the difference is the pass, its sort included). The frames need a display:
//     xvfb-run -a build/rw_bench --benchmark_filter=TrackObjects
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <string>

#include "base/data_file.h"
#include "base/data_index.h"
#include "race/reset.h"
#include "render/billboards.h"
#include "render/keycam.h"
#include "render/texture.h"
#include "render/world_draw.h"
#include "sim/scene.h"
#include "sim/shape.h"
#include "support/data_home.h"
#include "support/gl_context.h"
#include "track/cameras.h"
#include "track/flaggers.h"
#include "track/sprites.h"
#include "track/statues.h"
#include "track/terrain.h"

namespace {

const int WIDTH = 800, HEIGHT = 600;

const void* shape_of(void*, const char* name, float* radius) {
    Shape* s = load_shape(name);
    if (s) *radius = s->bounding_radius;
    return s;
}
void free_shape(void*, const void* shape) { shape_free((Shape*)shape); }

DataStream* open_object_file(const char* file) {
    return open_data_file((std::string("@rabbithill/") + file).c_str(), "rb");
}

// The four object files read as the track load reads them (images not loaded).
void BM_TrackObjectsLoad(benchmark::State& state) {
    TestDataHome home{RW_BINARY_DIR};
    file_list();
    const statue_asset_ops shapes = {nullptr, nullptr, shape_of, free_shape, nullptr, nullptr, nullptr};
    int sprites_made = 0, statues_made = 0;
    for (auto _ : state) {
        TrackSprites sprites;
        sprites_init(&sprites, nullptr);
        TrackFlaggers flaggers;
        flaggers_init(&flaggers);
        TrackStatues statues;
        statues_init(&statues, &shapes);
        TrackCameras cameras;
        cameras_init(&cameras);
        DataStream* s = open_object_file("flaggers");
        if (s) flaggers_read(&flaggers, &sprites, nullptr, s, 64), close_data_file(s);
        if ((s = open_object_file("billboards"))) billboards_read(&sprites, nullptr, s), close_data_file(s);
        if ((s = open_object_file("statues"))) statues_read(&statues, nullptr, s), close_data_file(s);
        if ((s = open_object_file("cameras"))) cameras_read(&cameras, nullptr, s, false), close_data_file(s);
        statues_rebuild_grid(&statues, 4096);
        sprites_made = (int)sprites.list.size();
        statues_made = (int)statues.statues.size();
        statues_free(&statues);
    }
    state.counters["sprites"] = sprites_made;
    state.counters["statues"] = statues_made;
}
BENCHMARK(BM_TrackObjectsLoad)->Unit(benchmark::kMillisecond);

bool load_bike_model(void*, const char*) { return true; }

struct Rabbithill {
    TestDataHome home{RW_BINARY_DIR};
    physics_scene* scene = nullptr;
    RaceSession session;
    bool ok = false;
    explicit Rabbithill(bool with_gl) {
        if (with_gl && (!test_gl_context() || !test_gl_target(WIDTH, HEIGHT))) return;
        file_list();
        if (with_gl) begin_texture_generation();
        scene = scene_create(nullptr);
        race_reset_ops ops{};
        ops.bike_assets.load_model = load_bike_model;
        if (with_gl) {
            ops.track.sprite_images.load_texture = [](void*, const char* name) {
                const int tid = load_texture(name);
                return tid > 0 ? (unsigned)tid : 0u;
            };
        }
        race_session_init(&session, scene, &ops);
        const RaceRequest practice = {nullptr, "rabbithill", nullptr, 0, 1, 0, false};
        ok = race_reset(&session, practice, 1);
    }
    ~Rabbithill() {
        race_session_free(&session);
        scene_destroy(scene);
        if (scene) delete_unused_textures(true);
    }
};

// One statue look-up per rider and tick at points round the lap (the
// checkpoints' centres), with the statues it lists walked as the contacts do.
void BM_TrackObjectsStatueLookup(benchmark::State& state) {
    Rabbithill track(false);
    if (!track.ok) {
        state.SkipWithError("no rabbithill");
        return;
    }
    const TrackStatues& statues = track.session.track.statues;
    const auto& gates = track.session.track.gates.checkpoints;
    size_t next = 0;
    long listed = 0;
    for (auto _ : state) {
        const Checkpoint& c = gates[next++ % gates.size()];
        const int square = statues_grid_square(&statues, c.centre[0] + (float)(next & 15), c.centre[2]);
        for (int i : statues.grid[square]) listed += statues.statues[i].shape != nullptr;
        benchmark::DoNotOptimize(listed);
    }
    state.counters["listed_per_lookup"] = benchmark::Counter((double)listed / (double)state.iterations());
}
BENCHMARK(BM_TrackObjectsStatueLookup);

// The frame from each track camera in turn, aimed at the checkpoint it shows.
void BM_TrackObjectsFrame(benchmark::State& state) {
    const bool with_sprites = state.range(0) != 0;
    Rabbithill track(true);
    if (!track.ok) {
        state.SkipWithError("no GL context or no rabbithill");
        return;
    }
    LoadedTrack& t = track.session.track;
    WorldScene scene{};
    scene.terrain = t.terrain;
    scene.lighting = &t.lighting;
    scene.race = &track.session.race;
    scene.track = with_sprites ? &t : nullptr;
    scene.width = WIDTH, scene.height = HEIGHT;
    std::vector<WorldCamera> views;
    for (int g = 0; g < (int)t.gates.checkpoints.size(); g++) {
        const int k = track_camera_for_gate(&t.cameras, g);
        if (k >= 0) views.push_back(track_camera_view(t.cameras.cameras[k], t.gates.checkpoints[g].centre));
    }
    if (views.empty()) {
        state.SkipWithError("no track cameras");
        return;
    }
    for (const WorldCamera& v : views)
        for (int i = 0; i < 4; i++) draw_world(scene, v, -1);  // the ground's textures are built
    glFinish();
    size_t next = 0;
    long drawn = 0;
    for (auto _ : state) {
        draw_world(scene, views[next++ % views.size()], -1);
        glFinish();
        drawn += world_billboard_stats().drawn;
    }
    state.counters["billboards_drawn"] = benchmark::Counter((double)drawn / (double)state.iterations());
}
BENCHMARK(BM_TrackObjectsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
