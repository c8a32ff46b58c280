// The world frame and the bike drawing: the projection's extents, the
// two-bone solve and the lean-back pose, the models each drawing mode asks
// for, and the acceptance scene: the real race reset onto rabbithill, the
// player in slot 0 behind the gate, drawn from the rider's eyes and from the
// chase camera under the track's sky.
#include "render/world_draw.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/data_index.h"
#include "race/reset.h"
#include "race/robots.h"
#include "render/billboards.h"
#include "render/keycam.h"
#include "render/bike_draw.h"
#include "render/debug_draw.h"
#include "render/model.h"
#include "render/rider_pose.h"
#include "render/gl_ext.h"
#include "render/shader.h"
#include "race/race.h"
#include "track/statues.h"
#include "render/terrain_render.h"
#include "render/texture.h"
#include "render/track_map.h"
#include "sim/bike_info.h"
#include "sim/scene.h"
#include "track/cameras.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "support/data_home.h"
#include "support/gl_context.h"
#include "support/lit_scene.h"

namespace {

// Euclidean distance between two points.
double distance(const double a[3], const double b[3]) {
    return sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(Projection, WideScreensKeepTheVerticalExtentOfAFourByThreeView) {
    ASSERT_TRUE(lit_scene_open()) << "no OpenGL context (run under xvfb-run)";
    struct Case {
        int width, height;
        float fov;
        double horizontal, vertical;
    } cases[] = {
        {1920, 1080, 60, 16.0 / 9 * 0.75 * tan(M_PI / 6), 0.75 * tan(M_PI / 6)},
        {800, 600, 60, tan(M_PI / 6), 0.75 * tan(M_PI / 6)},
        {600, 800, 90, 1, 800.0 / 600},  // narrower than 4:3: the horizontal extent stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The arguments are width, height, fov, near 0.5 and far 1000; projection_extents then
        // reports the tangent extents the call chose.
        set_projection(c.width, c.height, c.fov, 0.5f, 1000);
        float h, v, m[16];
        projection_extents(&h, &v);
        EXPECT_NEAR(h, c.horizontal, 1e-6);
        EXPECT_NEAR(v, c.vertical, 1e-6);
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        EXPECT_NEAR(m[0], 1 / c.horizontal, 1e-4);  // 2 near / (right - left)
        // m[5] is 2 near / (top - bottom), which is 1 over the vertical extent.
        EXPECT_NEAR(m[5], 1 / c.vertical, 1e-4);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
    }
    lit_scene_close();
}

// The four vertical edges of the sky box, each at the centre column of a
// narrow view looking at it a little upwards (a texel of the faces spans
// many pixels): the step across the edge is no larger than the steps
// within the faces. Faces whose images stop short of the cube's edges show
// a jump there.
TEST(Sky, FacesMeetAcrossEachVerticalEdge) {
    // A scene holding only a lighting that names six sky images; no terrain or riders are set.
    TestDataHome home{RW_BINARY_DIR};
    ASSERT_TRUE(lit_scene_open()) << "no OpenGL context (run under xvfb-run)";
    const int w = 320, h = 240;
    ASSERT_TRUE(test_gl_target(w, h));
    file_list();
    Lighting l = lighting_defaults();
    l.has_file = true;
    const char* faces[LIGHTING_SKY_FACES] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm"};
    for (int f = 0; f < LIGHTING_SKY_FACES; f++) l.sky[f] = faces[f];
    WorldScene scene{};
    scene.lighting = &l;
    scene.width = w, scene.height = h;
    // The corners of the sky cube's horizontal square, where its four vertical edges stand.
    const float edges[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    for (const auto& e : edges) {
        SCOPED_TRACE("edge x " + std::to_string(e[0]) + " z " + std::to_string(e[1]));
        // Forward along the edge's direction, pitched up by 0.3 rad.
        const float len = sqrtf(e[0] * e[0] + e[1] * e[1]), c = cosf(0.3f), sn = sinf(0.3f);
        const float fwd[3] = {e[0] / len * c, sn, e[1] / len * c};
        const float side[3] = {-fwd[2] / c, 0, fwd[0] / c};  // forward x up, horizontal
        const float up[3] = {side[1] * fwd[2] - side[2] * fwd[1], side[2] * fwd[0] - side[0] * fwd[2],
                             side[0] * fwd[1] - side[1] * fwd[0]};
        // The camera sits 10 ft up at the origin, with its matrix filled below. The fov of 8 makes
        // a sky texel cover several pixels.
        WorldCamera cam{{0, 10, 0}, {}, 8};
        // Column k of the row-major matrix holds the camera's k-th axis: side, then up, then the
        // backward axis -fwd.
        for (int i = 0; i < 3; i++) cam.matrix[3 * i] = side[i], cam.matrix[3 * i + 1] = up[i], cam.matrix[3 * i + 2] = -fwd[i];
        draw_world(scene, cam, -1);
        const std::vector<unsigned char> rgb = lit_scene_pixels(0, 0, w, h);
        // Mean difference in levels between columns x - 2 and x + 1.
        auto across = [&](int x) {
            double difference = 0;
            for (int y = 0; y < h; y++)
                for (int ch = 0; ch < 3; ch++)
                    difference += abs(rgb[3 * (x - 2 + (size_t)w * y) + ch] - rgb[3 * (x + 1 + (size_t)w * y) + ch]);
            return difference / (3 * h);
        };
        double within = 0;
        // Samples columns from w / 8 to 7w / 8 every w / 16 (40, 60, ..., 280 for w = 320),
        // skipping any within 8 of the centre. within ends as the largest step found inside the
        // faces.
        for (int x = w / 8; x <= w * 7 / 8; x += w / 16)
            if (x < w / 2 - 8 || x > w / 2 + 8) within = std::max(within, across(x));
        // The edge falls on the centre column, and its step may exceed the faces' largest step by
        // less than one level.
        EXPECT_LT(across(w / 2), within + 1) << "across the edge, against " << within << " within the faces";
    }
    test_gl_target_release();
    delete_unused_textures(true);
    lit_scene_close();
}

// Bones a = 0.9 and b = 1.15 reach 2.05 ft together, and 95 % of that is 1.9475, the second case's
// distance. Every case must give a finite joint exactly a from the root; only reachable targets
// also check the lower bone.
TEST(TwoBoneSolve, BonesKeepTheirLengthsAndDegenerateLimbsStayFinite) {
    const double a = 0.9, b = 1.15;  // upper arm and forearm
    struct Case {
        const char* name;
        double target[3], hint[3];
        bool reaches;  // the lower bone ends on the target
    } cases[] = {
        {"within reach", {1.5, 0, 0}, {0.5, -1, 0}, true},
        {"out of reach at 1.9475 ft", {1.9475, 0, 0}, {0.5, -1, 0}, false},
        {"far out of reach", {5, 0, 0}, {0.5, -1, 0}, false},
        {"target on the root", {0, 0, 0}, {0.5, -1, 0}, false},
        {"hint on the axis", {1.5, 0, 0}, {3, 0, 0}, true},
        {"target nearer than the bones' difference", {0.1, 0, 0}, {0.5, -1, 0}, false},
    };
    const double root[3] = {0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double joint[3];
        two_bone_solve(root, c.target, a, b, c.hint, joint);
        for (double v : joint) ASSERT_TRUE(std::isfinite(v));
        EXPECT_NEAR(distance(root, joint), a, 1e-9) << "the upper bone keeps its length";
        if (c.reaches) {
            EXPECT_NEAR(distance(joint, c.target), b, 1e-9);
        }
    }
    // Out of reach, the limb is posed for a target at 95 % of its length.
    double joint[3];
    const double target[3] = {1.9475, 0, 0}, hint[3] = {0.5, -1, 0};
    two_bone_solve(root, target, a, b, hint, joint);
    // Worked: with d = 1.9475, s = (0.81 - 1.3225 + 3.7928) / 3.895, about 0.842, the joint's
    // distance along the root-target axis. Its height off that axis is sqrt(0.81 - s * s), about
    // 0.317, on the hint's negative-y side.
    const double d = 0.95 * (a + b), s = (a * a - b * b + d * d) / (2 * d);
    EXPECT_NEAR(joint[0], s, 1e-9);
    EXPECT_NEAR(joint[1], -sqrt(a * a - s * s), 1e-9) << "bent towards the hint";
    EXPECT_NEAR(joint[2], 0, 1e-9);
}

TEST(Billboards, RadixOrderIsTheKeyOrderAndBehindTheCameraIsDropped) {
    // Seeded so the keys are the same on every run. Every third key is shifted down 20 bits into a
    // small range, which gives the duplicate keys that test stability.
    std::mt19937 random(7);
    std::vector<uint32_t> keys;
    std::vector<int> values;
    for (int i = 0; i < 3000; i++) {
        keys.push_back(random() >> (i % 3 == 0 ? 20 : 0));  // many equal keys among the small ones
        values.push_back(i);
    }
    std::vector<std::pair<uint32_t, int>> expected;
    for (int i = 0; i < 3000; i++) expected.push_back({keys[i], values[i]});
    // std::stable_sort by key alone is the reference, since equal keys keep their insertion order.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    radix_sort(&keys, &values);
    for (int i = 0; i < 3000; i++) {
        ASSERT_EQ(keys[i], expected[i].first);
        ASSERT_EQ(values[i], expected[i].second) << "stable";
    }
    // A camera at the origin looking down -z (backward axis +z).
    const float eye[3] = {0, 0, 0}, v[3] = {0, 0, 1};
    std::vector<Billboard> list;
    // Indices 0 to 5 sit at z = -10, 5, -30, -0.5, 20 and -12; index 6 has texture 0.
    for (float z : {-10.0f, 5.0f, -30.0f, -0.5f, 20.0f, -12.0f}) list.push_back(Billboard{{0, 0, z}, 1, 0.25f, {255, 255, 255, 255}, 1});
    list.push_back(Billboard{{0, 0, -40}, 1, 1, {255, 255, 255, 255}, 0});  // no texture: not drawn
    // Kept from far to near: index 2 (z = -30), 5 (-12), 0 (-10), 3 (-0.5). Indices 1 and 4 lie
    // behind the camera, and 6 has no texture.
    EXPECT_EQ(billboard_order(list, eye, v), (std::vector<int>{2, 5, 0, 3})) << "far to near, those behind dropped";
    // Key limits: a billboard at the eye keys to 1 << 24, one 1e30 along v saturates at the
    // largest 32-bit value, and a NaN position keys to 0.
    EXPECT_EQ(billboard_key(eye, v, 0), 1u << 24);
    const float far[3] = {0, 0, 1e30f}, nan[3] = {NAN, 0, 0};
    EXPECT_EQ(billboard_key(far, v, 0), 4294967295u);
    EXPECT_EQ(billboard_key(nan, v, 0), 0u);
}

// Textures 3, 3, 3, 4, 4, 3, drawn in list order, form three runs, so six billboards take three
// binds.
TEST(Billboards, ARunOfOneTextureBindsOnce) {
    ASSERT_TRUE(lit_scene_open()) << "no OpenGL context (run under xvfb-run)";
    std::vector<Billboard> list;
    for (unsigned t : {3u, 3u, 3u, 4u, 4u, 3u}) list.push_back(Billboard{{0, 0, -5}, 1, 1, {255, 255, 255, 255}, t});
    const float side[3] = {1, 0, 0};
    const BillboardStats stats = draw_billboards(list, {0, 1, 2, 3, 4, 5}, side);
    EXPECT_EQ(stats.drawn, 6);
    EXPECT_EQ(stats.binds, 3);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    lit_scene_close();
}

// The cases give alpha 0 up to half the fade distance, 1 from the fade distance on, and a linear
// ramp between. For example, d = 75 and F = 100 gives (75 - 50) / 50 = 0.5; F = 0 gives 1.
TEST(GhostAlpha, ReplayedRidersFadeInHalfTheFadeDistance) {
    struct Case {
        float d, fade, alpha;
    } cases[] = {
        {75, 100, 0.5f}, {100, 100, 1}, {250, 100, 1}, {50, 100, 0}, {10, 100, 0},
        {0, 0, 1}, {30, 0, 1},  // no fade distance: opaque, not 0 / 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("d " + std::to_string(c.d) + ", F " + std::to_string(c.fade));
        EXPECT_FLOAT_EQ(ghost_alpha(c.d, c.fade), c.alpha);
    }
}

// The models one draw asks for, in order.
struct Recorder {
    std::vector<int> files;
    // Each callback appends the model file it was asked to draw. head receives no file number, so
    // it appends the head model's number.
    static void rigid(void* self, const Rider*, int file, int) { ((Recorder*)self)->files.push_back(file); }
    static void skinned(void* self, const Rider*, int file, const RiderSkeleton&) {
        ((Recorder*)self)->files.push_back(file);
    }
    static void head(void* self, const Rider*, const BodyPose&) {
        ((Recorder*)self)->files.push_back(BIKE_FILE_RIDER_HEAD_MODEL);
    }
    // The fifth member, the environment callback, is null, so only the regular draws are recorded.
    BikeDrawOps ops() { return BikeDrawOps{rigid, skinned, head, this, nullptr}; }
};

// Asset loaders for the race reset; a bike model counts as loaded when load_model returns
// non-null.
bool load_bike_model(void*, const char* name) { return load_model(name) != nullptr; }
void* load_statue_model(void*, const char* name) { return load_model(name); }
// Texture ids of 0 or less become 0, so a failed load leaves a statue's texture at 0.
unsigned load_statue_texture(void*, const char* name) {
    const int tid = load_texture(name);
    return tid > 0 ? (unsigned)tid : 0u;
}

// Size of the world fixture's offscreen target; mean and differing use it to index the read-back.
const int WIDTH = 640, HEIGHT = 480;

// The program's start-up race on rabbithill: the player alone in slot 0.
class WorldDrawTest : public ::testing::Test {
protected:
    TestDataHome home{RW_BINARY_DIR};
    physics_scene* scene = nullptr;
    RaceSession session;

    // The order matters. The context and target come first, then file_list indexes the data,
    // texture generation begins, and a physics scene is created. Finally a race session is reset
    // onto rabbithill with only slot 0 filled, by the player, and its terrain is loaded with
    // setting 0's parameters.
    void SetUp() override {
        ASSERT_TRUE(lit_scene_open()) << "no OpenGL context (run under xvfb-run)";
        ASSERT_TRUE(test_gl_target(WIDTH, HEIGHT));
        file_list();
        begin_texture_generation();
        scene = scene_create(nullptr);
        ASSERT_TRUE(scene);
        race_reset_ops ops{};
        ops.track.terrain = terrain_render_load_params(terrain_render_choose(0, false));
        ops.bike_assets.load_model = load_bike_model;
        ops.track.statue_assets.load_model = load_statue_model;
        ops.track.statue_assets.load_texture = load_statue_texture;
        race_session_init(&session, scene, &ops);
        int lineup[RIDER_SLOTS] = {};
        lineup[0] = LINEUP_HUMAN;
        const RaceRequest request = {lineup, "rabbithill", nullptr, 0, 3, 0, false};
        ASSERT_TRUE(race_reset(&session, request, 1));
        // A reset that leaves slot 0 empty stops the test here.
        ASSERT_TRUE(rider());
    }
    void TearDown() override {
        // scene is null when SetUp failed before scene_create, and then there is no session to
        // free.
        if (scene) {
            race_session_free(&session);
            scene_destroy(scene);
        }
        // Bike draw data, the target, models and textures are released before the context closes.
        bike_draw_release_all();
        test_gl_target_release();
        delete_unused_models(true);
        delete_unused_textures(true);
        lit_scene_close();
    }
    Rider* rider() { return scene->slots->slot[0].rider; }

    // with_riders false leaves slots null, which gives the same view without bikes for
    // before-and-after comparisons. Reflections are on.
    WorldScene world(bool with_riders) {
        WorldScene s{};
        s.terrain = session.track.terrain;
        s.lighting = &session.track.lighting;
        s.slots = with_riders ? scene->slots : nullptr;
        s.race = &session.race;
        s.width = WIDTH, s.height = HEIGHT;
        s.reflections = true;  // the setting's default
        return s;
    }
    // Frames until the ground's textures are built; RGB rows bottom-up.
    std::vector<unsigned char> frame(const WorldScene& s, const WorldCamera& c, int own_slot, int frames = 20) {
        for (int i = 0; i < frames; i++) draw_world(s, c, own_slot);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        return lit_scene_pixels(0, 0, WIDTH, HEIGHT);
    }
    // A first-person camera, from fresh state, for the slot 0 rider.
    WorldCamera eyes() {
        FirstPersonCamera fp{};
        return first_person_camera(&fp, rider(), 0, 110, false);
    }
};

// Mean colour of a box of the picture (y from the top).
struct Mean {
    double r = 0, g = 0, b = 0;
};
// Averages RGB over x0 <= x < x1 and y0 <= y < y1, with y counted from the top; row y is row
// HEIGHT - 1 - y of the bottom-up read-back.
Mean mean(const std::vector<unsigned char>& rgb, int x0, int y0, int x1, int y1) {
    Mean m;
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const unsigned char* p = &rgb[3 * (x + (size_t)WIDTH * (HEIGHT - 1 - y))];
            m.r += p[0], m.g += p[1], m.b += p[2], n++;
        }
    m.r /= n, m.g /= n, m.b /= n;
    return m;
}
// Counts the pixels in the box (y from the top) whose summed channel differences exceed 24, so
// small blends and rounding are not counted.
int differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int x0, int y0, int x1,
              int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const size_t i = 3 * (x + (size_t)WIDTH * (HEIGHT - 1 - y));
            n += abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2]) > 24;
        }
    return n;
}

