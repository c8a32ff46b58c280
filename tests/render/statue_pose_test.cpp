// Statues posed by track scripts: the statue pass draws a skinned statue in
// its pose on both drawing paths, and one left unposed at rest even when
// another statue of the same model was posed just before; and the scene a
// player sees: a script on backyard, in the real race step, adds a skinned
// statue, poses it from a pose sequence and moves it, and the pose reaches
// the statue as it is drawn.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "base/data_index.h"
#include "base/messages.h"
#include "race/reset.h"
#include "render/model.h"
#include "render/shader.h"
#include "render/texture.h"
#include "render/world_draw.h"
#include "script/race_game.h"
#include "script/script_host.h"
#include "sim/scene.h"
#include "support/lit_scene.h"
#include "support/script_race_rig.h"
#include "track/statues.h"
#include "track/terrain.h"

namespace {

const int SIDE = 64;

// A square of half-size `h` around (cx, cy) in the z = 0 plane facing +z,
// every vertex wholly on bone 0 of one.
Model* square_on_one_bone(float cx, float cy, float h) {
    char text[1024];
    snprintf(text, sizeof text,
             "JM2 1 b\n16 1 1 1 1 4 2\n"
             "%g %g 0 0 0 1 0 0 1\n%g %g 0 0 0 1 1 0 1\n%g %g 0 0 0 1 1 1 1\n%g %g 0 0 0 1 0 1 1\n"
             "0 1 2\n0 2 3\n",
             cx - h, cy - h, cx + h, cy - h, cx + h, cy + h, cx - h, cy + h);
    return parse_model(text, strlen(text), "square.jm");
}

// Which pixels are lit (red above 20).
std::vector<bool> silhouette() {
    const std::vector<unsigned char> rgb = lit_scene_pixels(0, 0, SIDE, SIDE);
    std::vector<bool> mask(SIDE * SIDE);
    for (int i = 0; i < SIDE * SIDE; i++) mask[i] = rgb[i * 3] > 20;
    return mask;
}
bool lit(const std::vector<bool>& mask, float x, float y) {
    const int px = (int)((x + 1) * 0.5f * SIDE), py = (int)((y + 1) * 0.5f * SIDE);
    return mask[py * SIDE + px];
}

}  // namespace

