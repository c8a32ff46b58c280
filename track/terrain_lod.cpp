// The ground's level of detail: error pass, active nodes and fans, clipmap
// windows and stamps, shading-texture dirty bits, ticks and marks.
#include "track/terrain_lod.h"

#include <limits.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "base/alloc.h"
#include "track/terrain.h"
#include "track/terrain_local.h"

// Nodes are numbered depth by depth, root first: the (4^depth - 1) / 3 nodes of shallower depths
// come before a depth, then its 2^depth x 2^depth nodes row by row, a along x. Depth 1, a = 1, b =
// 1 gives 1 + 2 + 1 = 4, so the depth-1 nodes take indices 1..4.
long lod_node_index(int depth, int a, int b) {
    return ((1L << (2 * depth)) - 1) / 3 + ((long)b << depth) + a;
}

// Shading textures per side: 384 vertices each, at least one for small grids.
int lod_shade_side(int n) {
    // The root square is 2^(n+1) cells wide and 384 is 3 x 128, so for n >= 6 this is that width
    // divided by 384, rounded up. For n = 10: 2048 / 128 = 16, (16 + 2) / 3 = 6, and 6 x 384 =
    // 2304 covers 2048. For n < 6 the first division gives 0, and the clamp makes the result 1.
    const int f = (((1 << (n + 1)) / 128) + 2) / 3;
    return f < 1 ? 1 : f;
}

// The vertices left from block p to the far edge, plus a margin on both sides, rounded up to a
// power of two. The cap of 512 is exactly one 384-vertex block with its two 64-vertex margins. For
// n = 10, p = 5: 2048 - 1920 + 128 = 256, so the last texture is 256 wide; p = 0 wants 2176 and
// gets 512.
int lod_shade_texture_side(int n, int p) {
    const int wanted = (1 << (n + 1)) - LOD_SHADE_BLOCK * p + 2 * LOD_SHADE_MARGIN;
    int side = 1;
    while (side < wanted && side < LOD_SHADE_MAX_SIDE) side <<= 1;
    return side;
}

// Clipmap levels are used only on grids of at least one block texture.
static int first_level(const TerrainLod* lod) { return lod->n < 6 ? LOD_CLIP_LEVELS : lod->params.first_level; }

// Replaces any earlier state and sizes every array from the grid exponent. t->lod is set only once
// all three allocations have succeeded. The full error pass runs last because terrain_error_pass
// reads t->lod.
bool terrain_lod_create(Terrain* t, const TerrainLodParams& params) {
    terrain_lod_free(t);
    TerrainLod* lod = new (std::nothrow) TerrainLod{};
    if (!lod) return false;
    lod->n = t->n;
    lod->params = params;
    // The negated comparison also catches NaN, so a detail that is NaN, zero, negative or infinite
    // becomes 1.
    if (!(lod->params.detail > 0) || !isfinite(lod->params.detail)) lod->params.detail = 1;
    // Nodes of depths 0..n: 1 + 4 + ... + 4^n.
    lod->nodes = ((1L << (2 * (t->n + 1))) - 1) / 3;
    lod->errors[0] = (float*)mem_alloc_zeroed(lod->nodes, sizeof(float));
    lod->errors[1] = (float*)mem_alloc_zeroed(lod->nodes, sizeof(float));
    // One bit per node, rounded up to whole bytes.
    lod->active = (uint8_t*)mem_alloc_zeroed((lod->nodes + 7) / 8, 1);
    if (!lod->errors[0] || !lod->errors[1] || !lod->active) {
        mem_free(lod->errors[0]);
        mem_free(lod->errors[1]);
        mem_free(lod->active);
        delete lod;
        return false;
    }
    // No viewer yet, so the first update treats the windows as invalid. The default direction (0,
    // 0, 1) and signs 7 agree, because set_view would set all three bits for that direction.
    lod->vx = lod->vz = LOD_FORGOTTEN;
    lod->dir[2] = 1;
    lod->signs = 7;
    // Blocks are 64 tiles wide, or as wide as the whole grid when it has fewer tiles. Every block
    // starts at -1, so the first update builds them all.
    lod->block_tiles = std::min((int)LOD_BLOCK_TILES, t->tiles);
    lod->block_side = t->tiles / lod->block_tiles;
    lod->block_stamp.assign((size_t)lod->block_side * lod->block_side, -1);
    lod->shade_side = lod_shade_side(t->n);
    lod->shade_dirty.assign((size_t)lod->shade_side * lod->shade_side, 0);
    t->lod = lod;
    terrain_error_pass_full(t);
    return true;
}

void terrain_lod_free(Terrain* t) {
    TerrainLod* lod = t->lod;
    if (!lod) return;
    // The renderer's state is released before the arrays are freed. Clearing t->lod afterwards
    // makes a second call return at once.
    if (lod->ops.release) lod->ops.release(lod->ops.self);
    mem_free(lod->errors[0]);
    mem_free(lod->errors[1]);
    mem_free(lod->active);
    delete lod;
    t->lod = nullptr;
}

// ---- the error pass ------------------------------------------------------------

// Corner heights of a node's square and the plane of one of its two
// triangles: height = base + along_x * u + along_z * v (u, v in vertices
// from the square's low corner). The square is split along the same diagonal
// as the grid's cells at its position.
struct NodeSquare {
    int x0, z0, side;  // low corner, side in grid cells
    bool main_diagonal;  // split from (0, 0) to (side, side)
};

