// The ground's level of detail, without OpenGL: the node-error quadtree and
// its budgeted error pass, the active nodes of a view and the crack-free fans
// they are drawn as, the clipmap windows, ready flags and stale stamps of the
// ground textures, the dirty bits of the shading textures, and the marks that
// ground changes leave. render/terrain_render.* draws the fans and builds the
// textures through the table of functions below; the frame loop ticks it.
// Units: grid vertices (vertex (x, z) at x * spacing, z * spacing ft), tiles
// of 2 x 2 cells; errors are squared horizontal distances in ft^2.
#pragma once
#include <stdint.h>

#include <vector>

struct Terrain;

enum {
    LOD_CLIP_LEVELS = 6,     // clipmap levels 0..5; level 6 names the block textures
    LOD_CLIP_SIDE = 4,       // textures per side of a level's window
    LOD_CLIP_SLOTS = 16,
    LOD_BLOCK_TILES = 64,    // tiles per side of a block texture
    LOD_SHADE_BLOCK = 384,   // vertices per side of a shading texture's block
    LOD_SHADE_MARGIN = 64,   // vertices of margin on each side of that block
    LOD_SHADE_MAX_SIDE = 512,
    LOD_ERROR_BUDGET = 8000, // units of error-pass work per tick
    LOD_FORGOTTEN = -1000000,  // viewer vertex after a refresh: every slot is rebuilt
};

// Builds the ground textures; the renderer's method fills it. Null entries
// do nothing (tests, headless use).
struct TerrainTextureOps {
    // One ground texture covering `tiles` x `tiles` tiles from tile (tile_x,
    // tile_z): clipmap `level` 0..5 and physical `slot` 0..15, or level 6 and
    // block index `slot`.
    void (*build)(void* self, Terrain* t, int level, int slot, int tile_x, int tile_z, int tiles);
    // Shading texture `index` (p + q * F) after its vertices were reshaded.
    void (*upload_shading)(void* self, Terrain* t, int index);
    void (*release)(void* self);  // the renderer's state goes with the Terrain
    void* self;
};

struct LodClipLevel {
    int ox, oz;                    // window origin in level-j textures
    bool ready[LOD_CLIP_SLOTS];    // by physical slot: texture (X, Z) lives in slot (Z & 3) * 4 + (X & 3)
    int stamp[LOD_CLIP_SLOTS];     // 0 current, else the stamp counter at the first change since its build
};

struct TerrainLodParams {
    int method;          // texture build method in effect, 1..3 (0: none, marks only stamp)
    int first_level;     // L0: finest clipmap level used; above 5 only block textures
    float detail;        // divisor of the geometric error (`terrain_detail`)
};

struct TerrainLod {
    int n;                   // grid exponent of the Terrain
    TerrainLodParams params;
    long nodes;              // (4^(n+1) - 1) / 3
    float* errors[2];        // owned; errors[front] is read by the draw
    int front;
    // Error pass: runs while the heights' change counter differs from the
    // counter the last completed pass started from.
    bool pass_running;
    bool pass_done_once;
    int pass_start_counter;  // the change counter when the running pass started
    int done_counter;        // the change counter when the last completed pass started
    int pass_depth, pass_a, pass_b, pass_triangle, pass_row;
    double pass_partial, pass_first;  // deviation so far of the triangle, and of the node's first triangle
    uint8_t* active;         // owned bits, one per node, rebuilt by every draw
    // Viewer.
    float eye[3], dir[3];
    int vx, vz;              // grid vertex of the eye, or LOD_FORGOTTEN
    int signs;               // bit 0: dir x >= 0, bit 1: y >= 0, bit 2: z >= 0
    bool have_window;        // clipmap windows are valid (false after load and refresh)
    LodClipLevel clip[LOD_CLIP_LEVELS];
    int block_side;          // block textures per side (1 for grids under 64 tiles)
    int block_tiles;         // tiles per side of a block
    std::vector<int> block_stamp;  // -1 rebuild at the next update, 0 current, else stamp
    int stamp_counter;       // 0 at load; after the first draw never 0
    // Shading textures (methods 2 and 3).
    int shade_side;          // F
    std::vector<uint8_t> shade_dirty;
    int shade_cursor;
    int tick_count;
    // Statistics.
    int polygons, polygons_max;
    int texture_work, texture_work_max;  // tiles plus decals composited this frame
    TerrainTextureOps ops;
};

// One fan of the ground: the centre vertex, then its rim points.
struct TerrainFan {
    int depth, a, b;
    int count;               // vertices, centre first; at most 10
    int x[10], z[10];        // grid vertices
    int level;               // 0..5 clipmap, 6 block texture
    int slot;                // physical slot, or block index
    int origin_x, origin_z;  // grid vertex at texture coordinate (0, 0)
    int span;                // grid vertices per texture side
};
struct TerrainFanSink {
    void (*fan)(void* self, const TerrainFan& fan);
    void* self;
};

struct TerrainStatistics {
    int polygons, polygons_max;
    int texture_work, texture_work_max;
    int texture_age;         // stamp counter minus the oldest positive stale stamp; 0 when none
    int reshades_pending;    // dirty shading textures
};

// Builds the level-of-detail state of a loaded Terrain (t->lod) and runs the
// error pass to completion. False when memory runs out (t->lod stays null).
[[nodiscard]] bool terrain_lod_create(Terrain* t, const TerrainLodParams& params);
// Frees t->lod, releasing the renderer's state first.
void terrain_lod_free(Terrain* t);

// Runs the error pass with `budget` units (10 per triangle examined plus one
// per height sample); true when no pass is left running.
bool terrain_error_pass(Terrain* t, long budget);
void terrain_error_pass_full(Terrain* t);

// The viewer for the next texture update and draw.
void terrain_lod_set_view(Terrain* t, const float eye[3], const float dir[3]);
// Marks the active nodes of the current view and sends the fans that draw
// the ground, back to front among siblings; counts polygons and advances
// the stamp counter.
void terrain_lod_draw(Terrain* t, const TerrainFanSink* sink);
// The texture step of a frame: rebuilds blocks marked -1, moves the clipmap
// windows, builds one new slot per level (5 down to L0) and one stale texture.
void terrain_lod_update(Terrain* t);

// Called once a frame after the ticks: the error pass with a budget of 8000
// units, then one shading refresh every interval + 1 calls. Without the
// level-of-detail state the marked shading is recomputed at once.
void terrain_tick(Terrain* t, int interval);
// Completes the error pass, refreshes one shading texture and forgets the
// viewer, so that every clipmap slot is rebuilt.
void terrain_refresh(Terrain* t);
// The level-of-detail part of `terrain_mark_region` (indices already clamped).
void terrain_lod_mark_region(Terrain* t, int x0, int z0, int x1, int z1);
// Stamps the ground textures under decal `index`'s footprint.
void terrain_mark_decal(Terrain* t, int index);

TerrainStatistics terrain_statistics(const Terrain* t);

// Helpers shared with the renderer and tests.
long lod_node_index(int depth, int a, int b);
int lod_shade_side(int n);            // F
int lod_shade_texture_side(int n, int p);  // side of shading texture row/column p
// The tiles of clipmap slot (r, c) of level j in the current window: false
// when it lies outside the grid.
bool lod_slot_tiles(const TerrainLod* lod, int level, int r, int c, int* tile_x, int* tile_z);