TEST_F(WorldDrawTest, TheRiderSeesSkyGroundAndHisBikeBehindTheGate) {
    const WorldCamera c = eyes();
    // Drawn with and without riders from the same eyes. The second needs only 2 frames because the
    // ground is already built.
    const std::vector<unsigned char> with = frame(world(true), c, 0);
    EXPECT_GT(model_stats().triangles, 0);
    const std::vector<unsigned char> without = frame(world(false), c, 0, 2);
    if (const char* picture = getenv("RW_WORLD_PICTURE")) {
        FILE* f = fopen(picture, "wb");
        if (f) {
            fprintf(f, "P6\n%d %d\n255\n", WIDTH, HEIGHT);
            for (int y = HEIGHT - 1; y >= 0; y--) fwrite(&with[3 * (size_t)WIDTH * y], 1, 3 * WIDTH, f);
            fclose(f);
        }
    }
    const Mean sky = mean(with, 0, 0, WIDTH, HEIGHT / 6);
    // The top sixth of the picture: blue must beat red by 20 and must also beat green.
    EXPECT_GT(sky.b, sky.r + 20) << "the top band is sky";
    EXPECT_GT(sky.b, sky.g);
    for (int side = 0; side < 2; side++) {
        SCOPED_TRACE(side ? "right" : "left");
        const int x0 = side ? WIDTH * 3 / 4 : 0;
        // Rows 3/5 to 4/5 from the top, in the left and the right quarter.
        const Mean ground = mean(with, x0, HEIGHT * 3 / 5, x0 + WIDTH / 4, HEIGHT * 4 / 5);
        EXPECT_GT(std::max(ground.r, ground.g), ground.b + 15) << "earth or grass";
    }
    // The bottom centre shows the bike: it differs from the same view without riders.
    const int changed = differing(with, without, WIDTH * 3 / 8, HEIGHT * 4 / 5, WIDTH * 5 / 8, HEIGHT);
    // The box is 160 x 96 pixels, and more than a tenth of it (1536 pixels) must change.
    EXPECT_GT(changed, WIDTH / 4 * HEIGHT / 5 / 10);
}

