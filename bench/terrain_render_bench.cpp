// The ground's drawing: triangles along the lap of rabbithill (eye 5 ft
// above each checkpoint, looking at the next), the draw against a
// calibration grid of as many triangles in one vertex array, the full error
// pass, and the texture work after a rut is dug. The GL ones need a display:
//     xvfb-run -a build/rw_bench --benchmark_filter=Ground
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "base/data_index.h"
#include "base/render_options.h"
#include "render/gl_ext.h"
#include "render/terrain_render.h"
#include "render/texture.h"
#include "support/data_home.h"
#include "support/gl_context.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"

namespace {

const int WIDTH = 800, HEIGHT = 600;
const float DEFAULT_DETAIL = 0.125f / 70;  // "Ground Geometric Detail" 70

struct View {
    float eye[3], dir[3];
};

// Eye 5 ft above each checkpoint of rabbithill, looking at the next one.
std::vector<View> lap_views(const Terrain* t) {
    std::vector<std::array<float, 3>> points;
    FILE* f = fopen(RW_BINARY_DIR "/rabbithill/timing_gates", "r");
    if (!f) return {};
    char line[256];
    bool in_checkpoints = false;
    while (fgets(line, sizeof line, f)) {
        if (line[0] != '[' && line[0] != ' ' && (line[0] < '0' || line[0] > '9')) {
            in_checkpoints = strncmp(line, "checkpoints", 11) == 0;
            continue;
        }
        float r, x, y, z;
        if (in_checkpoints && sscanf(line, "%f [%f %f %f]", &r, &x, &y, &z) == 4) points.push_back({x, y, z});
    }
    fclose(f);
    std::vector<View> views;
    for (size_t i = 0; i < points.size(); i++) {
        const auto& p = points[i];
        const auto& q = points[(i + 1) % points.size()];
        View v;
        v.eye[0] = p[0], v.eye[2] = p[2], v.eye[1] = terrain_height(t, p[0], p[2]) + 5;
        const float qy = terrain_height(t, q[0], q[2]);
        v.dir[0] = q[0] - p[0], v.dir[1] = qy - v.eye[1], v.dir[2] = q[2] - p[2];
        views.push_back(v);
    }
    return views;
}

void count_triangles(void* self, const TerrainFan& f) { *(long*)self += f.count - 2; }

long triangles_of(Terrain* t, const View& v) {
    long triangles = 0;
    const TerrainFanSink sink{count_triangles, &triangles};
    terrain_lod_set_view(t, v.eye, v.dir);
    terrain_lod_draw(t, &sink);
    return triangles;
}

Terrain* rabbithill_lod() {
    Terrain* t = terrain_load(RW_BINARY_DIR "/rabbithill", TerrainLoadParams{});
    if (t && !terrain_lod_create(t, TerrainLodParams{1, 1, DEFAULT_DETAIL})) {
        terrain_free(t);
        return nullptr;
    }
    return t;
}

}  // namespace

// Ground triangles along the lap at the default detail: median and largest.
static void BM_GroundTrianglesAlongTheLap(benchmark::State& state) {
    Terrain* t = rabbithill_lod();
    if (!t) {
        state.SkipWithError("no rabbithill");
        return;
    }
    const std::vector<View> views = lap_views(t);
    std::vector<long> counts;
    for (auto _ : state) {
        counts.clear();
        for (const View& v : views) counts.push_back(triangles_of(t, v));
    }
    std::sort(counts.begin(), counts.end());
    state.counters["views"] = (double)counts.size();
    state.counters["median_triangles"] = counts.empty() ? 0 : (double)counts[counts.size() / 2];
    state.counters["max_triangles"] = counts.empty() ? 0 : (double)counts.back();
    terrain_free(t);
}
BENCHMARK(BM_GroundTrianglesAlongTheLap)->Unit(benchmark::kMillisecond);

// The full error pass of rabbithill, and the frames it takes at 8000 units a frame.
static void BM_GroundErrorPassFull(benchmark::State& state) {
    Terrain* t = rabbithill_lod();
    if (!t) {
        state.SkipWithError("no rabbithill");
        return;
    }
    for (auto _ : state) {
        t->change_counter++;
        terrain_error_pass_full(t);
    }
    t->change_counter++;
    int frames = 1;
    while (!terrain_error_pass(t, LOD_ERROR_BUDGET)) frames++;
    state.counters["frames_per_pass"] = frames;
    terrain_free(t);
}
BENCHMARK(BM_GroundErrorPassFull)->Unit(benchmark::kMillisecond);

