/*
 * Tests for the terrain editor. They drive an Editor over a small Terrain through the same calls a
 * front end makes: cursor positions in a 512 x 512 window, key presses, ticks, panel rows and
 * panel clicks. Each test builds an EditorRig, which creates the ground, starts the editor on it
 * and centres the cursor; a stroke is a press, some ticks and a release. Gates, statues and
 * billboards are reached through an EditorObjectOps table of callbacks whose self pointer is a
 * list owned by the test, so assertions read those lists directly. Save tests write into a TempDir
 * and use FileSetFault to make one file's write or rename fail.
 */
#include "track/editor.h"

#include <dirent.h>
#include <math.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/data_file.h"
#include "base/file_set.h"
#include "platform/platform.h"
#include "support/temp_dir.h"
#include "track/terrain.h"
#include "track/tileinfo.h"

namespace {

// A 33 x 33 grid of 1 ft spacing (a 32 ft square) seen whole in a 512 x 512
// window: one pixel is 1/16 ft, the default brush (64 px) reaches 4 ft and
// holds full strength within 2 ft.
struct EditorRig {
    // Owned by the rig and freed in the destructor. Copying a rig would free the same terrain
    // twice, so each test keeps its rig in one place.
    Terrain* t;
    Editor e;
    // The folder is where editor_save writes, and ops supplies the object callbacks; the defaults
    // give a flat ground at 0 with no objects and no folder.
    explicit EditorRig(float height = 0, const char* folder = "", const EditorObjectOps* ops = nullptr) {
        // Every vertex starts at `height`. The sub-mode cases rely on this when they check that
        // all vertices are still 5.
        t = terrain_create(4, 1, height);
        editor_start(&e, t, folder, ops);
        // Set after editor_start, so it replaces whatever zoom the start chose; at zoom 0 the
        // whole grid fills the window, as described above.
        e.p.zoom = 0;
        // The window centre maps to the grid centre (16, 16); the panel test reads this back as
        // "16.00 0.00 16.00".
        editor_set_cursor(&e, 256, 256, 512, 512);
    }
    ~EditorRig() { terrain_free(t); }
    // Heights are stored row by row: i runs along x and k along z, so h(20, 12) reads heights[20 +
    // dim * 12].
    float h(int i, int k) const { return t->heights[i + t->dim * k]; }
    // Goes through editor_world_to_screen, so it follows the current zoom and pan. A test that
    // changes either must call this again for later positions to land where they should.
    void cursor_at(float x, float z) {
        float px, py;
        editor_world_to_screen(&e, x, z, &px, &py);
        editor_set_cursor(&e, px, py, 512, 512);
    }
    // A press at (x, z) held for `ticks` editor ticks, then released.
    void stroke(float x, float z, int ticks = 100) {
        cursor_at(x, z);
        // The press starts the stroke; the ticks in between apply the brush once each.
        editor_key(&e, KEY_MOUSE_LEFT, true);
        for (int n = 0; n < ticks; n++) editor_tick(&e);
        // The release ends the stroke, and the editor takes its undo checkpoint here.
        editor_key(&e, KEY_MOUSE_LEFT, false);
    }
};

// Returns the sorted names in a folder, or an empty list if it can't be opened. Names starting
// with '.' are skipped, which drops "." and ".." as well as any hidden file.
std::vector<std::string> folder_names(const std::string& path) {
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    if (!d) return names;
    while (dirent* ent = readdir(d))
        if (ent->d_name[0] != '.') names.push_back(ent->d_name);
    closedir(d);
    // Sorted so that two listings of the same folder compare equal whatever order readdir gives.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A press raises the ground towards a target 8 above where it started and stops there, however
// long it is held. Only a new press sets a new target.
TEST(EditorBrush, RaiseHeldStopsAtTheTargetAndANewPressGoesOn) {
    EditorRig r;
    EXPECT_EQ(r.e.mode, EDIT_RAISE);
    // The outer radius: 64 pixels at 1/16 ft each.
    EXPECT_NEAR(editor_brush_radius(&r.e), 4, 1e-5);
    r.stroke(20, 12);
    EXPECT_FLOAT_EQ(r.h(20, 12), 8);   // 2^3 under the inner radius
    // (21, 13) is about 1.41 ft from the centre, inside the 2 ft inner radius, so it gets the full
    // 8.
    EXPECT_FLOAT_EQ(r.h(21, 13), 8);
    // (25, 12) is 5 ft away, beyond the 4 ft reach.
    EXPECT_EQ(r.h(25, 12), 0);         // outside the brush
    // (23, 12) is 3 ft away, between the inner and the outer radius.
    EXPECT_GT(r.h(23, 12), 0);         // the falloff between
    EXPECT_LT(r.h(23, 12), 8);
    // A second press, ten times longer, still only adds 8 (8 + 8 = 16). This shows the target
    // belongs to the press and not to the time held.
    r.stroke(20, 12, 1000);
    EXPECT_FLOAT_EQ(r.h(20, 12), 16);
    EXPECT_TRUE(r.e.modified);
    EXPECT_EQ(r.e.status, "OK");  // the stroke's closing checkpoint
}

// Each case pairs a mode with a sub-mode and gives the change expected at the centre of a
// full-strength stroke on ground at 5. Lower with Assign ends at 5 - 8 = -3.
TEST(EditorBrush, SubModesLimitTheChange) {
    struct Case {
        const char* name;
        int mode, sub_mode;
        float change;
    } cases[] = {
        {"Lower with Raise Only changes nothing", EDIT_LOWER, SUBMODE_RAISE_ONLY, 0},
        {"Raise with Lower Only changes nothing", EDIT_RAISE, SUBMODE_LOWER_ONLY, 0},
        {"Raise with Raise Only", EDIT_RAISE, SUBMODE_RAISE_ONLY, 8},
        {"Lower with Assign", EDIT_LOWER, SUBMODE_ASSIGN, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorRig r(5);
        editor_set_mode(&r.e, c.mode);
        r.e.p.sub_mode = c.sub_mode;
        r.stroke(16, 16);
        EXPECT_FLOAT_EQ(r.h(16, 16), 5 + c.change);
        // A refused change must leave every vertex alone and must not set `modified`. Otherwise
        // the editor would report unsaved work after a no-op stroke.
        if (c.change == 0) {
            for (int v = 0; v < r.t->dim * r.t->dim; v++) ASSERT_EQ(r.t->heights[v], 5) << v;
            EXPECT_FALSE(r.e.modified);
        }
    }
}

TEST(EditorBrush, SmoothAndSnapOnAStep) {
    // Ground 0 west of x = 18, 10 from there east.
    auto step = [](EditorRig& r) {
        for (int k = 0; k < r.t->dim; k++)
            for (int i = 18; i < r.t->dim; i++) terrain_set_height(r.t, i, k, 10);
        // Copies the stepped heights into the editor's reference array so that it matches the
        // ground the test just wrote outside the editor.
        r.e.reference.assign(r.t->heights, r.t->heights + r.t->dim * r.t->dim);
    };
    {
        SCOPED_TRACE("Smooth pulls the edge towards the local mean, far ground stays");
        EditorRig r;
        step(r);
        editor_set_mode(&r.e, EDIT_SMOOTH);
        r.e.p.strength = 1;  // a disc of 2 cells
        r.stroke(18, 16);
        // Both cells beside the edge move towards each other, but the lower side stays below the
        // higher one.
        EXPECT_GT(r.h(17, 16), 0);
        EXPECT_LT(r.h(18, 16), 10);
        EXPECT_LT(r.h(17, 16), r.h(18, 16));
        // Cells 8 ft from the stroke lie outside the brush and keep their heights.
        EXPECT_EQ(r.h(10, 16), 0);
        EXPECT_EQ(r.h(26, 16), 10);
    }
    {
        SCOPED_TRACE("Snap puts the aligned 4-cell square on the coarse grid");
        EditorRig r;
        step(r);
        editor_set_mode(&r.e, EDIT_SNAP);
        r.e.p.strength = 2;  // 2^2 ft: squares of 4 cells
        // The point (17.5, 13.5) lies inside the square spanning x 16..20 and z 12..16.
        r.stroke(17.5f, 13.5f, 20);
        // The square's rows become the straight line between its corner heights, 0 at x = 16 and
        // 10 at x = 20. For example, x = 18 gives (18 - 16) / 4 * 10 = 5, even though that cell
        // was 10 before.
        const float expect[] = {0, 2.5f, 5, 7.5f, 10};
        for (int k = 12; k <= 16; k++)
            for (int i = 16; i <= 20; i++) EXPECT_FLOAT_EQ(r.h(i, k), expect[i - 16]) << i << "," << k;
        EXPECT_EQ(r.h(15, 14), 0);  // outside the square
        EXPECT_EQ(r.h(21, 14), 10);
    }
}

// On locked ground, the stroke, a direct brush call and a tile paint all leave heights, status,
// change counter and `modified` as they were, and saving fails.
TEST(EditorBrush, LockedTerrainRefusesAStrokeAndKeepsItsStatus) {
    EditorRig r;
    r.t->is_locked = true;
    r.e.status = "Saved!";
    const int counter = r.t->change_counter;
    r.stroke(16, 16);
    editor_apply_brush(&r.e, 10, 10, 20, 20);
    editor_paint_tiles(&r.e, 10, 10, 20, 20, 4, 0);
    for (int v = 0; v < r.t->dim * r.t->dim; v++) ASSERT_EQ(r.t->heights[v], 0) << v;
    EXPECT_EQ(r.e.status, "Saved!");
    EXPECT_EQ(r.t->change_counter, counter);
    EXPECT_FALSE(r.e.modified);
    EXPECT_FALSE(editor_save(&r.e));
    // Key code 8 is the undo key in these tests. The status staying "Saved!" shows that no undo
    // ran and no message was set.
    editor_key(&r.e, 8, true);
    EXPECT_EQ(r.e.status, "Saved!");  // no undo either
}

TEST(EditorBrush, AStrokeStepMarksTheTouchedGroundAndCountsAChange) {
    EditorRig r;
    // An empty marked range (x1 below x0), so that whatever the tick marks is visible afterwards.
    r.t->marked_x0 = 0, r.t->marked_x1 = -1;
    const int counter = r.t->change_counter;
    r.cursor_at(20, 8);
    editor_key(&r.e, KEY_MOUSE_LEFT, true);
    // One tick, still holding the button: this checks a single brush step on its own.
    editor_tick(&r.e);
    EXPECT_EQ(r.e.status, "Update needed!");
    // Each brush step counts as exactly one change.
    EXPECT_EQ(r.t->change_counter, counter + 1);
    // The brush is centred at x = 20 with a 4 ft reach, so the cells it actually changes span at
    // least 17..23. The marked range must cover all of them.
    EXPECT_LE(r.t->marked_x0, 17);
    EXPECT_GE(r.t->marked_x1, 23);
    editor_key(&r.e, KEY_MOUSE_LEFT, false);
}

// Each point is (distance, height, curve). The flag marks the segment that starts at that point as
// a curve. Before the first point the height is the first point's height, past the last point it
// is the last point's height, and with no points it is 0.
TEST(EditorProfile, HeightsAndSlopes) {
    using P = std::vector<ProfilePoint>;
    struct Case {
        const char* name;
        P points;
        float x, height;
    } cases[] = {
        {"no points", {}, 7, 0},
        {"one point, before", {{5, 3, false}}, 0, 3},
        {"one point, beyond", {{5, 3, false}}, 9, 3},
        {"two lines", {{0, 0, false}, {10, 4, false}}, 2.5f, 1},
        {"beyond the last", {{0, 0, false}, {10, 4, false}}, 50, 4},
        {"zero-length segment", {{0, 1, false}, {0, 5, true}, {4, 5, false}}, 0, 1},
        // A single curve segment with the slopes of its own line is that line.
        {"curve of one segment", {{0, 0, true}, {10, 10, false}}, 3, 3},
        // Hill 0 -> 10 -> 0 of curves: slope 0 at the top, so the top is flat.
        {"curves over a hill, top", {{0, 0, true}, {10, 10, true}, {20, 0, false}}, 10, 10},
        {"curves over a hill, shoulder", {{0, 0, true}, {10, 10, true}, {20, 0, false}}, 5, 6.25f},
    };
    // SCOPED_TRACE tags each failure with the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(profile_height(c.points, c.x), c.height, 1e-4);
    }
    // The point slopes: a line next to a point sets the slope there, and two curves on both sides
    // average their slopes. The first and last points take the slope of their only segment.
    P mixed = {{0, 0, false}, {10, 10, true}, {20, 30, false}, {30, 30, false}};
    EXPECT_FLOAT_EQ(profile_slope(mixed, 0), 1);
    // Point 1 sits between the line (0,0)-(10,10) with slope 1 and the curve (10,10)-(20,30) with
    // slope 2, so the line's slope 1 wins.
    EXPECT_FLOAT_EQ(profile_slope(mixed, 1), 1);   // incoming line: its slope
    EXPECT_FLOAT_EQ(profile_slope(mixed, 2), 0);   // only the incoming is a curve: the outgoing slope
    EXPECT_FLOAT_EQ(profile_slope(mixed, 3), 0);
    P both = {{0, 0, true}, {10, 10, true}, {20, 30, false}};
    // Slope 1 on one side and 2 on the other: both are curves, so the point takes (1 + 2) / 2.
    EXPECT_FLOAT_EQ(profile_slope(both, 1), 1.5f);  // both curves: the mean
    P flat = {{3, 2, false}, {3, 9, false}};
    EXPECT_EQ(profile_slope(flat, 0), 0);  // no length, no division
}

// A linear gradient from (4,16) to (28,16) is 24 ft long, and its profile rises 12 over that
// length, so 0.5 ft per ft along the axis.
TEST(EditorProfile, GradientPaintFollowsTheProfileAlongItsAxis) {
    EditorRig r;
    Gradient g;
    g.a[0] = 4, g.a[1] = 16, g.b[0] = 28, g.b[1] = 16;
    g.profile = {{0, 0, false}, {24, 12, false}};
    r.e.gradients = {g};
    r.e.selected_gradient = 0;
    editor_set_mode(&r.e, EDIT_GRADIENT_LINEAR_PAINT);
    r.e.p.focus = 1;
    r.stroke(16, 16, 200);  // strength 8 clamps to steps of the whole change
    // The cell (16, 16) is 12 ft along the axis, so 12 * 0.5 = 6.
    EXPECT_NEAR(r.h(16, 16), 6, 1e-4);
    // The cell (18, 17) projects to 14 ft along the axis, so 7. Being 1 ft to the side of the axis
    // does not change the height.
    EXPECT_NEAR(r.h(18, 17), 7, 1e-4);
    // A gradient of no length and no points paints 0 and never divides by zero.
    Gradient point;
    // Both ends are at the same place and the profile is default-constructed. The following
    // strokes check that a zero-length gradient writes only finite heights in both a linear mode
    // and a radial mode.
    point.a[0] = point.b[0] = 16, point.a[1] = point.b[1] = 16;
    r.e.gradients = {point};
    for (int mode : {EDIT_GRADIENT_LINEAR_ADD, EDIT_GRADIENT_RADIAL_PAINT}) {
        editor_set_mode(&r.e, mode);
        r.stroke(16, 16, 40);
        for (int v = 0; v < r.t->dim * r.t->dim; v++) ASSERT_TRUE(isfinite(r.t->heights[v]));
    }
    EXPECT_NEAR(r.h(16, 16), 0, 1e-4);
}

// The undo ring holds eight checkpoints. An undo steps back one checkpoint, and it needs an older
// checkpoint to step back to.
TEST(EditorUndo, EightLevelsAndTheOldestDropped) {
    // Eight brush spots apart from one another.
    auto x = [](int n) { return 10 + 8 * (n % 3); };  // clear of the panel on the left
    auto z = [](int n) { return 4 + 8 * (n / 3); };
    EditorRig r;
    // The first checkpoint holds the loaded ground; seven strokes fill the ring.
    for (int n = 0; n < 7; n++) r.stroke(x(n), z(n));
    // One checkpoint for the ground as loaded plus one per stroke.
    EXPECT_EQ(r.e.ring_count, 8);
    // Undo runs from the newest stroke back: each undo clears only the latest spot and keeps the
    // one before.
    for (int n = 6; n >= 0; n--) {
        EXPECT_FLOAT_EQ(r.h(x(n), z(n)), 8) << n;
        editor_key(&r.e, 8, true);
        EXPECT_EQ(r.e.status, "Undo!");
        EXPECT_EQ(r.h(x(n), z(n)), 0) << n;
        if (n > 0) {
            EXPECT_FLOAT_EQ(r.h(x(n - 1), z(n - 1)), 8) << n;
        }
    }
    // By now the ring is back at the loaded ground's checkpoint, with nothing older left.
    editor_key(&r.e, 8, true);
    EXPECT_EQ(r.e.status, "No more undo levels!");

    // Eight strokes: the ninth checkpoint overwrites the loaded ground's slot.
    EditorRig s;
    // The ninth checkpoint makes nine for eight slots, so the oldest one, the loaded ground, is
    // dropped.
    for (int n = 0; n < 8; n++) s.stroke(x(n), z(n));
    // Seven undos go back to the checkpoint taken after the first stroke.
    for (int n = 0; n < 7; n++) editor_undo(&s.e);
    EXPECT_EQ(s.e.status, "Undo!");
    EXPECT_FLOAT_EQ(s.h(x(0), z(0)), 8);  // the first stroke can no longer be undone
    EXPECT_EQ(s.h(x(1), z(1)), 0);
    editor_undo(&s.e);
    EXPECT_EQ(s.e.status, "No more undo levels!");
}

// An undo also brings back the derived data: vertex normals and the shading bytes (three per
// vertex) of the restored heights, not those of the undone hill.
TEST(EditorUndo, RestoresShadingAndNormalsOfTheRestoredShape) {
    EditorRig r;
    const std::vector<uint8_t> flat_shading(r.t->shading, r.t->shading + 3 * r.t->dim * r.t->dim);
    r.stroke(16, 16);
    float n[3];
    // (19, 16) is 3 ft from the centre, in the falloff, so its normal leans away from straight up.
    terrain_vertex_normal(r.t, 19, 16, n);  // on the hill's flank: cached tilted
    EXPECT_LT(n[1], 0.99f);
    editor_key(&r.e, 8, true);
    ASSERT_EQ(r.e.status, "Undo!");
    terrain_vertex_normal(r.t, 19, 16, n);
    EXPECT_NEAR(n[1], 1, 1e-6);
    EXPECT_EQ(std::vector<uint8_t>(r.t->shading, r.t->shading + flat_shading.size()), flat_shading);
    // The marked range covers all 33 columns, 0 through 32.
    EXPECT_EQ(r.t->marked_x0, 0);
    EXPECT_EQ(r.t->marked_x1, 32);  // the whole grid is refreshed
}

// Tile (5,5) is painted grass on dirt. A neighbour changes only if the surface table has a
// transition entry for that border.
TEST(EditorTiles, PaintingBesideAnotherSurface) {
    struct Case {
        const char* name;
        const char* table;
        int below, above;  // expected neighbours under and over the painted tile
    } cases[] = {
        {"with a transition entry the touching neighbour takes it",
         "texture dirt.png\naddtile\ntexture grass.png\naddtile\ntexture dirt-grass-0011.png\naddtile\n", 2, 0},
        {"without one the neighbours stay", "texture dirt.png\naddtile\ntexture grass.png\naddtile\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorRig r;
        // The surface table is parsed and its transitions computed before the editor restarts, so
        // that editor_start sees the new entries.
        tileinfo_parse(&r.t->surfaces, c.table, nullptr);
        tileinfo_compute_transitions(&r.t->surfaces);
        editor_start(&r.e, r.t, "", nullptr);
        // The value is 1 in both cases, even though the first table has three entries. The
        // transition entry is not counted among the tiles that can be painted.
        EXPECT_EQ(r.e.p.tile_max, 1);
        // Tile (5, 5) has its centre at (11, 11); a small brush paints it alone.
        editor_paint_tiles(&r.e, 11, 11, 11, 11, 0.5f, 1);
        const int n = r.t->tiles;
        // The tile map is stored row by row: tile (i, k) is tile_map[i + tiles * k].
        EXPECT_EQ(r.t->tile_map[5 + n * 5], 1);
        // Only the neighbour below takes transition entry 2. The tile above and the tile to the
        // left stay dirt (0) in both cases.
        EXPECT_EQ(r.t->tile_map[5 + n * 4], c.below);
        EXPECT_EQ(r.t->tile_map[5 + n * 6], c.above);
        EXPECT_EQ(r.t->tile_map[4 + n * 5], 0);
        EXPECT_TRUE(r.e.modified);
    }
    // Equal transition words: one of the alike entries at random.
    EditorRig r;
    tileinfo_parse(&r.t->surfaces, "texture dirt.png\naddtile\ntexture grass.png\naddtile\n"
                                   "texture grass-alt1.png\naddtile\n", nullptr);
    tileinfo_compute_transitions(&r.t->surfaces);
    editor_start(&r.e, r.t, "", nullptr);
    for (int a = 0; a < 5; a++)  // tiles apart, so that no painted tile is another's neighbour
        for (int b = 0; b < 5; b++) editor_paint_tiles(&r.e, 6.0f * a + 1, 6.0f * b + 1, 6.0f * a + 1, 6.0f * b + 1, 0.5f, 1);
    int counts[3] = {0, 0, 0};
    // Counts each tile value; the map holds only 0, 1 or 2 here.
    for (int v = 0; v < r.t->tiles * r.t->tiles; v++) counts[r.t->tile_map[v]]++;
    // Each of the two alike entries must have been chosen at least once among the 25 painted
    // tiles.
    EXPECT_GT(counts[1], 0);
    EXPECT_GT(counts[2], 0);
}

namespace {

// The floors above: one objects file in the same group.
bool write_statues(void*, FileSet* set, const char* folder) {
    // Writes through the FileSet the editor passes in, so the statues file is saved together with
    // the other files and a fault can hit it too. 26 is the length of the text.
    return file_set_write_bytes(set, terrain_file_name(folder, "statues").c_str(), "[1 0 1] 0 a.jm b.png null\n", 26);
}

// Maps each visible file name in the folder to its bytes, so a whole folder can be compared in one
// step.
std::map<std::string, std::string> read_all(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : folder_names(dir.path)) files[name] = dir.read(name);
    return files;
}

}  // namespace

// A save writes the heights, the statues and edinfo, clears `modified`, and can be loaded back.
TEST(EditorSave, SaveAndReloadKeepsHeightsAndGradients) {
    TempDir out;
    EditorObjectOps ops{};
    ops.write_objects = write_statues;
    EditorRig r(3, out.path.c_str(), &ops);
    r.stroke(10, 20);
    Gradient g;
    g.a[0] = 1.5f, g.a[1] = 2, g.b[0] = 30, g.b[1] = 2;
    g.profile = {{0, 1, true}, {10, 3, false}};
    r.e.gradients = {g};
    ASSERT_TRUE(editor_save(&r.e));
    EXPECT_EQ(r.e.status, "Saved!");
    EXPECT_FALSE(r.e.modified);
    EXPECT_EQ(out.read("statues").substr(0, 7), "[1 0 1]");
    // The edinfo format: one add_gradient line with both end points, then one add_point line per
    // profile point, giving the curve flag as 0 or 1, then distance and height, using printf %f.
    EXPECT_EQ(out.read("edinfo"), "add_gradient 1.500000 2.000000 30.000000 2.000000\n"
                                  "add_point 1 0.000000 1.000000\n"
                                  "add_point 0 10.000000 3.000000\n");
    // terrain_load is given a surface table of one entry before loading.
    out.write("tileinfo", "addtile\n");
    Terrain* back = terrain_load(out.path.c_str(), TerrainLoadParams{});
    ASSERT_NE(back, nullptr);
    // Heights are stored in 16 bits across the min..max range, so a reloaded height can be off by
    // one step. Ground from 3 to 11 gives 8 / 65535, about 0.000122 ft.
    const float step = (r.t->max_height - r.t->min_height) / 65535;
    for (int v = 0; v < r.t->dim * r.t->dim; v++) ASSERT_NEAR(back->heights[v], r.t->heights[v], step) << v;
    // A fresh editor started on the loaded terrain and the same folder reads edinfo back in and
    // selects the first gradient.
    Editor again;
    editor_start(&again, back, out.path.c_str(), nullptr);
    ASSERT_EQ(again.gradients.size(), 1u);
    EXPECT_EQ(edinfo_format(again.gradients), edinfo_format(r.e.gradients));
    EXPECT_EQ(again.selected_gradient, 0);
    terrain_free(back);
}

// With a fault placed at each of the seven files in turn, at the write and then at the rename, a
// save must fail and leave every file name and byte in the folder as they were.
TEST(EditorSave, AFailureAtAnyFileLeavesEveryFileAsItWas) {
    TempDir out;
    EditorObjectOps ops{};
    ops.write_objects = write_statues;
    EditorRig r(3, out.path.c_str(), &ops);
    Gradient g;
    g.a[0] = 0, g.a[1] = 0, g.b[0] = 8, g.b[1] = 8;
    gradient_reset_profile(&g);
    r.e.gradients = {g};
    // A first save that succeeds, giving the baseline that every failed save must leave unchanged.
    ASSERT_TRUE(editor_save(&r.e));
    const auto before = read_all(out);
    ASSERT_EQ(before.size(), 7u);  // statues, the five ground files, edinfo
    struct stat png_before;
    // Records the inode so the final check can tell whether the file was replaced or rewritten in
    // place.
    ASSERT_EQ(stat((out.path + "/terrain.png").c_str(), &png_before), 0);

    r.stroke(12, 12);  // a new height range: a new header over an old image would rescale
    // Also changes the gradient, so that edinfo differs too and a partial save would show up in
    // its bytes.
    r.e.gradients[0].b[0] = 20;
    for (bool at_rename : {false, true}) {
        for (int n = 0; n < 7; n++) {
            SCOPED_TRACE(std::string(at_rename ? "rename" : "write") + " of file " + std::to_string(n));
            FileSetFault fault;
            (at_rename ? fault.rename_at : fault.write_at) = n;
            r.e.save_fault = &fault;
            EXPECT_FALSE(editor_save(&r.e));
            EXPECT_EQ(r.e.status, "Save failed!");
            // A failed save keeps `modified` set, so the unsaved work is still reported.
            EXPECT_TRUE(r.e.modified);
            EXPECT_EQ(read_all(out), before);  // same names (no temporaries), same bytes
        }
    }
    // Without a fault the same save succeeds and writes new bytes.
    r.e.save_fault = nullptr;
    ASSERT_TRUE(editor_save(&r.e));
    EXPECT_NE(read_all(out), before);
    struct stat png_after;
    ASSERT_EQ(stat((out.path + "/terrain.png").c_str(), &png_after), 0);
    // A new inode means the file was written elsewhere and renamed over the old one.
    EXPECT_NE(png_after.st_ino, png_before.st_ino);  // replaced, never rewritten in place
}

// When the last decal is removed, saving must write an empty decals file rather than leave the old
// one in place.
TEST(EditorSave, RemovingEveryDecalEmptiesTheDecalsFile) {
    TempDir out;
    EditorRig r(0, out.path.c_str());
    Decal d{};
    d.x = d.z = 16, d.size = 2, d.aspect = 1, d.cos_angle = 1, d.texture_name = "a.png";
    r.t->decals = {d};
    ASSERT_TRUE(editor_save(&r.e));
    EXPECT_NE(out.read("decals"), "");
    editor_set_mode(&r.e, EDIT_DECALS);
    r.cursor_at(16, 16);
    // In decal mode, 'x' removes the decal under the cursor.
    editor_key(&r.e, 'x', true);
    ASSERT_TRUE(r.t->decals.empty());
    ASSERT_TRUE(editor_save(&r.e));
    EXPECT_EQ(out.read("decals"), "");  // else the removed decal came back with the track
    out.write("tileinfo", "addtile\n");
    Terrain* back = terrain_load(out.path.c_str(), TerrainLoadParams{});
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->decals.empty());
    terrain_free(back);
}

// Each case parses a text and formats what was kept, so any dropped line shows as missing from the
// output.
TEST(EditorFiles, EdinfoReading) {
    struct Case {
        const char* name;
        const char* text;
        const char* formatted;  // what is kept, written back
    } cases[] = {
        {"a point before any gradient is ignored", "add_point 0 1 2\nadd_gradient 1 2 3 4\nadd_point 1 0 5\n",
         "add_gradient 1.000000 2.000000 3.000000 4.000000\nadd_point 1 0.000000 5.000000\n"},
        {"leading white space, other lines ignored", "  \tadd_gradient 0 0 1 1\n# note\nadd_gradientx 1 1 1 1\n",
         "add_gradient 0.000000 0.000000 1.000000 1.000000\n"},
        {"non-finite numbers are ignored",
         "add_gradient nan 0 1 1\nadd_gradient 0 0 1 1\nadd_point 0 inf 1\nadd_point 0 1 -nan\nadd_point 2 3 4\n",
         "add_gradient 0.000000 0.000000 1.000000 1.000000\nadd_point 0 3.000000 4.000000\n"},
        {"short lines", "add_gradient 1 2 3\nadd_point 1 2\n", ""},
        {"points go to the latest gradient",
         "add_gradient 0 0 1 0\nadd_gradient 0 1 1 1\nadd_point 1 0 0\n",
         "add_gradient 0.000000 0.000000 1.000000 0.000000\nadd_gradient 0.000000 1.000000 1.000000 1.000000\n"
         "add_point 1 0.000000 0.000000\n"},
        {"no line feed at the end", "add_gradient 0 0 1 0", "add_gradient 0.000000 0.000000 1.000000 0.000000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.text;
        EXPECT_EQ(edinfo_format(edinfo_parse(text.data(), text.size())), c.formatted);
    }
    // A line longer than 1000 characters reads on as the next line.
    std::string long_line = std::string(999, ' ') + "add_gradient 0 0 1 1\n";
    EXPECT_EQ(edinfo_parse(long_line.data(), long_line.size()).size(), 1u);
    // Text in edinfo_format's own output reads back unchanged, so save and load agree.
    const std::string written = "add_gradient 1.000000 2.000000 3.000000 4.000000\nadd_point 0 0.500000 -2.250000\n";
    EXPECT_EQ(edinfo_format(edinfo_parse(written.data(), written.size())), written);
}

// A name becomes an identifier like this: a leading '@' and everything up to the last '/' go, then
// the last extension, then each character that is not a letter or a digit becomes '_', and a
// leading digit gets '_' in front. "@a.b/c d.e.ppm" becomes "c d.e", then "c_d_e".
TEST(EditorFiles, PovIdentifiers) {
    struct Case {
        const char* name;
        const char* identifier;
    } cases[] = {
        {"@objects/9tree-a.png", "_9tree_a"},
        {"barn.jm", "barn"},
        {"@a.b/c d.e.ppm", "c_d_e"},
        {"noext", "noext"},
        {"@", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pov_identifier(c.name), c.identifier);
    }
}

// 'p' writes track.pov into the folder, with the ground as a height field over terrain.png.
TEST(EditorFiles, PovExportWritesTheGround) {
    TempDir out;
    EditorRig r(2, out.path.c_str());
    r.stroke(16, 16);
    editor_key(&r.e, 'p', true);
    EXPECT_EQ(r.e.status, "Pov!");
    const std::string pov = out.read("track.pov");
    EXPECT_NE(pov.find("#declare ground = height_field {\n\tpng \"terrain.png\"\n"), std::string::npos);
    // The scale is 32 ft across both sides and 8 ft high, the height range of ground at 2 raised
    // by 8, and the translation lifts it to the lowest height, 2.
    EXPECT_NE(pov.find("\tscale <32.000000,8.000000,32.000000>\n\ttranslate <0,2.000000,0>\n}\n"), std::string::npos);
}

// editor_key returns true for keys the editor handles and false for keys it leaves to the view,
// such as Tab and the console key.
TEST(EditorKeys, KeysActOnceAndTheStatusNamesThem) {
    EditorRig r;
    const float zoom = r.e.p.zoom;
    // A key arrives as its physical key and its typed character: the editor
    // takes both and acts once.
    EXPECT_TRUE(editor_key(&r.e, KEY_SCAN_BASE + 0x0C, true));
    EXPECT_FLOAT_EQ(r.e.p.zoom, zoom);
    EXPECT_TRUE(editor_key(&r.e, '-', true));
    EXPECT_FLOAT_EQ(r.e.p.zoom, zoom - 0.5f);
    // The status gives the character's code in hex and the character itself.
    EXPECT_EQ(r.e.status, "Pressed 0x2d ('-')");
    EXPECT_FALSE(editor_key(&r.e, 9, true));  // Tab leaves the view
    EXPECT_FALSE(editor_key(&r.e, KEY_SCAN_BASE + 0x0F, true));
    EXPECT_FALSE(editor_key(&r.e, KEY_SCAN_BASE + 0x29, true));  // the console key
    struct Case {
        int key;
        int mode;
    } modes[] = {{'1', EDIT_SMOOTH}, {'2', EDIT_SNAP}, {'3', EDIT_GRADIENT_LINEAR_PAINT}, {'8', EDIT_GRADIENT_EDIT},
                 {'9', EDIT_TIMING_GATE}};
    for (const Case& c : modes) {
        EXPECT_TRUE(editor_key(&r.e, c.key, true));
        EXPECT_EQ(r.e.mode, c.mode) << (char)c.key;
    }
    // Two presses of ']' from 4.75 end at 5.
    r.e.p.strength = 4.75f;
    editor_key(&r.e, ']', true);
    editor_key(&r.e, ']', true);
    EXPECT_FLOAT_EQ(r.e.p.strength, 5);
    // One '-' from -2.75 gives -3, not -3.25.
    r.e.p.zoom = -2.75f;
    editor_key(&r.e, '-', true);
    EXPECT_FLOAT_EQ(r.e.p.zoom, -3);
    const float pan = r.e.pan[0];
    editor_key(&r.e, KEY_SCAN_BASE + KEY_EXTENDED + 0x4D, true);  // right arrow
    // An arrow key pans by a quarter of the visible side.
    EXPECT_FLOAT_EQ(r.e.pan[0], pan + editor_visible_side(&r.e) / 4);
}

// The panel lists readouts, mode rows and the status, which is always the last row. Every row must
// fit in the left quarter of the window plus 2 pixels, 130 px here.
TEST(EditorPanel, ReadOutsAndModeRows) {
    EditorRig r;
    const auto rows = editor_panel_rows(&r.e);
    auto has = [&](const std::string& text) {
        for (const EditorPanelRow& row : rows)
            if (row.text == text) return true;
        return false;
    };
    // The outer radius and, in brackets, the inner radius at which the brush is at full strength.
    EXPECT_TRUE(has("Actual Radius: 4.00 (2.00)"));
    EXPECT_TRUE(has("Actual Strength: 8.000"));
    EXPECT_TRUE(has("16.00 0.00 16.00"));  // the cursor at the centre
    EXPECT_EQ(rows.back().text, "OK");
    for (const EditorPanelRow& row : rows) EXPECT_LE(row.x + row.w, 512 / 4 + 2) << row.text;
    // Clicking a mode's row chooses it.
    for (const EditorPanelRow& row : rows)
        if (row.kind == ROW_MODE && row.id == EDIT_TILEMAP) {
            // Clicks inside the mode's row so the press goes to the panel and not to the ground.
            editor_set_cursor(&r.e, row.x + 5, row.y + row.h / 2, 512, 512);
            EXPECT_TRUE(editor_key(&r.e, KEY_MOUSE_LEFT, true));
            editor_key(&r.e, KEY_MOUSE_LEFT, false);
        }
    EXPECT_EQ(r.e.mode, EDIT_TILEMAP);
    EXPECT_EQ(r.e.status, "OK");
    // The Tile row carries a swatch of the surface it paints.
    ASSERT_FALSE(r.t->surfaces.entries.empty());
    r.t->surfaces.entries[0].texture = 77;
    int swatches = 0;
    for (const EditorPanelRow& row : editor_panel_rows(&r.e)) {
        if (row.text.rfind("Tile:", 0) == 0) {
            EXPECT_EQ(row.swatch, 77u) << row.text;
        }
        swatches += row.swatch != 0;
    }
    EXPECT_EQ(swatches, 1);
}

// Placement mode makes, drags and copies gradients through panel buttons and mouse drags.
TEST(EditorGradients, PlacementAndButtons) {
    EditorRig r;
    editor_set_mode(&r.e, EDIT_GRADIENT_PLACEMENT);
    const auto click = [&](const char* text) {
        for (const EditorPanelRow& row : editor_panel_rows(&r.e))
            if (row.text == text) return editor_panel_click(&r.e, row.x + 1, row.y + 1, false);
        return false;
    };
    ASSERT_TRUE(click("Copy Gradient"));
    EXPECT_EQ(r.e.status, "No gradient selected");
    ASSERT_TRUE(click("New Gradient"));
    ASSERT_EQ(r.e.gradients.size(), 1u);
    const Gradient& g = r.e.gradients[0];
    // A new gradient starts at the cursor, x = 16, and runs 50 ft along +x to x = 66, with a
    // two-point profile 50 ft long.
    EXPECT_EQ(g.a[0], 16);
    EXPECT_EQ(g.b[0], 66);
    ASSERT_EQ(g.profile.size(), 2u);
    EXPECT_EQ(g.profile[1].distance, 50);
    // Dragging the end of a flat gradient: it follows the cursor and the profile is reset.
    r.cursor_at(66, 16);
    editor_key(&r.e, KEY_MOUSE_LEFT, true);
    r.cursor_at(20, 20);
    editor_tick(&r.e);
    editor_key(&r.e, KEY_MOUSE_LEFT, false);
    EXPECT_EQ(r.e.gradients[0].b[0], 20);
    // The last profile point moves to the new length from (16,16) to (20,20), which is sqrt(4^2 +
    // 4^2), about 5.657.
    EXPECT_NEAR(r.e.gradients[0].profile[1].distance, 5.6568542f, 1e-5);
    // A shaped gradient moves whole with its start.
    r.e.gradients[0].profile[1].height = 3;
    r.cursor_at(16, 16);
    editor_key(&r.e, KEY_MOUSE_LEFT, true);
    r.cursor_at(10, 16);
    editor_tick(&r.e);
    editor_key(&r.e, KEY_MOUSE_LEFT, false);
    EXPECT_EQ(r.e.gradients[0].a[0], 10);
    EXPECT_EQ(r.e.gradients[0].b[0], 14);
    ASSERT_TRUE(click("Copy Gradient"));
    EXPECT_EQ(r.e.gradients.size(), 2u);
    // The copy is appended and becomes the selected gradient.
    EXPECT_EQ(r.e.selected_gradient, 1);
}

// In profile-edit mode a graph beside the panel shows the selected gradient's profile; presses on
// it add, move or remove points, rounded to `granularity`.
TEST(EditorGradients, EditingTheProfileGraph) {
    EditorRig r;
    Gradient g;
    g.a[0] = 0, g.a[1] = 16, g.b[0] = 20, g.b[1] = 16;
    gradient_reset_profile(&g);
    r.e.gradients = {g};
    r.e.selected_gradient = 0;
    editor_set_mode(&r.e, EDIT_GRADIENT_EDIT);
    r.e.p.granularity = 0.25f;
    const EditorGraph graph = editor_graph(&r.e, r.e.gradients[0]);
    EXPECT_GE(graph.x, 512 / 4 + 2);  // clear of the panel
    // Maps a profile (distance, height) to a window pixel inside the graph box, with height
    // increasing upwards. The graph is read again each call because its ranges can change as
    // points move.
    const auto at = [&](float d, float h) {
        const EditorGraph graph = editor_graph(&r.e, r.e.gradients[0]);
        const float px = graph.x + (d - graph.d0) / (graph.d1 - graph.d0) * graph.w;
        const float py = graph.y + graph.h - (h - graph.h0) / (graph.h1 - graph.h0) * graph.h;
        editor_set_cursor(&r.e, px, py, 512, 512);
    };
    const std::vector<ProfilePoint>& p = r.e.gradients[0].profile;
    // A click between the points inserts one on the profile, then drags it.
    at(10, 0);
    editor_key(&r.e, KEY_MOUSE_LEFT, true);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(r.e.selected_point, 1);
    at(8.1f, 0.55f);
    editor_tick(&r.e);
    editor_key(&r.e, KEY_MOUSE_LEFT, false);
    // 8.1 and 0.55 round to the nearest multiple of 0.25: 8 and 0.5.
    EXPECT_FLOAT_EQ(p[1].distance, 8);  // rounded to the granularity
    EXPECT_FLOAT_EQ(p[1].height, 0.5f);
    // The first point keeps its distance; only its height moves.
    at(0, 0);
    editor_key(&r.e, KEY_MOUSE_LEFT, true);
    EXPECT_EQ(r.e.selected_point, 0);
    at(3, -0.5f);
    editor_tick(&r.e);
    editor_key(&r.e, KEY_MOUSE_LEFT, false);
    EXPECT_EQ(p[0].distance, 0);
    EXPECT_FLOAT_EQ(p[0].height, -0.5f);
    // An inner point dragged past its neighbour goes.
    const EditorGraph now = editor_graph(&r.e, r.e.gradients[0]);
    editor_set_cursor(&r.e, now.x + 8 / now.d1 * now.w, now.y + now.h - (0.5f - now.h0) / (now.h1 - now.h0) * now.h,
                      512, 512);
    editor_key(&r.e, KEY_MOUSE_LEFT, true);
    ASSERT_EQ(r.e.selected_point, 1);
    // Drags point 1 to the right edge, past the last point at 20, which removes it and clears the
    // selection.
    editor_set_cursor(&r.e, now.x + now.w, now.y + now.h / 2, 512, 512);
    editor_tick(&r.e);
    editor_key(&r.e, KEY_MOUSE_LEFT, false);
    EXPECT_EQ(p.size(), 2u);
    EXPECT_EQ(r.e.selected_point, -1);
    // Set From Terrain: a point every grid spacing up to the length.
    terrain_set_height(r.t, 3, 16, 6);
    for (const EditorPanelRow& row : editor_panel_rows(&r.e))
        if (row.text == "Set From Terrain") editor_panel_click(&r.e, row.x + 1, row.y + 1, false);
    // A 20 ft gradient on 1 ft spacing gives points at distances 0 through 19, and the point at
    // distance 3 takes the height 6.
    ASSERT_EQ(p.size(), 20u);
    EXPECT_EQ(p[3].height, 6);
    EXPECT_EQ(p[19].distance, 19);
}

// A new decal copies the selected one. The orientation setting decides its angle and where it
// sits, and the level setting decides where it goes in the draw order.
TEST(EditorDecals, CopiesFollowOrientationAndLevel) {
    EditorRig r;
    auto decal = [](float x, float z, const char* texture) {
        Decal d{};
        d.x = x, d.z = z, d.size = 2, d.aspect = 1, d.cos_angle = 1, d.texture_name = texture;
        return d;
    };
    struct Case {
        const char* name;
        int orientation;
        float angle, x, z;
    } orientations[] = {
        {"Copy keeps the angle", 0, 0, 16, 20},
        {"Flow points back at the last piece", 2, 3.14159265f, 16, 20},
        {"Flow2 joins end to end", 3, 3.14159265f, 16, 19.25f},
    };
    for (const Case& c : orientations) {
        SCOPED_TRACE(c.name);
        r.t->decals = {decal(16, 16, "a")};
        // The editor is restarted for each case so no selection or mode carries over from the
        // previous case; zoom and cursor are set again after it, as in the rig.
        editor_start(&r.e, r.t, "", nullptr);
        editor_set_cursor(&r.e, 256, 256, 512, 512);
        r.e.p.zoom = 0;
        editor_set_mode(&r.e, EDIT_DECALS);
        r.e.p.orientation = c.orientation;
        r.e.selected_decal = 0;
        // The copy goes 4 ft along +z from the selected decal at (16,16). Flow turns it to face
        // back towards that decal, an angle of pi.
        ASSERT_TRUE(editor_place_decal(&r.e, 16, 20));
        ASSERT_EQ(r.t->decals.size(), 2u);
        const Decal& d = r.t->decals[r.e.selected_decal];
        EXPECT_NEAR(fabsf(d.angle), c.angle, 1e-5);
        EXPECT_NEAR(d.x, c.x, 1e-5);
        EXPECT_NEAR(d.z, c.z, 1e-5);
        // The cached cosine must match the new angle.
        EXPECT_NEAR(d.cos_angle, cosf(d.angle), 1e-6);
        EXPECT_TRUE(r.e.modified);
    }
    struct Level {
        const char* name;
        int level;
        int index;
    } levels[] = {{"Top", 0, 4}, {"Under Current", 1, 1}, {"Over Current", 2, 3}, {"Bottom", 3, 0}};
    for (const Level& c : levels) {
        SCOPED_TRACE(c.name);
        r.t->decals = {decal(1, 1, "b"), decal(2, 2, "a"), decal(3, 3, "a"), decal(4, 4, "b")};
        r.e.selected_decal = 2;
        r.e.p.decal_level = c.level;
        r.e.p.orientation = 0;
        ASSERT_TRUE(editor_place_decal(&r.e, 9, 9));
        EXPECT_EQ(r.e.selected_decal, c.index);
        EXPECT_EQ(r.t->decals[c.index].x, 9);
        EXPECT_EQ(r.t->decals[c.index].texture_name, "a");
    }
    // A drag away from every decal lays a chain behind the cursor.
    r.t->decals = {decal(16, 16, "a")};
    r.e.selected_decal = 0;
    r.e.p.decal_level = 0;
    r.e.p.orientation = 2;
    // The press is away from every decal, so it starts a chain instead of selecting one.
    r.cursor_at(24, 24);
    editor_key(&r.e, KEY_MOUSE_LEFT, true);
    for (float z = 16; z <= 24; z += 0.25f) {
        r.cursor_at(16, z);
        editor_tick(&r.e);
    }
    editor_key(&r.e, KEY_MOUSE_LEFT, false);
    // From the piece at (16,16), the 0.25 ft steps pass 1.5 ft at z = 17.75, 19.5, 21.25 and 23,
    // which gives four new pieces.
    EXPECT_EQ(r.t->decals.size(), 5u);  // a piece each time the cursor is past 1.5 ft from the last
    // "}" and "{" scale the selected decal; "x" removes the one under the cursor.
    const float size = r.t->decals[r.e.selected_decal].size;
    editor_key(&r.e, '}', true);
    // '}' multiplies the size by 16/15 and '{' by 15/16, so a '{' after a '}' returns to the same
    // size up to float rounding.
    EXPECT_FLOAT_EQ(r.t->decals[r.e.selected_decal].size, size * 1.0666667f);
    editor_key(&r.e, '{', true);
    EXPECT_FLOAT_EQ(r.t->decals[r.e.selected_decal].size, size * 1.0666667f * 0.9375f);
    r.cursor_at(16, 16);
    // Removes the original decal at (16,16).
    editor_key(&r.e, 'x', true);
    EXPECT_EQ(r.t->decals.size(), 4u);
    r.t->is_locked = true;
    EXPECT_FALSE(editor_place_decal(&r.e, 1, 1));
}

namespace {
// The gates and their switch-point values, kept in parallel by index.
struct Gates {
    std::vector<EditorGate> list;
    std::vector<int> switches;
};
// These callbacks cast the editor's self pointer back to Gates and read or write entry i.
int gates_count(void* self) { return (int)((Gates*)self)->list.size(); }
EditorGate gates_get(void* self, int i) { return ((Gates*)self)->list[(size_t)i]; }
void gates_set(void* self, int i, const EditorGate* g) { ((Gates*)self)->list[(size_t)i] = *g; }
int gates_switch(void* self, int i) { return ((Gates*)self)->switches[(size_t)i]; }
// Stores 1 for on and 2 for off; the test starts from other values (3 and 0) to check how the
// panel shows them.
void gates_set_switch(void* self, int i, bool on) { ((Gates*)self)->switches[(size_t)i] = on ? 1 : 2; }
}  // namespace

// In gate mode a press on a centre moves the gate onto the ground, a press on the direction handle
// sets direction and radius, and a press behind a gate selects it without moving it.
TEST(EditorGates, MoveTurnSelectFromBehindAndSwitchPoints) {
    Gates gates;
    gates.list = {{{12, 0, 8}, {1, 0, 0}, 4}, {{24, 0, 24}, {0, 0, 1}, 3}};
    gates.switches = {3, 0};
    EditorObjectOps ops{};
    ops.gate_count = gates_count, ops.gate = gates_get, ops.set_gate = gates_set;
    ops.switch_point = gates_switch, ops.set_switch_point = gates_set_switch;
    ops.self = &gates;
    // Ground at 2, so a moved gate takes height 2.
    EditorRig r(2, "", &ops);
    editor_set_mode(&r.e, EDIT_TIMING_GATE);
    auto drag = [&](float x0, float z0, float x1, float z1) {
        r.cursor_at(x0, z0);
        editor_key(&r.e, KEY_MOUSE_LEFT, true);
        r.cursor_at(x1, z1);
        editor_tick(&r.e);
        editor_key(&r.e, KEY_MOUSE_LEFT, false);
    };
    // The centre moves to (14, 6) and takes the ground height 2 as its y.
    drag(12, 8, 14, 6);  // the centre, onto the ground there
    EXPECT_EQ(r.e.selected_gate, 0);
    EXPECT_EQ(gates.list[0].centre[0], 14);
    EXPECT_EQ(gates.list[0].centre[1], 2);
    EXPECT_EQ(gates.list[0].centre[2], 6);
    // The handle sits at the centre plus direction times radius: (14,6) + (1,0,0) * 4 = (18,6).
    // Dropping it at (14,11) gives direction +z and a radius of 5.
    drag(18, 6, 14, 11);  // the direction handle: direction and radius
    EXPECT_NEAR(gates.list[0].direction[2], 1, 1e-6);
    EXPECT_NEAR(gates.list[0].radius, 5, 1e-6);
    // Gate 1 at (24,24) faces +z with radius 3; (24,22) is 2 ft behind it.
    drag(24, 22, 30, 30);  // behind gate 1, inside its radius: selected, not moved
    EXPECT_EQ(r.e.selected_gate, 1);
    EXPECT_EQ(gates.list[1].centre[0], 24);
    auto has = [&](const char* text) {
        for (const EditorPanelRow& row : editor_panel_rows(&r.e))
            if (row.text == text) return true;
        return false;
    };
    // Gate 1's switch value 0 is shown as not referenced; gate 0's value 3 is shown as Mixed.
    EXPECT_TRUE(has("Gate not referenced"));
    r.e.selected_gate = 0;
    EXPECT_TRUE(has("Switch Point: Mixed"));
    for (const EditorPanelRow& row : editor_panel_rows(&r.e))
        if (row.text == "Clear AI Switch Point") editor_panel_click(&r.e, row.x + 1, row.y + 1, false);
    // The button stores "off" (2) through set_switch_point, and the panel then shows No.
    EXPECT_TRUE(has("Switch Point: No"));
    EXPECT_TRUE(r.e.modified);
}

namespace {
// The statues, plus the indices whose removal must be refused.
struct Statues {
    std::vector<EditorStatue> list;
    std::vector<int> refused;  // indices that cannot be removed
};
int statues_count(void* self) { return (int)((Statues*)self)->list.size(); }
EditorStatue statues_get(void* self, int i) { return ((Statues*)self)->list[(size_t)i]; }
void statues_move(void* self, int i, float x, float z, float angle) {
    EditorStatue& s = ((Statues*)self)->list[(size_t)i];
    s.position[0] = x, s.position[2] = z, s.angle = angle;
}
// Appends a copy at (x, z), keeping the height and angle, and returns its index.
int statues_copy(void* self, int i, float x, float z) {
    Statues* s = (Statues*)self;
    EditorStatue c = s->list[(size_t)i];
    c.position[0] = x, c.position[2] = z;
    s->list.push_back(c);
    return (int)s->list.size() - 1;
}
// Refuses the listed indices; otherwise erases, which shifts every later statue down by one.
bool statues_remove(void* self, int i) {
    Statues* s = (Statues*)self;
    for (int r : s->refused)
        if (r == i) return false;
    s->list.erase(s->list.begin() + i);
    return true;
}
}  // namespace

// In statue mode, drags move or turn a statue, keys copy, remove and spread statues, and a panel
// button snaps a statue to a gradient.
TEST(EditorStatues, MoveTurnCopyRemoveInterpolateAndSnap) {
    Statues statues;
    statues.list = {{{12, 0, 8}, 0, "gate.jm"}, {{20, 0, 8}, 0, "tree.jm"}, {{20, 0, 12}, -7, "tree.jm"},
                    {{20, 0, 20}, 3.5f, "tree.jm"}, {{28, 0, 28}, 1, "tree.jm"}};
    statues.refused = {0};
    EditorObjectOps ops{};
    ops.statue_count = statues_count, ops.statue = statues_get, ops.move_statue = statues_move;
    ops.copy_statue = statues_copy, ops.remove_statue = statues_remove, ops.self = &statues;
    EditorRig r(0, "", &ops);
    editor_set_mode(&r.e, EDIT_STATUES);
    auto drag = [&](float x0, float z0, float x1, float z1) {
        r.cursor_at(x0, z0);
        editor_key(&r.e, KEY_MOUSE_LEFT, true);
        r.cursor_at(x1, z1);
        editor_tick(&r.e);
        editor_key(&r.e, KEY_MOUSE_LEFT, false);
    };
    // A press on the body moves the statue and leaves its angle as it was.
    drag(20, 8, 22, 9);  // moved, angle kept
    EXPECT_EQ(r.e.selected_statue, 1);
    EXPECT_EQ(statues.list[1].position[0], 22);
    EXPECT_EQ(statues.list[1].angle, 0);
    struct Turn {
        const char* name;
        int index;
        // For statue 1 at (22, 9) with angle 0, the handle is at (22, 9 + 2) = (22, 11).
        float handle_x, handle_z;  // the turning handle: 2 ft (4 pick radii) along (sin, cos)
        float angle;
    } turns[] = {
        // Pulled to the east of the statue: it faces west, (sin, cos) pointing from the cursor to it.
        {"ordinary", 1, 22, 11, -3.14159265f / 2},
        {"upright keeps its 4 pi offset", 2, 20 + 2 * sinf(-7), 12 + 2 * cosf(-7), -3.14159265f / 2 - 4 * 3.14159265f},
        {"3.25 and more is left alone", 3, 20 + 2 * sinf(3.5f), 20 + 2 * cosf(3.5f), 3.5f},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.name);
        const float sx = statues.list[(size_t)t.index].position[0], sz = statues.list[(size_t)t.index].position[2];
        // The handle is dropped 3 ft east of the statue.
        drag(t.handle_x, t.handle_z, sx + 3, sz);
        EXPECT_EQ(r.e.selected_statue, t.index);
        EXPECT_NEAR(statues.list[(size_t)t.index].angle, t.angle, 1e-5);
    }
    // "d" copies the selected one at the cursor; "x" removes the nearest within reach, the gate's statue refused.
    r.cursor_at(26, 14);
    editor_key(&r.e, 'd', true);
    ASSERT_EQ(statues.list.size(), 6u);
    EXPECT_EQ(r.e.selected_statue, 5);
    EXPECT_EQ(statues.list[5].position[0], 26);
    r.cursor_at(12, 8);
    editor_key(&r.e, 'x', true);
    // Statue 0 is refused by the callback, so the list keeps all six.
    EXPECT_EQ(statues.list.size(), 6u);
    r.cursor_at(26, 14);
    editor_key(&r.e, 'x', true);
    EXPECT_EQ(statues.list.size(), 5u);
    // Removing the selected statue clears the selection.
    EXPECT_EQ(r.e.selected_statue, -1);
    // "i" spreads the statues from the selected one to the last evenly, all of one model.
    r.e.selected_statue = 1;
    editor_key(&r.e, 'i', true);
    // The spread runs from statue 1 at (22, 9) to the last statue at (28, 28), a step of 6 in x
    // and 19 in z. Statue 2 gets a third of it and statue 3 two thirds.
    EXPECT_NEAR(statues.list[2].position[0], 22 + 6 * 1 / 3.0f, 1e-5);
    EXPECT_NEAR(statues.list[3].position[2], 9 + 19 * 2 / 3.0f, 1e-5);
    r.e.selected_statue = 0;
    // Statue 0 is a gate.jm while the rest are tree.jm, so the spread is refused.
    editor_key(&r.e, 'i', true);
    EXPECT_EQ(r.e.status, "Bad match for interpolate!");
    // Snap to Gradient: onto the axis at the nearest profile point, turned along it.
    Gradient g;
    g.a[0] = 0, g.a[1] = 4, g.b[0] = 30, g.b[1] = 4;
    g.profile = {{0, 0, false}, {10, 1, false}, {30, 0, false}};
    r.e.gradients = {g};
    r.e.selected_gradient = 0;
    r.e.selected_statue = 1;
    for (const EditorPanelRow& row : editor_panel_rows(&r.e))
        if (row.text == "Snap to Gradient") editor_panel_click(&r.e, row.x + 1, row.y + 1, false);
    // Statue 1 is 22 ft along the axis; the nearest profile point is at 30 (8 away, against 12 for
    // the point at 10), so it moves to (30, 4) on the axis.
    EXPECT_NEAR(statues.list[1].position[0], 30, 1e-5);
    EXPECT_NEAR(statues.list[1].position[2], 4, 1e-5);
    // The angle pi/2 faces +x, along the axis from a to b.
    EXPECT_NEAR(statues.list[1].angle, 3.14159265f / 2, 1e-5);
    EXPECT_TRUE(r.e.modified);
}

namespace {
// Billboards, appended by copy and erased by index; removal is never refused here.
struct Billboards {
    std::vector<EditorBillboard> list;
};
int billboards_count(void* self) { return (int)((Billboards*)self)->list.size(); }
EditorBillboard billboards_get(void* self, int i) { return ((Billboards*)self)->list[(size_t)i]; }
int billboards_copy(void* self, int i, float x, float z) {
    Billboards* b = (Billboards*)self;
    EditorBillboard c = b->list[(size_t)i];
    c.position[0] = x, c.position[2] = z;
    b->list.push_back(c);
    return (int)b->list.size() - 1;
}
// Sets the given height of billboard i.
void billboards_height(void* self, int i, float h) { ((Billboards*)self)->list[(size_t)i].given_height = h; }
bool billboards_remove(void* self, int i) {
    Billboards* b = (Billboards*)self;
    b->list.erase(b->list.begin() + i);
    return true;
}
}  // namespace

// A press on a billboard selects it; a drag elsewhere lays copies of it
// no nearer than Spacing widths to each other; "Height" lifts the selected
// one; "x" removes the first within reach, searching on from the selected.
TEST(EditorBillboards, SelectLayCopiesLiftAndRemove) {
    Billboards boards;
    boards.list = {{{10, 0, 10}, 0, 4, 0.5f, "@objects/tree.png"}, {{30, 0, 30}, 0, 6, 1, "@objects/banner.png"}};
    EditorObjectOps ops{};
    ops.billboard_count = billboards_count, ops.billboard = billboards_get, ops.copy_billboard = billboards_copy;
    ops.set_billboard_height = billboards_height, ops.remove_billboard = billboards_remove, ops.self = &boards;
    EditorRig r(0, "", &ops);
    editor_set_mode(&r.e, EDIT_BILLBOARDS);
    auto text_shown = [&](const char* text) {
        for (const EditorPanelRow& row : editor_panel_rows(&r.e))
            if (row.text == text) return true;
        return false;
    };
    // With no billboard selected, the panel shows "[none]".
    EXPECT_TRUE(text_shown("[none]"));
    r.cursor_at(10, 10);
    editor_key(&r.e, KEY_MOUSE_LEFT, true);
    editor_tick(&r.e);
    editor_key(&r.e, KEY_MOUSE_LEFT, false);
    EXPECT_EQ(r.e.selected_billboard, 0);
    EXPECT_EQ(boards.list.size(), 2u);  // selecting lays nothing
    EXPECT_TRUE(text_shown("@objects/tree.png"));
    // The tree is 2 ft wide: at Spacing 1 a copy needs 2 ft of clear ground.
    r.cursor_at(14, 10);
    editor_key(&r.e, KEY_MOUSE_LEFT, true);
    // The first copy is laid at 14, 4 ft from the tree. 15 and 15.9 are within 2 ft of it and are
    // skipped, and 17 is 3 ft away, so a second copy is laid.
    for (float x : {14.0f, 15.0f, 15.9f, 17.0f}) {
        r.cursor_at(x, 10);
        editor_tick(&r.e);
    }
    editor_key(&r.e, KEY_MOUSE_LEFT, false);
    ASSERT_EQ(boards.list.size(), 4u);
    EXPECT_EQ(boards.list[2].position[0], 14);
    EXPECT_EQ(boards.list[3].position[0], 17);
    EXPECT_EQ(boards.list[3].texture, "@objects/tree.png");
    EXPECT_TRUE(r.e.modified);
    // Clicks the row starting with "Height", which changes the selected billboard, still entry 0.
    for (const EditorPanelRow& row : editor_panel_rows(&r.e))
        if (row.text.rfind("Height", 0) == 0) editor_panel_click(&r.e, row.x + 1, row.y + 1, false);
    EXPECT_EQ(boards.list[0].given_height, 0.25f);
    r.cursor_at(14, 10);
    // The search starts at the selected entry 0, which is out of reach, and removes the copy at
    // 14. The copy at 17 then moves down to index 2.
    editor_key(&r.e, 'x', true);
    ASSERT_EQ(boards.list.size(), 3u);
    EXPECT_EQ(boards.list[2].position[0], 17);
    EXPECT_EQ(r.e.selected_billboard, 0);
}