static NodeSquare node_square(int n, int depth, int a, int b) {
    // A depth-d square is 2^(n+1-d) cells wide, so a depth-n square is two cells, one tile.
    // Diagonals alternate like a checkerboard: with n = 3, depth-1 node (1, 0) starts at (8, 0),
    // has side 8 and uses the other diagonal.
    const int side = 2 << (n - depth);
    return NodeSquare{a * side, b * side, side, ((a + b) & 1) == 0};
}

// Each plane passes through the three grid corners of its triangle; heights are row-major, at
// index x + dim * z.
static void triangle_plane(const Terrain* t, const NodeSquare& s, int which, double* base, double* gx, double* gz) {
    const float* h = t->heights;
    const int dim = t->dim, L = s.side;
    const double h00 = h[s.x0 + dim * s.z0], h10 = h[s.x0 + L + dim * s.z0];
    const double h01 = h[s.x0 + dim * (s.z0 + L)], h11 = h[s.x0 + L + dim * (s.z0 + L)];
    // Main diagonal: triangle 0 holds corners (0,0), (L,0) and (L,L); triangle 1 holds (0,0),
    // (0,L) and (L,L). At (L, L) triangle 0 gives h00 + (h10 - h00) + (h11 - h10) = h11.
    if (s.main_diagonal) {
        if (which == 0) *base = h00, *gx = (h10 - h00) / L, *gz = (h11 - h10) / L;  // u >= v
        else *base = h00, *gx = (h11 - h01) / L, *gz = (h01 - h00) / L;             // u <= v
    } else {
        // Other diagonal: triangle 0 holds the three corners around (0,0) and triangle 1 those
        // around (L,L). Triangle 1's base is therefore solved back from h11, and at (L, 0) it
        // gives h11 - gz L = h10.
        if (which == 0) *base = h00, *gx = (h10 - h00) / L, *gz = (h01 - h00) / L;  // u + v <= L
        else {                                                                      // u + v >= L
            *gx = (h11 - h01) / L, *gz = (h11 - h10) / L;
            *base = h11 - *gx * L - *gz * L;
        }
    }
}

// The columns u0..u1 of row v inside triangle `which`.
static void triangle_row(const NodeSquare& s, int which, int v, int* u0, int* u1) {
    // Both ends are inclusive, so vertices on the diagonal belong to both triangles. With L = 4
    // and the main diagonal, row 1 of triangle 0 spans u 1..4 and row 1 of triangle 1 spans u
    // 0..1.
    const int L = s.side;
    if (s.main_diagonal) *u0 = which == 0 ? v : 0, *u1 = which == 0 ? L : v;
    else *u0 = which == 0 ? 0 : L - v, *u1 = which == 0 ? L - v : L;
}

static float back_error(const TerrainLod* lod, int depth, int a, int b) {
    // Neighbours beyond the grid edge contribute 0. The buffer read is the one the running pass
    // writes, and it already holds the deeper depth, because the pass works from depth n toward
    // the root.
    if (a < 0 || b < 0 || a >= (1 << depth) || b >= (1 << depth)) return 0;
    return lod->errors[1 - lod->front][lod_node_index(depth, a, b)];
}

// The saturated error of a node from its deviation and the errors already
// written for the depth below.
static void store_error(Terrain* t, int d, int a, int b, double deviation) {
    TerrainLod* lod = t->lod;
    const double S = t->size;
    // The deviation divided by detail, plus t->size halved once per depth and multiplied by
    // sqrt(0.5). Squared, this is compared with the squared horizontal distance to the node's
    // centre in refine.
    double term = deviation / lod->params.detail + S * ldexp(1.0, -d) * sqrt(0.5);
    double e = term * term;
    // The deepest depth has no children, so saturation is skipped there.
    if (d < lod->n) {
        const int c = d + 1, a2 = 2 * a, b2 = 2 * b;
        double m = 0;
        // The eight depth-(d+1) nodes that border this node's four children, two along each side.
        const int around[8][2] = {{a2 - 1, b2}, {a2 - 1, b2 + 1}, {a2 + 2, b2}, {a2 + 2, b2 + 1},
                                  {a2, b2 - 1}, {a2 + 1, b2 - 1}, {a2, b2 + 2}, {a2 + 1, b2 + 2}};
        for (const auto& p : around) m = std::max(m, (double)back_error(lod, c, p[0], p[1]));
        // The error is raised to cover the neighbours' children plus a fixed multiple of the child
        // size, and to at least each child's own error. This keeps the active depths of neighbours
        // within one of each other, as draw_node assumes.
        double spread = sqrt(m) + S * 1.5826829301659018 * ldexp(1.0, -(d + 1));
        e = std::max(e, spread * spread);
        for (int k = 0; k < 4; k++) e = std::max(e, (double)back_error(lod, c, a2 + (k & 1), b2 + (k >> 1)));
    }
    // Capped below float's maximum so that huge values stay finite when narrowed.
    lod->errors[1 - lod->front][lod_node_index(d, a, b)] = (float)std::min(e, 1e38);
}

