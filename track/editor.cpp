/*
 * The track editor's model: it holds the heightmap shaped by stroke brushes, gradient profiles
 * that shape ground along an axis, the surface tile map, and decals. Timing gates, statues and
 * billboards are reached through the EditorObjectOps callbacks. Input comes through
 * editor_set_cursor and editor_key, editor_tick applies the held action, and editor_panel_rows
 * lays out the side panel that editor_panel_click hit-tests against the same rows. Height strokes
 * measure against `reference`, the heights at the last checkpoint, and each checkpoint pushes
 * heights, shading and normals into an undo ring. editor_start must run first.
 */
#include "track/editor.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "base/alloc.h"
#include "base/data_file.h"
#include "base/file_set.h"
#include "base/messages.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"

// Indexed by the EDIT_ mode number; the panel lists the modes in this order and marks the current
// one.
const char* const EDITOR_MODE_NAMES[EDIT_MODE_COUNT] = {
    "Raise",
    "Lower",
    "Smooth",
    "Smudge",
    "Snap",
    "Gradient Linear Paint",
    "Gradient Linear Add",
    "Gradient Radial Paint",
    "Gradient Radial Add",
    "Gradient Placement",
    "Gradient Edit",
    "Timing Gate",
    "Billboards",
    "Statues",
    "Tilemap Edit",
    "Decals",
};

static float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// ---- profiles ---------------------------------------------------------------------

static float segment_slope(const std::vector<ProfilePoint>& p, int i) {
    // A segment of zero or negative run counts as flat, so duplicate distances never divide by
    // zero.
    float run = p[i + 1].distance - p[i].distance;
    return run > 0 ? (p[i + 1].height - p[i].height) / run : 0;
}

// The segment flag belongs to the point that starts it. A point takes the mean of its two
// segments' slopes only between two curves. If only the incoming segment is a curve it takes the
// outgoing straight's slope, otherwise the incoming one's. Example: (0,0) straight to (10,5), then
// a curve to (20,5): at point 1 the incoming slope 0.5 is used.
float profile_slope(const std::vector<ProfilePoint>& p, int i) {
    const int n = (int)p.size();
    if (n < 2 || i < 0 || i >= n) return 0;
    if (i == 0) return segment_slope(p, 0);
    if (i == n - 1) return segment_slope(p, n - 2);
    const float in = segment_slope(p, i - 1), out = segment_slope(p, i);
    const bool in_curve = p[i - 1].curve, out_curve = p[i].curve;
    if (in_curve && out_curve) return (in + out) / 2;
    if (in_curve) return out;
    return in;
}

// Before the first point and from the last point on, the end heights are held. The search stops at
// the last segment at the latest. A straight segment interpolates linearly and a curve uses a
// cubic Hermite between the end heights. Example: straight (0,0)-(10,5) at x=4 gives u=0.4 and
// height 2.
float profile_height(const std::vector<ProfilePoint>& p, float x) {
    if (p.empty()) return 0;
    // The negated test also sends a NaN distance to the first height.
    if (!(x > p.front().distance)) return p.front().height;
    if (x >= p.back().distance) return p.back().height;
    int i = 0;
    while (i + 2 < (int)p.size() && x >= p[i + 1].distance) i++;
    const float run = p[i + 1].distance - p[i].distance;
    // A segment of zero length, from two points at one distance, answers with the later point's
    // height.
    if (!(run > 0)) return p[i + 1].height;
    const float u = (x - p[i].distance) / run;
    const float h0 = p[i].height, h1 = p[i + 1].height;
    if (!p[i].curve) return h0 + (h1 - h0) * u;
    // Slopes are per foot, but the Hermite basis runs over u from 0 to 1, so the tangents are
    // scaled by the run.
    const float m0 = profile_slope(p, i) * run, m1 = profile_slope(p, i + 1) * run;
    const float u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * h0 + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * h1 + (u3 - u2) * m1;
}

static float gradient_length(const Gradient& g) { return hypotf(g.b[0] - g.a[0], g.b[1] - g.a[1]); }

// Two straight points at height 0, from the start to the axis length. "Flatten", 'f' and releasing
// an unshaped gradient all reset to this.
void gradient_reset_profile(Gradient* g) {
    g->profile = {{0, 0, false}, {gradient_length(*g), 0, false}};
}

// ---- edinfo ------------------------------------------------------------------------

static bool all_finite(const float* v, int n) {
    for (int i = 0; i < n; i++)
        if (!isfinite(v[i])) return false;
    return true;
}

// Each add_gradient line starts a gradient and makes it the one later add_point lines extend, and
// type 1 marks a curve point. Lines with missing fields or non-finite numbers are skipped, as are
// points before any gradient. Points keep the order they are read in; they are not sorted by
// distance.
std::vector<Gradient> edinfo_parse(const char* text, size_t size) {
    std::vector<Gradient> out;
    int selected = -1;
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && text[end] != '\n') end++;
        // Lines are read up to 1000 characters; the rest of a longer line reads as the next.
        size_t stop = std::min(end, at + 999);
        std::string line(text + at, stop - at);
        // When the whole line fit, reading resumes after its newline; otherwise it resumes at the
        // cut, so the rest is parsed as a line of its own.
        at = stop == end ? end + 1 : stop;
        const char* s = line.c_str();
        if (strlen(s) != line.size()) continue;  // a NUL byte: not a line of ours
        while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\v' || *s == '\f') s++;
        // The keyword must be followed by whitespace, so longer words that start with it do not
        // match.
        if (strncmp(s, "add_gradient", 12) == 0 && isspace((unsigned char)s[12])) {
            float v[4];
            if (sscanf(s + 12, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4 || !all_finite(v, 4)) continue;
            Gradient g;
            g.a[0] = v[0], g.a[1] = v[1], g.b[0] = v[2], g.b[1] = v[3];
            out.push_back(g);
            selected = (int)out.size() - 1;
        } else if (strncmp(s, "add_point", 9) == 0 && isspace((unsigned char)s[9])) {
            int type;
            float v[2];
            if (selected < 0) continue;  // no gradient to add to yet
            if (sscanf(s + 9, "%d %f %f", &type, &v[0], &v[1]) != 3 || !all_finite(v, 2)) continue;
            out[selected].profile.push_back({v[0], v[1], type == 1});
        }
    }
    return out;
}

// Writes the form edinfo_parse reads. %f keeps six decimals, so values round-trip only to that
// precision.
std::string edinfo_format(const std::vector<Gradient>& gradients) {
    std::string text;
    char line[256];
    for (const Gradient& g : gradients) {
        snprintf(line, sizeof line, "add_gradient %f %f %f %f\n", g.a[0], g.a[1], g.b[0], g.b[1]);
        text += line;
        for (const ProfilePoint& p : g.profile) {
            snprintf(line, sizeof line, "add_point %d %f %f\n", p.curve ? 1 : 0, p.distance, p.height);
            text += line;
        }
    }
    return text;
}

// ---- view -----------------------------------------------------------------------------

float editor_visible_side(const Editor* e) { return e->t->size * exp2f(-e->p.zoom); }

// Both axes scale by the window height, so pixels are square and a wide window shows more ground
// in x. pan is the world point at the screen centre, and a height of 0 counts as 1.
void editor_screen_to_world(const Editor* e, float px, float py, float* x, float* z) {
    const float h = e->height > 0 ? (float)e->height : 1;
    const float side = editor_visible_side(e);
    *x = e->pan[0] + (px - (float)e->width / 2) / h * side;
    *z = e->pan[1] + (py - h / 2) / h * side;
}

// The inverse of editor_screen_to_world, with the same height guard.
void editor_world_to_screen(const Editor* e, float x, float z, float* px, float* py) {
    const float h = e->height > 0 ? (float)e->height : 1;
    const float side = editor_visible_side(e);
    *px = (x - e->pan[0]) / side * h + (float)e->width / 2;
    *py = (z - e->pan[1]) / side * h + h / 2;
}

// Half of 1% of the visible side, but at least 0.5 ft. Example: 1024 ft visible gives 5.12 ft.
float editor_pick_radius(const Editor* e) { return std::max(1.0f, 0.01f * editor_visible_side(e)) * 0.5f; }

// The panel radius is in pixels of window height. Example: radius 32 in an 800 px window showing
// 1024 ft gives 40.96 ft.
float editor_brush_radius(const Editor* e) {
    const float h = e->height > 0 ? (float)e->height : 1;
    return e->p.radius / h * editor_visible_side(e);
}

static void cursor_world(const Editor* e, float* x, float* z) {
    editor_screen_to_world(e, e->cursor[0], e->cursor[1], x, z);
}

// Sizes of zero or less keep the last known window size.
void editor_set_cursor(Editor* e, float x, float y, int width, int height) {
    e->cursor[0] = x, e->cursor[1] = y;
    if (width > 0) e->width = width;
    if (height > 0) e->height = height;
}

// ---- checkpoints and undo ------------------------------------------------------

static size_t vertex_count(const Terrain* t) { return (size_t)t->dim * t->dim; }

// Writes the slot at ring_index and then advances it. ring_count stops at EDITOR_UNDO_LEVELS, so
// once the ring is full the oldest slot is overwritten. Without a normal map the slot's normals
// are left empty.
static void store_slot(Editor* e) {
    Terrain* t = e->t;
    EditorUndoSlot& slot = e->ring[e->ring_index];
    const size_t n = vertex_count(t);
    slot.heights.assign(t->heights, t->heights + n);
    slot.shading.assign(t->shading, t->shading + 3 * n);
    if (t->normal_map) slot.normals.assign(t->normal_map, t->normal_map + 3 * n);
    else slot.normals.clear();
    e->ring_index = (e->ring_index + 1) % EDITOR_UNDO_LEVELS;
    if (e->ring_count < EDITOR_UNDO_LEVELS) e->ring_count++;
}

// Without a height change since the last checkpoint, only the status is reset. Otherwise the
// stroke reference becomes the current heights, shading is redone and an undo slot is pushed.
void editor_checkpoint(Editor* e) {
    e->status = "OK";
    if (!e->heights_changed) return;
    Terrain* t = e->t;
    e->reference.assign(t->heights, t->heights + vertex_count(t));
    terrain_reshade(t);
    store_slot(e);
    e->heights_changed = false;
}