TEST(StatuePass, SkinnedStatuesShowTheirOwnPoseOnEveryPath) {
    ASSERT_TRUE(lit_scene_open()) << "no OpenGL context (run under xvfb-run)";
    GLuint white;
    const unsigned char px[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    const float eye[3] = {0, 0, 0};
    set_model_camera(eye);
    Model* model = square_on_one_bone(0, 0.3f, 0.2f);
    ASSERT_TRUE(model);
    ASSERT_EQ(model_bone_count(model), 1);

    // Two statues of the one model at the origin, the first posed: bone 0
    // turns a quarter turn about z and moves right, so its square lands
    // centred at (0.2, 0); the second stays at rest, centred at (0, 0.3).
    statue_asset_ops ops{};
    ops.self = model;
    ops.load_model = [](void* self, const char*) { return self; };
    ops.load_texture = [](void*, const char*) { return 1u; };
    ops.model_bones = [](void*, const void* m) { return model_bone_count((const Model*)m); };
    TrackStatues statues;
    statues_init(&statues, &ops);
    for (int k = 0; k < 2; k++) {
        ASSERT_EQ(statue_create(&statues, nullptr, 0, 0, 0, 3.25f, "square.jm", "white", "null"), k);
        statues.statues[(size_t)k].texture = white;
        statues.statues[(size_t)k].facing_distance = 0;  // never turned towards the viewer
    }
    const float rest[3] = {0, 0, 0}, centre[3] = {0.5f, 0, 0}, turn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    ASSERT_TRUE(statue_set_pose(&statues, 0, 1, rest, centre, turn));
    Race race;
    race_init(&race);
    race.statues = &statues;

    struct {
        const char* name;
        bool shaders;
    } paths[] = {{"fixed function", false}, {"shaders", true}};
    for (const auto& p : paths) {
        SCOPED_TRACE(p.name);
        ASSERT_EQ(build_shaders(p.shaders), p.shaders);
        LitSceneParams scene = lit_scene_default_params();
        scene.width = scene.height = SIDE;
        // Drawn twice: the second frame finds the model's skinned half as the
        // first left it.
        for (int frame = 0; frame < 2; frame++) {
            lit_scene_begin(&scene);
            draw_statues(&race, eye);
        }
        const std::vector<bool> mask = silhouette();
        EXPECT_TRUE(lit(mask, 0.2f, 0)) << "the posed statue";
        EXPECT_TRUE(lit(mask, 0, 0.3f)) << "the statue at rest";
        EXPECT_FALSE(lit(mask, 0.5f, 0.5f));
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        use_program(PROGRAM_FIXED);
        delete_shaders();
        for (ModelPart& part : model->parts)
            if (part.display_list) glDeleteLists(part.display_list, 1), part.display_list = 0;
    }
    race_free(&race);
    statues_free(&statues);
    model_free(model);
    glDeleteTextures(1, &white);
    lit_scene_close();
}

namespace {

void* statue_model(void*, const char* name) { return load_model(name); }
unsigned statue_texture(void*, const char* name) {
    const int tid = load_texture(name);
    return tid > 0 ? (unsigned)tid : 0u;
}

// The player alone on backyard, with the real natives' table and the
// script's tick in the race step, statues loading their models.
struct PosedStatueRace : ScriptRaceRig {
    PosedStatueRace() : ScriptRaceRig(real_statues) {}
    static void real_statues(ScriptRaceRig*, script_game_ops*, race_reset_ops* reset) {
        begin_texture_generation();
        reset->track.statue_assets.load_model = statue_model;
        reset->track.statue_assets.load_texture = statue_texture;
        reset->track.statue_assets.model_bones = [](void*, const void* m) {
            return model_bone_count((const Model*)m);
        };
    }
};

}  // namespace

TEST(StatuePoseAcceptance, AScriptPosesAndMovesAStatueOnBackyardAndItIsDrawnSo) {
    ASSERT_TRUE(lit_scene_open()) << "no OpenGL context (run under xvfb-run)";
    ASSERT_FALSE(build_shaders(false));  // the statue is skinned where the test can read it
    {
        PosedStatueRace run;
        int lineup[RIDER_SLOTS] = {};
        lineup[0] = LINEUP_HUMAN;
        const RaceRequest request = {lineup, "backyard", "Backyard", 0, 3, 0, false};
        ASSERT_TRUE(race_reset(&run.session, request, 1700000000));
        // The rider's skinned body stands in as the statue; a sequence of two
        // frames takes every bone from rest to a quarter turn about y and 2 ft up.
        const std::string source =
            "var rider = rw.add_statue(20, 0, 20, 0, '@rider_body.jm', '@objects/haybale.ppm');\n"
            "var box = rw.add_statue(24, 0, 20, 0, '@objects/haybale.jm', '@objects/haybale.ppm');\n"
            "var seq = rw.create_pose_sequence(2, 9);\n"
            "for (var b = 0; b < 9; b++) {\n"
            "  rw.set_pose_sequence_rest(seq, b, [0, 1, 0]);\n"
            "  rw.set_pose_sequence_frame(seq, 1, b, [0, 2, 0], [0, 0, -1, 0, 1, 0, 1, 0, 0]);\n"
            "}\n"
            "var results = [rider, box, -1, -1, -1];\n"
            "rw.tic_handler = function () {\n"
            "  results[2] = rw.pose_statue_from_sequence(rider, seq, 0.5);\n"
            "  results[3] = rw.move_statue(rider, 30, 0.5, 40, 0);\n"
            "  results[4] = rw.pose_statue_from_sequence(box, seq, 0.5);\n"
            "};\n"
            "function result(i) { return results[Number(i)]; }\n";
        ASSERT_TRUE(script_host_load(&run.host, "nofrills.js", source.data(), source.size()));
        const int rider = (int)run.call("result", "0"), box = (int)run.call("result", "1");
        ASSERT_GT(rider, 0);
        ASSERT_EQ(box, rider + 1);
        Terrain* ground = run.session.track.terrain;
        ASSERT_TRUE(ground);
        ground->statue_change_counter = 0;
        race_tick(&run.session.race);
        EXPECT_EQ(run.call("result", "2"), 1);
        EXPECT_EQ(run.call("result", "3"), 1);
        EXPECT_EQ(run.call("result", "4"), 0) << "a rigid model takes no pose";
        EXPECT_EQ(ground->statue_change_counter, 7);
        EXPECT_FALSE(run.said("javascript error"));

        const Statue& st = run.session.track.statues.statues[(size_t)rider];
        ASSERT_EQ(st.model_bones, 9);
        ASSERT_EQ(st.pose.bones, 9);
        EXPECT_FLOAT_EQ(st.position[0], 30);
        EXPECT_FLOAT_EQ(st.position[1], terrain_height(ground, 30, 40) + 0.5f);
        // Halfway: centres 1 ft up, rotations halfway and not renormalised.
        const float half[9] = {0.5f, 0, -0.5f, 0, 1, 0, 0.5f, 0, 0.5f};
        for (int b = 0; b < 9; b++) {
            SCOPED_TRACE("bone " + std::to_string(b));
            EXPECT_FLOAT_EQ(st.pose.rest[3 * b + 1], 1);
            EXPECT_FLOAT_EQ(st.pose.centres[3 * b + 1], 1);
            for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(st.pose.rotations[9 * b + i], half[i]);
        }
        EXPECT_EQ(run.session.track.statues.statues[(size_t)box].pose.bones, 0);

        // Drawn from beside it: the model's drawn half is every rest vertex
        // x carried to centre + R (x - rest).
        LitSceneParams params = lit_scene_default_params();
        lit_scene_begin(&params);
        set_model_camera(st.position);
        draw_statues(&run.session.race, st.position);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        const Model* drawn = choose_model_lod((const Model*)st.model, st.position, st.position);
        ASSERT_TRUE(drawn);
        int checked = 0;
        for (const ModelPart& part : drawn->parts) {
            if (part.shininess == MODEL_ENVIRONMENT) break;  // drawn in the environment pass
            if (part.bone_count != 9) continue;
            const size_t half_size = (size_t)part.vertex_count * 3;
            for (int v = 0; v < part.vertex_count; v += 37) {
                const float* x = &part.positions[half_size + 3 * (size_t)v];
                const float local[3] = {x[0], x[1] - 1, x[2]};
                for (int i = 0; i < 3; i++) {
                    const float want = (i == 1 ? 1 : 0) + half[i] * local[0] + half[3 + i] * local[1] +
                                       half[6 + i] * local[2];
                    EXPECT_NEAR(part.positions[3 * (size_t)v + i], want, 1e-4) << "vertex " << v;
                }
                checked++;
            }
        }
        EXPECT_GT(checked, 0);
    }
    delete_unused_models(true);
    delete_unused_textures(true);
    lit_scene_close();
}