namespace {

struct GlScene {
    TestDataHome home{RW_BINARY_DIR};
    Terrain* t = nullptr;
    std::vector<View> views;
    bool open(int setting, int texture_size) {
        if (!test_gl_target(WIDTH, HEIGHT)) return false;
        detect_gl(test_gl_proc_address);
        file_list();
        render_options_for_startup().ground_texture_size = texture_size;
        render_options_for_startup().ground_texture_skip = 1;
        render_options_for_startup().terrain_detail = DEFAULT_DETAIL;
        const TerrainRenderChoice choice = terrain_render_choose(setting, false);
        t = terrain_load(RW_BINARY_DIR "/rabbithill", terrain_render_load_params(choice));
        if (!t) return false;
        views = lap_views(t);
        return !views.empty();
    }
    ~GlScene() {
        terrain_free(t);
        delete_unused_textures(true);
        test_gl_target_release();
    }
    void begin(const View& v) const {
        glViewport(0, 0, WIDTH, HEIGHT);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const double near_ft = 1, half_h = near_ft * tan(30 * M_PI / 180);
        glFrustum(-half_h * WIDTH / HEIGHT, half_h * WIDTH / HEIGHT, -half_h, half_h, near_ft, 6000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Look along dir from eye.
        float f[3] = {v.dir[0], v.dir[1], v.dir[2]};
        const float len = sqrtf(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        for (float& c : f) c /= len;
        float s[3] = {-f[2], 0, f[0]};
        const float sl = sqrtf(s[0] * s[0] + s[2] * s[2]);
        s[0] /= sl, s[2] /= sl;
        const float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
        const float m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
        glLoadMatrixf(m);
        glTranslatef(-v.eye[0], -v.eye[1], -v.eye[2]);
        glEnable(GL_DEPTH_TEST);
    }
    void frame(const View& v) const {
        glViewport(0, 0, WIDTH, HEIGHT);
        terrain_set_view(t, v.eye, v.dir);
        terrain_update_textures(t);
        begin(v);
        terrain_draw(t);
    }
};

}  // namespace

// A frame of ground at each checkpoint, textures current (the texture
// updates that moving between checkpoints needs are not timed), against the
// same triangles from one vertex array below.
static void BM_GroundDrawAlongTheLap(benchmark::State& state) {
    GlScene scene;
    if (!scene.open(0, 64)) {
        state.SkipWithError("no GL target or no rabbithill");
        return;
    }
    long rim_points = 0, textures = 0;
    for (auto _ : state) {
        double seconds = 0;
        rim_points = textures = 0;
        for (const View& v : scene.views) {
            for (int warm = 0; warm < 20; warm++) scene.frame(v);
            glFinish();
            const auto start = std::chrono::steady_clock::now();
            scene.begin(v);
            terrain_set_view(scene.t, v.eye, v.dir);
            terrain_draw(scene.t);
            glFinish();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            rim_points += scene.t->lod->polygons;
            std::vector<int> keys;  // the textures in use: one bind and one draw call each
            const TerrainFanSink sink{[](void* self, const TerrainFan& f) {
                ((std::vector<int>*)self)->push_back(f.level * 1000 + f.slot);
            }, &keys};
            terrain_lod_draw(scene.t, &sink);
            std::sort(keys.begin(), keys.end());
            textures += (long)(std::unique(keys.begin(), keys.end()) - keys.begin());
        }
        state.SetIterationTime(seconds);
    }
    state.counters["frames"] = benchmark::Counter((double)scene.views.size() * (double)state.iterations(),
                                                  benchmark::Counter::kIsRate);
    state.counters["rim_points_per_frame"] = (double)rim_points / (double)scene.views.size();
    state.counters["textures_per_frame"] = (double)textures / (double)scene.views.size();
}
BENCHMARK(BM_GroundDrawAlongTheLap)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

namespace {
struct Capture {
    const Terrain* t;
    std::vector<float>* mesh;
};
void capture_fan(void* self, const TerrainFan& f) {
    Capture* c = (Capture*)self;
    for (int i = 1; i + 1 < f.count; i++)
        for (int v : {0, i, i + 1}) {
            const int x = f.x[v], z = f.z[v];
            c->mesh->insert(c->mesh->end(), {x * c->t->spacing, c->t->heights[x + c->t->dim * z], z * c->t->spacing,
                                             (float)(x & 127) / 128, (float)(z & 127) / 128});
        }
}
}  // namespace

// The calibration: at each view the very triangles the ground draws, from
// one vertex array with one texture and no traversal.
static void BM_GroundCalibrationOneArray(benchmark::State& state) {
    GlScene scene;
    if (!scene.open(0, 64)) {
        state.SkipWithError("no GL target or no rabbithill");
        return;
    }
    std::vector<std::vector<float>> meshes(scene.views.size());
    double triangles = 0;
    for (size_t i = 0; i < scene.views.size(); i++) {
        for (int warm = 0; warm < 20; warm++) scene.frame(scene.views[i]);
        Capture c{scene.t, &meshes[i]};
        const TerrainFanSink sink{capture_fan, &c};
        terrain_lod_set_view(scene.t, scene.views[i].eye, scene.views[i].dir);
        terrain_lod_draw(scene.t, &sink);
        triangles += (double)meshes[i].size() / 15;
    }
    // One of the ground's own textures (its finest level's atlas: same size,
    // filters and mipmaps), so that both sides sample a texture.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, terrain_ground_texture(scene.t, 0, 0, 0));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glFinish();
    for (auto _ : state) {
        for (size_t i = 0; i < scene.views.size(); i++) {
            scene.begin(scene.views[i]);
            glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), meshes[i].data());
            glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), meshes[i].data() + 3);
            glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(meshes[i].size() / 5));
        }
        glFinish();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindTexture(GL_TEXTURE_2D, 0);
    state.counters["frames"] = benchmark::Counter((double)scene.views.size() * (double)state.iterations(),
                                                  benchmark::Counter::kIsRate);
    state.counters["triangles_per_frame"] = triangles / (double)scene.views.size();
}
BENCHMARK(BM_GroundCalibrationOneArray)->Unit(benchmark::kMillisecond)->UseRealTime();