// A pending change is checkpointed first, so the newest slot always holds the current ground, and
// undo restores the one before it. Example: editor_start stores slot 0 (count 1) and a stroke
// stores slot 1 (count 2, index 2). Undo then gives count 1 and index 1, and restores slot 0.
void editor_undo(Editor* e) {
    Terrain* t = e->t;
    if (t->is_locked) return;
    editor_checkpoint(e);
    // With one slot left, there is nothing older than the current ground.
    if (e->ring_count < 2) {
        e->status = "No more undo levels!";
        return;
    }
    e->ring_count--;
    e->ring_index = (e->ring_index + EDITOR_UNDO_LEVELS - 1) % EDITOR_UNDO_LEVELS;
    const EditorUndoSlot& slot = e->ring[(e->ring_index + EDITOR_UNDO_LEVELS - 1) % EDITOR_UNDO_LEVELS];
    const size_t n = vertex_count(t);
    memcpy(t->heights, slot.heights.data(), n * sizeof(float));
    e->reference = slot.heights;
    memcpy(t->shading, slot.shading.data(), 3 * n);
    // Normals are copied only when the slot recorded them for a grid of the same size.
    if (t->normal_map && slot.normals.size() == 3 * n) memcpy(t->normal_map, slot.normals.data(), 3 * n);
    // The height range is widened to the restored heights, never narrowed.
    for (size_t v = 0; v < n; v++) {
        t->min_height = std::min(t->min_height, t->heights[v]);
        t->max_height = std::max(t->max_height, t->heights[v]);
    }
    // The restored shape's triangle normals are not the undone shape's.
    terrain_heights_restored(t);
    t->change_counter++;
    // Every vertex may differ, so the whole grid is marked.
    terrain_mark_region(t, 0, 0, t->dim - 1, t->dim - 1);
    e->modified = true;
    e->heights_changed = false;
    e->status = "Undo!";
}

// The checkpoint makes the work done in the previous mode an undo level, and gives the new mode a
// fresh reference. Any drag in progress is dropped.
void editor_set_mode(Editor* e, int mode) {
    if (mode < 0 || mode >= EDIT_MODE_COUNT) return;
    editor_checkpoint(e);
    e->mode = mode;
    e->drag = 0;
}

// ---- start ------------------------------------------------------------------------

// The last index of the leading run of surfaces whose transition word names
// the entry itself as both its base and its other surface.
static int plain_surface_count(const Terrain* t) {
    int last = 0;
    const std::vector<TileInfo>& s = t->surfaces.entries;
    for (int i = 0; i < (int)s.size(); i++) {
        const int32_t w = s[i].transition;
        // A negative word has no transition. Bits 16..23 hold the base surface and bits 8..15 the
        // other one; the result becomes the highest Tile number the panel allows.
        if (w < 0 || ((w >> 16) & 0xff) != i || ((w >> 8) & 0xff) != i) break;
        last = i;
    }
    return last;
}

// The whole Editor is reset except save_fault, which is carried across the reset. The view is
// centred on the terrain, the stroke reference is set to the loaded heights, and gradients are
// read from the folder's "edinfo" file. The last gradient loaded is selected, or -1 when there are
// none.
void editor_start(Editor* e, Terrain* t, const char* folder, const EditorObjectOps* objects) {
    FileSetFault* fault = e->save_fault;
    *e = Editor{};
    e->save_fault = fault;
    e->t = t;
    e->folder = folder;
    if (objects) e->objects = *objects;
    e->pan[0] = e->pan[1] = t->size / 2;
    e->p.tile_max = plain_surface_count(t);
    e->reference.assign(t->heights, t->heights + vertex_count(t));
    size_t size = 0;
    // An empty folder name skips the file.
    char* text = folder[0] ? file_to_buffer(terrain_file_name(folder, "edinfo").c_str(), &size) : nullptr;
    if (text) {
        e->gradients = edinfo_parse(text, size);
        e->selected_gradient = (int)e->gradients.size() - 1;
        mem_free(text);
    }
    // The loaded state is the oldest undo level, so the first stroke can be undone.
    e->heights_changed = true;
    editor_checkpoint(e);
}

// ---- brushes -------------------------------------------------------------------------

// Height of the grid `h` at grid coordinates (u, v), on the grid coarsened to
// cells of `c` vertices, with the terrain's triangle rule.
static float coarse_height(const float* h, int dim, int c, double u, double v) {
    // Samples every c-th vertex. The coordinates are clamped to the coarse grid and the cell index
    // is kept inside it, so points on the far edge fall in the last cell. Each cell is split into
    // two triangles along a diagonal that alternates with the parity of i+k, and the answer is the
    // plane of the triangle holding the point.
    const int cells = (dim - 1) / c;
    double cu = u / c, cv = v / c;
    cu = cu < 0 ? 0 : (cu > cells ? cells : cu);
    cv = cv < 0 ? 0 : (cv > cells ? cells : cv);
    int i = (int)floor(cu), k = (int)floor(cv);
    if (i >= cells) i = cells - 1;
    if (k >= cells) k = cells - 1;
    if (i < 0) i = 0;
    if (k < 0) k = 0;
    double fu = cu - i, fv = cv - k;
    int b, o, r = k, q = k + 1;
    double l, m = fv;
    // Even cells measure l from the +x corner and odd cells from the -x corner, which flips the
    // diagonal. Example: c=1, cell (0,0), u=v=0.25 gives l=0.75 and m=0.25. That stays in the
    // first triangle: h(1,0) + 0.75*(h(0,0)-h(1,0)) + 0.25*(h(1,1)-h(1,0)).
    if ((i + k) & 1) b = i, o = i + 1, l = fu;
    else b = i + 1, o = i, l = 1 - fu;
    // Past the diagonal, the point is measured from the opposite corner of the other triangle.
    if (l + m > 1) {
        l = 1 - l, m = 1 - fv;
        std::swap(b, o);
        r = k + 1, q = k;
    }
    auto at = [&](int ci, int ck) { return (double)h[ci * c + (size_t)dim * (ck * c)]; };
    const double h0 = at(b, r);
    return (float)(h0 + l * (at(o, r) - h0) + m * (at(b, q) - h0));
}

// With a zero-length segment this is the distance to its start, so a single brush dab covers a
// disc.
static float segment_distance(float px, float pz, float x0, float z0, float x1, float z1) {
    const float dx = x1 - x0, dz = z1 - z0;
    const float len2 = dx * dx + dz * dz;
    float u = len2 > 0 ? ((px - x0) * dx + (pz - z0) * dz) / len2 : 0;
    u = clampf(u, 0, 1);
    return hypotf(px - (x0 + u * dx), pz - (z0 + u * dz));
}

// The editor's set-height: the terrain's (outside the grid and while locked
// nothing happens), and the track is modified.
static void set_height(Editor* e, int i, int k, float h) {
    if (e->t->is_locked) return;
    terrain_set_height(e->t, i, k, h);
    e->heights_changed = true;
    e->modified = true;
}

// Starts empty, with x1 = -1, so finish_step can tell a stroke that changed nothing.
struct Touched {
    int x0 = 1 << 30, z0 = 1 << 30, x1 = -1, z1 = -1;
    void add(int i, int k) {
        x0 = std::min(x0, i), z0 = std::min(z0, k), x1 = std::max(x1, i), z1 = std::max(z1, k);
    }
};

// The box is grown by one vertex on each side before marking, and the change counter moves only
// when something was touched. The status is set even when nothing changed.
static void finish_step(Editor* e, const Touched& touched) {
    e->status = "Update needed!";
    if (touched.x1 >= 0) {
        terrain_mark_region(e->t, touched.x0 - 1, touched.z0 - 1, touched.x1 + 1, touched.z1 + 1);
        e->t->change_counter++;
    }
}

// The mean of the reference heights within `radius` vertices (a disc), clipped at the grid's
// edges. Reading the reference, not the current heights, keeps the target the same for every tick
// of a stroke. Example: radius 1 in the interior averages the vertex and its 4 neighbours.
static float disc_mean(const Editor* e, int ci, int ck, int radius) {
    const int dim = e->t->dim;
    double sum = 0;
    int n = 0;
    for (int k = std::max(0, ck - radius); k <= std::min(dim - 1, ck + radius); k++)
        for (int i = std::max(0, ci - radius); i <= std::min(dim - 1, ci + radius); i++)
            if ((i - ci) * (i - ci) + (k - ck) * (k - ck) <= radius * radius) {
                sum += e->reference[i + (size_t)dim * k];
                n++;
            }
    return n ? (float)(sum / n) : e->reference[ci + (size_t)dim * ck];
}

static float smudge_mean(const Editor* e, float x, float z, float s) {
    const Terrain* t = e->t;
    float dx = e->smudge[0] - x, dz = e->smudge[1] - z;
    const float len = hypotf(dx, dz);
    if (len > 0) dx /= len, dz /= len;
    const float step = t->spacing / 2;
    const int samples = std::max(1, (int)std::min(4096.0f, s * 2));
    double sum = 0;
    for (int j = 0; j < samples; j++) {
        const float px = x + dx * step * j, pz = z + dz * step * j;
        sum += coarse_height(e->reference.data(), t->dim, 1, px * t->inverse_spacing, pz * t->inverse_spacing);
    }
    return (float)(sum / samples);
}

// The gradient's profile at a vertex, along its axis or around its start.
static float gradient_value(const Gradient& g, float x, float z, bool radial) {
    const float ax = g.b[0] - g.a[0], az = g.b[1] - g.a[1];
    const float len = hypotf(ax, az);
    const float px = x - g.a[0], pz = z - g.a[1];
    float along = len > 0 ? (px * ax + pz * az) / len : 0;
    // Linear: the profile at the projection onto the axis from a, so the profile is extruded
    // across the axis.
    if (!radial) return profile_height(g.profile, along);
    float r = hypotf(px, pz);
    // Example: axis along +x from the origin, point (-3,4): along is -3, so r is 4 rather than 5.
    // The shape is round in front of the start and a straight band behind it.
    if (along < 0 && len > 0) r = fabsf(px * az - pz * ax) / len;  // behind the start: distance from the axis
    return profile_height(g.profile, r);
}