static void start_pass(TerrainLod* lod, int counter) {
    // A pass begins at the deepest depth, so every child's error exists before store_error reads
    // it for the parent.
    lod->pass_running = true;
    lod->pass_start_counter = counter;
    lod->pass_depth = lod->n;
    lod->pass_a = lod->pass_b = lod->pass_triangle = lod->pass_row = 0;
    lod->pass_partial = lod->pass_first = 0;
}

// The pass can resume: its position (depth, a, b, triangle, row) and its running maxima live in
// lod, so each call continues where the last one ran out of budget. While no pass runs and the
// change counter matches the one the last completed pass started from, the call returns true at
// once.
bool terrain_error_pass(Terrain* t, long budget) {
    TerrainLod* lod = t->lod;
    if (!lod) return true;
    if (!lod->pass_running) {
        if (lod->pass_done_once && t->change_counter == lod->done_counter) return true;
        start_pass(lod, t->change_counter);
    }
    const float* h = t->heights;
    const int dim = t->dim;
    while (budget > 0) {
        const int d = lod->pass_depth;
        const NodeSquare s = node_square(lod->n, d, lod->pass_a, lod->pass_b);
        double base, gx, gz;
        triangle_plane(t, s, lod->pass_triangle, &base, &gx, &gz);
        // Ten units are charged when a triangle starts; a call that resumes in the middle of a
        // triangle is not charged again.
        if (lod->pass_row == 0) budget -= 10;
        // Whole rows of the triangle; the pass may stop between any two.
        while (lod->pass_row <= s.side && budget > 0) {
            const int v = lod->pass_row;
            int u0, u1;
            triangle_row(s, lod->pass_triangle, v, &u0, &u1);
            // The row offset is computed in long so that dim * z cannot overflow int.
            const float* row = h + s.x0 + (long)dim * (s.z0 + v);
            // pass_partial carries the maximum over the rows already done, including rows done by
            // earlier calls.
            double worst = lod->pass_partial;
            const double plane_row = base + gz * v;
            for (int u = u0; u <= u1; u++) worst = std::max(worst, fabs(row[u] - (plane_row + gx * u)));
            lod->pass_partial = worst;
            budget -= u1 - u0 + 1;
            lod->pass_row++;
        }
        // Out of budget inside the triangle: stop between rows and resume here on the next call.
        if (lod->pass_row <= s.side) return false;
        // The triangle is done.
        lod->pass_row = 0;
        // The first triangle's deviation is kept in pass_first while the second triangle starts
        // again from zero.
        if (lod->pass_triangle == 0) {
            lod->pass_first = lod->pass_partial;
            lod->pass_partial = 0;
            lod->pass_triangle = 1;
            continue;
        }
        // The node's deviation is the larger of its two triangles' maxima.
        store_error(t, d, lod->pass_a, lod->pass_b, std::max(lod->pass_first, lod->pass_partial));
        lod->pass_triangle = 0;
        lod->pass_partial = lod->pass_first = 0;
        // Nodes advance along a first, then b, then move one depth coarser.
        if (++lod->pass_a < (1 << d)) continue;
        lod->pass_a = 0;
        if (++lod->pass_b < (1 << d)) continue;
        lod->pass_b = 0;
        if (--lod->pass_depth >= 0) continue;
        // Complete: the draw reads the new errors. The counter recorded is
        // the one the pass started from, so that changes made while it ran
        // start another pass.
        lod->front = 1 - lod->front;
        lod->done_counter = lod->pass_start_counter;
        lod->pass_done_once = true;
        lod->pass_running = false;
        // Returns false when the heights changed during the pass. The next call then starts a new
        // pass, since pass_running is now false and the counters differ.
        return t->change_counter == lod->done_counter;
    }
    return false;
}

void terrain_error_pass_full(Terrain* t) {
    if (!t->lod) return;
    // Each call gets a budget that no single pass uses up. The loop repeats only when changes made
    // during a pass call for another one.
    while (!terrain_error_pass(t, LONG_MAX / 2)) {
    }
}

// ---- the view and the draw -----------------------------------------------------

// Grid vertex of a world coordinate, kept far inside int range.
static int viewer_vertex(float coordinate, float inverse_spacing) {
    // NaN fails the first comparison and maps to the low bound. Values are held to plus or minus
    // 2^26 so that the offsets and shifts in window_start stay within int.
    const double v = floor((double)coordinate * inverse_spacing);
    if (!(v > -(1 << 26))) return -(1 << 26);
    return v > (1 << 26) ? 1 << 26 : (int)v;
}

void terrain_lod_set_view(Terrain* t, const float eye[3], const float dir[3]) {
    TerrainLod* lod = t->lod;
    if (!lod) return;
    for (int i = 0; i < 3; i++) lod->eye[i] = eye[i], lod->dir[i] = dir[i];
    lod->vx = viewer_vertex(eye[0], t->inverse_spacing);
    lod->vz = viewer_vertex(eye[2], t->inverse_spacing);
    // Bit 0 is x, bit 1 is y and bit 2 is z; each bit is set when that component of the direction
    // is not negative. culled uses these bits to pick a box corner.
    lod->signs = (dir[0] >= 0 ? 1 : 0) | (dir[1] >= 0 ? 2 : 0) | (dir[2] >= 0 ? 4 : 0);
}

static bool is_active(const TerrainLod* lod, int d, int a, int b) {
    return bit_get(lod->active, lod_node_index(d, a, b));
}