TEST_F(WorldDrawTest, TheChaseCameraLooksAtTheBikeFromBehindAndAbove) {
    ChaseCamera chase{10, 5, false, {0, 2.52f, 0.52f}};
    const WorldCamera c = chase_camera(chase, rider(), session.track.terrain, 60);
    const dReal* frame_at = dBodyGetPosition(rider()->bike.body[BODY_FRAME]);
    // The camera must sit more than 3 ft above the frame body and, next line, at least 5 ft above
    // the ground under it, less a 1e-3 allowance.
    EXPECT_GT(c.position[1], frame_at[1] + 3);
    EXPECT_GE(c.position[1], terrain_height(session.track.terrain, c.position[0], c.position[2]) + 5 - 1e-3);
    const std::vector<unsigned char> with = frame(world(true), c, -1);
    if (const char* picture = getenv("RW_CHASE_PICTURE")) {
        FILE* f = fopen(picture, "wb");
        if (f) {
            fprintf(f, "P6\n%d %d\n255\n", WIDTH, HEIGHT);
            for (int y = HEIGHT - 1; y >= 0; y--) fwrite(&with[3 * (size_t)WIDTH * y], 1, 3 * WIDTH, f);
            fclose(f);
        }
    }
    const std::vector<unsigned char> without = frame(world(false), c, -1, 2);
    const int changed = differing(with, without, WIDTH * 2 / 5, HEIGHT / 3, WIDTH * 3 / 5, HEIGHT * 3 / 4);
    // The box is 128 x 200 pixels, and more than 2560 of them must change.
    EXPECT_GT(changed, WIDTH / 5 * HEIGHT * 5 / 12 / 10) << "the bike in the middle of the picture";
}

// Each mode's list is the exact order in which models are requested. Drawing must also leave the
// rider's physics body where it was.
TEST_F(WorldDrawTest, EachModeAsksForItsModelsAndLeavesTheBodiesAlone) {
    Rider* r = rider();
    const dReal before = dBodyGetPosition(r->bike.body[BODY_RIDER])[1];
    struct Case {
        int mode, crash_timer;
        std::vector<int> files;
    } cases[] = {
        {BIKE_DRAW_FULL, 0,
         {BIKE_FILE_FRAME_MODEL, BIKE_FILE_FORK_UPPER_MODEL, BIKE_FILE_FORK_LOWER_MODEL, BIKE_FILE_SWINGARM_MODEL,
          BIKE_FILE_FRONT_WHEEL_MODEL, BIKE_FILE_REAR_WHEEL_MODEL, BIKE_FILE_RIDER_BODY_MODEL,
          BIKE_FILE_RIDER_HEAD_MODEL, BIKE_FILE_FRONT_PLATE_MODEL, BIKE_FILE_SIDE_PLATES_MODEL,
          BIKE_FILE_RIDER_PLATE_MODEL}},
        {BIKE_DRAW_HIDDEN_RIDER, 0,
         {BIKE_FILE_FRAME_MODEL, BIKE_FILE_FORK_UPPER_MODEL, BIKE_FILE_FORK_LOWER_MODEL, BIKE_FILE_FRONT_WHEEL_MODEL,
          BIKE_FILE_FRONT_PLATE_MODEL, BIKE_FILE_SIDE_PLATES_MODEL}},
        {BIKE_DRAW_FIRST_PERSON, 0,
         {BIKE_FILE_FRAME_MODEL, BIKE_FILE_FORK_UPPER_MODEL, BIKE_FILE_FORK_LOWER_MODEL, BIKE_FILE_FRONT_WHEEL_MODEL,
          BIKE_FILE_RIDER_BODY_FP_MODEL, BIKE_FILE_FRONT_PLATE_MODEL, BIKE_FILE_SIDE_PLATES_MODEL}},
        // Crashed: the whole bike, whatever the mode.
        {BIKE_DRAW_HIDDEN_RIDER, 40,
         {BIKE_FILE_FRAME_MODEL, BIKE_FILE_FORK_UPPER_MODEL, BIKE_FILE_FORK_LOWER_MODEL, BIKE_FILE_SWINGARM_MODEL,
          BIKE_FILE_FRONT_WHEEL_MODEL, BIKE_FILE_REAR_WHEEL_MODEL, BIKE_FILE_FRONT_PLATE_MODEL,
          BIKE_FILE_SIDE_PLATES_MODEL}},
    };
    // The first-person case expects this file, so the bike's content must name one.
    ASSERT_TRUE(*r->bike.info->files[BIKE_FILE_RIDER_BODY_FP_MODEL]) << "the content has a first-person body";
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", crash timer " + std::to_string(c.crash_timer));
        // A nonzero crash timer draws the whole bike, even in the hidden-rider mode.
        r->crash_timer = c.crash_timer;
        Recorder rec;
        draw_bike_and_rider(r, c.mode, 1, rec.ops());
        EXPECT_EQ(rec.files, c.files);
    }
    r->crash_timer = 0;
    // Exact equality: draw_bike_and_rider must leave the rider body's y unchanged.
    EXPECT_EQ(dBodyGetPosition(r->bike.body[BODY_RIDER])[1], before);
}

// lean_back_amount is 0 with the shoulders 1.25 ft above the bar and 1 at 0.25 ft. lean_back_pose
// returns the rotation unchanged at 1.3 ft, and tips the body back about its left hip when the
// shoulders are near the bar.
TEST_F(WorldDrawTest, TheRiderLeansBackOnlyWhenHisShouldersComeNearTheBar) {
    Rider* r = rider();
    const BikeRiderPoints& rp = r->bike.info->rider_points;
    const BodyPose fork = body_pose(r, BODY_FORK_UPPER);
    double bar[3];
    // x = 0 puts the point on the fork's centre line, at the left grip's y and z in the fork's
    // frame.
    const float bar_local[3] = {0, rp.left_grip[1], rp.left_grip[2]};
    pose_point(fork, bar_local, bar);
    // A rider body placed so that its shoulder centre lies `d` ft straight
    // above the bar centre, unrotated.
    auto placed = [&](double d) {
        BodyPose p{};
        p.rotation[0] = p.rotation[4] = p.rotation[8] = 1;
        p.position[0] = bar[0];
        p.position[1] = bar[1] + d - rp.left_shoulder[1];
        p.position[2] = bar[2] - rp.left_shoulder[2];
        return p;
    };
    EXPECT_NEAR(lean_back_amount(r, placed(1.25)), 0, 1e-6);
    EXPECT_NEAR(lean_back_amount(r, placed(0.25)), 1, 1e-6);
    const BodyPose upright = placed(1.3);
    const BodyPose same = lean_back_pose(r, upright);
    for (int i = 0; i < 9; i++) EXPECT_EQ(same.rotation[i], upright.rotation[i]);
    const BodyPose near = placed(0.25), leaned = lean_back_pose(r, near);
    // k = 0.375: the up axis tips back by atan(0.375).
    EXPECT_NEAR(atan2(leaned.rotation[7], leaned.rotation[4]), atan(0.375), 1e-6);
    double hip_before[3], hip_after[3];
    // The left hip maps to the same world point before and after, because it is the pivot.
    pose_point(near, rp.left_hip, hip_before);
    pose_point(leaned, rp.left_hip, hip_after);
    EXPECT_NEAR(distance(hip_before, hip_after), 0, 1e-9) << "the left hip stays";
}

// A gate's model turned by `turn` (row-major) from its placed orientation:
// its highest point above the statue's position, and how far ahead (along
// the gate's forward axis, local -z) its parts above 0.3 ft reach, nearest
// and farthest.
struct GateShape {
    float top = -1e9f, nearest = 1e9f, farthest = -1e9f;
};
// Turns every model vertex first by turn, then by the statue's placed orientation, both row-major,
// which gives offsets from the statue's position. top is the highest y; nearest and farthest span
// the ahead coordinate of the vertices above 0.3 ft.
GateShape gate_shape(const Statue& st, const float turn[9]) {
    GateShape g;
    for (const ModelPart& part : ((const Model*)st.model)->parts)
        for (int v = 0; v < part.vertex_count; v++) {
            const float* p = &part.positions[3 * v];
            float turned[3];
            for (int r = 0; r < 3; r++) turned[r] = turn[3 * r] * p[0] + turn[3 * r + 1] * p[1] + turn[3 * r + 2] * p[2];
            float world[3];
            for (int r = 0; r < 3; r++)
                world[r] = st.orientation[3 * r] * turned[0] + st.orientation[3 * r + 1] * turned[1] +
                           st.orientation[3 * r + 2] * turned[2];
            g.top = std::max(g.top, world[1]);
            if (world[1] > 0.3f) {
                // Ahead: along the placed orientation's -z column.
                const float ahead = -(st.orientation[2] * world[0] + st.orientation[5] * world[1] + st.orientation[8] * world[2]);
                g.nearest = std::min(g.nearest, ahead);
                g.farthest = std::max(g.farthest, ahead);
            }
        }
    return g;
}