// Vertices in the box around the stroke segment that lie within R of it get a falloff q. q is 1
// inside the focus radius F and falls by smoothstep to 0 at R. Example: R=10, F=5 and d=7.5 give
// u=0.5 and q=0.5. The strength s is 2 raised to the panel's Strength.
void editor_apply_brush(Editor* e, float x0, float z0, float x1, float z1) {
    Terrain* t = e->t;
    if (t->is_locked) return;
    if (e->mode == EDIT_TILEMAP) {
        editor_paint_tiles(e, x0, z0, x1, z1, editor_brush_radius(e), e->p.tile);
        return;
    }
    const bool gradient_mode = e->mode >= EDIT_GRADIENT_LINEAR_PAINT && e->mode <= EDIT_GRADIENT_RADIAL_ADD;
    // Gradient placement, gradient edit, the object modes and Snap do not brush.
    if (e->mode > EDIT_GRADIENT_RADIAL_ADD || e->mode == EDIT_SNAP) return;
    const Gradient* g = nullptr;
    if (gradient_mode) {
        if (e->selected_gradient < 0 || e->selected_gradient >= (int)e->gradients.size()) {
            e->status = "No gradient selected";
            return;
        }
        g = &e->gradients[e->selected_gradient];
    }
    const float R = editor_brush_radius(e);
    const float F = clampf(e->p.focus, 0, 1) * R;
    const float s = exp2f(e->p.strength);
    const float lo_x = std::min(x0, x1) - R, hi_x = std::max(x0, x1) + R;
    const float lo_z = std::min(z0, z1) - R, hi_z = std::max(z0, z1) + R;
    const int last = t->dim - 1;
    // World to grid index, clamped to 0..last; NaN maps to 0.
    auto index = [&](float w) {
        const float g = w * t->inverse_spacing;
        return !(g > 0) ? 0 : (g >= (float)last ? last : (int)g);
    };
    const int i0 = index(lo_x), i1 = std::min(last, index(hi_x) + 1);
    const int k0 = index(lo_z), k1 = std::min(last, index(hi_z) + 1);
    // The smoothing radius, in vertices, is the strength truncated to 1..1024. Example: Strength
    // 1.5 gives s of about 2.83 and a radius of 2.
    const int smooth_radius = (int)clampf(s, 1, 1024);
    Touched touched;
    for (int k = k0; k <= k1; k++) {
        for (int i = i0; i <= i1; i++) {
            const float x = (float)i * t->spacing, z = (float)k * t->spacing;
            const float d = segment_distance(x, z, x0, z0, x1, z1);
            if (!(d <= R)) continue;
            float q = 1;
            if (d > F && R > F) {
                const float u = (d - F) / (R - F);
                q = 1 - 3 * u * u + 2 * u * u * u;
            }
            const size_t v = i + (size_t)t->dim * k;
            // V is where the stroke wants the vertex relative to its reference height, not a step
            // per tick. Raise asks for S0 + s*q, however many ticks the button is held.
            const float S0 = e->reference[v], current = t->heights[v];
            float V = 0;
            switch (e->mode) {
            case EDIT_RAISE: V = s * q; break;
            case EDIT_LOWER: V = -s * q; break;
            case EDIT_SMOOTH: V = (disc_mean(e, i, k, smooth_radius) - S0) * q; break;
            case EDIT_SMUDGE: V = (smudge_mean(e, x, z, s) - S0) * q; break;
            case EDIT_GRADIENT_LINEAR_PAINT: V = (gradient_value(*g, x, z, false) - S0) * q; break;
            case EDIT_GRADIENT_LINEAR_ADD: V = gradient_value(*g, x, z, false) * q; break;
            case EDIT_GRADIENT_RADIAL_PAINT: V = (gradient_value(*g, x, z, true) - S0) * q; break;
            case EDIT_GRADIENT_RADIAL_ADD: V = gradient_value(*g, x, z, true) * q; break;
            }
            // Holding the brush never goes past the target.
            if (!(fabsf(V) > fabsf(current - S0))) continue;
            float h = S0 + V;
            // Gradient modes instead move from the current height by V times s (s capped at 1) on
            // each application, stopping at S0+V. Example: s=0.5 and V=4 give S0+2, then S0+4 on
            // the next pass.
            if (gradient_mode) {
                h = current + V * clampf(s, 0, 1);
                h = V > 0 ? std::min(h, S0 + V) : std::max(h, S0 + V);
            }
            // Raise Only never leaves a vertex below its reference height, and Lower Only never
            // leaves one above it.
            if (e->p.sub_mode == SUBMODE_RAISE_ONLY) h = std::max(h, S0);
            else if (e->p.sub_mode == SUBMODE_LOWER_ONLY) h = std::min(h, S0);
            // Unchanged or non-finite heights are not written and not counted as touched.
            if (h == current || !isfinite(h)) continue;
            set_height(e, i, k, h);
            touched.add(i, k);
        }
    }
    finish_step(e, touched);
}

// Takes the smallest level at which 2^level grid spacings reach the strength s, capped by t->n +
// 1. The c-by-c block of vertices holding the point is then set onto the reference's coarse
// triangles. Example: spacing 2 and s=8: 2 and 4 are below 8, 8 is not, so c=4.
void editor_snap(Editor* e, float x, float z) {
    Terrain* t = e->t;
    if (t->is_locked) return;
    const float s = exp2f(e->p.strength);
    int level = 0;
    while (level < t->n + 1 && exp2f((float)level) * t->spacing < s) level++;
    const int c = 1 << level;
    const int last = t->dim - 1;
    const float gx = x * t->inverse_spacing, gz = z * t->inverse_spacing;
    // A point off the grid, or NaN, changes nothing.
    if (!(gx >= 0 && gz >= 0 && gx <= (float)last && gz <= (float)last)) return;
    int ci = ((int)gx / c) * c, ck = ((int)gz / c) * c;
    // A block that would cross the far edge is moved back to end on it.
    if (ci + c > last) ci = last - c;
    if (ck + c > last) ck = last - c;
    Touched touched;
    for (int k = ck; k <= ck + c; k++)
        for (int i = ci; i <= ci + c; i++) {
            const float h = coarse_height(e->reference.data(), t->dim, c, i, k);
            const float current = t->heights[i + (size_t)t->dim * k];
            float target = h;
            const float S0 = e->reference[i + (size_t)t->dim * k];
            if (e->p.sub_mode == SUBMODE_RAISE_ONLY) target = std::max(h, S0);
            else if (e->p.sub_mode == SUBMODE_LOWER_ONLY) target = std::min(h, S0);
            if (target == current) continue;
            set_height(e, i, k, target);
            touched.add(i, k);
        }
    finish_step(e, touched);
}

// ---- tile map --------------------------------------------------------------------------

static uint32_t next_random(Editor* e) {
    // A linear congruential step. The low 8 bits are dropped because in this kind of generator
    // they repeat with short periods.
    e->random = e->random * 1664525u + 1013904223u;
    return e->random >> 8;
}

static int32_t transition_word(const Terrain* t, int surface) {
    if (surface < 0 || surface >= (int)t->surfaces.entries.size()) return TRANSITION_UNKNOWN;
    return t->surfaces.entries[surface].transition;
}

// The surface shown at each corner of a tile: bit 1 +x+z, 2 -x+z, 4 +x-z, 8 -x-z.
static void corner_surfaces(const Terrain* t, int surface, int out[4]) {
    const int32_t w = transition_word(t, surface);
    for (int c = 0; c < 4; c++) out[c] = surface;
    if (w < 0) return;
    const int base = (w >> 16) & 0xff, other = (w >> 8) & 0xff;
    for (int c = 0; c < 4; c++) out[c] = (w & (1 << c)) ? other : base;
}

// The first entry whose four corners show exactly these surfaces, or -1.
static int entry_with_corners(const Terrain* t, const int corners[4]) {
    // Entries with a negative word never match. A plain entry whose word names itself has all four
    // corners alike, so a uniform corner set finds the first such entry.
    for (int e = 0; e < (int)t->surfaces.entries.size(); e++) {
        int c[4];
        if (transition_word(t, e) < 0) continue;
        corner_surfaces(t, e, c);
        if (c[0] == corners[0] && c[1] == corners[1] && c[2] == corners[2] && c[3] == corners[3]) return e;
    }
    return -1;
}

// The painted tile gets the surface, or a random look-alike of it. Each of the up to 8 neighbours
// then has the corners touching the painted tile set to the painted surface. It is replaced by the
// first entry with those exact corners, or kept when no entry matches. Example: for the neighbour
// at +x (dx=1), only its -x corners, bits 2 and 8, change.
static void paint_tile(Editor* e, int tx, int tz, int surface) {
    Terrain* t = e->t;
    const int n = t->tiles;
    // Entries sharing the surface's transition word look alike: one at random.
    std::vector<int> alike;
    const int32_t w = transition_word(t, surface);
    for (int s = 0; s < (int)t->surfaces.entries.size(); s++)
        if (s == surface || (w >= 0 && t->surfaces.entries[s].transition == w)) alike.push_back(s);
    // No random number is drawn unless the surface has look-alikes, so the generator advances only
    // for those.
    const int chosen = alike.size() > 1 ? alike[next_random(e) % alike.size()] : surface;
    t->tile_map[tx + n * tz] = (uint8_t)chosen;
    int painted[4];
    corner_surfaces(t, chosen, painted);
    for (int dz = -1; dz <= 1; dz++)
        for (int dx = -1; dx <= 1; dx++) {
            if (!dx && !dz) continue;
            const int nx = tx + dx, nz = tz + dz;
            if (nx < 0 || nz < 0 || nx >= n || nz >= n) continue;
            int corners[4];
            corner_surfaces(t, t->tile_map[nx + n * nz], corners);
            // The neighbour's corners that touch the painted tile: those on its side facing it.
            static const int cx[4] = {1, -1, 1, -1}, cz[4] = {1, 1, -1, -1};
            for (int c = 0; c < 4; c++) {
                const bool touches_x = dx == 0 || cx[c] == -dx;
                const bool touches_z = dz == 0 || cz[c] == -dz;
                // painted[0] is the painted tile's +x+z corner. For a plain surface all four of
                // its corners are the same.
                if (touches_x && touches_z) corners[c] = painted[0];
            }
            const int replacement = entry_with_corners(t, corners);
            if (replacement >= 0) t->tile_map[nx + n * nz] = (uint8_t)replacement;
        }
}

// Paints each tile whose centre lies within `radius` of the stroke segment, over a box of tile
// indices clamped to the map. A surface outside the list paints nothing. The region is marked only
// if a tile was painted.
void editor_paint_tiles(Editor* e, float x0, float z0, float x1, float z1, float radius, int surface) {
    Terrain* t = e->t;
    if (t->is_locked || surface < 0 || surface >= (int)t->surfaces.entries.size()) return;
    const float ts = t->tile_size;
    auto tile = [&](float w) {
        const float g = w / ts;
        return !(g > 0) ? 0 : (g >= (float)(t->tiles - 1) ? t->tiles - 1 : (int)g);
    };
    const int a0 = tile(std::min(x0, x1) - radius), a1 = tile(std::max(x0, x1) + radius);
    const int b0 = tile(std::min(z0, z1) - radius), b1 = tile(std::max(z0, z1) + radius);
    bool any = false;
    for (int tz = b0; tz <= b1; tz++)
        for (int tx = a0; tx <= a1; tx++) {
            const float cx = ((float)tx + 0.5f) * ts, cz = ((float)tz + 0.5f) * ts;
            if (!(segment_distance(cx, cz, x0, z0, x1, z1) <= radius)) continue;
            paint_tile(e, tx, tz, surface);
            any = true;
        }
    if (!any) return;
    e->modified = true;
    // The ground textures over the painted tiles and their neighbours.
    terrain_mark_region(t, (a0 - 1) * 2, (b0 - 1) * 2, (a1 + 2) * 2, (b1 + 2) * 2);
    t->change_counter++;
    e->status = "Update needed!";
}

// ---- gradients in the view --------------------------------------------------------

static float distance2(float ax, float az, float bx, float bz) { return (ax - bx) * (ax - bx) + (az - bz) * (az - bz); }

// A fresh flat two-point profile counts as unshaped. More points, or any point off height 0, count
// as shaped.
static bool gradient_shaped(const Gradient& g) {
    if (g.profile.size() > 2) return true;
    for (const ProfilePoint& p : g.profile)
        if (p.height != 0) return true;
    return false;
}

