// The statue pass with 40 statues of the rider's skinned body, each posed
// by a script (every bone turned a little), drawn at 320 x 240 with the
// shader programs (skinned on the card) and without them (skinned on the
// CPU every frame), against the same statues left unposed at rest. Each
// pass ends in glFinish. Needs a display:
//     xvfb-run -a build/rw_bench --benchmark_filter=PosedStatues
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <math.h>

#include "base/data_index.h"
#include "race/race.h"
#include "render/gl_ext.h"
#include "render/model.h"
#include "render/shader.h"
#include "render/texture.h"
#include "render/world_draw.h"
#include "support/data_home.h"
#include "support/gl_context.h"
#include "track/statues.h"

namespace {

void BM_PosedStatues(benchmark::State& state) {
    const bool shaders = state.range(0) != 0, posed = state.range(1) != 0;
    TestDataHome home{RW_BINARY_DIR};
    if (!test_gl_context() || !test_gl_target(320, 240)) {
        state.SkipWithError("no GL context");
        return;
    }
    detect_gl(test_gl_proc_address);
    file_list();
    begin_texture_generation();
    if (build_shaders(shaders) != shaders) {
        state.SkipWithError("the shader programs cannot be built");
        return;
    }
    statue_asset_ops ops{};
    ops.load_model = [](void*, const char* name) -> void* { return load_model(name); };
    ops.load_texture = [](void*, const char* name) {
        const int tid = load_texture(name);
        return tid > 0 ? (unsigned)tid : 0u;
    };
    ops.model_bones = [](void*, const void* m) { return model_bone_count((const Model*)m); };
    TrackStatues statues;
    statues_init(&statues, &ops);
    float rest[9 * 3] = {}, centres[9 * 3] = {}, rotations[9 * 9];
    for (int k = 0; k < 40; k++) {
        const int s = statue_create(&statues, nullptr, (float)(k % 8) * 3 - 10, -3, -20 - (float)(k / 8) * 3, 0,
                                    "@rider_body.jm", "@objects/haybale.ppm", "null");
        const float a = 0.02f * (float)k, c = cosf(a), sn = sinf(a);
        for (int b = 0; b < 9; b++) {
            const float turn[9] = {c, sn, 0, -sn, c, 0, 0, 0, 1};
            for (int i = 0; i < 9; i++) rotations[9 * b + i] = turn[i];
            centres[3 * b + 1] = 0.1f * (float)b;
        }
        if (posed && !statue_set_pose(&statues, s, 9, rest, centres, rotations)) {
            state.SkipWithError("the rider's body cannot be posed");
            return;
        }
    }
    Race race;
    race_init(&race);
    race.statues = &statues;
    const float eye[3] = {0, 0, 0};
    set_model_camera(eye);
    set_projection(320, 240, 60, 0.5f, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        reset_model_stats();
        draw_statues(&race, eye);
        glFinish();
    }
    state.counters["model_triangles"] = model_stats().triangles;
    race_free(&race);
    statues_free(&statues);
    use_program(PROGRAM_FIXED);
    delete_shaders();
    test_gl_target_release();
    delete_unused_models(true);
    delete_unused_textures(true);
}

}  // namespace

BENCHMARK(BM_PosedStatues)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->MinTime(1);