TEST_F(WorldDrawTest, GatesStandOnTheGroundAndRiseUprightBeforeTheDrop) {
    const Race& race = session.race;
    ASSERT_FALSE(race.gates->slots.empty());
    // Every 13th gate slot: 0, 13, 26 and so on.
    for (size_t g = 0; g < race.gates->slots.size(); g += 13) {
        SCOPED_TRACE("gate " + std::to_string(g));
        const Statue& st = race.statues->statues[race.gates->slots[g].statue];
        ASSERT_TRUE(st.model && st.texture);
        // The statue's base must lie within 0.5 ft of the ground's height at that point.
        EXPECT_NEAR(st.position[1], terrain_height(session.track.terrain, st.position[0], st.position[2]), 0.5f);
        EXPECT_EQ(race.gate_openness[g], 1) << "up behind the gate";
        float up[9], down[9], other_way[9];
        // gate_turn(1) gives the raised turn, 0 the dropped one, and -1 the opposite sign.
        gate_turn(1, up);
        gate_turn(0, down);
        gate_turn(-1, other_way);
        const GateShape raised = gate_shape(st, up);
        // Upright: a plate at least 1 ft tall whose upper part is no deeper
        // than the plate is thick, ahead of the beam.
        EXPECT_GT(raised.top, 1);
        // Raised, the gate's top is above 1 ft, and its upper part is less than 0.3 ft deep and
        // more than 1 ft ahead.
        EXPECT_LT(raised.farthest - raised.nearest, 0.3f);
        EXPECT_GT(raised.nearest, 1);
        // Dropped, nothing stands in the way; the other sign never raises it.
        EXPECT_LT(gate_shape(st, down).top, 0.15f);
        EXPECT_LT(gate_shape(st, other_way).top, 0.15f);
    }
}

}  // namespace

namespace {

double gap(const double a[3], const double b[3]) { return distance(a, b); }

// For each case the frame body is rolled and the pegs are found in world space. foot_targets then
// decides, per side, whether the foot stays on its peg (target within 0.05 ft, weight 0) or leaves
// it.
TEST_F(WorldDrawTest, FeetStayOnThePegsUnlessDabbingOrCrashed) {
    Rider* r = rider();
    const BikeRiderPoints& rp = r->bike.info->rider_points;
    const Terrain* ground = session.track.terrain;
    // Distinct points written into the rider's aid feet; the crashed case must return them
    // unchanged.
    const float free_feet[2][3] = {{1, 2, 3}, {4, 5, 6}};
    struct Case {
        const char* name;
        float dab;
        float roll;  // turn of the frame about its forward axis (rad; positive tips its top to the right, +x)
        int crash;
        bool moves[2];  // left, right: the target leaves the peg
    } cases[] = {
        {"riding", 0, 0, 0, {false, false}},
        {"riding, leaned", 0, 0.4f, 0, {false, false}},
        {"dabbing upright: both feet", 1, 0, 0, {true, true}},
        {"dabbing half down", 0.5f, 0, 0, {true, true}},
        {"dabbing leaned right: the right foot only", 1, 0.4f, 0, {false, true}},
        {"dabbing leaned left: the left foot only", 1, -0.4f, 0, {true, false}},
        {"crashed a second: the free feet", 0, 0, 128, {true, true}},
        {"just crashed: the pegs move", 1, 0, 1, {true, true}},
    };
    dMatrix3 upright;
    // The frame's rotation is kept so every case rolls from it, and the end of the test restores
    // it.
    memcpy(upright, dBodyGetRotation(r->bike.body[BODY_FRAME]), sizeof upright);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rolled about the frame's own forward (-z) axis through its centre.
        dMatrix3 roll, rolled;
        // A roll matrix about -z; multiplying on the right turns the frame about its own forward
        // axis.
        dRFromAxisAndAngle(roll, 0, 0, -1, c.roll);
        dMultiply0(rolled, upright, roll, 3, 3, 3);
        // Each row of ODE's dMatrix3 has a fourth padding entry, which is zeroed before the body's
        // rotation is set.
        for (int i = 0; i < 3; i++) rolled[4 * i + 3] = 0;
        dBodySetRotation(r->bike.body[BODY_FRAME], rolled);
        double pegs[2][3];
        const BodyPose frame = body_pose(r, BODY_FRAME);
        pose_point(frame, rp.left_foot_peg, pegs[0]);
        pose_point(frame, rp.right_foot_peg, pegs[1]);
        r->dab_amount = c.dab;
        r->crash_timer = c.crash;
        memcpy(r->aid.foot, free_feet, sizeof free_feet);
        const FootTargets feet = foot_targets(r, body_pose(r, BODY_RIDER), ground);
        for (int side = 0; side < 2; side++) {
            SCOPED_TRACE(side ? "right" : "left");
            // A foot leaves its peg when its target is more than 0.05 ft away; a foot that stays
            // on its peg carries weight 0.
            EXPECT_EQ(gap(feet.target[side], pegs[side]) > 0.05, c.moves[side]);
            if (!c.moves[side]) {
                EXPECT_EQ(feet.weight[side], 0);
            }
        }
        // With a crash timer of 128 or more, the targets are exactly the free feet, each with full
        // weight.
        if (c.crash >= 128) {
            for (int side = 0; side < 2; side++) {
                const double free[3] = {free_feet[side][0], free_feet[side][1], free_feet[side][2]};
                EXPECT_NEAR(gap(feet.target[side], free), 0, 1e-6);
                EXPECT_EQ(feet.weight[side], 1);
            }
        } else if (c.dab == 1 && c.crash == 0 && c.roll == 0) {
            for (int side = 0; side < 2; side++) {
                EXPECT_EQ(feet.weight[side], 1);
                const double* t = feet.target[side];
                EXPECT_NEAR(t[1], terrain_height(ground, (float)t[0], (float)t[2]) + 0.125, 1e-3) << "on the ground";
            }
            // Along the frame's side axis (its x column) the left foot lies left.
            double across = 0;
            // Projects right-minus-left onto the frame's x column (rotation[0], [3], [6]). The
            // feet must be more than 0.5 ft apart along it.
            for (int i = 0; i < 3; i++) across += (feet.target[1][i] - feet.target[0][i]) * frame.rotation[3 * i];
            EXPECT_GT(across, 0.5) << "left foot on the left";
        } else if (c.dab == 0.5f) {
            EXPECT_NEAR(feet.weight[0], 0.5, 1e-6);
            EXPECT_NEAR(feet.weight[1], 0.5, 1e-6);
        }
    }
    r->dab_amount = 0;
    r->crash_timer = 0;
    dBodySetRotation(r->bike.body[BODY_FRAME], upright);
}