// A press near the selected gradient's start drags it (1), and one near its end drags the end (2).
// Otherwise it selects the gradient with the nearest end within the pick radius, without a drag;
// ties go to the later gradient. Missing every end keeps the current selection.
static void placement_press(Editor* e, float x, float z) {
    const float pick2 = editor_pick_radius(e) * editor_pick_radius(e);
    e->drag = 0;
    if (e->selected_gradient >= 0 && e->selected_gradient < (int)e->gradients.size()) {
        const Gradient& g = e->gradients[e->selected_gradient];
        if (distance2(x, z, g.a[0], g.a[1]) <= pick2) e->drag = 1;
        else if (distance2(x, z, g.b[0], g.b[1]) <= pick2) e->drag = 2;
        if (e->drag) return;
    }
    float best = pick2;
    for (int i = 0; i < (int)e->gradients.size(); i++) {
        const Gradient& g = e->gradients[i];
        const float d = std::min(distance2(x, z, g.a[0], g.a[1]), distance2(x, z, g.b[0], g.b[1]));
        if (d <= best) best = d, e->selected_gradient = i;
    }
}

// Moving the start of a shaped gradient moves the whole gradient, so the profile stays on the
// ground it shapes; an unshaped one moves only its start. The end of a shaped gradient only turns:
// it lies toward the cursor at the last point's distance, so the axis length matches the profile.
// An unshaped end follows the cursor.
static void placement_drag(Editor* e, float x, float z) {
    if (!e->drag || e->selected_gradient < 0) return;
    Gradient& g = e->gradients[e->selected_gradient];
    const bool shaped = gradient_shaped(g);
    if (e->drag == 1) {
        if (shaped) {
            const float dx = x - g.a[0], dz = z - g.a[1];
            g.b[0] += dx, g.b[1] += dz;
        }
        g.a[0] = x, g.a[1] = z;
    } else if (shaped && !g.profile.empty()) {
        const float dx = x - g.a[0], dz = z - g.a[1];
        const float len = hypotf(dx, dz), want = g.profile.back().distance;
        if (len > 0) g.b[0] = g.a[0] + dx / len * want, g.b[1] = g.a[1] + dz / len * want;
    } else {
        g.b[0] = x, g.b[1] = z;
    }
    e->modified = true;
}

// An unshaped gradient is re-flattened, so its profile's end matches the new axis length.
static void placement_release(Editor* e) {
    if (e->drag && e->selected_gradient >= 0) {
        Gradient& g = e->gradients[e->selected_gradient];
        if (!gradient_shaped(g)) gradient_reset_profile(&g);
    }
    e->drag = 0;
}

// The new gradient is 50 ft long along +x from the view's centre, has a flat profile and becomes
// selected.
static void new_gradient(Editor* e) {
    Gradient g;
    g.a[0] = e->pan[0], g.a[1] = e->pan[1];
    g.b[0] = e->pan[0] + 50, g.b[1] = e->pan[1];
    gradient_reset_profile(&g);
    e->gradients.push_back(g);
    e->selected_gradient = (int)e->gradients.size() - 1;
    e->modified = true;
}

static void copy_gradient(Editor* e) {
    if (e->selected_gradient < 0 || e->selected_gradient >= (int)e->gradients.size()) {
        e->status = "No gradient selected";
        return;
    }
    Gradient g = e->gradients[e->selected_gradient];
    // 10 ft to the side: across the axis (along z for a gradient of no length).
    const float ax = g.b[0] - g.a[0], az = g.b[1] - g.a[1];
    const float len = hypotf(ax, az);
    // Example: an axis along +x gives sx=0 and sz=10, so the copy sits 10 ft toward +z.
    const float sx = len > 0 ? -az / len * 10 : 0, sz = len > 0 ? ax / len * 10 : 10;
    g.a[0] += sx, g.b[0] += sx, g.a[1] += sz, g.b[1] += sz;
    e->gradients.push_back(g);
    e->selected_gradient = (int)e->gradients.size() - 1;
    e->modified = true;
}

static Gradient* selected(Editor* e) {
    if (e->selected_gradient < 0 || e->selected_gradient >= (int)e->gradients.size()) return nullptr;
    return &e->gradients[e->selected_gradient];
}

// Replaces the profile with straight points, one per grid spacing from the start, each at the
// terrain height on the axis. A sample at the full length is not taken, and the count is capped at
// 2^20. A zero-length gradient ends with an empty profile.
static void set_from_terrain(Editor* e) {
    Gradient* g = selected(e);
    if (!g) {
        e->status = "No gradient selected";
        return;
    }
    const float len = gradient_length(*g);
    g->profile.clear();
    const float step = e->t->spacing;
    for (int j = 0; (float)j * step < len && j < 1 << 20; j++) {
        const float d = (float)j * step;
        const float x = g->a[0] + (g->b[0] - g->a[0]) * d / len, z = g->a[1] + (g->b[1] - g->a[1]) * d / len;
        g->profile.push_back({d, terrain_height(e->t, x, z), false});
    }
    e->modified = true;
}

// ---- the profile graph ----------------------------------------------------------------

EditorGraph editor_graph(const Editor* e, const Gradient& g) {
    // The graph fills the lower 30% of the window to the right of the panel, starting at least 92
    // px in. Distances run from 0, or from the lowest point when points lie before the start, to
    // the largest of the axis length, 1 ft and the furthest point. Heights cover 0 and every
    // point, with 1 ft added each way so a flat profile still has a span.
    EditorGraph r;
    const float left = std::max(84.0f, (float)e->width / 4) + 8;
    r.x = left, r.w = std::max(16.0f, (float)e->width - left - 8);
    r.y = (float)e->height * 0.7f, r.h = std::max(16.0f, (float)e->height * 0.3f - 8);
    r.d0 = 0, r.d1 = std::max(1.0f, gradient_length(g));
    r.h0 = 0, r.h1 = 0;
    for (const ProfilePoint& p : g.profile) {
        r.d1 = std::max(r.d1, p.distance);
        r.d0 = std::min(r.d0, p.distance);
        r.h0 = std::min(r.h0, p.height), r.h1 = std::max(r.h1, p.height);
    }
    r.h0 -= 1, r.h1 += 1;
    return r;
}

// d0..d1 maps to x..x+w, and height grows upward from the bottom edge y+h.
static void graph_to_pixels(const EditorGraph& r, float d, float h, float* px, float* py) {
    *px = r.x + (d - r.d0) / (r.d1 - r.d0) * r.w;
    *py = r.y + r.h - (h - r.h0) / (r.h1 - r.h0) * r.h;
}

static void pixels_to_graph(const EditorGraph& r, float px, float py, float* d, float* h) {
    *d = r.d0 + (px - r.x) / r.w * (r.d1 - r.d0);
    *h = r.h0 + (r.y + r.h - py) / r.h * (r.h1 - r.h0);
}

static bool in_graph(const EditorGraph& r, float px, float py) {
    return px >= r.x && px <= r.x + r.w && py >= r.y && py <= r.y + r.h;
}

// A press within 6 px of a point selects it, loads its type into Segment Type and drags it.
// Otherwise a press strictly between the end distances inserts a point at the profile's present
// height there, typed by Segment Type, and drags it. Presses outside the graph do nothing.
static void profile_press(Editor* e) {
    Gradient* g = e->selected_gradient >= 0 && e->selected_gradient < (int)e->gradients.size()
                      ? &e->gradients[e->selected_gradient]
                      : nullptr;
    e->drag = 0;
    if (!g) return;
    const EditorGraph r = editor_graph(e, *g);
    const float px = e->cursor[0], py = e->cursor[1];
    if (!in_graph(r, px, py)) return;
    for (int i = 0; i < (int)g->profile.size(); i++) {
        float qx, qy;
        graph_to_pixels(r, g->profile[i].distance, g->profile[i].height, &qx, &qy);
        if (fabsf(qx - px) <= 6 && fabsf(qy - py) <= 6) {
            e->selected_point = i;
            e->p.segment_type = g->profile[i].curve ? 1 : 0;
            e->drag = 1;
            return;
        }
    }
    float d, h;
    pixels_to_graph(r, px, py, &d, &h);
    if (g->profile.size() < 2 || !(d > g->profile.front().distance && d < g->profile.back().distance)) return;
    int at = 1;
    while (at < (int)g->profile.size() - 1 && g->profile[at].distance < d) at++;
    g->profile.insert(g->profile.begin() + at, {d, profile_height(g->profile, d), e->p.segment_type == 1});
    e->selected_point = at;
    e->drag = 1;
    e->modified = true;
}

// A granularity of 0 leaves the value as is. Example: granularity 0.25 turns 3.3 into 3.25.
static float round_to(float v, float g) { return g > 0 ? roundf(v / g) * g : v; }

// Height follows the cursor for every point, but the two ends keep their distances. An inner point
// keeps its distance strictly between its neighbours', or it is removed.
static void profile_drag(Editor* e) {
    if (e->drag != 1 || e->selected_gradient < 0 || e->selected_gradient >= (int)e->gradients.size()) return;
    Gradient& g = e->gradients[e->selected_gradient];
    const int i = e->selected_point;
    if (i < 0 || i >= (int)g.profile.size()) return;
    const EditorGraph r = editor_graph(e, g);
    float d, h;
    pixels_to_graph(r, e->cursor[0], e->cursor[1], &d, &h);
    d = round_to(d, e->p.granularity), h = round_to(h, e->p.granularity);
    if (!isfinite(d) || !isfinite(h)) return;
    ProfilePoint& p = g.profile[i];
    p.height = h;
    e->modified = true;
    if (i == 0 || i == (int)g.profile.size() - 1) return;  // the ends keep their distances
    if (d <= g.profile[i - 1].distance || d >= g.profile[i + 1].distance) {
        // Dragged onto or past a neighbour: the point goes.
        g.profile.erase(g.profile.begin() + i);
        e->selected_point = -1;
        e->drag = 0;
        return;
    }
    p.distance = d;
}

// ---- decals ----------------------------------------------------------------------------------

static const float PI_F = 3.14159265358979f;

// 16 random bits spread over -pi to pi.
static float random_angle(Editor* e) { return ((float)(next_random(e) & 0xffff) / 65536.0f * 2 - 1) * PI_F; }

static Decal* selected_decal(Editor* e) {
    if (e->selected_decal < 0 || e->selected_decal >= (int)e->t->decals.size()) return nullptr;
    return &e->t->decals[e->selected_decal];
}

static void set_decal_angle(Decal* d, float angle) {
    d->angle = angle;
    d->cos_angle = cosf(angle), d->sin_angle = sinf(angle);
}

// Before and after a decal changes: the ground under its footprint.
static void decal_changed(Editor* e, int index) {
    terrain_mark_decal(e->t, index);
    e->modified = true;
}

static void decals_rebinned(Editor* e) {
    terrain_rebuild_decal_grid(e->t);
    e->t->change_counter++;
    e->status = "Update needed!";
}

// With "Hide different" on and a decal selected, only decals with the selected one's texture name
// can be picked or removed.
static bool decal_pickable(const Editor* e, const Decal& d) {
    if (!e->p.hide_different || e->selected_decal < 0 || e->selected_decal >= (int)e->t->decals.size()) return true;
    return d.texture_name == e->t->decals[e->selected_decal].texture_name;
}

static float decal_spacing(const Editor* e, const Decal& d) { return d.size * e->p.decal_spacing; }