// Window start of a level of 2^(j+1)-vertex units around the viewer vertex,
// clamped to 0 .. count - 4 (0 when fewer than four fit).
static int window_start(int viewer, int j, int count) {
    // A level-j texture, like a depth n - j node, spans 2^(j+1) vertices. For viewer 10 and j = 0:
    // (10 - 1) >> 1 = 4, minus 1 gives 3, a window of textures 3..6 over vertices 6..14 with the
    // viewer in its middle. When count is below four, count - 4 is negative and the result is 0.
    const int start = ((viewer - (1 << j)) >> (j + 1)) - 1;
    return std::max(0, std::min(start, count - LOD_CLIP_SIDE));
}

static void refine(const Terrain* t, TerrainLod* lod, int d, int a, int b) {
    const long index = lod_node_index(d, a, b);
    // h is half the node's side in vertices, so (2a + 1) h is its centre vertex; the offsets to
    // the eye are horizontal only.
    const int h = 1 << (lod->n - d);
    const double cx = (2 * a + 1) * (double)h * t->spacing - lod->eye[0];
    const double cz = (2 * b + 1) * (double)h * t->spacing - lod->eye[2];
    // A node is active when its error exceeds the squared horizontal distance to its centre. An
    // error of 10000 ft^2 activates a node whose centre is 80 ft away (6400), but not one 120 ft
    // away (14400). Bits are only ever set here, so forced nodes stay active.
    if (lod->errors[lod->front][index] > cx * cx + cz * cz) bit_set(lod->active, index);
    // Children are examined only under an active node, down to depth n.
    if (d == lod->n || !bit_get(lod->active, index)) return;
    for (int k = 0; k < 4; k++) refine(t, lod, d + 1, 2 * a + (k & 1), 2 * b + (k >> 1));
}

static void mark_active(const Terrain* t, TerrainLod* lod) {
    const int n = lod->n;
    // Every draw starts from an empty set.
    memset(lod->active, 0, (lod->nodes + 7) / 8);
    // Depths 0..n-6 have squares of at least 128 cells and are always active, so no fan is drawn
    // by a node wider than 128 cells. Below n = 6, nothing is forced.
    if (n >= 6) bits_set_range(lod->active, 0, lod_node_index(n - 5, 0, 0) - 1);
    // Forced windows: near the viewer every node is at least as fine as the
    // clipmap texture over it.
    int fu0 = 0, fu1 = -1, fw0 = 0, fw1 = -1;  // the finer depth's window
    // Depth i's forced window is the 4 x 4 nodes around the viewer, on the same rows and columns
    // as clipmap level n - i's window, since both units are 2^(n-i+1) vertices wide.
    for (int i = n; i >= 1; i--) {
        const int j = n - i, count = 1 << i;
        int u0 = window_start(lod->vx, j, count), w0 = window_start(lod->vz, j, count);
        int u1 = std::min(u0 + 3, count - 1), w1 = std::min(w0 + 3, count - 1);
        if (i < n) {
            // If an edge of this window would fall exactly on the matching edge of the finer
            // window, the window grows by one node on that side. The coarser forced nodes thus
            // extend beyond the finer window.
            if (fu0 == 2 * u0) u0 = std::max(0, u0 - 1);
            if (fu1 == 2 * u1 + 1) u1 = std::min(u1 + 1, count - 1);
            if (fw0 == 2 * w0) w0 = std::max(0, w0 - 1);
            if (fw1 == 2 * w1 + 1) w1 = std::min(w1 + 1, count - 1);
        }
        for (int b = w0; b <= w1; b++)
            bits_set_range(lod->active, lod_node_index(i, u0, b), lod_node_index(i, u1, b));
        // Kept for the next, coarser depth.
        fu0 = u0, fu1 = u1, fw0 = w0, fw1 = w1;
    }
    // Error-driven activation comes last and only adds to the forced nodes.
    refine(t, lod, 0, 0, 0);
}

// Rim points around a centre at half-node offsets; even entries are edge
// midpoints, odd ones corners.
static const int RIM[8][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};

struct DrawPass {
    Terrain* t;
    TerrainLod* lod;
    const TerrainFanSink* sink;
};

// Tests the corner of the node's box (its square, from minimum to maximum height) that lies
// farthest along the view direction. If even that corner is behind the plane through the eye, the
// whole box is, and the subtree is skipped. Only that one plane is tested.
static bool culled(const DrawPass& p, int d, int a, int b) {
    const TerrainLod* lod = p.lod;
    const int side = 2 << (p.lod->n - d);
    const double x = (double)((lod->signs & 1) ? (a + 1) * side : a * side) * p.t->spacing;
    const double z = (double)((lod->signs & 4) ? (b + 1) * side : b * side) * p.t->spacing;
    const double y = (lod->signs & 2) ? p.t->max_height : p.t->min_height;
    const double dot = (x - lod->eye[0]) * lod->dir[0] + (y - lod->eye[1]) * lod->dir[1] + (z - lod->eye[2]) * lod->dir[2];
    return dot < 0;
}