// The head frame must sit at the body's head point and stay orthonormal. It must turn its forward
// x toward sideways travel while keeping its face ahead.
TEST_F(WorldDrawTest, TheHeadTurnsTowardsTheDirectionOfTravel) {
    Rider* r = rider();
    BodyPose body{};
    // With an identity body rotation the body axes are the world axes, so ahead is -z.
    body.rotation[0] = body.rotation[4] = body.rotation[8] = 1;
    body.position[0] = 100, body.position[1] = 50, body.position[2] = 100;
    struct Case {
        const char* name;
        float velocity[3];
        int turn;  // sign of the forward look's x
    } cases[] = {
        {"standing", {0, 0, 0}, 0},
        {"straight ahead", {0, 0, -40}, 0},
        {"sliding left", {-20, 0, -5}, -1},
        {"sliding right", {20, 0, -5}, 1},
        {"rolling backwards", {0, 0, 10}, 0},
        {"far too fast sideways", {-1e6f, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The head reads the rider body's velocity, which is set here.
        dBodySetLinearVel(r->bike.body[BODY_RIDER], c.velocity[0], c.velocity[1], c.velocity[2]);
        const BodyPose head = head_frame(r, body);
        double origin[3];
        pose_point(body, r->bike.info->rider_points.head, origin);
        EXPECT_NEAR(gap(head.position, origin), 0, 1e-9);
        const double* m = head.rotation;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                // The dot product of columns i and j of the row-major rotation; it must be 1 on
                // the diagonal and 0 off it.
                const double d = m[i] * m[j] + m[3 + i] * m[3 + j] + m[6 + i] * m[6 + j];
                EXPECT_NEAR(d, i == j ? 1 : 0, 1e-6) << "columns " << i << ", " << j;
            }
        // Forward is minus the third column, so its x is -m[2]. Standing still and rolling
        // backwards give no turn.
        const double forward_x = -m[2];
        if (c.turn == 0) EXPECT_NEAR(forward_x, 0, 1e-6);
        else EXPECT_GT(forward_x * c.turn, 0.1);
        // m[8] > 0.3 means forward z is below -0.3, so the face still looks toward -z, even at a
        // million ft/s sideways.
        EXPECT_GT(m[8], 0.3) << "the face looks ahead, within its cone";
    }
    dBodySetLinearVel(r->bike.body[BODY_RIDER], 0, 0, 0);
}

// Looking at the bike from 20 ft south and 10 ft above: with --super-debug
// the robot line's markers show on the ground in front of it (black
// squares), and a label placed under the ground still shows its white
// bubble (labels are drawn over everything).
TEST_F(WorldDrawTest, SuperDebugMarksTheRobotLineAndLabelsShowOverTheGround) {
    RaceRobots* robots = session.race.robots;
    ASSERT_TRUE(robots);
    const dReal* p = dBodyGetPosition(rider()->bike.body[BODY_FRAME]);
    const float target[3] = {(float)p[0], (float)p[1], (float)p[2]};
    TrackCamera eye{};
    // The camera is 10 ft above and 20 ft along +z from the frame body, aimed at it with a 60
    // degree fov.
    eye.position[0] = target[0], eye.position[1] = target[1] + 10, eye.position[2] = target[2] + 20;
    eye.fov = 60;
    const WorldCamera cam = track_camera_view(eye, target);
    const Terrain* ground = session.track.terrain;
    // A line across the view 8 ft nearer than the bike, on the ground.
    Robot& robot = robots->robot[0];
    robot.path.clear();
    // Five points 3 ft apart from -6 to +6 ft in x, 8 ft nearer the camera along +z, each at
    // ground height. The last point has -1 in its fourth member, where the others have 20.
    for (int i = -2; i <= 2; i++) {
        const float x = target[0] + 3.0f * i, z = target[2] + 8;
        robot.path.push_back({x, terrain_height(ground, x, z), z, i == 2 ? -1.0f : 20.0f, 0});
    }
    // Index 1 and is_robot make slot 0 follow this path as a robot; both are undone after the
    // checks.
    robot.index = 1;
    robots->is_robot[0] = true;

    WorldScene plain = world(true);
    const std::vector<unsigned char> before = frame(plain, cam, -1);
    WorldScene debug = plain;
    // debug_level 2 adds the robot markers to the frame.
    debug.debug_level = 2;
    const std::vector<unsigned char> marked = frame(debug, cam, -1, 2);
    // The changed pixels by the markers' colours (the lines add faint white).
    int black = 0, white = 0, grey = 0, blue = 0;
    // Only pixels that changed by more than 24 summed levels are classified: near-black,
    // near-white, mid-grey, or grey with full blue.
    for (size_t i = 0; i + 2 < before.size(); i += 3) {
        const int r = marked[i], g = marked[i + 1], b = marked[i + 2];
        if (abs(before[i] - r) + abs(before[i + 1] - g) + abs(before[i + 2] - b) <= 24) continue;
        if (r < 30 && g < 30 && b < 30) black++;
        else if (r > 240 && g > 240 && b > 240) white++;
        else if (abs(r - 128) < 16 && abs(g - 128) < 16 && abs(b - 128) < 16) grey++;
        else if (abs(r - 128) < 16 && abs(g - 128) < 16 && b > 240) blue++;
    }
    EXPECT_GT(white, 1000) << "the next point's marker";
    EXPECT_GT(grey, 3 * 1000) << "three points on the ground";
    EXPECT_GT(blue, 1000) << "the point in the air";
    EXPECT_GT(black, 500) << "the black squares around them";
    robots->is_robot[0] = false;
    robot.path.clear();

    // The label's pointer 3 ft under the ground below the bike.
    const SceneLabel label = {{target[0], terrain_height(ground, target[0], target[2]) - 3, target[2]}, "66"};
    WorldScene labelled = plain;
    labelled.labels = &label;
    labelled.label_count = 1;
    const std::vector<unsigned char> shown = frame(labelled, cam, -1, 2);
    int bubble = 0, changed = 0;
    for (size_t i = 0; i + 2 < before.size(); i += 3) {
        const int d = abs(before[i] - shown[i]) + abs(before[i + 1] - shown[i + 1]) + abs(before[i + 2] - shown[i + 2]);
        if (d <= 24) continue;
        changed++;
        if (shown[i] > 240 && shown[i + 1] > 240 && shown[i + 2] > 240) bubble++;
    }
    EXPECT_GT(bubble, 100) << "the bubble shows through the ground";
    // Besides more than 100 white pixels, at least three quarters of all changed pixels must be
    // white.
    EXPECT_GT(bubble, changed * 3 / 4);
}

// orbit_camera puts the eye distance ft from the frame body's point centre. angle is measured
// about the vertical from +z toward +x, and height is above that point, but the eye never goes
// below 5 ft over the ground.
TEST_F(WorldDrawTest, TheOrbitCameraCirclesTheBikeAboveTheGround) {
    const float centre[3] = {0, 2.52f, 0.52f};
    double target[3];
    // The catalogue point centre on the frame body, in world space, is the orbit's target.
    bike_body_catalogue_point(&rider()->bike, BODY_FRAME, centre, target);
    struct Case {
        float angle, distance, height;
        float side[2];  // the eye's direction from the target across the ground
    } cases[] = {
        {0, 10, 5, {0, 1}},
        {(float)M_PI / 2, 10, 5, {1, 0}},
        {(float)-M_PI / 2, 3, 2, {-1, 0}},
        {(float)M_PI, 0.25f, -40, {0, -1}},  // below the ground: lifted to 5 ft above it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("angle " + std::to_string(c.angle) + ", height " + std::to_string(c.height));
        OrbitCamera orbit{c.angle, c.distance, c.height, {centre[0], centre[1], centre[2]}};
        const WorldCamera cam = orbit_camera(orbit, rider(), session.track.terrain, 60);
        const double dx = cam.position[0] - target[0], dz = cam.position[2] - target[2];
        EXPECT_NEAR(sqrt(dx * dx + dz * dz), c.distance, 1e-3);
        EXPECT_NEAR(dx, c.side[0] * c.distance, 1e-3);
        EXPECT_NEAR(dz, c.side[1] * c.distance, 1e-3);
        const float ground = terrain_height(session.track.terrain, cam.position[0], cam.position[2]);
        // Example: the last case asks for 40 ft below the target, so the eye is lifted to 5 ft
        // above the ground.
        EXPECT_NEAR(cam.position[1], std::max((float)target[1] + c.height, ground + 5), 1e-3);
        // The view direction (-m2, -m5, -m8) points at the target.
        const double to[3] = {target[0] - cam.position[0], target[1] - cam.position[1], target[2] - cam.position[2]};
        const double len = sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
        // The dot product of the view direction with the unit vector to the target; 1 means it
        // points straight at the target.
        const double along = -(cam.matrix[2] * to[0] + cam.matrix[5] * to[1] + cam.matrix[8] * to[2]) / len;
        EXPECT_NEAR(along, 1, 1e-5);
    }
}

// The frame's steps report in order, and its camera stays for the listener.
std::vector<std::string> labels;
void record_label(void*, const char* label) { labels.push_back(label); }

TEST_F(WorldDrawTest, AFrameKeepsItsCameraAndReportsEachStep) {
    // Clears any view left by earlier tests.
    world_view_forget();
    EXPECT_FALSE(world_view().is_set);
    WorldScene s = world(true);
    s.camera_velocity[0] = 3, s.camera_velocity[1] = -1, s.camera_velocity[2] = 7;
    s.checkpoint = record_label;
    labels.clear();
    const WorldCamera c = eyes();
    draw_world(s, c, 0);
    // The labels draw_world must report, in the order it must report them.
    const std::vector<std::string> expected = {"js",          "rendertex",      "drawterrain", "drawbikes",
                                               "drawstatues", "drawbillboards", "drawghosts"};
    EXPECT_EQ(labels, expected);
    const WorldView& v = world_view();
    ASSERT_TRUE(v.is_set);
    // The stored camera is exactly the one drawn with, and the scene's camera velocity is kept.
    for (int i = 0; i < 3; i++) EXPECT_EQ(v.camera.position[i], c.position[i]);
    for (int i = 0; i < 9; i++) EXPECT_EQ(v.camera.matrix[i], c.matrix[i]);
    EXPECT_EQ(v.velocity[0], 3);
    EXPECT_EQ(v.velocity[2], 7);
    world_view_forget();
    EXPECT_FALSE(world_view().is_set);
}

// track_map_region(size, scale, cx, cz) returns min x, min z, max x, max z of a square of side
// size / scale around the rider, shifted inward to stay inside the track when it fits. Scale 4 on
// 1024 gives a side of 256: a rider at (500, 300) gets 372..628 by 172..428, and one at (10, 1020)
// is shifted to 0..256 by 768..1024. Scale 0.5 gives a 2048 square centred on the track, a NaN
// scale gives the whole track, and a NaN rider gives the 512 square at the origin corner.
TEST(TrackMap, TheRegionShowsTheTrackOrZoomsInAroundTheRider) {
    struct Case {
        const char* name;
        float scale, cx, cz;
        float region[4];
    } cases[] = {
        {"whole track", 1, 100, 900, {0, 0, 1024, 1024}},
        {"zoomed round the rider", 4, 500, 300, {372, 172, 628, 428}},
        {"zoomed, rider near a corner", 4, 10, 1020, {0, 768, 256, 1024}},
        {"smaller than the window", 0.5f, 10, 10, {-512, -512, 1536, 1536}},
        {"no scale", NAN, 500, 500, {0, 0, 1024, 1024}},
        {"rider nowhere", 2, NAN, NAN, {0, 0, 512, 512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float out[4];
        track_map_region(1024, c.scale, c.cx, c.cz, out);
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(out[i], c.region[i]) << i;
    }
    // For 800 x 600 the inset is a 150 pixel square, 8 pixels in from the right and from the top,
    // since y counts from the bottom.
    const MapInset inset = track_map_inset(800, 600);
    EXPECT_EQ(inset.side, 150);
    EXPECT_EQ(inset.x + inset.side, 800 - 8);
    EXPECT_EQ(inset.y + inset.side, 600 - 8);
}

// The map is drawn over a fresh world frame, and the result is compared with the plain frame from
// the same eyes.
TEST_F(WorldDrawTest, TheMapShowsTheGroundFromAboveAndTheRiderAsADot) {
    const WorldCamera c = eyes();
    const std::vector<unsigned char> plain = frame(world(true), c, 0);
    const dReal* at = dBodyGetPosition(rider()->bike.body[BODY_FRAME]);
    // Two dots: the rider, and a point 200 ft along +x. Dot 0 is the viewed one.
    const float dots[2][3] = {{(float)at[0], (float)at[1], (float)at[2]}, {(float)at[0] + 200, (float)at[1], (float)at[2]}};
    TrackMapView map{};
    map.terrain = session.track.terrain;
    map.width = WIDTH, map.height = HEIGHT;
    map.scale = 4;
    map.centre[0] = dots[0][0], map.centre[1] = dots[0][2];
    map.dots = dots;
    map.dot_count = 2;
    map.viewed_dot = 0;
    draw_world(world(true), c, 0);
    draw_track_map(map);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    const std::vector<unsigned char> with = lit_scene_pixels(0, 0, WIDTH, HEIGHT);
    if (const char* picture = getenv("RW_MAP_PICTURE")) {
        FILE* f = fopen(picture, "wb");
        if (f) {
            fprintf(f, "P6\n%d %d\n255\n", WIDTH, HEIGHT);
            for (int y = HEIGHT - 1; y >= 0; y--) fwrite(&with[3 * (size_t)WIDTH * y], 1, 3 * WIDTH, f);
            fclose(f);
        }
    }
    const MapInset inset = track_map_inset(WIDTH, HEIGHT);
    // inset.y counts from the bottom, so the inset's top row, counted from the top, is HEIGHT - y
    // - side.
    const int top = HEIGHT - inset.y - inset.side;  // rows from the top
    // Outside the inset nothing changed.
    EXPECT_EQ(differing(with, plain, 0, 0, inset.x - 1, HEIGHT), 0);
    EXPECT_EQ(differing(with, plain, 0, top + inset.side + 1, WIDTH, HEIGHT), 0);
    // The inset is ground (earth and grass), not sky.
    const Mean ground = mean(with, inset.x, top, inset.x + inset.side, top + inset.side);
    EXPECT_GT(std::max(ground.r, ground.g), ground.b + 10);
    // The rider's dot where its position falls on the map.
    float region[4];
    track_map_region(session.track.terrain->size, 4, dots[0][0], dots[0][2], region);
    // Region x maps to inset columns and z to rows from the top, each scaled to the inset's side.
    const int px = inset.x + (int)((dots[0][0] - region[0]) / (region[2] - region[0]) * inset.side);
    const int py = top + (int)((dots[0][2] - region[1]) / (region[3] - region[1]) * inset.side);
    const Mean dot = mean(with, px - 1, py - 1, px + 2, py + 2);
    EXPECT_GT(dot.r, 200);
    EXPECT_GT(dot.g, 170);
    // A 3 x 3 box at the dot must show strong red and green and little blue.
    EXPECT_LT(dot.b, 80) << "yellow";
}

}  // namespace

namespace {

// flare_intensity(rgb, scene depth, flare depth, x, y, width, height). Every channel must be at
// least 224, and the scene depth at the flare's pixel must be no nearer than the flare; a NaN
// depth hides the flare. Near the left edge it fades to 0.5 at 7.5 px, and on the top edge it is
// 0.
TEST(LensFlare, OnlyABrightUnhiddenPixelShowsTheFlare) {
    struct Case {
        const char* name;
        unsigned char rgb[3];
        float scene_depth, flare_depth, px, py;
        float intensity;
    } cases[] = {
        {"bright sky", {224, 224, 224}, 1, 0.4f, 320, 240, 1},
        {"one channel at 223", {255, 223, 255}, 1, 0.4f, 320, 240, 0},
        {"all at 223", {223, 223, 223}, 1, 0.4f, 320, 240, 0},
        {"a hill in front", {255, 255, 255}, 0.1f, 0.4f, 320, 240, 0},
        {"level with the flare", {255, 255, 255}, 0.4f, 0.4f, 320, 240, 1},
        {"half the margin from the left edge", {255, 255, 255}, 1, 0.4f, 7.5f, 240, 0.5f},
        {"on the top edge", {255, 255, 255}, 1, 0.4f, 320, 480, 0},
        {"no depth", {255, 255, 255}, NAN, 0.4f, 320, 240, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(flare_intensity(c.rgb, c.scene_depth, c.flare_depth, c.px, c.py, 640, 480), c.intensity);
    }
}

TEST_F(WorldDrawTest, LookingAtTheSunLightsTheFlare) {
    const Lighting& l = session.track.lighting;
    ASSERT_FALSE(l.flares.empty());
    const float* sun = l.sun;
    const dReal* at = dBodyGetPosition(rider()->bike.body[BODY_FRAME]);
    // Looking straight at the sun from above the rider.
    WorldCamera c{};
    c.position[0] = (float)at[0], c.position[1] = (float)at[1] + 30, c.position[2] = (float)at[2];
    // side = sun x (0, 1, 0) = (-sun_z, 0, sun_x), which is horizontal. Its length is zero for a
    // sun straight overhead, hence the check below.
    double side[3] = {sun[1] * 0 - sun[2] * 1, sun[2] * 0 - sun[0] * 0, sun[0] * 1 - sun[1] * 0};
    const double sl = sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
    ASSERT_GT(sl, 0.1) << "the sun is not overhead";
    for (double& v : side) v /= sl;
    // up = side x sun. Rows r = 0 and 1 of each matrix column take side and up, and the third
    // column -sun makes the view direction the sun.
    const double up[3] = {side[1] * sun[2] - side[2] * sun[1], side[2] * sun[0] - side[0] * sun[2],
                          side[0] * sun[1] - side[1] * sun[0]};
    const double* axes[3] = {side, up, nullptr};
    for (int r = 0; r < 2; r++)
        for (int k = 0; k < 3; k++) c.matrix[3 * k + r] = (float)axes[r][k];
    for (int k = 0; k < 3; k++) c.matrix[3 * k + 2] = -sun[k];
    c.fov = 60;
    WorldScene s = world(true);
    // The centre of the sun must be bright enough in every channel to pass flare_intensity's
    // threshold of 224.
    const std::vector<unsigned char> plain = frame(s, c, -1);
    const Mean centre = mean(plain, WIDTH / 2 - 1, HEIGHT / 2 - 1, WIDTH / 2 + 2, HEIGHT / 2 + 2);
    EXPECT_GT(std::min({centre.r, centre.g, centre.b}), 223) << "the sun's disc";
    s.lens_flare = true;
    const std::vector<unsigned char> flared = frame(s, c, -1, 2);
    // The glow on the sun and the elements along the line through the
    // middle: with the sun in the middle they all gather there.
    EXPECT_GT(differing(flared, plain, WIDTH / 4, HEIGHT / 4, WIDTH * 3 / 4, HEIGHT * 3 / 4), WIDTH * HEIGHT / 100);
    EXPECT_EQ(differing(flared, plain, 0, 0, WIDTH / 8, HEIGHT / 8), 0) << "far corner untouched";
    // A hill in front hides it: the same view from under the ground.
    c.position[1] = terrain_height(session.track.terrain, c.position[0], c.position[2]) - 20;
    s.lens_flare = false;
    const std::vector<unsigned char> buried = frame(s, c, -1, 2);
    s.lens_flare = true;
    const std::vector<unsigned char> buried_flared = frame(s, c, -1, 2);
    EXPECT_EQ(differing(buried, buried_flared, 0, 0, WIDTH, HEIGHT), 0);
}

}  // namespace

namespace {

// View direction (-m2, -m5, -m8) of a camera.
void view_direction(const WorldCamera& c, double out[3]) {
    // The view direction is minus the matrix's third column.
    out[0] = -c.matrix[2], out[1] = -c.matrix[5], out[2] = -c.matrix[8];
}

// Positive yaw turns the view from -z toward -x, and positive pitch raises it. Yaw 0 with pitch 30
// degrees looks along (0, sin 30, -cos 30) = (0, 0.5, -0.866).
TEST(FixedCamera, YawTurnsAboutTheVerticalAndPitchLooksUp) {
    const float at[3] = {1, 2, 3};
    struct Case {
        float yaw, pitch;
        double direction[3];
    } cases[] = {
        {0, 0, {0, 0, -1}},
        {(float)M_PI / 2, 0, {-1, 0, 0}},
        {(float)M_PI, 0, {0, 0, 1}},
        {0, (float)M_PI / 6, {0, 0.5, -0.8660254}},
        {(float)M_PI / 2, -(float)M_PI / 6, {-0.8660254, -0.5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("yaw " + std::to_string(c.yaw) + ", pitch " + std::to_string(c.pitch));
        const WorldCamera cam = yaw_pitch_camera(at, c.yaw, c.pitch, 50);
        double d[3];
        view_direction(cam, d);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(d[i], c.direction[i], 1e-5);
        EXPECT_NEAR(cam.matrix[3], 1 - 1, 1e-5) << "no roll: the side axis stays level";
        EXPECT_EQ(cam.position[2], 3);
        EXPECT_EQ(cam.fov, 50);
    }
}

}  // namespace

namespace {

// draw_keycam draws from the fixed camera when the key list is empty or null. With one key at tick
// 640, it draws from that key's camera before, at and long after that tick.
TEST_F(WorldDrawTest, TheKeyCameraFollowsItsKeysOrElseTheFixedCamera) {
    const WorldScene s = world(true);
    const float at[3] = {1500, 60, 2500};
    const WorldCamera fixed = yaw_pitch_camera(at, 1, -0.2f, 70);
    // Checks the camera that world_view recorded for the last frame drawn.
    auto drawn_from = [](const WorldCamera& expected) {
        const WorldCamera& c = world_view().camera;
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(c.position[i], expected.position[i]);
        for (int i = 0; i < 9; i++) EXPECT_NEAR(c.matrix[i], expected.matrix[i], 1e-6);
        EXPECT_FLOAT_EQ(c.fov, expected.fov);
    };
    std::vector<CameraKey> keys;
    draw_keycam(s, &keys, 100, fixed);
    drawn_from(fixed);
    draw_keycam(s, nullptr, 100, fixed);
    drawn_from(fixed);
    CameraKey k{{1510, 70, 2490}, {0, 0.3826834f, 0, 0.9238795f}, 55, 640};
    keys.push_back(k);
    for (int tick : {0, 640, 100000}) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        draw_keycam(s, &keys, tick, fixed);
        // quaternion_camera builds the expected camera from the key's position, quaternion and
        // fov.
        drawn_from(quaternion_camera(k.position, k.quaternion, k.fov));
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

}  // namespace

namespace {

// The environment pass's requests, in order.
struct EnvironmentRecorder {
    std::vector<int> files;
    std::vector<bool> skinned;
    // Records each model file and whether a skeleton came with it.
    static void environment(void* self, const Rider*, int file, const BodyPose&, const RiderSkeleton* s) {
        ((EnvironmentRecorder*)self)->files.push_back(file);
        ((EnvironmentRecorder*)self)->skinned.push_back(s != nullptr);
    }
    // Only the environment callback is set; the first three are null.
    BikeDrawOps ops() { return BikeDrawOps{nullptr, nullptr, nullptr, this, environment}; }
};

// The environment pass draws fewer parts than the regular pass. Hidden-rider mode keeps only the
// frame, the upper fork and the plates, and first person keeps its own body. In first person a
// crash timer of 12 adds the lower fork, the swingarm and the wheels.
TEST_F(WorldDrawTest, TheEnvironmentPassLeavesOutWhatTheReducedViewHides) {
    Rider* r = rider();
    const int frame = BIKE_FILE_FRAME_MODEL, fork_upper = BIKE_FILE_FORK_UPPER_MODEL,
              fork_lower = BIKE_FILE_FORK_LOWER_MODEL, swingarm = BIKE_FILE_SWINGARM_MODEL,
              front = BIKE_FILE_FRONT_WHEEL_MODEL, rear = BIKE_FILE_REAR_WHEEL_MODEL, body = BIKE_FILE_RIDER_BODY_MODEL,
              own_body = BIKE_FILE_RIDER_BODY_FP_MODEL, head = BIKE_FILE_RIDER_HEAD_MODEL,
              front_plate = BIKE_FILE_FRONT_PLATE_MODEL, side_plates = BIKE_FILE_SIDE_PLATES_MODEL,
              rider_plate = BIKE_FILE_RIDER_PLATE_MODEL;
    struct Case {
        int mode, crash_timer;
        std::vector<int> files;
    } cases[] = {
        {BIKE_DRAW_FULL, 0,
         {frame, fork_upper, fork_lower, swingarm, front, rear, body, head, front_plate, side_plates, rider_plate}},
        {BIKE_DRAW_HIDDEN_RIDER, 0, {frame, fork_upper, front_plate, side_plates}},
        {BIKE_DRAW_FIRST_PERSON, 0, {frame, fork_upper, own_body, front_plate, side_plates}},
        {BIKE_DRAW_FIRST_PERSON, 12,
         {frame, fork_upper, fork_lower, swingarm, front, rear, own_body, front_plate, side_plates}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", crash timer " + std::to_string(c.crash_timer));
        r->crash_timer = c.crash_timer;
        EnvironmentRecorder rec;
        draw_bike_and_rider(r, c.mode, 1, rec.ops());
        EXPECT_EQ(rec.files, c.files);
        for (size_t i = 0; i < rec.files.size(); i++) {
            const int f = rec.files[i];
            // Exactly the two rider bodies and the rider plate arrive with a skeleton.
            EXPECT_EQ(rec.skinned[i], f == body || f == own_body || f == rider_plate) << "file " << f;
        }
    }
    r->crash_timer = 0;
}

TEST_F(WorldDrawTest, ChromeShinesOnlyWithReflectionsAndAnEnvironmentImage) {
    // The environment image must load, or the chrome has nothing to reflect.
    const int tid = load_texture(session.track.lighting.sky[SKY_ENV].c_str());
    ASSERT_GT(tid, 0) << "the track's lighting names an environment image";
    // Near the bike: far away its fork is drawn without the chrome.
    const BodyPose frame = body_pose(rider(), BODY_FRAME);
    // The eye is 2 ft above and 6 ft along +z from the frame, near enough for the fork's level
    // that has chrome.
    const float eye[3] = {(float)frame.position[0], (float)frame.position[1] + 2, (float)frame.position[2] + 6};
    set_model_camera(eye);
    // Counts the triangles of one full draw with the given environment texture and reflections
    // flag; model_stats is reset first.
    auto triangles = [&](unsigned texture, bool reflections) {
        bike_draw_set_environment(texture, reflections);
        reset_model_stats();
        draw_bike_and_rider(rider(), BIKE_DRAW_FULL, 1, bike_draw_models(0, "7"));
        return model_stats().triangles;
    };
    const int shining = triangles((unsigned)tid, true), off = triangles((unsigned)tid, false),
              no_image = triangles(0, true);
    EXPECT_GT(shining, off) << "the fork's chrome adds its triangles";
    // Texture 0 with reflections on draws the same number of triangles as reflections off.
    EXPECT_EQ(no_image, off);
    // Leaves no environment image set for later tests.
    bike_draw_set_environment(0, true);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

}  // namespace

namespace {

// sphere_in_view(centre, radius, eye, view, h, v, near, far) counts a sphere as out only when it
// lies wholly outside one of the six planes. With tangent extents of 1, the left plane at depth 10
// stands at x = -10. The centre (-20, 0, -10) is 10 / sqrt 2 = 7.07 outside it, more than its
// radius 5, so it is out. The centre (-13, 0, -10) is 3 / sqrt 2 = 2.12 outside, less than its
// radius 3, so it is in.
TEST(ViewCulling, ASphereIsOutOnlyWhenWhollyBeyondOnePlane) {
    // The camera at the origin looking down -z with the identity rotation,
    // a 90 degree view both ways (tangent extents 1), near 1, far 100.
    const float eye[3] = {0, 0, 0}, view[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        const char* what;
        float centre[3], radius;
        bool in;
    } cases[] = {
        {"ahead", {0, 0, -10}, 1, true},
        {"behind", {0, 0, 10}, 1, false},
        {"behind but reaching past the near plane", {0, 0, 1}, 2.5f, true},
        {"round the eye", {0, 0, 0}, 2, true},
        {"beyond the far plane", {0, 0, -110}, 5, false},
        {"straddling the far plane", {0, 0, -103}, 5, true},
        {"left, clear of the edge", {-20, 0, -10}, 5, false},
        {"left, its rim over the edge", {-13, 0, -10}, 3, true},
        {"right, clear of the edge", {20, 0, -10}, 5, false},
        {"right, its rim over the edge", {13, 0, -10}, 3, true},
        {"above", {0, 20, -10}, 5, false},
        {"below, its rim over the edge", {0, -13, -10}, 3, true},
        {"not a number", {NAN, 0, -10}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Worked near and far: z = 1 with radius 2.5 reaches z = -1.5, past the near plane at -1.
        // z = -103 with radius 5 reaches -98, inside the far plane at -100. A NaN centre is kept.
        EXPECT_EQ(sphere_in_view(c.centre, c.radius, eye, view, 1, 1, 1, 100), c.in);
    }
    // A turned camera: looking along +x (the view's -z column is world +x).
    const float along_x[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    const float ahead[3] = {10, 0, 0}, behind[3] = {-10, 0, 0};
    EXPECT_TRUE(sphere_in_view(ahead, 1, eye, along_x, 1, 1, 1, 100));
    EXPECT_FALSE(sphere_in_view(behind, 1, eye, along_x, 1, 1, 1, 100));
}

// The camera 30 ft from the bike at the rider's height, turned `degrees`
// away from it about the vertical.
WorldCamera turned_from_bike(const Rider* r, float degrees) {
    const BodyPose p = body_pose(r, BODY_FRAME);
    const float eye[3] = {(float)p.position[0], (float)p.position[1] + 2, (float)p.position[2] + 30};
    // Yaw 0 looks north (-z), at the bike.
    return yaw_pitch_camera(eye, degrees * (float)M_PI / 180, 0, 60);
}

TEST_F(WorldDrawTest, BikesOutsideTheViewSendNothingAndBikesAtItsEdgeAreDrawn) {
    auto triangles = [&](bool riders, float degrees) {
        draw_world(world(riders), turned_from_bike(rider(), degrees), -1);
        return model_stats().triangles;
    };
    // One frame at each heading first, so the ground's textures are built and the counts settle.
    for (float degrees : {0.0f, 180.0f, 90.0f, -90.0f}) triangles(true, degrees);  // the ground settles
    // The half-width of the view at 30 ft is 30 tan(30 deg) 4/3 = 23 ft: at
    // 45 degrees the frame body lies well outside it.
    struct Case {
        float degrees;
        bool shown;
    } cases[] = {{0, true}, {180, false}, {90, false}, {-90, false}, {45, false}, {-45, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("turned " + std::to_string(c.degrees) + " degrees");
        // Triangle counts with and without riders are equal when the bike is culled; in view, the
        // bike adds more than 500 triangles.
        const int with = triangles(true, c.degrees), without = triangles(false, c.degrees);
        if (c.shown) EXPECT_GT(with, without + 500);
        else EXPECT_EQ(with, without);
    }
    // Turned so that the frame body lies just outside the left edge of the
    // view: the front of the bike and the rider still show, and are drawn.
    float h = 0, v = 0;
    projection_extents(&h, &v);
    // atan of the horizontal extent is the half view angle. For 640 x 480 at 60 degrees the extent
    // is tan 30 degrees, so the half angle is 30 degrees and the turn is 31.5.
    const float edge = atanf(h) * 180 / (float)M_PI;
    const int at_edge = triangles(true, edge + 1.5f), bare = triangles(false, edge + 1.5f);
    EXPECT_GT(at_edge, bare + 500);
}

// The program and the textures on units 0 to 2 at each model drawn.
struct UnitRecorder {
    struct Draw {
        std::string model;
        bool environment;
        int program;
        int units[3];
    };
    std::vector<Draw> draws;
    // Called by the model drawer for each draw. It records the model's name, whether this is the
    // environment pass, the current program and the 2D texture bound on units 0 to 2, then makes
    // unit 0 active again.
    static void draw(void* self, const Model* m, bool environment) {
        Draw d{m->name, environment, current_program(), {}};
        const GlCaps& gl = gl_caps();
        for (int u = 0; u < 3; u++) {
            gl.active_texture(GL_TEXTURE0 + u);
            GLint tid = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &tid);
            d.units[u] = tid;
        }
        gl.active_texture(GL_TEXTURE0);
        ((UnitRecorder*)self)->draws.push_back(d);
    }
    ModelDrawSink sink() { return ModelDrawSink{draw, this}; }
};

// A one-pixel texture of its own.
int pixel_texture(unsigned char r, unsigned char g, unsigned char b) {
    const unsigned char rgb[3] = {r, g, b};
    // A 1 x 1 RGB texture with no mipmaps; returns its texture id.
    return create_texture(rgb, 1, 1, 3, TEXTURE_NO_MIPMAP);
}

// bind_texture_set picks a program from the maps the set has: diffuse alone gives the lit program,
// adding a normal map gives the normal-mapped one, and adding both maps gives the specular one. A
// specular map without a normal map is ignored.
TEST_F(WorldDrawTest, ATextureSetPicksItsProgramAndUnits) {
    ASSERT_TRUE(build_shaders(true)) << "the programs must build on the test renderer";
    const int d = pixel_texture(200, 100, 50), n = pixel_texture(128, 128, 255), s = pixel_texture(255, 255, 255);
    struct Case {
        const char* what;
        BikeTextureSet set;
        int program, unit1, unit2;
    } cases[] = {
        {"diffuse alone", {d, 0, 0}, PROGRAM_LIT, 0, 0},
        {"a normal map", {d, n, 0}, PROGRAM_NORM_LIT, n, 0},
        {"normal and specular maps", {d, n, s}, PROGRAM_NORM_SPEC_LIT, n, s},
        {"a specular map without a normal map is not used", {d, 0, s}, PROGRAM_LIT, 0, 0},
    };
    UnitRecorder rec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bind_texture_set(c.set);
        rec.draws.clear();
        // UnitRecorder::draw is called directly here, and reads what bind_texture_set left bound.
        UnitRecorder::draw(&rec, load_model(rider()->bike.info->files[BIKE_FILE_FRAME_MODEL]), false);
        ASSERT_EQ(rec.draws.size(), 1u);
        EXPECT_EQ(rec.draws[0].program, c.program);
        EXPECT_EQ(rec.draws[0].units[0], d);
        EXPECT_EQ(rec.draws[0].units[1], c.unit1);
        EXPECT_EQ(rec.draws[0].units[2], c.unit2);
    }
    // Leaves GL as later tests expect: maps unbound, the fixed program in use, and shaders
    // deleted.
    unbind_texture_maps();
    use_program(PROGRAM_FIXED);
    delete_shaders();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(WorldDrawTest, EachBikeModelIsDrawnWithItsSetsMapsAndTheChromeWithTheEnvironment) {
    const int environment = load_texture(session.track.lighting.sky[SKY_ENV].c_str());
    ASSERT_GT(environment, 0);
    const Rider* r = rider();
    const BikeInfo& info = *r->bike.info;
    // Near the bike (far levels have no chrome). The generated wheels carry
    // a normal map; the bike's paint does not.
    const BodyPose frame = body_pose(r, BODY_FRAME);
    const float eye[3] = {(float)frame.position[0], (float)frame.position[1] + 2, (float)frame.position[2] + 6};
    set_model_camera(eye);
    // Builds shaders or not, then drops slot 0's cached draw data so its texture sets are looked
    // up again. It records every model draw of one full bike.
    auto draws = [&](bool shaders) {
        EXPECT_EQ(build_shaders(shaders), shaders);
        bike_draw_release(0);
        bike_draw_set_environment((unsigned)environment, true);
        UnitRecorder rec;
        const ModelDrawSink sink = rec.sink();
        set_model_draw_sink(&sink);
        draw_bike_and_rider(r, BIKE_DRAW_FULL, 1, bike_draw_models(0, "7"));
        set_model_draw_sink(nullptr);
        // Drawing must end back on the fixed program.
        EXPECT_EQ(current_program(), PROGRAM_FIXED);
        return rec.draws;
    };
    const std::vector<UnitRecorder::Draw> shaded = draws(true);
    const BikeTextureSet bike = bike_texture_set(0, r, BIKE_FILE_BIKE_TEXTURE),
                         wheels = bike_texture_set(0, r, BIKE_FILE_WHEEL_TEXTURE);
    ASSERT_GT(bike.diffuse, 0);
    EXPECT_EQ(bike.normal, 0);
    ASSERT_GT(wheels.normal, 0) << "the wheels' normal map is found";
    auto named = [&](int file) { return std::string(load_model(info.files[file])->name); };
    int lit = 0, mapped = 0, chrome = 0;
    for (const UnitRecorder::Draw& d : shaded) {
        SCOPED_TRACE(d.model + (d.environment ? " (environment)" : ""));
        const bool wheel = d.model == named(BIKE_FILE_FRONT_WHEEL_MODEL) || d.model == named(BIKE_FILE_REAR_WHEEL_MODEL);
        // The single environment draw is the lower fork's chrome, with the environment image on
        // unit 0.
        if (d.environment) {
            chrome++;
            EXPECT_EQ(d.model, named(BIKE_FILE_FORK_LOWER_MODEL));
            EXPECT_EQ(d.program, PROGRAM_ENV) << "the bike set has no normal map";
            EXPECT_EQ(d.units[0], environment);
            EXPECT_EQ(d.units[1], 0);
            EXPECT_EQ(d.units[2], 0);
        } else if (wheel) {
            mapped++;
            EXPECT_EQ(d.program, PROGRAM_NORM_LIT);
            EXPECT_EQ(d.units[0], wheels.diffuse);
            EXPECT_EQ(d.units[1], wheels.normal);
            EXPECT_EQ(d.units[2], 0);
        } else {
            lit++;
            EXPECT_EQ(d.program, PROGRAM_LIT);
            EXPECT_EQ(d.units[1], 0);
            EXPECT_EQ(d.units[2], 0);
        }
    }
    EXPECT_EQ(mapped, 2);
    EXPECT_EQ(chrome, 1);
    EXPECT_GE(lit, 8);
    // Far down the field the fork's level has no chrome: no reflection pass.
    const float far_eye[3] = {eye[0], eye[1], eye[2] + 200};
    set_model_camera(far_eye);
    for (const UnitRecorder::Draw& d : draws(true)) EXPECT_FALSE(d.environment) << d.model;
    set_model_camera(eye);

    // Without shaders no maps are looked for and nothing but unit 0 is used.
    const std::vector<UnitRecorder::Draw> fixed = draws(false);
    EXPECT_EQ(fixed.size(), shaded.size());
    for (const UnitRecorder::Draw& d : fixed) EXPECT_EQ(d.program, PROGRAM_FIXED) << d.model;
    EXPECT_EQ(bike_texture_set(0, r, BIKE_FILE_WHEEL_TEXTURE).normal, 0);
    bike_draw_release(0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(WorldDrawTest, StatuesDrawWithTheirMapsAndTheirMirrorPartsInTheEnvironmentPass) {
    ASSERT_TRUE(build_shaders(true));
    const int environment = load_texture(session.track.lighting.sky[SKY_ENV].c_str());
    ASSERT_GT(environment, 0);
    bike_draw_set_environment((unsigned)environment, true);
    // Four statues: the fork's lower part (with chrome) plain, with a normal
    // map, with both maps, and a frame (no chrome) with both maps.
    const BikeInfo& info = *rider()->bike.info;
    // The lower fork has chrome parts and the frame has none, as the model_has_environment check
    // confirms.
    Model* chromed = load_model(info.files[BIKE_FILE_FORK_LOWER_MODEL]);
    Model* plain = load_model(info.files[BIKE_FILE_FRAME_MODEL]);
    ASSERT_TRUE(chromed && plain && model_has_environment(chromed) && !model_has_environment(plain));
    const unsigned d = (unsigned)pixel_texture(200, 100, 50), n = (unsigned)pixel_texture(128, 128, 255),
                   s = (unsigned)pixel_texture(255, 255, 255);
    TrackStatues statues{};
    auto add = [&](Model* m, unsigned normal, unsigned specular) {
        Statue st{};
        st.model = m, st.texture = d, st.normal_map = normal, st.specular_map = specular;
        // All four statues stand at the same place with identity orientation.
        st.position[0] = 2048, st.position[1] = 30, st.position[2] = 2048;
        st.orientation[0] = st.orientation[4] = st.orientation[8] = 1;
        statues.statues.push_back(st);
    };
    add(chromed, 0, 0);
    add(chromed, n, 0);
    add(chromed, n, s);
    add(plain, n, s);
    // A fresh race that carries only the statues.
    Race race;
    race_init(&race);
    race.statues = &statues;
    UnitRecorder rec;
    const ModelDrawSink sink = rec.sink();
    set_model_draw_sink(&sink);
    const float eye[3] = {2048, 40, 2080};
    draw_statues(&race, eye);
    set_model_draw_sink(nullptr);
    // The four statues' regular draws come first, in order. Then come environment draws for the
    // three chromed statues: the environment image on unit 0, the normal map on unit 1 when the
    // statue has one, and no specular map.
    struct Want {
        bool environment;
        int program, unit0, unit1, unit2;
    } want[] = {
        {false, PROGRAM_LIT, (int)d, 0, 0},
        {false, PROGRAM_NORM_LIT, (int)d, (int)n, 0},
        {false, PROGRAM_NORM_SPEC_LIT, (int)d, (int)n, (int)s},
        {false, PROGRAM_NORM_SPEC_LIT, (int)d, (int)n, (int)s},
        {true, PROGRAM_ENV, environment, 0, 0},
        {true, PROGRAM_NORM_ENV, environment, (int)n, 0},
        {true, PROGRAM_NORM_ENV, environment, (int)n, 0},
    };
    ASSERT_EQ(rec.draws.size(), std::size(want));
    for (size_t i = 0; i < rec.draws.size(); i++) {
        SCOPED_TRACE("draw " + std::to_string(i));
        const UnitRecorder::Draw& got = rec.draws[i];
        EXPECT_EQ(got.environment, want[i].environment);
        EXPECT_EQ(got.program, want[i].program);
        EXPECT_EQ(got.units[0], want[i].unit0);
        EXPECT_EQ(got.units[1], want[i].unit1);
        EXPECT_EQ(got.units[2], want[i].unit2);
    }
    EXPECT_EQ(current_program(), PROGRAM_FIXED);

    // Without reflections (or without an environment image) no mirror pass.
    bike_draw_set_environment((unsigned)environment, false);
    rec.draws.clear();
    set_model_draw_sink(&sink);
    draw_statues(&race, eye);
    set_model_draw_sink(nullptr);
    // With reflections off, only the four regular draws happen.
    EXPECT_EQ(rec.draws.size(), 4u);
    bike_draw_set_environment(0, true);
    delete_shaders();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