// The rear end point of a decal, where the next piece of a chain joins.
static void decal_rear(const Editor* e, const Decal& d, float* x, float* z) {
    // Half a spacing behind the centre, against the facing direction (sin angle, cos angle).
    // Example: size 4 and Spacing 1 put it 2 ft back.
    const float half = decal_spacing(e, d) / 2;
    *x = d.x - sinf(d.angle) * half, *z = d.z - cosf(d.angle) * half;
}

// Copies the selected decal to (x, z). Copy keeps its angle, and Random draws one. Flow faces the
// source decal's centre. Flow2 faces the source's rear end, then moves forward half a spacing so
// the pieces meet end to end. Uphill uses the horizontal part of the ground normal, and a random
// angle where that is under 1/32. Returns false without a selection or on locked ground.
bool editor_place_decal(Editor* e, float x, float z) {
    Terrain* t = e->t;
    const Decal* from = selected_decal(e);
    if (!from || t->is_locked) return false;
    Decal copy = *from;
    copy.x = x, copy.z = z;
    float angle = from->angle;
    switch (e->p.orientation) {
    case 0: break;
    case 1: angle = random_angle(e); break;
    case 2: angle = atan2f(from->x - x, from->z - z); break;
    case 3: {
        float rx, rz;
        decal_rear(e, *from, &rx, &rz);
        angle = atan2f(rx - x, rz - z);
        const float half = decal_spacing(e, *from) / 2;
        copy.x += sinf(angle) * half, copy.z += cosf(angle) * half;
        break;
    }
    case 4: {
        float n[3];
        terrain_ground_normal(t, x, z, n);
        const float len = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const float hx = len > 0 ? n[0] / len : 0, hz = len > 0 ? n[2] / len : 0;
        angle = hypotf(hx, hz) < 1.0f / 32 ? random_angle(e) : atan2f(hx, hz);
        break;
    }
    }
    if (!isfinite(angle)) angle = from->angle;
    set_decal_angle(&copy, angle);
    // Where the copy enters the drawing order.
    const int sel = e->selected_decal;
    // first..last is the run of list neighbours around the selection that share its texture name.
    int first = sel, last = sel;
    while (first > 0 && t->decals[first - 1].texture_name == from->texture_name) first--;
    while (last + 1 < (int)t->decals.size() && t->decals[last + 1].texture_name == from->texture_name) last++;
    int at = (int)t->decals.size();
    // Top appends the copy, Under Current puts it before that run, Over Current after it, and
    // Bottom at index 0. The copy becomes the selection, so a chain goes on from its newest piece.
    switch (e->p.decal_level) {
    case 0: at = (int)t->decals.size(); break;
    case 1: at = first; break;
    case 2: at = last + 1; break;
    case 3: at = 0; break;
    }
    t->decals.insert(t->decals.begin() + at, copy);
    e->selected_decal = at;
    decal_changed(e, at);
    decals_rebinned(e);
    return true;
}

// A press at a decal's centre moves it (1), and one at its handle, 4 pick radii along its facing,
// turns it (2). The first decal in list order wins. Missing all of them leaves drag 0, which
// editor_tick treats as laying a chain.
static void decal_press(Editor* e, float x, float z) {
    const float pick = editor_pick_radius(e);
    e->drag = 0;
    const std::vector<Decal>& ds = e->t->decals;
    for (int i = 0; i < (int)ds.size(); i++) {
        if (!decal_pickable(e, ds[i])) continue;
        if (hypotf(ds[i].x - x, ds[i].z - z) <= pick) {
            e->selected_decal = i, e->drag = 1;
            return;
        }
        const float hx = ds[i].x + sinf(ds[i].angle) * 4 * pick, hz = ds[i].z + cosf(ds[i].angle) * 4 * pick;
        if (hypotf(hx - x, hz - z) <= pick) {
            e->selected_decal = i, e->drag = 2;
            return;
        }
    }
}

// Both move and turn mark the ground under the old and new footprints and re-bin the decals.
static void decal_drag(Editor* e, float x, float z) {
    Decal* d = selected_decal(e);
    if (!d || e->t->is_locked) return;
    if (e->drag == 1 || e->drag == 2) {
        decal_changed(e, e->selected_decal);
        if (e->drag == 1) d->x = x, d->z = z;
        else if (hypotf(x - d->x, z - d->z) > 0) set_decal_angle(d, atan2f(x - d->x, z - d->z));
        decal_changed(e, e->selected_decal);
        decals_rebinned(e);
        return;
    }
    // A chain: a copy whenever the cursor is a spacing away from the last piece.
    float away = hypotf(x - d->x, z - d->z);
    if (e->p.orientation == 3) {
        float rx, rz;
        decal_rear(e, *d, &rx, &rz);
        away = std::min(away, hypotf(x - rx, z - rz));
    }
    // Example: size 4 with Spacing 1 lays a copy once the cursor is more than 4 ft from the last
    // piece. The copy becomes the selection, so the chain follows the cursor.
    if (away > decal_spacing(e, *d)) editor_place_decal(e, x, z);
}

static void decal_copy_towards(Editor* e, float x, float z) {
    const Decal* d = selected_decal(e);
    if (!d) return;
    const float dx = x - d->x, dz = z - d->z, len = hypotf(dx, dz);
    const float step = decal_spacing(e, *d);
    // With the cursor on the decal, the copy goes along the decal's own facing.
    const float ux = len > 0 ? dx / len : sinf(d->angle), uz = len > 0 ? dz / len : cosf(d->angle);
    editor_place_decal(e, d->x + ux * step, d->z + uz * step);
}

// The keys scale by 0.9375 and about 1/0.9375, so one step each way comes back close to the first
// size.
static void decal_scale(Editor* e, float factor) {
    Decal* d = selected_decal(e);
    if (!d || e->t->is_locked) return;
    decal_changed(e, e->selected_decal);
    d->size *= factor;
    decal_changed(e, e->selected_decal);
    decals_rebinned(e);
}

static void decal_remove_near(Editor* e, float x, float z) {
    if (e->t->is_locked) return;
    std::vector<Decal>& ds = e->t->decals;
    int best = -1;
    float best_d = editor_pick_radius(e);
    for (int i = 0; i < (int)ds.size(); i++) {
        const float d = hypotf(ds[i].x - x, ds[i].z - z);
        // The nearest pickable decal within the pick radius. The selection index is then shifted
        // so it keeps naming the same decal.
        if (d <= best_d && decal_pickable(e, ds[i])) best = i, best_d = d;
    }
    if (best < 0) return;
    decal_changed(e, best);
    ds.erase(ds.begin() + best);
    if (e->selected_decal == best) e->selected_decal = -1;
    else if (e->selected_decal > best) e->selected_decal--;
    decals_rebinned(e);
}

// ---- timing gates ------------------------------------------------------------------------------

static int gate_count(const Editor* e) { return e->objects.gate_count ? e->objects.gate_count(e->objects.self) : 0; }

// A press at a gate's centre moves it (1), and one at its handle, `radius` along its direction,
// turns and sizes it (2). A second pass selects, without dragging, the first gate whose radius
// holds the point on the side opposite its direction.
static void gate_press(Editor* e, float x, float z) {
    const float pick = editor_pick_radius(e);
    e->drag = 0;
    const int n = gate_count(e);
    if (!e->objects.gate) return;
    for (int i = 0; i < n; i++) {
        const EditorGate g = e->objects.gate(e->objects.self, i);
        if (hypotf(g.centre[0] - x, g.centre[2] - z) <= pick) {
            e->selected_gate = i, e->drag = 1;
            return;
        }
        const float hx = g.centre[0] + g.direction[0] * g.radius, hz = g.centre[2] + g.direction[2] * g.radius;
        if (hypotf(hx - x, hz - z) <= pick) {
            e->selected_gate = i, e->drag = 2;
            return;
        }
    }
    // Within a gate's radius behind it: selected, not dragged.
    for (int i = 0; i < n; i++) {
        const EditorGate g = e->objects.gate(e->objects.self, i);
        const float px = x - g.centre[0], pz = z - g.centre[2];
        if (hypotf(px, pz) <= g.radius && px * g.direction[0] + pz * g.direction[2] < 0) {
            e->selected_gate = i;
            return;
        }
    }
}

// A move puts the centre on the ground under the cursor. A handle drag sets a horizontal direction
// toward the cursor and a radius equal to its distance; zero distance is ignored. Changes go back
// through set_gate.
static void gate_drag(Editor* e, float x, float z) {
    if (!e->drag || e->selected_gate < 0 || e->selected_gate >= gate_count(e) || !e->objects.set_gate ||
        e->t->is_locked)
        return;
    EditorGate g = e->objects.gate(e->objects.self, e->selected_gate);
    if (e->drag == 1) {
        g.centre[0] = x, g.centre[2] = z;
        g.centre[1] = terrain_height(e->t, x, z);
    } else {
        const float dx = x - g.centre[0], dz = z - g.centre[2], len = hypotf(dx, dz);
        if (!(len > 0)) return;
        g.direction[0] = dx / len, g.direction[1] = 0, g.direction[2] = dz / len;
        g.radius = len;
    }
    e->objects.set_gate(e->objects.self, e->selected_gate, &g);
    e->modified = true;
}

static void gate_switch(Editor* e, bool on) {
    if (e->selected_gate < 0 || e->selected_gate >= gate_count(e) || !e->objects.set_switch_point ||
        e->t->is_locked)
        return;
    e->objects.set_switch_point(e->objects.self, e->selected_gate, on);
    e->modified = true;
}

// ---- statues ------------------------------------------------------------------------------------

static int statue_count(const Editor* e) {
    // Without both callbacks the count is 0, so every statue loop is skipped.
    return e->objects.statue_count && e->objects.statue ? e->objects.statue_count(e->objects.self) : 0;
}

static EditorStatue statue_at(const Editor* e, int i) { return e->objects.statue(e->objects.self, i); }

static bool statue_selected(const Editor* e) { return e->selected_statue >= 0 && e->selected_statue < statue_count(e); }

static void statue_press(Editor* e, float x, float z) {
    const float pick = editor_pick_radius(e);
    e->drag = 0;
    const int n = statue_count(e);
    for (int i = 0; i < n; i++) {
        const EditorStatue s = statue_at(e, i);
        if (hypotf(s.position[0] - x, s.position[2] - z) <= pick) {
            e->selected_statue = i, e->drag = 1;
            return;
        }
        const float hx = s.position[0] + sinf(s.angle) * 4 * pick, hz = s.position[2] + cosf(s.angle) * 4 * pick;
        if (hypotf(hx - x, hz - z) <= pick) {
            e->selected_statue = i, e->drag = 2;
            return;
        }
    }
}

// The angle whose (sin, cos) points along (dx, dz), for a statue whose
// angle is now `old`: upright statues stay upright; unrotated ones are left.
static float statue_turn(float old, float dx, float dz) {
    // Angles of 3.25 or more come back unchanged. Angles at or below -2*pi keep their offset: the
    // new angle minus 4*pi, for example -7 goes to somewhere within -5*pi .. -3*pi.
    if (old >= 3.25f || !(hypotf(dx, dz) > 0)) return old;
    const float a = atan2f(dx, dz);  // within -pi .. pi
    return old <= -2 * PI_F ? a - 4 * PI_F : a;
}