// A rut of 8 ft x 1 ft, 2 in deep, dug in front of the viewer: the texture
// work of each frame until every texture is current (method by argument, 64 texels).
static void BM_GroundRutTextureWork(benchmark::State& state) {
    GlScene scene;
    const int setting = (int)state.range(0);
    if (!scene.open(setting, 64)) {
        state.SkipWithError("no GL target or no rabbithill");
        return;
    }
    Terrain* t = scene.t;
    const View v = scene.views[4];
    for (int warm = 0; warm < 40; warm++) scene.frame(v);
    double worst_ms = 0, total_ms = 0;
    long frames = 0;
    float depth = 0;
    for (auto _ : state) {
        // The rut: 8 ft along x, 1 ft across, 10 ft ahead of the eye.
        depth += 2.0f / 12;
        const int i0 = (int)((v.eye[0] + 10) * t->inverse_spacing), k0 = (int)(v.eye[2] * t->inverse_spacing);
        const int i1 = i0 + (int)(8 * t->inverse_spacing), k1 = k0 + (int)(1 * t->inverse_spacing);
        for (int k = k0; k <= k1; k++)
            for (int i = i0; i <= i1; i++) terrain_set_height(t, i, k, t->reference_heights[i + t->dim * k] - depth);
        terrain_mark_region(t, i0 - 1, k0 - 1, i1 + 1, k1 + 1);
        t->change_counter++;
        for (int frame = 0; frame < 200; frame++) {
            terrain_tick(t, 0);
            glFinish();  // the last frame's drawing is not texture work
            const auto start = std::chrono::steady_clock::now();
            glViewport(0, 0, WIDTH, HEIGHT);
            terrain_set_view(t, v.eye, v.dir);
            terrain_update_textures(t);
            glFinish();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            worst_ms = std::max(worst_ms, ms), total_ms += ms, frames++;
            scene.begin(v);
            terrain_draw(t);
            const TerrainStatistics s = terrain_statistics(t);
            if (s.texture_age == 0 && s.reshades_pending == 0) break;
        }
    }
    state.counters["worst_frame_ms"] = worst_ms;
    state.counters["mean_frame_ms"] = frames ? total_ms / (double)frames : 0;
    state.counters["frames_until_current"] = (double)frames / (double)state.iterations();
}
BENCHMARK(BM_GroundRutTextureWork)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);
