/*
 * Tests the statue store through a fake asset table. statues_init takes the ops, and each later
 * call loads models and shapes through them. statue_create places statues on a terrain or on none,
 * statues_read parses records from a data stream, statues_rebuild_grid lists shaped statues by
 * grid square, and statue_set_pose keeps per-bone poses. FakeAssets counts live shapes, so each
 * test can confirm that statues_free released every shape it loaded. Every test pairs statues_init
 * with statues_free, and any terrain is freed on its own afterwards.
 */
#include "track/statues.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/data_file.h"
#include "base/messages.h"
#include "support/temp_dir.h"
#include "track/terrain.h"
#include "support/message_sink.h"

namespace {

// Shapes "exist" unless their name holds "missing"; each has radius 2 ft.
struct FakeAssets {
    // Rises on each successful load_shape and falls on each free_shape, so zero after statues_free
    // means no loaded shape was left behind.
    int live_shapes = 0;
    // The handle returned is the name pointer itself, so every found shape gets a non-null handle;
    // a name holding "missing" gets null, which the reader test expects to become a warning.
    static const void* load_shape(void* self, const char* name, float* radius) {
        if (strstr(name, "missing")) return nullptr;
        ((FakeAssets*)self)->live_shapes++;
        *radius = 2;
        return name;
    }
    static void free_shape(void* self, const void*) { ((FakeAssets*)self)->live_shapes--; }
    // Every requested model loads as its own name pointer and so is never null; a null model on a
    // statue therefore means none was requested.
    static void* load_model(void*, const char* name) { return (void*)name; }
    // self points at this fixture so the static callbacks can cast back to it; the pose test fills
    // model_bones on its own copy of the ops afterwards.
    statue_asset_ops ops() { return {load_model, nullptr, load_shape, free_shape, this, nullptr, nullptr}; }
};

// A ground rising 0.5 ft per ft along x.
Terrain* slope() {
    // Height at column i is 0.5 * i * spacing, so the ground rises 0.5 ft per ft in x and is level
    // in z at every vertex.
    Terrain* t = terrain_create(4, 2, 0);
    for (int k = 0; k < t->dim; k++)
        for (int i = 0; i < t->dim; i++) terrain_set_height(t, i, k, 0.5f * i * t->spacing);
    return t;
}

// Column c of a row-major 3 x 3 matrix.
void column(const float m[9], int c, float out[3]) {
    // Row-major storage puts element (r, c) at r * 3 + c, so this reads local axis c expressed in
    // world coordinates.
    for (int r = 0; r < 3; r++) out[r] = m[r * 3 + c];
}

}  // namespace