static void move_statue(Editor* e, int i, float x, float z, float angle) {
    if (!e->objects.move_statue || e->t->is_locked) return;
    e->objects.move_statue(e->objects.self, i, x, z, angle);
    e->modified = true;
}

static void statue_drag(Editor* e, float x, float z) {
    if (!e->drag || !statue_selected(e)) return;
    const EditorStatue s = statue_at(e, e->selected_statue);
    // A handle drag turns the statue along the direction from the cursor to the statue.
    if (e->drag == 1) move_statue(e, e->selected_statue, x, z, s.angle);
    else move_statue(e, e->selected_statue, s.position[0], s.position[2],
                     statue_turn(s.angle, s.position[0] - x, s.position[2] - z));
}

static void statue_copy(Editor* e, float x, float z) {
    if (!statue_selected(e) || !e->objects.copy_statue || e->t->is_locked) return;
    // A negative result means no copy was made, and the selection stays.
    const int made = e->objects.copy_statue(e->objects.self, e->selected_statue, x, z);
    if (made < 0) return;
    e->selected_statue = made;
    e->modified = true;
}

static void statue_remove_near(Editor* e, float x, float z) {
    if (!e->objects.remove_statue || e->t->is_locked) return;
    int best = -1;
    float best_d = editor_pick_radius(e);
    for (int i = 0; i < statue_count(e); i++) {
        const EditorStatue s = statue_at(e, i);
        const float d = hypotf(s.position[0] - x, s.position[2] - z);
        if (d <= best_d) best = i, best_d = d;
    }
    // The nearest statue within the pick radius. The selection is shifted only when the callback
    // reports removal.
    if (best < 0 || !e->objects.remove_statue(e->objects.self, best)) return;
    if (e->selected_statue == best) e->selected_statue = -1;
    else if (e->selected_statue > best) e->selected_statue--;
    e->modified = true;
}

// ---- billboards ---------------------------------------------------------------------------------

static int billboard_count(const Editor* e) {
    return e->objects.billboard_count && e->objects.billboard ? e->objects.billboard_count(e->objects.self) : 0;
}

static EditorBillboard billboard_at(const Editor* e, int i) { return e->objects.billboard(e->objects.self, i); }

static bool billboard_selected(const Editor* e) {
    return e->selected_billboard >= 0 && e->selected_billboard < billboard_count(e);
}

// A press on a billboard selects it; anywhere else the drag lays copies of
// the selected one.
static void billboard_press(Editor* e, float x, float z) {
    // placed_billboard is cleared, so a new drag measures spacing from the selected billboard
    // first.
    e->placed_billboard = -1;
    const float pick = editor_pick_radius(e);
    for (int i = 0; i < billboard_count(e); i++) {
        const EditorBillboard b = billboard_at(e, i);
        if (hypotf(b.position[0] - x, b.position[2] - z) <= pick) {
            e->selected_billboard = i;
            e->drag = 0;
            return;
        }
    }
    e->drag = 1;
}

// A copy at the cursor unless a billboard already stands within Spacing
// widths of the last copy placed.
static void billboard_drag(Editor* e, float x, float z) {
    if (!e->drag || !billboard_selected(e) || !e->objects.copy_billboard || e->t->is_locked) return;
    const int model = e->placed_billboard >= 0 && e->placed_billboard < billboard_count(e) ? e->placed_billboard
                                                                                            : e->selected_billboard;
    const EditorBillboard m = billboard_at(e, model);
    // Example: Spacing 2 with size 3 and aspect 1.5 needs 9 ft clear. The clearance uses the last
    // copy's size, but the copy made is always of the selected billboard.
    const float clear = e->p.billboard_spacing * m.size * m.aspect;
    for (int i = 0; i < billboard_count(e); i++) {
        const EditorBillboard b = billboard_at(e, i);
        if (hypotf(b.position[0] - x, b.position[2] - z) < clear) return;
    }
    const int made = e->objects.copy_billboard(e->objects.self, e->selected_billboard, x, z);
    if (made < 0) return;
    e->placed_billboard = made;
    e->modified = true;
}

// "Height": the selected billboard's given height.
static void billboard_set_height(Editor* e) {
    if (!billboard_selected(e) || !e->objects.set_billboard_height || e->t->is_locked) return;
    e->objects.set_billboard_height(e->objects.self, e->selected_billboard, e->p.billboard_height);
    e->modified = true;
}

// "x" / Delete: the first billboard within the pick radius, searching on
// from the selected one.
static void billboard_remove_near(Editor* e, float x, float z) {
    const int n = billboard_count(e);
    if (!e->objects.remove_billboard || e->t->is_locked || n == 0) return;
    const float pick = editor_pick_radius(e);
    // The search wraps around the list from the selection, so repeated presses on a stack remove
    // different billboards. Both stored indices are shifted past the removed one.
    const int start = billboard_selected(e) ? e->selected_billboard : 0;
    for (int k = 0; k < n; k++) {
        const int i = (start + k) % n;
        const EditorBillboard b = billboard_at(e, i);
        if (hypotf(b.position[0] - x, b.position[2] - z) > pick) continue;
        if (!e->objects.remove_billboard(e->objects.self, i)) return;
        if (e->selected_billboard == i) e->selected_billboard = -1;
        else if (e->selected_billboard > i) e->selected_billboard--;
        if (e->placed_billboard == i) e->placed_billboard = -1;
        else if (e->placed_billboard > i) e->placed_billboard--;
        e->modified = true;
        return;
    }
}

// "i": the statues from the selected one to the last, evenly between their positions.
static void statue_interpolate(Editor* e) {
    // Every statue from the selection to the last must share a model. The inner ones are spread
    // evenly on the line between the first and the last, keeping their angles. Example: first 2
    // and last 6 put statue 4 halfway.
    const int n = statue_count(e);
    if (!statue_selected(e) || e->t->is_locked) return;
    const int first = e->selected_statue, last = n - 1;
    const EditorStatue a = statue_at(e, first), b = statue_at(e, last);
    for (int i = first; i <= last; i++)
        if (statue_at(e, i).model != a.model) {
            e->status = "Bad match for interpolate!";
            return;
        }
    for (int i = first + 1; i < last; i++) {
        const float f = (float)(i - first) / (float)(last - first);
        move_statue(e, i, a.position[0] + (b.position[0] - a.position[0]) * f,
                    a.position[2] + (b.position[2] - a.position[2]) * f, statue_at(e, i).angle);
    }
}

// "Snap to Gradient": onto the selected gradient's axis, at the nearest
// profile point's distance (or the statue's own projection without points),
// turned along the axis.
static void statue_snap_to_gradient(Editor* e) {
    const Gradient* g = e->selected_gradient >= 0 && e->selected_gradient < (int)e->gradients.size()
                            ? &e->gradients[e->selected_gradient]
                            : nullptr;
    if (!g) {
        e->status = "No gradient selected";
        return;
    }
    if (!statue_selected(e)) return;
    const EditorStatue s = statue_at(e, e->selected_statue);
    const float ax = g->b[0] - g->a[0], az = g->b[1] - g->a[1], len = hypotf(ax, az);
    // A zero-length axis is taken as +z. Example: points at 0, 10 and 25 with a projection of 14
    // move the statue to 10 ft along the axis.
    const float ux = len > 0 ? ax / len : 0, uz = len > 0 ? az / len : 1;
    float d = (s.position[0] - g->a[0]) * ux + (s.position[2] - g->a[1]) * uz;
    if (!g->profile.empty()) {
        float best = g->profile.front().distance;
        for (const ProfilePoint& p : g->profile)
            if (fabsf(p.distance - d) < fabsf(best - d)) best = p.distance;
        d = best;
    }
    move_statue(e, e->selected_statue, g->a[0] + ux * d, g->a[1] + uz * d, statue_turn(s.angle, ux, uz));
}

// ---- files --------------------------------------------------------------------------------

static bool write_text(DataStream* s, void* self) {
    const std::string* text = (const std::string*)self;
    // Succeeds only when every byte was written.
    return data_write(s, text->data(), (int)text->size()) == (int)text->size();
}

// Object files, the terrain and "edinfo" all go into one FileSet that is committed only when every
// write succeeded, and abandoned otherwise. On failure the terrain's height range is put back to
// its values before the save, and `modified` stays set. The editor's save_fault, when set, is
// handed to the set.
bool editor_save(Editor* e) {
    Terrain* t = e->t;
    if (t->is_locked) return false;
    FileSet set;
    if (e->save_fault) set.fault = *e->save_fault;
    bool ok = true;
    if (e->objects.write_objects) ok = e->objects.write_objects(e->objects.self, &set, e->folder.c_str());
    const float low = t->min_height, high = t->max_height;
    ok = ok && save_terrain_into(t, e->folder.c_str(), &set);
    const std::string edinfo = edinfo_format(e->gradients);
    if (ok && !file_set_write(&set, terrain_file_name(e->folder.c_str(), "edinfo").c_str(), write_text,
                              (void*)&edinfo)) {
        log("Can't open 'edinfo'\n");
        ok = false;
    }
    ok = ok && file_set_commit(&set);
    if (!ok) {
        file_set_abandon(&set);
        t->min_height = low, t->max_height = high;
        e->status = "Save failed!";
        return false;
    }
    e->modified = false;
    e->status = "Saved!";
    return true;
}

// Example: "@models/3-rock.obj" becomes "_3_rock": the '@', the folder and the extension go, other
// characters become '_', and a leading digit gets a '_' prefix.
std::string pov_identifier(const std::string& name) {
    std::string s = name;
    if (!s.empty() && s[0] == '@') s.erase(0, 1);
    const size_t slash = s.find_last_of('/');
    if (slash != std::string::npos) s.erase(0, slash + 1);
    const size_t dot = s.find_last_of('.');
    if (dot != std::string::npos) s.erase(dot);
    for (char& c : s)
        if (!isalnum((unsigned char)c)) c = '_';
    if (!s.empty() && isdigit((unsigned char)s[0])) s.insert(0, "_");
    return s;
}

namespace {
struct PovFile {
    const Editor* e;
    std::string ground;
};
}  // namespace

static bool write_pov(DataStream* s, void* self) {
    const PovFile* f = (const PovFile*)self;
    const EditorObjectOps& o = f->e->objects;
    // Object declarations come first, then the ground.
    if (o.pov_objects && !o.pov_objects(o.self, s)) return false;
    return data_write(s, f->ground.data(), (int)f->ground.size()) == (int)f->ground.size();
}

bool editor_export_pov(Editor* e) {
    const Terrain* t = e->t;
    // A height_field from "terrain.png", which is named here but not written. It is scaled to the
    // terrain's size and height range and raised to its lowest height.
    PovFile f{e, "#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n"};
    char line[512];
    snprintf(line, sizeof line, "\tscale <%f,%f,%f>\n", t->size, t->max_height - t->min_height, t->size);
    f.ground += line;
    snprintf(line, sizeof line, "\ttranslate <0,%f,0>\n}\n", t->min_height);
    f.ground += line;
    FileSet set;
    if (!file_set_write(&set, terrain_file_name(e->folder.c_str(), "track.pov").c_str(), write_pov, &f) ||
        !file_set_commit(&set)) {
        file_set_abandon(&set);
        show_message("Can't open 'track.pov'");
        return false;
    }
    e->status = "Pov!";
    return true;
}