// The texture a node is drawn with.
static void node_texture(const DrawPass& p, int d, int a, int b, TerrainFan* f) {
    const TerrainLod* lod = p.lod;
    const int n = lod->n;
    // A depth-d node's centre is (2a + 1) 2^(n-d), and a level-k texture spans 2^(k+1) vertices,
    // so from k = n - d up the node fits inside one texture. For n = 10, d = 8, a = 5, b = 3:
    // centre (44, 28), level 2 span 8, texture (5, 3), slot 13.
    const int cx = (2 * a + 1) << (n - d), cz = (2 * b + 1) << (n - d);  // centre vertex
    // Finer levels are tried first. A level is passed over when the texture lies outside its
    // window or has not been built. With no windows, or first_level at 6, the loop goes straight
    // to the blocks.
    for (int k = std::max(first_level(lod), n - d); k < LOD_CLIP_LEVELS && lod->have_window; k++) {
        const int span = 2 << k;
        const int X = cx / span, Z = cz / span;
        const LodClipLevel& level = lod->clip[k];
        if (X < level.ox || X > level.ox + 3 || Z < level.oz || Z > level.oz + 3) continue;
        const int slot = (Z & 3) * 4 + (X & 3);
        if (!level.ready[slot]) continue;
        f->level = k, f->slot = slot, f->span = span, f->origin_x = X * span, f->origin_z = Z * span;
        return;
    }
    const int span = 2 * lod->block_tiles;
    // Indices are clamped to the last block.
    const int X = std::min(cx / span, lod->block_side - 1), Z = std::min(cz / span, lod->block_side - 1);
    f->level = LOD_CLIP_LEVELS, f->slot = X + Z * lod->block_side, f->span = span;
    f->origin_x = X * span, f->origin_z = Z * span;
}

// Whether the node's edge midpoint at rim entry `r` (even) is drawn.
static bool midpoint_drawn(const DrawPass& p, int d, int a, int b, int r) {
    // A neighbour beyond the grid counts as drawn, so border edges keep their midpoints. Otherwise
    // the midpoint is drawn exactly when the same-depth neighbour across that edge is active, so
    // both sides of the edge agree.
    const int na = a + RIM[r][0], nb = b + RIM[r][1];
    if (na < 0 || nb < 0 || na >= (1 << d) || nb >= (1 << d)) return true;
    return is_active(p.lod, d, na, nb);
}

// Sends a fan over rim entries first..last (wrapping past 7).
static void send_fan(const DrawPass& p, int d, int a, int b, const bool drawn[8], int first, int last) {
    TerrainFan f;
    f.depth = d, f.a = a, f.b = b;
    node_texture(p, d, a, b, &f);
    // h is half the node's side; rim point e sits at the centre plus RIM[e] times h.
    const int h = 1 << (p.lod->n - d);
    const int cx = (2 * a + 1) * h, cz = (2 * b + 1) * h;
    f.x[0] = cx, f.z[0] = cz, f.count = 1;
    // first..last may run past 7 and wrap through & 7. The full fan 1..9 starts and ends on corner
    // 1, closing the ring: at most nine rim points, ten vertices with the centre.
    for (int r = first; r <= last; r++) {
        const int e = r & 7;
        if (!drawn[e]) continue;
        f.x[f.count] = cx + RIM[e][0] * h, f.z[f.count] = cz + RIM[e][1] * h;
        f.count++;
    }
    p.lod->polygons += f.count - 1;
    // Fans of fewer than three vertices, or with no sink or callback, are not sent, though the
    // polygon count has already moved.
    if (f.count >= 3 && p.sink && p.sink->fan) p.sink->fan(p.sink->self, f);
}