TEST(Statues, PlacementOrientationAndFacing) {
    FakeAssets assets;
    statue_asset_ops ops = assets.ops();
    TrackStatues s;
    statues_init(&s, &ops);
    Terrain* ground = slope();
    const float x = 10, z = 12;
    // The three angle arguments reach three cases: 4 expects an identity orientation with a facing
    // distance of 16, -7 a pure turn about the vertical, and 0.5 a tilt to the slope.
    const int facing = statue_create(&s, ground, x, 1.5f, z, 4, "@m.jm", "@t.png", "@s.shp");
    const int upright = statue_create(&s, ground, x, 0, z, -7, "@m.jm", "null", "null");
    const int tilted = statue_create(&s, ground, x, 0, z, 0.5f, "", "", "");
    const Statue& f = s.statues[facing];
    // The 1.5 offset is added to the ground height at (x, z), so a statue's height is relative to
    // the terrain and not absolute.
    EXPECT_FLOAT_EQ(f.position[1], terrain_height(ground, x, z) + 1.5f);
    EXPECT_FLOAT_EQ(f.facing_distance, 16);
    const float one[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Compared exactly, so the facing case must produce an exact identity matrix, not merely a
    // nearly identical one.
    for (int i = 0; i < 9; i++) EXPECT_EQ(f.orientation[i], one[i]);
    EXPECT_EQ(f.shape_name, "@s.shp");
    EXPECT_NE(f.shape, nullptr);
    EXPECT_FLOAT_EQ(f.shape_radius, 2);

    // -7 rad: turned about the vertical, not tilted to the slope.
    const Statue& u = s.statues[upright];
    float up[3], ahead[3];
    column(u.orientation, 1, up);
    column(u.orientation, 2, ahead);
    EXPECT_FLOAT_EQ(up[1], 1);
    EXPECT_NEAR(-ahead[0], -sinf(-7), 1e-5f);  // local -z faces (-sin a, 0, -cos a)
    EXPECT_NEAR(-ahead[2], -cosf(-7), 1e-5f);
    EXPECT_EQ(u.shape, nullptr);
    // A texture named "null" is stored as an empty name.
    EXPECT_TRUE(u.texture_name.empty());
    EXPECT_EQ(u.facing_distance, 0);

    // A small angle: the up axis follows the ground's normal (-0.5, 1, 0) / |.|.
    column(s.statues[tilted].orientation, 1, up);
    const float n = sqrtf(1.25f);
    EXPECT_NEAR(up[0], -0.5f / n, 1e-4f);
    EXPECT_NEAR(up[1], 1 / n, 1e-4f);
    EXPECT_NEAR(up[2], 0, 1e-4f);
    // The empty model name leaves model null, and the fake loader never returns null, so no load
    // was attempted.
    EXPECT_EQ(s.statues[tilted].model, nullptr);

    statues_free(&s);
    // Zero live shapes shows that the one shape loaded for the facing statue was freed.
    EXPECT_EQ(assets.live_shapes, 0);
    EXPECT_TRUE(s.statues.empty());
    terrain_free(ground);
}

TEST(Statues, ReadsRecordsUntilOneFailsAndWarnsOfMissingShapes) {
    FakeAssets assets;
    statue_asset_ops ops = assets.ops();
    TrackStatues s;
    statues_init(&s, &ops);
    TempDir dir;
    // Records are "[x y z] angle model texture shape". The third has a nan z, so reading stops
    // there and the valid fourth record is never reached, which makes the returned count 2.
    dir.write("statues",
              "[1 0 2] 0 @a.jm @a.ppm @a.shp\n"
              "[3 0.5 4] 1.5 @b.jm null @missing.shp\n"
              "[5 0 nan] 0 @c.jm @c.ppm @c.shp\n"
              "[7 0 8] 0 @d.jm @d.ppm @d.shp\n");
    std::vector<std::string> shown;
    // collect_message appends each message to shown; the sink is reset before shown leaves scope,
    // so no later message reaches a dead vector.
    set_message_sink(collect_message, &shown);
    DataStream* stream = open_data_file((dir.path + "/statues").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    // With no terrain, y keeps the raw 0.5 from the record (checked below) instead of being placed
    // on ground.
    EXPECT_EQ(statues_read(&s, nullptr, stream), 2);
    close_data_file(stream);
    set_message_sink(nullptr, nullptr);
    ASSERT_EQ(s.statues.size(), 2u);
    EXPECT_EQ(s.statues[1].model_name, "@b.jm");
    EXPECT_TRUE(s.statues[1].texture_name.empty());
    EXPECT_EQ(s.statues[1].shape, nullptr);
    EXPECT_FLOAT_EQ(s.statues[1].position[1], 0.5f);
    EXPECT_EQ(shown, std::vector<std::string>{"Warning: missing shape file @missing.shp"});
    statues_free(&s);
}

TEST(Statues, GridListsShapedStatuesInEverySquareTheyTouch) {
    FakeAssets assets;
    statue_asset_ops ops = assets.ops();
    TrackStatues s;
    statues_init(&s, &ops);
    const float size = 1024;  // squares of 96 ft from 128 ft to 896 ft
    // Each fake shape has radius 2, so a statue reaches 2 ft past its centre. At (10, 10) it lies
    // before 128 ft and clamps into square (0, 0).
    statue_create(&s, nullptr, 10, 0, 10, 0, "", "", "@a.shp");      // outside: the corner square
    // x = 224 is 128 + 96, the line between columns 0 and 1, and the 2 ft radius reaches both; z =
    // 300 gives (300 - 128) / 96 = 1.79, row 1.
    statue_create(&s, nullptr, 224, 0, 300, 0, "", "", "@b.shp");    // on the line x = 224: squares 0 and 1
    statue_create(&s, nullptr, 500, 0, 500, 0, "", "", "");          // no shape: not listed
    // x clamps to the last column 7; z = 500 gives (500 - 128) / 96 = 3.875, row 3.
    statue_create(&s, nullptr, 2000, 0, 500, 0, "", "", "@c.shp");   // beyond the far edge
    statues_rebuild_grid(&s, size);
    // Squares are stored with x varying fastest: index gx + STATUE_GRID * gz.
    auto square = [&](int gx, int gz) { return s.grid[gx + STATUE_GRID * gz]; };
    EXPECT_EQ(square(0, 0), std::vector<int>{0});
    EXPECT_EQ(square(0, 1), std::vector<int>{1});
    EXPECT_EQ(square(1, 1), std::vector<int>{1});
    EXPECT_EQ(square(7, 3), std::vector<int>{3});
    int listed = 0;
    for (const auto& g : s.grid) listed += (int)g.size();
    // Four listings: statue 0 once, statue 1 twice, statue 3 once; the shapeless statue 2 appears
    // nowhere.
    EXPECT_EQ(listed, 4);
    EXPECT_EQ(statues_grid_square(&s, 0, 0), 0);
    // Out-of-range coordinates clamp to the last square, and a NaN x lands in the same square as x
    // = 0.
    EXPECT_EQ(statues_grid_square(&s, 1e9f, 1e9f), STATUE_GRID * STATUE_GRID - 1);
    EXPECT_EQ(statues_grid_square(&s, NAN, 500), statues_grid_square(&s, 0, 500));
    statues_free(&s);
}

// A pose is kept only on a statue whose model is skinned, its first bone
// count binding; a refused pose leaves the statue as it was.
TEST(Statues, PosesStayOnSkinnedStatuesWithTheirFirstBoneCount) {
    FakeAssets assets;
    statue_asset_ops ops = assets.ops();
    // Models named "@skinned..." have 9 bones, others none.
    ops.model_bones = [](void*, const void* model) { return strncmp((const char*)model, "@skinned", 8) ? 0 : 9; };
    TrackStatues s;
    statues_init(&s, &ops);
    const int rigid = statue_create(&s, nullptr, 0, 0, 0, 0, "@box.jm", "@t.png", "null");
    const int skinned = statue_create(&s, nullptr, 5, 0, 0, 0, "@skinned.jm", "@t.png", "null");
    const int bare = statue_create(&s, nullptr, 9, 0, 0, 0, "null", "null", "null");
    ASSERT_EQ(s.statues[(size_t)skinned].model_bones, 9);
    // Sized for STATUE_MAX_BONES + 1 bones, so even the too-many case passes arrays long enough
    // for the count it claims.
    float rest[STATUE_MAX_BONES * 3 + 3], centres[STATUE_MAX_BONES * 3 + 3], rotations[STATUE_MAX_BONES * 9 + 9];
    // Distinct ramps let each copied slice be told apart from the others and from the zero-filled
    // refused input.
    for (int i = 0; i < STATUE_MAX_BONES * 3 + 3; i++) rest[i] = (float)i, centres[i] = (float)(100 + i);
    for (int i = 0; i < STATUE_MAX_BONES * 9 + 9; i++) rotations[i] = (float)(1000 + i);
    // This first accepted pose binds the skinned statue to 2 bones; a later count of 3 is refused
    // until the poses are cleared.
    ASSERT_TRUE(statue_set_pose(&s, skinned, 2, rest, centres, rotations));
    struct Case {
        const char* name;
        int statue, bones;
    } refused[] = {
        {"rigid model", rigid, 2},     {"no model", bare, 2},
        {"another bone count", skinned, 3}, {"no bones", skinned, 0},
        {"too many bones", skinned, STATUE_MAX_BONES + 1}, {"no such statue", 3, 2},
        {"negative index", -1, 2},
    };
    const float other[STATUE_MAX_BONES * 9 + 9] = {};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(statue_set_pose(&s, c.statue, c.bones, other, other, other));
    }
    EXPECT_EQ(s.statues[(size_t)rigid].pose.bones, 0);
    const StatuePose& p = s.statues[(size_t)skinned].pose;
    ASSERT_EQ(p.bones, 2);
    // Two bones copy 3 floats each of rest and centres and 9 of rotations: 6, 6 and 18 floats.
    EXPECT_EQ(p.rest, std::vector<float>(rest, rest + 6));
    EXPECT_EQ(p.centres, std::vector<float>(centres, centres + 6));
    EXPECT_EQ(p.rotations, std::vector<float>(rotations, rotations + 18));
    // A move keeps the pose; clearing forgets it and frees the bone count.
    ASSERT_TRUE(statue_move(&s, nullptr, skinned, 7, 1, 7, 0.5f));
    EXPECT_EQ(s.statues[(size_t)skinned].pose.bones, 2);
    statues_clear_poses(&s);
    EXPECT_EQ(s.statues[(size_t)skinned].pose.bones, 0);
    // After clearing, a different bone count is accepted where it was refused before.
    EXPECT_TRUE(statue_set_pose(&s, skinned, 3, rest, centres, rotations));
    statues_free(&s);
}