// ---- the panel -----------------------------------------------------------------------------

enum {
    P_RADIUS, P_FOCUS, P_STRENGTH, P_ZOOM, P_SUBMODE, P_SAVE,
    P_BB_SPACING, P_BB_HEIGHT, P_NEW_GRADIENT, P_COPY_GRADIENT, P_SEGMENT, P_GRANULARITY,
    P_SET_FROM_TERRAIN, P_FLATTEN, P_SET_SWITCH, P_CLEAR_SWITCH, P_TILE, P_SHOW_COLLIDABLE,
    P_SNAP_TO_GRADIENT, P_DECAL_SPACING, P_LEVEL, P_HIDE_DIFFERENT, P_ORIENTATION,
};

namespace {
// A pointer to member lets one table entry read and step any float parameter, clamped to lo..hi.
struct NumberParam {
    float EditorParams::*field;
    float step, lo, hi;
    const char* name;
};
}  // namespace

static const NumberParam* number_param(int id) {
    static const NumberParam radius{&EditorParams::radius, 1, 1, 128, "Radius"};
    static const NumberParam focus{&EditorParams::focus, 1.0f / 32, 0, 1, "Focus"};
    static const NumberParam strength{&EditorParams::strength, 0.25f, -5, 5, "Strength"};
    static const NumberParam zoom{&EditorParams::zoom, 0.125f, -3, 8, "Zoom"};
    static const NumberParam bb_spacing{&EditorParams::billboard_spacing, 0.25f, 0.25f, 1000, "Spacing"};
    static const NumberParam bb_height{&EditorParams::billboard_height, 0.25f, -50, 50, "Height"};
    static const NumberParam granularity{&EditorParams::granularity, 1.0f / 16, 0, 1, "Granularity"};
    static const NumberParam decal_spacing{&EditorParams::decal_spacing, 0.0625f, 0.25f, 4, "Spacing"};
    switch (id) {
    case P_RADIUS: return &radius;
    case P_FOCUS: return &focus;
    case P_STRENGTH: return &strength;
    case P_ZOOM: return &zoom;
    case P_BB_SPACING: return &bb_spacing;
    case P_BB_HEIGHT: return &bb_height;
    case P_GRANULARITY: return &granularity;
    case P_DECAL_SPACING: return &decal_spacing;
    }
    return nullptr;
}

namespace {
struct ChoiceParam {
    int EditorParams::*field;
    const char* name;
    std::vector<const char*> choices;
};
}  // namespace

// The same pattern for choice parameters; the value is an index into `choices`.
static const ChoiceParam* choice_param(int id) {
    static const ChoiceParam sub{&EditorParams::sub_mode, "SubMode", {"Assign", "Raise Only", "Lower Only"}};
    static const ChoiceParam segment{&EditorParams::segment_type, "Segment Type", {"Line", "Curve"}};
    static const ChoiceParam collidable{&EditorParams::show_collidable, "Show Collidable", {"No", "Yes"}};
    static const ChoiceParam level{&EditorParams::decal_level, "Level",
                                   {"Top", "Under Current", "Over Current", "Bottom"}};
    static const ChoiceParam hide{&EditorParams::hide_different, "Hide different", {"No", "Yes"}};
    static const ChoiceParam orientation{&EditorParams::orientation, "Orientation",
                                         {"Copy", "Random", "Flow", "Flow2", "Uphill"}};
    switch (id) {
    case P_SUBMODE: return &sub;
    case P_SEGMENT: return &segment;
    case P_SHOW_COLLIDABLE: return &collidable;
    case P_LEVEL: return &level;
    case P_HIDE_DIFFERENT: return &hide;
    case P_ORIENTATION: return &orientation;
    }
    return nullptr;
}

static const char* button_name(int id) {
    switch (id) {
    case P_SAVE: return "Save";
    case P_NEW_GRADIENT: return "New Gradient";
    case P_COPY_GRADIENT: return "Copy Gradient";
    case P_SET_FROM_TERRAIN: return "Set From Terrain";
    case P_FLATTEN: return "Flatten";
    case P_SET_SWITCH: return "Set AI Switch Point";
    case P_CLEAR_SWITCH: return "Clear AI Switch Point";
    case P_SNAP_TO_GRADIENT: return "Snap to Gradient";
    }
    return "";
}

// The six rows shared by every mode, then each mode's own.
static std::vector<int> mode_params(int mode) {
    std::vector<int> ids = {P_RADIUS, P_FOCUS, P_STRENGTH, P_ZOOM, P_SUBMODE, P_SAVE};
    switch (mode) {
    case EDIT_BILLBOARDS: ids.insert(ids.end(), {P_BB_SPACING, P_BB_HEIGHT}); break;
    case EDIT_GRADIENT_PLACEMENT: ids.insert(ids.end(), {P_NEW_GRADIENT, P_COPY_GRADIENT}); break;
    case EDIT_GRADIENT_EDIT: ids.insert(ids.end(), {P_SEGMENT, P_GRANULARITY, P_SET_FROM_TERRAIN, P_FLATTEN}); break;
    case EDIT_TIMING_GATE: ids.insert(ids.end(), {P_SET_SWITCH, P_CLEAR_SWITCH}); break;
    case EDIT_TILEMAP: ids.push_back(P_TILE); break;
    case EDIT_STATUES: ids.insert(ids.end(), {P_SHOW_COLLIDABLE, P_SNAP_TO_GRADIENT}); break;
    case EDIT_DECALS: ids.insert(ids.end(), {P_DECAL_SPACING, P_LEVEL, P_HIDE_DIFFERENT, P_ORIENTATION}); break;
    }
    return ids;
}

// Three doubles are always passed; a format with fewer conversions ignores the rest.
static std::string format(const char* f, double a, double b = 0, double c = 0) {
    char text[256];
    snprintf(text, sizeof text, f, a, b, c);
    return text;
}

// Row height in pixels: the panel's rows fill the window's height at most.
static float row_height(const Editor* e) { return std::max(8.0f, std::min(16.0f, (float)e->height / 40)); }

// Mode rows, a half-row gap, the mode's parameters, another gap, then read-outs, each row at least
// 80 px wide and 2 px in. editor_panel_click and in_panel rebuild these rows, so the drawing and
// the hit tests agree.
std::vector<EditorPanelRow> editor_panel_rows(const Editor* e) {
    std::vector<EditorPanelRow> rows;
    const float h = row_height(e);
    const float w = std::max(80.0f, (float)e->width / 4);
    float y = 2;
    auto add = [&](int kind, int id, std::string text, bool hi = false) {
        rows.push_back({kind, id, std::move(text), 2, y, w, h, hi});
        y += h;
    };
    for (int m = 0; m < EDIT_MODE_COUNT; m++) add(ROW_MODE, m, EDITOR_MODE_NAMES[m], m == e->mode);
    y += h / 2;
    for (int id : mode_params(e->mode)) {
        if (const NumberParam* n = number_param(id)) {
            add(ROW_NUMBER, id, std::string(n->name) + ": " + format("%g", e->p.*(n->field)));
        } else if (const ChoiceParam* c = choice_param(id)) {
            // editor_panel_click wraps choice values to stay within the list.
            add(ROW_CHOICE, id, std::string(c->name) + ": " + c->choices[(size_t)(e->p.*(c->field))]);
        } else if (id == P_TILE) {
            const int tile = e->p.tile;
            const auto& s = e->t->surfaces.entries;
            add(ROW_NUMBER, id, "Tile: " + std::to_string(tile) +
                                    (tile < (int)s.size() ? " " + s[(size_t)tile].name : std::string()));
            if (tile >= 0 && tile < (int)s.size()) rows.back().swatch = s[(size_t)tile].texture;
        } else {
            add(ROW_BUTTON, id, button_name(id));
        }
    }
    y += h / 2;
    const float R = editor_brush_radius(e);
    add(ROW_TEXT, -1, format("Actual Radius: %.2f (%.2f)", R, R * e->p.focus));
    add(ROW_TEXT, -1, format("Actual Strength: %.3f", exp2f(e->p.strength)));
    const Gradient* g = e->selected_gradient >= 0 && e->selected_gradient < (int)e->gradients.size()
                            ? &e->gradients[e->selected_gradient]
                            : nullptr;
    if (e->mode == EDIT_BILLBOARDS)
        add(ROW_TEXT, -1, billboard_selected(e) ? billboard_at(e, e->selected_billboard).texture : "[none]");
    if (e->mode == EDIT_GRADIENT_PLACEMENT && g) add(ROW_TEXT, -1, format("Length: %.2f", gradient_length(*g)));
    if (e->mode == EDIT_GRADIENT_EDIT && g && e->selected_point >= 0 && e->selected_point < (int)g->profile.size()) {
        add(ROW_TEXT, -1, format("Slope: %.3f", profile_slope(g->profile, e->selected_point)));
        add(ROW_TEXT, -1, format("Height: %.2f", g->profile[(size_t)e->selected_point].height));
    }
    if (e->mode == EDIT_TIMING_GATE && e->selected_gate >= 0 && e->selected_gate < gate_count(e) &&
        e->objects.switch_point) {
        static const char* const states[] = {"Gate not referenced", "Switch Point: Yes", "Switch Point: No",
                                             "Switch Point: Mixed"};
        const int state = e->objects.switch_point(e->objects.self, e->selected_gate);
        // States outside 0..3 show the first text.
        add(ROW_TEXT, -1, states[state >= 0 && state < 4 ? state : 0]);
    }
    float x, z;
    cursor_world(e, &x, &z);
    // The cursor's world position, with the terrain height under it.
    add(ROW_TEXT, -1, format("%.2f %.2f %.2f", x, terrain_height(e->t, x, z), z));
    add(ROW_TEXT, -1, e->status);
    return rows;
}

static void step_number(Editor* e, const NumberParam* n, int direction) {
    float& v = e->p.*(n->field);
    v = clampf(v + (float)direction * n->step, n->lo, n->hi);
}

static void press_button(Editor* e, int id) {
    switch (id) {
    case P_SAVE: editor_save(e); break;
    case P_NEW_GRADIENT: new_gradient(e); break;
    case P_COPY_GRADIENT: copy_gradient(e); break;
    case P_SET_FROM_TERRAIN: set_from_terrain(e); break;
    case P_FLATTEN:
        if (Gradient* g = selected(e)) gradient_reset_profile(g), e->modified = true;
        else e->status = "No gradient selected";
        break;
    case P_SET_SWITCH: gate_switch(e, true); break;
    case P_CLEAR_SWITCH: gate_switch(e, false); break;
    case P_SNAP_TO_GRADIENT: statue_snap_to_gradient(e); break;
    default: break;
    }
}