// Child offsets (dx, dz) in drawing order for the viewer's quadrant
// (bit 0: viewer at higher x, bit 1: at higher z); the viewer's child last.
static const int CHILD_ORDER[4][4][2] = {
    {{1, 1}, {0, 1}, {1, 0}, {0, 0}},
    {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
    {{1, 0}, {1, 1}, {0, 0}, {0, 1}},
    {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
};

// Maps a child's offsets to the rim entry of the node corner inside that child's quadrant; for
// example (0, 0) maps to 1, the (-1, -1) corner.
static int corner_of_child(int dx, int dz) {
    static const int corner[2][2] = {{1, 3}, {7, 5}};  // [dx][dz]: rim entry of the child's outer corner
    return corner[dx][dz];
}

static void draw_node(const DrawPass& p, int d, int a, int b) {
    // A culled node draws nothing, its children included.
    if (culled(p, d, a, b)) return;
    bool drawn[8];
    // Corners (odd entries) are always drawn; midpoints depend on the neighbours.
    for (int r = 0; r < 8; r++) drawn[r] = (r & 1) || midpoint_drawn(p, d, a, b, r);
    const int n = p.lod->n;
    int children = 0;
    if (d < n)
        for (int k = 0; k < 4; k++) children |= is_active(p.lod, d + 1, 2 * a + (k & 1), 2 * b + (k >> 1)) << k;
    // With no active child, one fan goes round the whole node.
    if (children == 0) {
        send_fan(p, d, a, b, drawn, 1, 9);
        return;
    }
    const int h = 1 << (n - d);
    const int cx = (2 * a + 1) * h, cz = (2 * b + 1) * h;
    // The viewer's quadrant picks the order in which children and pieces are sent, farthest first.
    const int side = (p.lod->vx >= cx ? 1 : 0) | (p.lod->vz >= cz ? 2 : 0);
    for (const auto& child : CHILD_ORDER[side]) {
        const int dx = child[0], dz = child[1];
        if (children & (1 << (dx + 2 * dz))) {
            draw_node(p, d + 1, 2 * a + dx, 2 * b + dz);
            continue;
        }
        // The quadrant's piece: from the edge midpoint before its corner to
        // the one after; a missing midpoint joins the triangle on its far
        // side to the piece that starts there (the neighbouring quadrant is
        // then inactive too, as errors differ by at most one depth).
        const int c = corner_of_child(dx, dz);
        // For child (0, 0), corner 1: with midpoints 0 and 2 both drawn, entries 0..2 make two
        // triangles. Without midpoint 0, the piece starts at corner 7 and takes the half of
        // quadrant (1, 0) up to it. That quadrant's piece then ends at corner 7, because its
        // midpoint 0 is missing, so the two pieces do not overlap.
        const int first = drawn[(c + 7) & 7] ? c - 1 : c - 2;
        const int last = drawn[(c + 1) & 7] ? c + 1 : c;
        // Eight is added so that first is never negative before the & 7 in send_fan.
        send_fan(p, d, a, b, drawn, first + 8, last + 8);
    }
}

void terrain_lod_draw(Terrain* t, const TerrainFanSink* sink) {
    TerrainLod* lod = t->lod;
    if (!lod) return;
    // Polygons are counted afresh on each draw, while the maximum persists.
    lod->polygons = 0;
    mark_active(t, lod);
    draw_node(DrawPass{t, lod, sink}, 0, 0, 0);
    lod->polygons_max = std::max(lod->polygons_max, lod->polygons);
    // Wraps from INT_MAX to 1, never to 0, because stamps use 0 for current textures and for
    // "nothing drawn yet".
    lod->stamp_counter = lod->stamp_counter == INT_MAX ? 1 : lod->stamp_counter + 1;
}

// ---- textures ------------------------------------------------------------------

bool lod_slot_tiles(const TerrainLod* lod, int level, int r, int c, int* tile_x, int* tile_z) {
    // Row r and column c give texture (ox + c, oz + r). A level-j texture covers 2^j tiles, so its
    // first tile is the texture index shifted left by j: level 2, ox = 3, c = 1 gives tile_x 16.
    // Returns false past the 2^(n-j) textures that a level has.
    const LodClipLevel& l = lod->clip[level];
    const int count = 1 << (lod->n - level);
    if (l.ox + c >= count || l.oz + r >= count) return false;
    *tile_x = (l.ox + c) << level, *tile_z = (l.oz + r) << level;
    return true;
}

static void build(Terrain* t, int level, int slot, int tile_x, int tile_z, int tiles) {
    const TerrainTextureOps& ops = t->lod->ops;
    // Without a build callback nothing happens here, but callers still mark the texture as built.
    if (ops.build) ops.build(ops.self, t, level, slot, tile_x, tile_z, tiles);
}

// Moves level j's window to the viewer: slots whose texture left the window
// lose their content.
static void move_window(TerrainLod* lod, int j) {
    LodClipLevel& l = lod->clip[j];
    // The number of level-j textures per side, at least one.
    const int count = std::max(1, 1 << std::max(0, lod->n - j));
    const int ox = window_start(lod->vx, j, count), oz = window_start(lod->vz, j, count);
    // A physical slot keeps its content only if it names the same texture in the old and new
    // windows. With old ox 5, new ox 6 and pc = 1: 5 + ((1 - 5) & 3) = 5, but 6 + ((1 - 6) & 3) =
    // 9, so the slot is cleared; pc = 2 gives 6 in both and is kept.
    for (int slot = 0; slot < LOD_CLIP_SLOTS; slot++) {
        const int pc = slot & 3, pr = slot >> 2;
        // The texture this slot holds in a window starting at o: o + ((p - o) mod 4).
        const bool same = lod->have_window && l.ox + ((pc - l.ox) & 3) == ox + ((pc - ox) & 3) &&
                          l.oz + ((pr - l.oz) & 3) == oz + ((pr - oz) & 3);
        // Cleared slots are not ready and carry no stale stamp.
        if (!same) l.ready[slot] = false, l.stamp[slot] = 0;
    }
    l.ox = ox, l.oz = oz;
}

void terrain_lod_update(Terrain* t) {
    TerrainLod* lod = t->lod;
    if (!lod) return;
    // Reset on each update; this file only records its maximum at the end.
    lod->texture_work = 0;
    // Every block marked -1 (all of them after create) is built in this one call, not rationed.
    for (int i = 0; i < (int)lod->block_stamp.size(); i++) {
        if (lod->block_stamp[i] != -1) continue;
        build(t, LOD_CLIP_LEVELS, i, (i % lod->block_side) * lod->block_tiles, (i / lod->block_side) * lod->block_tiles,
              lod->block_tiles);
        lod->block_stamp[i] = 0;
    }
    // A forgotten viewer clears have_window before the windows move, so every slot is discarded.
    // The update after a view is set also starts from scratch, because have_window is still false
    // when move_window runs.
    const bool forgotten = lod->vx == LOD_FORGOTTEN;
    if (forgotten) lod->have_window = false;
    for (int j = LOD_CLIP_LEVELS - 1; j >= 0; j--) move_window(lod, j);
    lod->have_window = !forgotten;
    const int l0 = first_level(lod);
    if (lod->have_window) {
        // From level 5 down to L0, each level builds at most one missing slot per update. Window
        // positions are visited row by row, skipping those past the grid.
        for (int j = LOD_CLIP_LEVELS - 1; j >= l0; j--) {
            LodClipLevel& l = lod->clip[j];
            for (int rc = 0; rc < LOD_CLIP_SLOTS; rc++) {
                int tx, tz;
                if (!lod_slot_tiles(lod, j, rc >> 2, rc & 3, &tx, &tz)) continue;
                // The physical slot of window row rc >> 2 and column rc & 3; node_texture reads
                // slots through the same mapping.
                const int slot = (((l.oz + (rc >> 2)) & 3) << 2) | ((l.ox + (rc & 3)) & 3);
                if (l.ready[slot]) continue;
                build(t, j, slot, tx, tz, 1 << j);
                l.ready[slot] = true, l.stamp[slot] = 0;
                break;
            }
        }
    }
    // The oldest stale texture: finer levels first, row by row, then blocks.
    int best = INT_MAX, best_level = -1, best_slot = 0, best_rc = 0;
    if (lod->have_window)
        for (int j = l0; j < LOD_CLIP_LEVELS; j++) {
            const LodClipLevel& l = lod->clip[j];
            for (int rc = 0; rc < LOD_CLIP_SLOTS; rc++) {
                const int slot = (((l.oz + (rc >> 2)) & 3) << 2) | ((l.ox + (rc & 3)) & 3);
                if (l.ready[slot] && l.stamp[slot] > 0 && l.stamp[slot] < best)
                    best = l.stamp[slot], best_level = j, best_slot = slot, best_rc = rc;
            }
        }
    for (int i = 0; i < (int)lod->block_stamp.size(); i++)
        if (lod->block_stamp[i] > 0 && lod->block_stamp[i] < best)
            best = lod->block_stamp[i], best_level = LOD_CLIP_LEVELS, best_slot = i;
    // Exactly one stale texture, block or clipmap, is rebuilt per update.
    if (best_level == LOD_CLIP_LEVELS) {
        const int i = best_slot;
        build(t, LOD_CLIP_LEVELS, i, (i % lod->block_side) * lod->block_tiles, (i / lod->block_side) * lod->block_tiles,
              lod->block_tiles);
        lod->block_stamp[i] = 0;
    } else if (best_level >= 0) {
        int tx = 0, tz = 0;
        if (lod_slot_tiles(lod, best_level, best_rc >> 2, best_rc & 3, &tx, &tz))
            build(t, best_level, best_slot, tx, tz, 1 << best_level);
        lod->clip[best_level].stamp[best_slot] = 0;
    }
    lod->texture_work_max = std::max(lod->texture_work_max, lod->texture_work);
}

// ---- marks ---------------------------------------------------------------------

// Stamps every texture whose vertices meet x0..x1, z0..z1 and is not stamped yet.
static void stamp_textures(TerrainLod* lod, int x0, int z0, int x1, int z1) {
    const int stamp = lod->stamp_counter;
    if (stamp == 0) return;  // nothing drawn yet: every texture is built anew
    // Block ranges start at (x0 - 1) / span, so a region that starts on a block's first vertex
    // also stamps the block to its left, which shares that edge. With span 128, x0 = 128 stamps
    // blocks 0 and 1; x0 = 0 gives 0 by truncation.
    const int span = 2 * lod->block_tiles;
    for (int q = std::max(0, (z0 - 1) / span); q <= std::min(lod->block_side - 1, z1 / span); q++)
        for (int p = std::max(0, (x0 - 1) / span); p <= std::min(lod->block_side - 1, x1 / span); p++) {
            int& s = lod->block_stamp[p + q * lod->block_side];
            // Only current textures take the stamp. An earlier stamp, the oldest change, is kept,
            // and -1 blocks are left waiting for their rebuild.
            if (s == 0) s = stamp;
        }
    if (!lod->have_window) return;
    for (int j = first_level(lod); j < LOD_CLIP_LEVELS; j++) {
        LodClipLevel& l = lod->clip[j];
        const int tspan = 2 << j;
        for (int rc = 0; rc < LOD_CLIP_SLOTS; rc++) {
            const int X = l.ox + (rc & 3), Z = l.oz + (rc >> 2);
            // Texture X covers vertices X tspan through (X + 1) tspan, ends included; slots with
            // no overlap are left alone.
            if (X * tspan > x1 || (X + 1) * tspan < x0 || Z * tspan > z1 || (Z + 1) * tspan < z0) continue;
            int& s = l.stamp[((Z & 3) << 2) | (X & 3)];
            if (s == 0) s = stamp;
        }
    }
}

void terrain_lod_mark_region(Terrain* t, int x0, int z0, int x1, int z1) {
    TerrainLod* lod = t->lod;
    if (!lod) return;
    // With methods 2 and 3, the region only marks its 384-vertex shading blocks dirty; the texture
    // stamps come later, when refresh_one_shading reshades the block. For example, x0 = 700, x1 =
    // 800 marks columns 1 and 2.
    if (lod->params.method == 2 || lod->params.method == 3) {
        const int last = lod->shade_side - 1;
        for (int q = std::min(z0 / LOD_SHADE_BLOCK, last); q <= std::min(z1 / LOD_SHADE_BLOCK, last); q++)
            for (int p = std::min(x0 / LOD_SHADE_BLOCK, last); p <= std::min(x1 / LOD_SHADE_BLOCK, last); p++)
                lod->shade_dirty[p + q * lod->shade_side] = 1;
        return;
    }
    stamp_textures(lod, x0, z0, x1, z1);
}

void terrain_mark_decal(Terrain* t, int index) {
    TerrainLod* lod = t->lod;
    if (!lod || index < 0 || index >= (int)t->decals.size()) return;
    const Decal& d = t->decals[index];
    // Half extents of the axis-aligned box around a rectangle size wide and size * aspect long,
    // turned by the decal's angle. At 90 degrees, c = 0 and s = 1, so hx = size / 2 and hz =
    // length / 2.
    const float c = fabsf(d.cos_angle), s = fabsf(d.sin_angle), length = d.size * d.aspect;
    const float hx = c * length / 2 + s * d.size / 2, hz = c * d.size / 2 + s * length / 2;
    const float last = (float)(t->dim - 1);
    auto vertex = [&](float world, bool up) {
        // Low edges round down and high edges round up, so the box only grows. NaN (v != v)
        // becomes 0, and results are clamped to the grid's vertices.
        const float v = (up ? ceilf(world * t->inverse_spacing) : floorf(world * t->inverse_spacing));
        return (int)std::clamp(v == v ? v : 0.0f, 0.0f, last);
    };
    stamp_textures(lod, vertex(d.x - hx, false), vertex(d.z - hz, false), vertex(d.x + hx, true),
                   vertex(d.z + hz, true));
}

// ---- shading textures and ticks ------------------------------------------------

static void refresh_one_shading(Terrain* t) {
    TerrainLod* lod = t->lod;
    // Methods other than 2 and 3 keep no shading blocks.
    if (lod->params.method != 2 && lod->params.method != 3) return;
    const int count = lod->shade_side * lod->shade_side;
    // Round robin from the cursor, for at most one full lap. Only the first dirty block found is
    // handled, and the cursor is left just past it.
    for (int step = 0; step < count; step++) {
        const int index = lod->shade_cursor;
        lod->shade_cursor = (lod->shade_cursor + 1) % count;
        if (!lod->shade_dirty[index]) continue;
        lod->shade_dirty[index] = 0;
        const int p = index % lod->shade_side, q = index / lod->shade_side;
        const int x0 = p * LOD_SHADE_BLOCK, z0 = q * LOD_SHADE_BLOCK;
        // Textures over the block are stamped stale first. Then the block plus a 64-vertex margin
        // on each side is reshaded, and the renderer uploads texture index p + q F.
        stamp_textures(lod, x0, z0, x0 + LOD_SHADE_BLOCK - 1, z0 + LOD_SHADE_BLOCK - 1);
        terrain_reshade_area(t, x0 - LOD_SHADE_MARGIN, z0 - LOD_SHADE_MARGIN,
                             x0 + LOD_SHADE_BLOCK + LOD_SHADE_MARGIN - 1, z0 + LOD_SHADE_BLOCK + LOD_SHADE_MARGIN - 1);
        if (lod->ops.upload_shading) lod->ops.upload_shading(lod->ops.self, t, index);
        return;
    }
}

void terrain_tick(Terrain* t, int interval) {
    if (!t) return;
    TerrainLod* lod = t->lod;
    if (!lod) {
        terrain_reshade(t);
        return;
    }
    (void)terrain_error_pass(t, LOD_ERROR_BUDGET);
    // An interval of 0 or less refreshes on every call.
    if (lod->tick_count >= interval) {
        refresh_one_shading(t);
        lod->tick_count = 0;
    } else {
        lod->tick_count++;
    }
}

void terrain_refresh(Terrain* t) {
    if (!t) return;
    if (!t->lod) {
        terrain_reshade(t);
        return;
    }
    terrain_error_pass_full(t);
    refresh_one_shading(t);
    t->lod->vx = t->lod->vz = LOD_FORGOTTEN;
}

TerrainStatistics terrain_statistics(const Terrain* t) {
    TerrainStatistics s{};
    const TerrainLod* lod = t ? t->lod : nullptr;
    // A null terrain, or one without level-of-detail state, gives all zeros.
    if (!lod) return s;
    s.polygons = lod->polygons, s.polygons_max = lod->polygons_max;
    s.texture_work = lod->texture_work, s.texture_work_max = lod->texture_work_max;
    int oldest = INT_MAX;
    if (lod->have_window)
        for (int j = first_level(lod); j < LOD_CLIP_LEVELS; j++)
            for (int slot = 0; slot < LOD_CLIP_SLOTS; slot++)
                if (lod->clip[j].ready[slot] && lod->clip[j].stamp[slot] > 0)
                    oldest = std::min(oldest, lod->clip[j].stamp[slot]);
    for (int stamp : lod->block_stamp)
        if (stamp > 0) oldest = std::min(oldest, stamp);
    // The age, in draws, of the oldest pending change among in-window ready slots and blocks;
    // blocks at -1 are not counted.
    s.texture_age = oldest == INT_MAX ? 0 : lod->stamp_counter - oldest;
    // Dirty entries are only ever 0 or 1, so the sum counts dirty blocks.
    for (uint8_t d : lod->shade_dirty) s.reshades_pending += d;
    return s;
}
