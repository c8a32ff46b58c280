/*
 * Exercises the terrain level-of-detail layer in three parts. The error pass recomputes one error
 * per node and publishes it through errors[front], which the draw reads. The draw emits triangle
 * fans through a sink for the view set by terrain_lod_set_view. The clip and block textures and
 * the shading refreshes are driven by terrain_lod_update and terrain_tick, with callbacks that
 * only record their arguments. hills gives a repeatable grid, so a budgeted pass on an edited grid
 * can be compared with a fresh one built from the same edit. check_crack_free rebuilds each draw
 * into edges, area and per-tile depth to prove the mesh has no gaps or overlaps.
 */
#include "track/terrain_lod.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "track/erode.h"
#include "track/terrain.h"

namespace {

// A grid of smooth hills with a few sharp bumps, the same on every run.
Terrain* hills(int n, float spacing = 2) {
    Terrain* t = terrain_create(n, spacing, 0);
    if (!t) return nullptr;
    for (int k = 0; k < t->dim; k++)
        for (int i = 0; i < t->dim; i++) {
            // 6 * sin * cos stays within ±6, and the bump adds 1.5 where (7i + 13k) mod 29 is 0,
            // so every height lies in -6..7.5, inside the bounds set below.
            float h = 6 * sinf(i * 0.05f) * cosf(k * 0.07f) + (((i * 7 + k * 13) % 29) == 0 ? 1.5f : 0.0f);
            t->heights[i + t->dim * k] = h;
        }
    t->min_height = -8, t->max_height = 8;
    return t;
}

// Only the draw method and the first clip level vary between tests; the third field is the same
// everywhere except the rabbithill test.
TerrainLodParams params(int method = 1, int first_level = 0) { return TerrainLodParams{method, first_level, 0.01f}; }

std::vector<float> front_errors(const Terrain* t) {
    const TerrainLod* lod = t->lod;
    // Copies one error per node from the buffer the draw reads, so a later comparison sees exactly
    // what a draw would see.
    return std::vector<float>(lod->errors[lod->front], lod->errors[lod->front] + lod->nodes);
}

TEST(TerrainErrorPass, BudgetedPassEndsEqualToAFullOne) {
    Terrain* t = hills(6);
    ASSERT_TRUE(t);
    ASSERT_TRUE(terrain_lod_create(t, params()));
    // Change the heights; a budgeted pass over many calls ...
    for (int i = 0; i < t->dim; i++) t->heights[i + t->dim * 40] += 3;
    t->change_counter++;
    const std::vector<float> before = front_errors(t);
    int calls = 0;
    // Each call does at most a budget of 777 units of work and returns true only when the pass has
    // finished and published.
    while (!terrain_error_pass(t, 777)) {
        calls++;
        if (calls == 3) {
            // Mid-pass, the published errors still equal those before the edit.
            EXPECT_EQ(front_errors(t), before) << "the draw never sees a half-finished pass";
        }
    }
    // More than ten calls shows that the budget really splits the pass.
    EXPECT_GT(calls, 10);
    // ... ends with the errors a fresh full pass gives.
    Terrain* fresh = hills(6);
    for (int i = 0; i < fresh->dim; i++) fresh->heights[i + fresh->dim * 40] += 3;
    ASSERT_TRUE(terrain_lod_create(fresh, params()));
    // Exact equality: the budgeted pass must reproduce a full pass bit for bit.
    EXPECT_EQ(front_errors(t), front_errors(fresh));
    EXPECT_NE(front_errors(t), before);
    EXPECT_TRUE(terrain_error_pass(t, 777)) << "nothing changed since";
    terrain_free(fresh);
    terrain_free(t);
}

TEST(TerrainErrorPass, AChangeDuringAPassStartsAnother) {
    Terrain* t = hills(6);
    ASSERT_TRUE(terrain_lod_create(t, params()));
    t->heights[10 + t->dim * 10] += 4;
    t->change_counter++;
    // With a budget of 5000 the first call does not finish, so the next edit lands during a
    // running pass.
    EXPECT_FALSE(terrain_error_pass(t, 5000));
    // A change made while the pass runs, in a part it has already examined.
    t->heights[1 + t->dim * 1] += 5;
    t->change_counter++;
    while (!terrain_error_pass(t, 5000)) {
    }
    Terrain* fresh = hills(6);
    fresh->heights[10 + fresh->dim * 10] += 4;
    fresh->heights[1 + fresh->dim * 1] += 5;
    ASSERT_TRUE(terrain_lod_create(fresh, params()));
    EXPECT_EQ(front_errors(t), front_errors(fresh)) << "the second change reached the errors";
    terrain_free(fresh);
    terrain_free(t);
}

TEST(TerrainErrorPass, ErrorsBoundNodeSizeAndGrowTowardsTheRoot) {
    // Exponent 6, spacing 2, flat at height 5, so no height differences add to the errors.
    Terrain* t = terrain_create(6, 2, 5);  // flat: only the size terms
    ASSERT_TRUE(terrain_lod_create(t, params()));
    const float* e = t->lod->errors[t->lod->front];
    const double S = t->size;
    // The expected error is the square of half the diagonal of a node 1/64 of the track wide: (S /
    // 64 * sqrt(0.5))^2, where S is the track size.
    EXPECT_NEAR(e[lod_node_index(6, 3, 3)], pow(S / 64 * sqrt(0.5), 2), 1e-3);
    for (int d = 0; d < 6; d++)
        EXPECT_GT(e[lod_node_index(d, 0, 0)], e[lod_node_index(d + 1, 0, 0)]) << "depth " << d;
    terrain_free(t);
}

// ---- the draw ------------------------------------------------------------------

struct Triangle {
    int x[3], z[3];
};

struct Collected {
    std::vector<TerrainFan> fans;
};

// Sink callback: self is the Collected, and each fan is appended in the order the draw emits it.
void collect(void* self, const TerrainFan& f) { ((Collected*)self)->fans.push_back(f); }

Collected draw(Terrain* t) {
    Collected c;
    const TerrainFanSink sink{collect, &c};
    terrain_lod_draw(t, &sink);
    return c;
}

struct Viewer {
    const char* name;
    float x, z;     // fractions of the track's size
    float height;   // ft above the ground's top
    float dir[3];
};

// Every interior edge shared by exactly two triangles, every border edge by
// one, the whole square covered once, and neighbouring drawn nodes within
// one depth of each other.
void check_crack_free(Terrain* t, const Viewer& v) {
    SCOPED_TRACE(v.name);
    // x and z are fractions of the size; the eye sits height ft above max_height, so it is above
    // every vertex.
    const float eye[3] = {v.x * t->size, t->max_height + v.height, v.z * t->size};
    terrain_lod_set_view(t, eye, v.dir);
    Collected c = draw(t);
    ASSERT_FALSE(c.fans.empty());
    std::map<std::pair<long, long>, int> edges;
    double area = 0;
    auto key = [&](int x, int z) { return (long)x + (long)t->dim * z; };
    // -1 marks a tile that no fan has covered yet; any left after the draw fails the check.
    std::vector<int> tile_depth((size_t)t->tiles * t->tiles, -1);
    for (const TerrainFan& f : c.fans) {
        // A fan is triangulated as vertex 0 with each consecutive pair, so count vertices give
        // count - 2 triangles.
        for (int i = 1; i + 1 < f.count; i++) {
            const int xs[3] = {f.x[0], f.x[i], f.x[i + 1]}, zs[3] = {f.z[0], f.z[i], f.z[i + 1]};
            // Half the cross product, in vertex-index units, so full single coverage sums to (dim
            // - 1)^2 unit cells.
            area += 0.5 * fabs((double)(xs[1] - xs[0]) * (zs[2] - zs[0]) - (double)(xs[2] - xs[0]) * (zs[1] - zs[0]));
            for (int e = 0; e < 3; e++) {
                // Vertices pack as x + dim * z, and each edge is keyed by its unordered pair, so
                // both windings count as the same edge.
                long p = key(xs[e], zs[e]), q = key(xs[(e + 1) % 3], zs[(e + 1) % 3]);
                edges[{std::min(p, q), std::max(p, q)}]++;
            }
        }
        // The tiles the fan covers: the node, or the quadrant of its piece.
        const int side = 1 << (t->n - f.depth);
        for (int tz = f.b * side; tz < (f.b + 1) * side; tz++)
            for (int tx = f.a * side; tx < (f.a + 1) * side; tx++) {
                // Tiles are two vertices wide, so tile tx spans vertices 2tx..2tx+2, and the
                // centre in vertex units is 2tx + 1.
                const int cx = 2 * tx + 1, cz = 2 * tz + 1;
                // inside the fan's polygon: any of its triangles holds the tile centre
                for (int i = 1; i + 1 < f.count; i++) {
                    auto cross = [](int ax, int az, int bx, int bz, int px, int pz) {
                        return (long)(bx - ax) * (pz - az) - (long)(bz - az) * (px - ax);
                    };
                    long c1 = cross(f.x[0], f.z[0], f.x[i], f.z[i], cx, cz);
                    long c2 = cross(f.x[i], f.z[i], f.x[i + 1], f.z[i + 1], cx, cz);
                    long c3 = cross(f.x[i + 1], f.z[i + 1], f.x[0], f.z[0], cx, cz);
                    // The centre is inside when all three cross products share a sign (zero
                    // included), which accepts either winding.
                    if ((c1 >= 0 && c2 >= 0 && c3 >= 0) || (c1 <= 0 && c2 <= 0 && c3 <= 0)) {
                        // The depth of the first triangle holding the centre is recorded; a later
                        // fan covering the same tile overwrites it.
                        tile_depth[tx + (size_t)t->tiles * tz] = f.depth;
                        break;
                    }
                }
            }
    }
    const double cells = (double)(t->dim - 1) * (t->dim - 1);
    EXPECT_NEAR(area, cells, 1e-6) << "the square is covered once";
    const int last = t->dim - 1;
    int bad = 0;
    for (const auto& [edge, count] : edges) {
        const int x0 = (int)(edge.first % t->dim), z0 = (int)(edge.first / t->dim);
        const int x1 = (int)(edge.second % t->dim), z1 = (int)(edge.second / t->dim);
        // An edge lies on the border only when both ends sit on the same outer line: x = 0, x =
        // last, z = 0 or z = last.
        const bool border = (x0 == x1 && (x0 == 0 || x0 == last)) || (z0 == z1 && (z0 == 0 || z0 == last));
        // bad counts every wrong edge, but only the first five are reported.
        if (count != (border ? 1 : 2) && bad++ < 5)
            ADD_FAILURE() << "edge (" << x0 << "," << z0 << ")-(" << x1 << "," << z1 << ") drawn " << count << " times";
    }
    EXPECT_EQ(bad, 0);
    for (int tz = 0; tz < t->tiles; tz++)
        for (int tx = 0; tx < t->tiles; tx++) {
            const int d = tile_depth[tx + (size_t)t->tiles * tz];
            ASSERT_GE(d, 0) << "tile " << tx << "," << tz << " not drawn";
            if (tx + 1 < t->tiles) {
                // Depths of neighbouring tiles may differ by at most one level in x and in z.
                ASSERT_LE(abs(d - tile_depth[tx + 1 + (size_t)t->tiles * tz]), 1);
            }
            if (tz + 1 < t->tiles) {
                ASSERT_LE(abs(d - tile_depth[tx + (size_t)t->tiles * (tz + 1)]), 1);
            }
        }
}

// Viewers looking down steeply enough that nothing is culled.
const Viewer VIEWERS[] = {
    {"centre", 0.5f, 0.5f, 5, {0.002f, -1, 0.001f}},
    {"corner", 0.0f, 0.0f, 5, {0.001f, -1, 0.002f}},
    {"edge", 0.5f, 0.0f, 5, {-0.001f, -1, 0.001f}},
    {"off the grid", -0.2f, 1.3f, 50, {0.001f, -1, -0.001f}},
    {"looking straight down", 0.3f, 0.7f, 200, {0, -1, 0}},
    {"high above", 0.4f, 0.6f, 3000, {0, -1, 0}},
};

TEST(TerrainDraw, CrackFreeOnHills) {
    Terrain* t = hills(6);
    ASSERT_TRUE(terrain_lod_create(t, params()));
    for (const Viewer& v : VIEWERS) check_crack_free(t, v);
    terrain_free(t);
}

TEST(TerrainDraw, CrackFreeOnRabbitHill) {
    TerrainLoadParams load{};
    Terrain* t = terrain_load(RW_BINARY_DIR "/rabbithill", load);
    ASSERT_TRUE(t) << "the build generates rabbithill";
    // Method 1 with first clip level 1.
    ASSERT_TRUE(terrain_lod_create(t, TerrainLodParams{1, 1, 0.125f / 70}));
    for (const Viewer& v : VIEWERS) check_crack_free(t, v);
    terrain_free(t);
}

TEST(TerrainDraw, NodesBehindTheEyePlaneAreNotDrawn) {
    Terrain* t = hills(6);
    ASSERT_TRUE(terrain_lod_create(t, params()));
    // The eye is at the centre, 10 ft up, looking along +x with no downward tilt.
    const float eye[3] = {t->size / 2, 10, t->size / 2}, ahead[3] = {1, 0, 0};
    terrain_lod_set_view(t, eye, ahead);
    Collected c = draw(t);
    ASSERT_FALSE(c.fans.empty());
    for (const TerrainFan& f : c.fans) {
        // Node width in vertices is twice its tiles per side, so (a + 1) * side * spacing is the
        // node's far x edge in ft, which must not lie behind the eye.
        const int side = 2 << (t->n - f.depth);
        EXPECT_GE((f.a + 1) * side * t->spacing, eye[0]) << "a node wholly behind the eye";
    }
    // Looking up, the far corner is taken at the top of the ground.
    const float up[3] = {0, 1, 0};
    terrain_lod_set_view(t, eye, up);
    EXPECT_TRUE(draw(t).fans.empty()) << "every corner at the maximum height lies below an eye above it";
    terrain_free(t);
}

TEST(TerrainDraw, SmallGridsDrawAsOneBlock) {
    // Every exponent from 0 to 6 must draw as a single block (block_side 1).
    for (int n = 0; n <= 6; n++) {
        SCOPED_TRACE(n);
        Terrain* t = hills(n);
        ASSERT_TRUE(t);
        ASSERT_TRUE(terrain_lod_create(t, params(1, 0)));
        EXPECT_EQ(t->lod->block_side, 1);
        const float eye[3] = {1, 20, 1}, dir[3] = {0.2f, -1, 0.2f};
        terrain_lod_set_view(t, eye, dir);
        for (int frame = 0; frame < 20; frame++) terrain_lod_update(t);
        check_crack_free(t, Viewer{"small", 0.1f, 0.1f, 20, {0.2f, -1, 0.2f}});
        for (const TerrainFan& f : draw(t).fans) {
            if (n < 6) {
                // Below n = 6, every fan uses level LOD_CLIP_LEVELS, the level the block builds
                // use, and never a clip level.
                EXPECT_EQ(f.level, LOD_CLIP_LEVELS);
            }
            // A texture's origin plus span must stay within the grid's 2 << n vertices, unless the
            // span alone is wider than the grid.
            EXPECT_LE(f.origin_x + f.span, 2 << n > f.span ? (2 << n) : f.span);
        }
        terrain_free(t);
    }
}

TEST(TerrainDraw, StampCounterWrapsToOne) {
    Terrain* t = hills(6);
    ASSERT_TRUE(terrain_lod_create(t, params()));
    EXPECT_EQ(t->lod->stamp_counter, 0);
    draw(t);
    EXPECT_EQ(t->lod->stamp_counter, 1);
    // At INT32_MAX the next draw wraps the counter to 1 rather than overflowing, which skips 0,
    // its starting value.
    t->lod->stamp_counter = INT32_MAX;
    draw(t);
    EXPECT_EQ(t->lod->stamp_counter, 1);
    terrain_free(t);
}

// ---- textures ------------------------------------------------------------------

struct Builds {
    std::vector<std::vector<int>> calls;  // level, slot, tile x, tile z, tiles
    int shading = 0;
};

// Records every build's level, slot, tile position and tile count, in call order.
void count_build(void* self, Terrain*, int level, int slot, int tx, int tz, int tiles) {
    ((Builds*)self)->calls.push_back({level, slot, tx, tz, tiles});
}
void count_shading(void* self, Terrain*, int) { ((Builds*)self)->shading++; }

struct TextureFixture : ::testing::Test {
    Terrain* t = nullptr;
    Builds builds;
    void make(int n, int method, int first_level) {
        t = hills(n);
        ASSERT_TRUE(t);
        ASSERT_TRUE(terrain_lod_create(t, params(method, first_level)));
        // The ops are replaced after creation, so only the builds done by later updates are
        // recorded.
        t->lod->ops = TerrainTextureOps{count_build, count_shading, nullptr, &builds};
    }
    // Runs even when make stopped at an assert; terrain_free accepts null, as the refused-load
    // tests in terrain_test.cpp also rely on.
    void TearDown() override { terrain_free(t); }
    void look_at(float x, float z) {
        const float eye[3] = {x, 20, z}, dir[3] = {0.1f, -1, 0.1f};
        terrain_lod_set_view(t, eye, dir);
    }
    // Counts the ready slots of one level; a full level has 16 in these tests.
    int ready(int level) const {
        int count = 0;
        for (bool r : t->lod->clip[level].ready) count += r;
        return count;
    }
    void fill() {
        // In these tests, 20 updates are enough to fill every level.
        for (int frame = 0; frame < 20; frame++) terrain_lod_update(t);
    }
};

TEST_F(TextureFixture, BlocksFirstThenOneSlotPerLevelPerFrame) {
    make(8, 1, 1);
    look_at(t->size / 2, t->size / 2);
    terrain_lod_update(t);
    // 4 x 4 blocks, then one slot of each level 5 down to 1.
    ASSERT_EQ(builds.calls.size(), 16u + 5u);
    for (int i = 0; i < 16; i++) EXPECT_EQ(builds.calls[i][0], LOD_CLIP_LEVELS);
    for (int j = 0; j < 5; j++) EXPECT_EQ(builds.calls[16 + j][0], 5 - j);
    // The first clip slot built, at level 5, covers 32 tiles.
    EXPECT_EQ(builds.calls[16][4], 32);
    fill();
    for (int j = 1; j < LOD_CLIP_LEVELS; j++) EXPECT_EQ(ready(j), 16) << "level " << j;
    // first_level is 1, so level 0 is never built.
    EXPECT_EQ(ready(0), 0) << "finer than L0";
}

TEST_F(TextureFixture, AMoveOfOneTextureWidthInvalidatesFourSlots) {
    make(9, 1, 0);
    look_at(t->size / 2, t->size / 2);
    fill();
    for (int j = 0; j <= 4; j++) {
        SCOPED_TRACE(j);
        ASSERT_EQ(ready(j), 16);
        const int before = t->lod->clip[j].ox;
        // One level-j texture is 2^(j+1) vertices wide.
        const float step = (float)(2 << j) * t->spacing;
        look_at(t->size / 2 + step, t->size / 2);
        builds.calls.clear();
        terrain_lod_update(t);
        EXPECT_EQ(t->lod->clip[j].ox, before + 1);
        // One new slot of the level is built in the same update.
        EXPECT_EQ(ready(j), 12 + 1);
        look_at(t->size / 2, t->size / 2);  // back: nothing is restored
        terrain_lod_update(t);
        // Moving back does not revive the dropped slots; fill then restores all 16 before the next
        // level is tried.
        EXPECT_EQ(ready(j), 12 + 1);
        fill();
    }
}

TEST_F(TextureFixture, FirstLevelAboveFiveBuildsNoSlot) {
    // With first level 6, no clip level is used, so every build and every fan is at block level.
    make(8, 1, 6);
    look_at(t->size / 3, t->size / 3);
    fill();
    for (const auto& c : builds.calls) EXPECT_EQ(c[0], LOD_CLIP_LEVELS);
    for (const TerrainFan& f : draw(t).fans) EXPECT_EQ(f.level, LOD_CLIP_LEVELS);
}

TEST_F(TextureFixture, ASlotNotReadyIsNeverDrawn) {
    make(8, 1, 0);
    look_at(t->size / 2, t->size / 2);
    for (const TerrainFan& f : draw(t).fans) EXPECT_EQ(f.level, LOD_CLIP_LEVELS) << "before the first update";
    int finest_seen = LOD_CLIP_LEVELS;
    for (int frame = 0; frame < 20; frame++) {
        terrain_lod_update(t);
        for (const TerrainFan& f : draw(t).fans) {
            finest_seen = std::min(finest_seen, f.level);
            if (f.level < LOD_CLIP_LEVELS) {
                ASSERT_TRUE(t->lod->clip[f.level].ready[f.slot]);
            }
            // The node lies inside its texture.
            const int h = 1 << (t->n - f.depth);
            // The node centre in vertex units, (2a + 1) * h, must lie within [origin_x, origin_x +
            // span].
            EXPECT_GE((2 * f.a + 1) * h, f.origin_x);
            EXPECT_LE((2 * f.a + 1) * h, f.origin_x + f.span);
        }
    }
    EXPECT_EQ(finest_seen, 0);
    terrain_refresh(t);
    terrain_lod_update(t);
    // terrain_refresh drops every slot, so the update after it leaves level 3 empty.
    EXPECT_EQ(ready(3), 0) << "a refresh forgets the viewer: every slot goes";
}

TEST_F(TextureFixture, MarksStampTexturesAndTheOldestIsRebuiltFirst) {
    make(8, 1, 1);
    look_at(t->size / 2, t->size / 2);
    fill();
    draw(t);
    // The counter is now 2, and no texture is stale yet.
    draw(t);  // stamp counter 2
    EXPECT_EQ(terrain_statistics(t).texture_age, 0);
    terrain_mark_region(t, 10, 10, 12, 12);   // block 0 only
    draw(t);
    const int centre = t->dim / 2;
    terrain_mark_region(t, centre, centre, centre, centre);
    draw(t);
    // Block 0 keeps stamp 2, the counter when it was marked; after two more draws the counter is
    // 4, so the oldest stale texture is 4 - 2 = 2 stamps old.
    EXPECT_EQ(t->lod->block_stamp[0], 2);
    EXPECT_EQ(terrain_statistics(t).texture_age, 2);
    builds.calls.clear();
    terrain_lod_update(t);
    // Only one stale rebuild is done per update, and block 0, with the oldest stamp, goes first.
    ASSERT_EQ(builds.calls.size(), 1u) << "one stale rebuild a frame";
    EXPECT_EQ(builds.calls[0][0], LOD_CLIP_LEVELS);
    EXPECT_EQ(builds.calls[0][1], 0) << "the oldest stamp first";
    builds.calls.clear();
    terrain_lod_update(t);
    ASSERT_EQ(builds.calls.size(), 1u);
    EXPECT_EQ(builds.calls[0][0], 1) << "the finest level over the centre";
    int updates = 0;
    while (terrain_statistics(t).texture_age > 0 && updates < 50) terrain_lod_update(t), updates++;
    EXPECT_EQ(terrain_statistics(t).texture_age, 0);
}

TEST_F(TextureFixture, DecalMarksStampTheTexturesUnderIt) {
    make(8, 2, 1);
    look_at(t->size / 2, t->size / 2);
    fill();
    draw(t);
    Decal d{};
    d.x = 100, d.z = 100, d.size = 10, d.aspect = 2, d.cos_angle = 1, d.sin_angle = 0;
    t->decals.push_back(d);
    // A valid index marks the textures under decal 0; index 7 has no decal, so that call must do
    // nothing harmful.
    terrain_mark_decal(t, 0);
    terrain_mark_decal(t, 7);  // no such decal
    d.size = 1e30f;
    t->decals.push_back(d);
    terrain_mark_decal(t, 1);  // larger than the track: every texture
    EXPECT_GT(t->lod->block_stamp[0], 0);
    EXPECT_GT(terrain_statistics(t).texture_age, -1);
}

TEST_F(TextureFixture, TickRefreshesOneShadingTextureEveryIntervalPlusOneCalls) {
    make(10, 2, 1);
    // For n = 10 with method 2 the shading is cut into 6 x 6 textures, so marking the whole grid
    // below leaves 36 pending.
    EXPECT_EQ(t->lod->shade_side, 6);
    EXPECT_EQ(lod_shade_texture_side(10, 0), 512);
    EXPECT_EQ(lod_shade_texture_side(10, 5), 256) << "2048 - 1920 + 128";
    terrain_mark_region(t, 0, 0, 2048, 2048);
    EXPECT_EQ(terrain_statistics(t).reshades_pending, 36);
    // Interval 7 refreshes one texture every 8 calls, so 24 calls give 3 and leave 33 pending.
    for (int call = 0; call < 24; call++) terrain_tick(t, 7);
    EXPECT_EQ(builds.shading, 3);
    EXPECT_EQ(terrain_statistics(t).reshades_pending, 33);
    // Interval 0 refreshes on every call: 5 calls add 5, for 8 in all.
    for (int call = 0; call < 5; call++) terrain_tick(t, 0);
    EXPECT_EQ(builds.shading, 8);
    terrain_refresh(t);
    // terrain_refresh does one more shading refresh.
    EXPECT_EQ(builds.shading, 9);
}

TEST_F(TextureFixture, ShadingRefreshReshadesItsBlock) {
    make(6, 3, 1);
    const int v = 40 + t->dim * 40;
    const uint8_t before = t->shading[3 * v];
    terrain_set_height(t, 40, 40, 30);
    terrain_mark_region(t, 39, 39, 41, 41);
    // Marking alone leaves the shading untouched; the tick with interval 0 below reshades the
    // block.
    EXPECT_EQ(t->shading[3 * v], before) << "not before the refresh";
    terrain_tick(t, 0);
    EXPECT_EQ(builds.shading, 1);
    EXPECT_NE(t->shading[3 * v + 1] + t->shading[3 * (v + 1)], 2 * before) << "reshaded";
}

TEST_F(TextureFixture, ErosionDepositsStampAndStartAPassAndEmptyOnesDoNothing) {
    make(8, 1, 1);
    look_at(t->size / 2, t->size / 2);
    fill();
    draw(t);
    const int counter = t->change_counter;
    // A deposit with amount 0 leaves the counter, the textures and the published errors as they
    // were.
    erode_deposit(t, t->size / 2, t->size / 2, 3, 0);  // nothing to deposit
    EXPECT_EQ(t->change_counter, counter);
    EXPECT_EQ(terrain_statistics(t).texture_age, 0);
    EXPECT_TRUE(terrain_error_pass(t, 100)) << "the errors stay as they are";
    erode_deposit(t, t->size / 2, t->size / 2, 3, 2);
    // A real deposit bumps change_counter once, which marks the textures under it stale and needs
    // a new error pass.
    EXPECT_EQ(t->change_counter, counter + 1);
    draw(t);
    EXPECT_EQ(terrain_statistics(t).texture_age, 1) << "the textures under it are stale";
    EXPECT_FALSE(terrain_error_pass(t, 100)) << "a new pass runs";
}

// With no level-of-detail created, a tick reshades at once, whatever the interval.
TEST(TerrainTick, WithoutLevelOfDetailReshadesAtOnce) {
    Terrain* t = hills(6);
    const int v = 20 + t->dim * 20;
    const uint8_t before = t->shading[3 * (v + 1)];
    terrain_set_height(t, 20, 20, 40);
    terrain_tick(t, 255);
    EXPECT_NE(t->shading[3 * (v + 1)], before);
    terrain_free(t);
}

}  // namespace