// The left button steps up and the right one down. Choices wrap: with 3 choices at 0, a right
// click gives (-1 % 3 + 3) % 3 = 2. The tile is clamped to 0..tile_max, and a new billboard height
// is applied to the selection at once. Returns false for text rows and for misses.
bool editor_panel_click(Editor* e, float px, float py, bool right_button) {
    for (const EditorPanelRow& r : editor_panel_rows(e)) {
        if (px < r.x || px >= r.x + r.w || py < r.y || py >= r.y + r.h) continue;
        const int direction = right_button ? -1 : 1;
        switch (r.kind) {
        case ROW_MODE: editor_set_mode(e, r.id); break;
        case ROW_NUMBER:
            if (r.id == P_TILE) e->p.tile = std::clamp(e->p.tile + direction, 0, e->p.tile_max);
            else step_number(e, number_param(r.id), direction);
            if (r.id == P_BB_HEIGHT) billboard_set_height(e);
            break;
        case ROW_CHOICE: {
            const ChoiceParam* c = choice_param(r.id);
            const int n = (int)c->choices.size();
            int& v = e->p.*(c->field);
            v = ((v + direction) % n + n) % n;
            // Changing Segment Type also retypes the selected profile point.
            if (r.id == P_SEGMENT)
                if (Gradient* g = selected(e))
                    if (e->selected_point >= 0 && e->selected_point < (int)g->profile.size())
                        g->profile[(size_t)e->selected_point].curve = v == 1, e->modified = true;
            break;
        }
        case ROW_BUTTON: press_button(e, r.id); break;
        default: return false;
        }
        return true;
    }
    return false;
}

// ---- keys and the tick -------------------------------------------------------------------------

static bool in_panel(const Editor* e, float px, float py) {
    // The box from the origin to the last row's far corner, so the gaps between rows count as
    // panel too.
    std::vector<EditorPanelRow> rows = editor_panel_rows(e);
    if (rows.empty()) return false;
    const EditorPanelRow& last = rows.back();
    return px >= 0 && px < last.x + last.w && py >= 0 && py < last.y + last.h;
}

// Raise, Lower, Smooth, Smudge and Snap: the modes whose strokes become undo levels.
static bool stroke_mode(int mode) { return mode <= EDIT_SNAP; }

static void button_down(Editor* e) {
    if (in_panel(e, e->cursor[0], e->cursor[1])) {
        editor_panel_click(e, e->cursor[0], e->cursor[1], false);
        return;
    }
    float x, z;
    cursor_world(e, &x, &z);
    // Locked ground blocks every mode except gradient placement, which edits no terrain.
    if (e->t->is_locked && e->mode != EDIT_GRADIENT_PLACEMENT) return;
    // A checkpoint at the press makes the stroke measure from the heights at the press.
    if (stroke_mode(e->mode)) editor_checkpoint(e);
    e->button_held = true;
    // With the tick count at 0 the first editor_tick acts at once, since 0 passes every interval
    // test.
    e->tick = 0;
    if (e->mode == EDIT_SMUDGE) e->smudge[0] = x, e->smudge[1] = z;
    if (e->mode == EDIT_GRADIENT_PLACEMENT) placement_press(e, x, z);
    if (e->mode == EDIT_GRADIENT_EDIT) profile_press(e);
    if (e->mode == EDIT_DECALS) decal_press(e, x, z);
    if (e->mode == EDIT_TIMING_GATE) gate_press(e, x, z);
    if (e->mode == EDIT_STATUES) statue_press(e, x, z);
    if (e->mode == EDIT_BILLBOARDS) billboard_press(e, x, z);
}

static void button_up(Editor* e) {
    if (!e->button_held) return;
    e->button_held = false;
    // The anchor is cleared so the next stroke does not join this one. The checkpoint makes the
    // finished stroke one undo level.
    e->anchor[0] = e->anchor[1] = -1;
    if (e->mode == EDIT_GRADIENT_PLACEMENT) placement_release(e);
    if (stroke_mode(e->mode)) editor_checkpoint(e);
}

static void set_key_status(Editor* e, int code) {
    char text[64];
    if (code >= 32 && code < 127) snprintf(text, sizeof text, "Pressed 0x%02x ('%c')", code, code);
    else snprintf(text, sizeof text, "Pressed 0x%02x", code);
    e->status = text;
}

enum {
    SCAN_UP = KEY_SCAN_BASE + KEY_EXTENDED + 0x48,
    SCAN_LEFT = KEY_SCAN_BASE + KEY_EXTENDED + 0x4B,
    SCAN_RIGHT = KEY_SCAN_BASE + KEY_EXTENDED + 0x4D,
    SCAN_DOWN = KEY_SCAN_BASE + KEY_EXTENDED + 0x50,
};

// Returns true when the editor took the key. A right press over the panel steps a row down;
// elsewhere the right button grabs the view for panning.
bool editor_key(Editor* e, int code, bool pressed) {
    if (code == 9) return false;  // Tab leaves the view
    if (code == KEY_MOUSE_LEFT) {
        if (pressed) button_down(e);
        else button_up(e);
        return true;
    }
    if (code == KEY_MOUSE_RIGHT) {
        if (pressed && in_panel(e, e->cursor[0], e->cursor[1])) {
            editor_panel_click(e, e->cursor[0], e->cursor[1], true);
            return true;
        }
        e->pan_held = pressed;
        e->pan_grab[0] = e->cursor[0], e->pan_grab[1] = e->cursor[1];
        return true;
    }
    if (!pressed) return false;
    const float quarter = editor_visible_side(e) / 4;
    switch (code) {
    case SCAN_LEFT: e->pan[0] -= quarter; return true;
    case SCAN_RIGHT: e->pan[0] += quarter; return true;
    case SCAN_UP: e->pan[1] -= quarter; return true;
    case SCAN_DOWN: e->pan[1] += quarter; return true;
    }
    // Physical keys with a typed character act through the character only,
    // and are taken so that no riding binding acts on them as well.
    if (code >= KEY_SCAN_BASE && code < KEY_SCAN_BASE + 0x200) {
        const int scan = code - KEY_SCAN_BASE;
        return (scan >= 0x02 && scan <= 0x1B && scan != 0x0F) || (scan >= 0x1E && scan <= 0x28) || (scan >= 0x2B && scan <= 0x35) ||
               scan == 0x153;
    }
    // Only character codes 1..255 reach the shortcuts below; 8 (Backspace) undoes.
    if (code <= 0 || code > 255) return false;
    if (code == 8) {
        editor_undo(e);
        return true;
    }
    set_key_status(e, code);
    // '1' picks Smooth, '2' Snap, and '3' to '9' the seven modes after Snap in order.
    if (code >= '1' && code <= '9') {
        editor_set_mode(e, code == '1' ? EDIT_SMOOTH : EDIT_SNAP + (code - '2'));
        return true;
    }
    float x, z;
    cursor_world(e, &x, &z);
    switch (code) {
    case '-': e->p.zoom = std::max(-3.0f, e->p.zoom - 0.5f); break;
    case '=': e->p.zoom = std::min(8.0f, e->p.zoom + 0.5f); break;
    case '[': step_number(e, number_param(P_STRENGTH), -1); break;
    case ']': step_number(e, number_param(P_STRENGTH), 1); break;
    case 's': editor_save(e); break;
    case 'u': editor_checkpoint(e); break;
    case 'p': editor_export_pov(e); break;
    case 'l':
        // 'l' toggles an anchor at the cursor. While one is set, the next brush application runs
        // as a straight segment from it.
        if (e->anchor[0] >= 0) e->anchor[0] = e->anchor[1] = -1;
        else e->anchor[0] = x, e->anchor[1] = z;
        break;
    case 'f':
        if (Gradient* g = selected(e)) gradient_reset_profile(g), e->modified = true;
        break;
    case 'd':
        if (e->mode == EDIT_DECALS) decal_copy_towards(e, x, z);
        if (e->mode == EDIT_STATUES) statue_copy(e, x, z);
        break;
    case 'i':
        if (e->mode == EDIT_STATUES) statue_interpolate(e);
        break;
    case '{':
        if (e->mode == EDIT_DECALS) decal_scale(e, 0.9375f);
        break;
    case '}':
        if (e->mode == EDIT_DECALS) decal_scale(e, 1.0666667f);
        break;
    case 'x':
    case 127:
        if (e->mode == EDIT_DECALS) decal_remove_near(e, x, z);
        if (e->mode == EDIT_STATUES) statue_remove_near(e, x, z);
        if (e->mode == EDIT_BILLBOARDS) billboard_remove_near(e, x, z);
        break;
    default: return false;
    }
    return true;
}

// Panning moves the view against the cursor's motion, in pixels times feet per pixel, so the
// grabbed ground follows the cursor. A held button then acts: gradient and object modes on every
// tick, Snap every 16th tick and the brushes every 32nd, each starting with the press.
void editor_tick(Editor* e) {
    if (e->pan_held) {
        const float scale = editor_visible_side(e) / (float)(e->height > 0 ? e->height : 1);
        e->pan[0] -= (e->cursor[0] - e->pan_grab[0]) * scale;
        e->pan[1] -= (e->cursor[1] - e->pan_grab[1]) * scale;
        e->pan_grab[0] = e->cursor[0], e->pan_grab[1] = e->cursor[1];
    }
    if (!e->button_held) return;
    const unsigned tick = e->tick++;
    float x, z;
    cursor_world(e, &x, &z);
    if (e->mode == EDIT_GRADIENT_PLACEMENT) {
        placement_drag(e, x, z);
        return;
    }
    if (e->mode == EDIT_GRADIENT_EDIT) {
        profile_drag(e);
        return;
    }
    if (e->mode == EDIT_DECALS) {
        decal_drag(e, x, z);
        return;
    }
    if (e->mode == EDIT_TIMING_GATE) {
        gate_drag(e, x, z);
        return;
    }
    if (e->mode == EDIT_STATUES) {
        statue_drag(e, x, z);
        return;
    }
    if (e->mode == EDIT_BILLBOARDS) {
        billboard_drag(e, x, z);
        return;
    }
    if (e->mode == EDIT_SNAP) {
        if (tick % 16 == 0) editor_snap(e, x, z);
        return;
    }
    const bool brush = e->mode < EDIT_GRADIENT_PLACEMENT || e->mode == EDIT_TILEMAP;
    if (!brush || tick % 32 != 0) return;
    if (e->mode == EDIT_SMUDGE) {
        const float dx = e->smudge[0] - x, dz = e->smudge[1] - z;
        const float d = hypotf(dx, dz);
        // The smudge point trails the cursor at 1 ft. Example: one 5 ft behind is pulled to 1 ft
        // behind, on the same line; within 1 ft nothing is applied.
        if (d <= 1) return;
        e->smudge[0] = x + dx / d, e->smudge[1] = z + dz / d;
    }
    float ax = x, az = z;
    // The stroke runs from the last application point, or the 'l' anchor, to the cursor, so a fast
    // move still paints a continuous band. A negative anchor means none.
    if (e->anchor[0] >= 0) ax = e->anchor[0], az = e->anchor[1];
    editor_apply_brush(e, ax, az, x, z);
    e->anchor[0] = x, e->anchor[1] = z;
}
