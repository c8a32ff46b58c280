// The ground's textures and fans in OpenGL.
#include "render/terrain_render.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "base/messages.h"
#include "base/render_options.h"
#include "platform/log.h"
#include "render/gl_ext.h"
#include "render/ground_compose.h"
#include "render/shader.h"
#include "render/texture.h"
#include "track/terrain_lod.h"

namespace {

// Forward declaration: GroundMethod's build pointer takes a GroundGl*, and GroundGl in turn points
// back to a GroundMethod.
struct GroundGl;

// A build method: how one ground texture is made.
struct GroundMethod {
    // One of 1, 2 or 3, as in METHODS. create_textures tests it: number 2 or more creates the
    // shading textures, and only number 2 uses automatic mipmap generation.
    int number;
    // Text that terrain_render_load_params copies into the hook's method_line.
    const char* log_line;
    // Builds `texture` over tiles x tiles tiles from (tile_x, tile_z); returns the work done.
    // textures: colour, and with normal mapping normal map and specular.
    int (*build)(GroundGl* g, Terrain* t, const GLuint* textures, int tile_x, int tile_z, int tiles);
};

// Per-terrain renderer state. attach allocates it, registers it as the LOD's ops.self, and release
// frees it; every LOD callback casts its void* back to this type.
struct GroundGl {
    // Points into METHODS. build_texture calls its build for each texture the LOD asks for.
    const GroundMethod* method;
    // Side of every clipmap and block texture. It is a power of two from 32 to 1024 (at most 256
    // for methods 1 and 2), and attach halves it after running out of memory.
    int side;                  // D
    // Copied from chosen_mipmaps in attach. create_textures clears it for method 2 when automatic
    // mipmap generation is missing.
    bool mipmaps;
    // Set in attach only for methods 2 and 3 with shaders and multitexture. When true, each colour
    // texture has a normal map and a specular texture beside it.
    bool normal_mapping;
    // Set once by terrain_update_textures from the renderer string. When true, decals in the
    // colour and normal passes are drawn as grids of ground_decal_pieces(size) quads instead of
    // one quad.
    bool decal_workaround;
    // Makes the renderer-string test in terrain_update_textures run only once per terrain.
    bool checked_renderer;
    // Per slot and block: colour, normal map, specular (the last two with normal mapping only).
    GLuint clip[LOD_CLIP_LEVELS][LOD_CLIP_SLOTS];
    // Index 0 is the normal map and index 1 is the specular texture; both stay 0 without normal
    // mapping.
    GLuint clip_maps[LOD_CLIP_LEVELS][LOD_CLIP_SLOTS][2];
    // One colour texture per entry of lod->block_stamp, all created black.
    std::vector<GLuint> blocks;
    // Entries 2*i and 2*i+1 are block i's normal map and specular texture.
    std::vector<GLuint> block_maps;  // 2 per block
    // Index p + q * F for shading block (p, q). Created only when the method number is 2 or more.
    std::vector<GLuint> shade;   // F x F, methods 2 and 3
    // Generated in attach for method 3 only, and generated again after each delete_textures in the
    // retry loop.
    GLuint framebuffer;
    // Surface and decal images, loaded by resolve_images on the first in-memory build.
    GroundImages images;         // method 1
    bool images_resolved;
    // Scratch buffers reused across builds and shading uploads. After a mipmapped in-memory build,
    // pixels is left at the smallest level's size and is resized on the next build.
    std::vector<uint8_t> pixels, half;
    // Draw state.
    int bound_level, bound_slot;
    // x, y, z, s, t per vertex of the triangles waiting to be drawn, per
    // texture: clipmap slot level * 16 + slot, then 96 + block index.
    std::vector<std::vector<float>> batches;
    // Keys of batches filled since the last draw_batches, in order of first use. A key is added
    // only while its batch is empty, so it appears at most once.
    std::vector<int> batches_used;
    // Sum of every uploaded level, mip levels included. create_ground_texture and create_textures
    // add to it; delete_textures resets it to 0.
    size_t bytes;                 // texture memory of the ground
};

// Set by terrain_render_load_params and copied by attach, so the load parameters must be chosen
// before attach runs.
bool chosen_mipmaps = true;

}  // namespace

// ---- textures ------------------------------------------------------------------

static int mip_levels(int side) {
    // Counts levels down to 1 x 1: side 256 gives 9 levels (256, 128, ..., 1), side 1 gives 1.
    int levels = 1;
    while (side > 1) side /= 2, levels++;
    return levels;
}

// Creates a D x D RGB texture filled with `pixels` (level 0 only; smaller
// levels are filled by halving).
static GLuint create_ground_texture(GroundGl* g, const uint8_t* pixels, bool automatic_mipmaps) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // With mipmaps, linear sampling within the nearest level; without them, nearest texel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, g->mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST);
    // With automatic generation, the driver rebuilds the smaller levels whenever level 0 changes;
    // build_copy's copy fills only level 0.
    if (g->mipmaps && automatic_mipmaps) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    // Rows of the smallest levels (3 or 6 bytes) are not multiples of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int levels = g->mipmaps ? mip_levels(g->side) : 1;
    // Works on a copy, so halving never touches the caller's pixels (the shared placeholder and
    // map buffers).
    std::vector<uint8_t> level(pixels, pixels + 3 * (size_t)g->side * g->side), next;
    int side = g->side;
    for (int l = 0; l < levels; l++) {
        glTexImage2D(GL_TEXTURE_2D, l, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, level.data());
        // Level 0 at side 256 adds 196608 bytes; the whole chain adds about a third more.
        g->bytes += 3 * (size_t)side * side;
        // Stops before halving past the last level.
        if (l + 1 == levels) break;
        // The max keeps a 1 x 1 level from becoming 0 x 0.
        next.resize(3 * (size_t)std::max(1, side / 2) * std::max(1, side / 2));
        ground_halve(level.data(), side, next.data());
        level.swap(next);
        side = std::max(1, side / 2);
    }
    return tex;
}

// Frees every GL object and zeroes the clip arrays in place, leaving the GroundGl ready for
// another create_textures in attach's retry loop.
static void delete_textures(GroundGl* g) {
    for (auto& level : g->clip)
        for (GLuint& tex : level)
            if (tex) glDeleteTextures(1, &tex), tex = 0;
    for (auto& level : g->clip_maps)
        for (auto& maps : level)
            for (GLuint& tex : maps)
                if (tex) glDeleteTextures(1, &tex), tex = 0;
    for (GLuint& tex : g->blocks)
        if (tex) glDeleteTextures(1, &tex);
    for (GLuint& tex : g->block_maps)
        if (tex) glDeleteTextures(1, &tex);
    g->block_maps.clear();
    for (GLuint& tex : g->shade)
        if (tex) glDeleteTextures(1, &tex);
    g->blocks.clear();
    g->shade.clear();
    // Deleted only when the delete entry point exists; the handle is cleared either way.
    if (g->framebuffer && gl_caps().delete_framebuffers) gl_caps().delete_framebuffers(1, &g->framebuffer);
    g->framebuffer = 0;
    g->bytes = 0;
}

// The checkerboard a clipmap slot shows until it is built (never drawn).
static void placeholder(int side, int level, std::vector<uint8_t>* out) {
    // Starts all zero, so the cells that are not lit stay black.
    out->assign(3 * (size_t)side * side, 0);
    // Cell size halves per level: 64 texels at level 0, 32 at level 1, and at least 1.
    const int cell = std::max(1, 64 >> level);
    // The light cells dim by about 42 per level: 255 at level 0, 212 at level 1.
    const uint8_t white = (uint8_t)((1530 - 255 * level) / 6);
    for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++)
            if (((i / cell) ^ (j / cell)) & 1) memset(out->data() + 3 * ((size_t)i + (size_t)side * j), white, 3);
}

// Fills a side x side RGB image with one colour; used for the flat normal maps and the no-shine
// specular textures.
static void fill_rgb(int side, uint8_t r, uint8_t g, uint8_t b, std::vector<uint8_t>* out) {
    out->resize(3 * (size_t)side * side);
    for (size_t i = 0; i < out->size(); i += 3) (*out)[i] = r, (*out)[i + 1] = g, (*out)[i + 2] = b;
}

// ---- shading textures (methods 2 and 3) ----------------------------------------

// Texels of shading texture `index`: shading colours, or with normal mapping the packed normals.
static void shading_image(const GroundGl* g, Terrain* t, int index, int side, std::vector<uint8_t>* out) {
    // Copies one shading block, margin included, out of the terrain's per-vertex data (3 bytes per
    // vertex, dim x dim, row-major).
    const TerrainLod* lod = t->lod;
    // Splits the index into column p and row q of the F x F block grid.
    const int p = index % lod->shade_side, q = index / lod->shade_side;
    // Each block starts LOD_SHADE_MARGIN vertices before its LOD_SHADE_BLOCK-aligned origin, so
    // the texture reaches past the block on every side.
    const int x0 = LOD_SHADE_BLOCK * p - LOD_SHADE_MARGIN, z0 = LOD_SHADE_BLOCK * q - LOD_SHADE_MARGIN;
    out->resize(3 * (size_t)side * side);
    // Coordinates outside the field clamp to the edge vertex, which repeats edge values into the
    // margin.
    const int last = t->dim - 1;
    // With normal mapping the packed normals replace the shading colours, so the same texture
    // feeds the normal pass instead of the shading multiply.
    const uint8_t* source = g->normal_mapping && t->normal_map ? t->normal_map : t->shading;
    for (int j = 0; j < side; j++) {
        const int z = std::clamp(z0 + j, 0, last);
        for (int i = 0; i < side; i++) {
            const int x = std::clamp(x0 + i, 0, last);
            memcpy(out->data() + 3 * ((size_t)i + (size_t)side * j), source + 3 * ((size_t)x + (size_t)t->dim * z), 3);
        }
    }
}

// Blocks at the grid's end may need a different side; the larger of the column's and row's side
// gives one square texture that fits both.
static int shade_texture_side(const Terrain* t, int index) {
    const int f = t->lod->shade_side;
    return std::max(lod_shade_texture_side(t->n, index % f), lod_shade_texture_side(t->n, index / f));
}

// LOD callback that re-uploads one shading block after its data changed. Indices outside the table
// are ignored, which covers method 1, where no shading textures exist. Only level 0 is written.
static void upload_shading(void* self, Terrain* t, int index) {
    GroundGl* g = (GroundGl*)self;
    if (index < 0 || index >= (int)g->shade.size()) return;
    const int side = shade_texture_side(t, index);
    shading_image(g, t, index, side, &g->pixels);
    glBindTexture(GL_TEXTURE_2D, g->shade[index]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_RGB, GL_UNSIGNED_BYTE, g->pixels.data());
}

// ---- method 1: in memory -------------------------------------------------------

static void resolve_images(GroundGl* g, const Terrain* t) {
    // Images are loaded on the first call only.
    if (g->images_resolved) return;
    g->images_resolved = true;
    // Pushes one entry per surface and per decal, null when there is no texture, so the indices
    // match surfaces.entries and decals.
    for (const TileInfo& e : t->surfaces.entries)
        g->images.surfaces.push_back(e.texture ? load_image(e.texture_name.c_str()) : nullptr);
    for (const Decal& d : t->decals) g->images.decals.push_back(d.texture ? load_image(d.texture_name.c_str()) : nullptr);
}

// Method 1: ground_compose paints the area on the CPU, and only textures[0] is written. Also the
// fallback of build_copy when the back buffer is too small.
static int build_in_memory(GroundGl* g, Terrain* t, const GLuint* textures, int tile_x, int tile_z, int tiles) {
    const GLuint texture = textures[0];
    resolve_images(g, t);
    int side = g->side;
    g->pixels.resize(3 * (size_t)side * side);
    const int work = ground_compose(t, g->images, tile_x, tile_z, tiles, side, g->pixels.data());
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_RGB, GL_UNSIGNED_BYTE, g->pixels.data());
    // Without mipmaps only level 0 exists.
    if (!g->mipmaps) return work;
    // Halves on the CPU until 1 x 1: side 256 uploads levels 1 to 8.
    for (int level = 1; side > 1; level++) {
        const int half = side / 2;
        g->half.resize(3 * (size_t)half * half);
        ground_halve(g->pixels.data(), side, g->half.data());
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, half, half, GL_RGB, GL_UNSIGNED_BYTE, g->half.data());
        // The swap leaves pixels holding the level just uploaded, as the source of the next
        // halving.
        g->pixels.swap(g->half);
        side = half;
    }
    return work;
}

// ---- methods 2 and 3: drawn ----------------------------------------------------

static void ndc(int tile_x, int tiles, float tile, float* out) { *out = -1 + 2 * (tile - (float)tile_x) / (float)tiles; }

// Draws a decal's rectangle in the -1..1 space of the target area, as pieces x pieces quads that
// together keep one texture mapping; pieces 1 gives a single quad.
static void draw_decal_quads(const Terrain* t, const Decal& d, int tile_x, int tile_z, int tiles, int pieces) {
    // The decal spans size * aspect along s and size along t.
    const float length = d.size * d.aspect;
    // Corner at texture coordinate (s, t): centre + (s - 1/2) * length * (cos, -sin) + (t - 1/2) * size * (sin, cos).
    auto corner = [&](float s, float tt) {
        const float wx = d.x + (s - 0.5f) * length * d.cos_angle + (tt - 0.5f) * d.size * d.sin_angle;
        const float wz = d.z - (s - 0.5f) * length * d.sin_angle + (tt - 0.5f) * d.size * d.cos_angle;
        float x, z;
        // Tile coordinates map to -1..1: with tile_x 8 and tiles 4, tile 10 gives -1 + 2 * 2 / 4 =
        // 0.
        ndc(tile_x, tiles, wx / t->tile_size, &x);
        ndc(tile_z, tiles, wz / t->tile_size, &z);
        glTexCoord2f(s, tt);
        // At z = -1 the frustum of draw_ground_texture shows exactly -1..1.
        glVertex3f(x, z, -1);
    };
    glBegin(GL_QUADS);
    for (int r = 0; r < pieces; r++)
        for (int c = 0; c < pieces; c++) {
            const float s0 = (float)c / pieces, s1 = (float)(c + 1) / pieces;
            const float t0 = (float)r / pieces, t1 = (float)(r + 1) / pieces;
            corner(s0, t0), corner(s1, t0), corner(s1, t1), corner(s0, t1);
        }
    glEnd();
}

// What a drawn build makes: the colour texture, and with normal mapping the
// normal-map and specular textures of the same area.
enum { PASS_COLOUR = 0, PASS_NORMAL = 1, PASS_SPECULAR = 2, PASSES = 3 };

// The shading texture holding a tile area and the texture coordinates of
// its corners (at the texel centres of its vertices).
struct ShadeArea {
    // Index into GroundGl::shade.
    int index;
    float s0, t0, s1, t1;
};

// A tile has two vertex steps, so the area covers vertices 2*tile_x to 2*(tile_x + tiles). The
// block is chosen from the area's first vertex.
static ShadeArea shade_area(const Terrain* t, int tile_x, int tile_z, int tiles) {
    const int f = t->lod->shade_side;
    const int vx0 = 2 * tile_x, vz0 = 2 * tile_z, vx1 = 2 * (tile_x + tiles), vz1 = 2 * (tile_z + tiles);
    // Clamped so vertices past the last block use the last block.
    const int p = std::min(vx0 / LOD_SHADE_BLOCK, f - 1), q = std::min(vz0 / LOD_SHADE_BLOCK, f - 1);
    ShadeArea a;
    a.index = p + q * f;
    const float side = (float)shade_texture_side(t, a.index);
    // Offset within the block plus the margin, plus half a texel for the texel centre: the block's
    // first vertex maps to (LOD_SHADE_MARGIN + 0.5) / side.
    auto at = [&](int v, int block) { return ((float)(v - LOD_SHADE_BLOCK * block + LOD_SHADE_MARGIN) + 0.5f) / side; };
    a.s0 = at(vx0, p), a.s1 = at(vx1, p), a.t0 = at(vz0, q), a.t1 = at(vz1, q);
    return a;
}

// One quad over the whole target, with the area's corners mapped onto it.
static void area_quad(const ShadeArea& a) {
    glBegin(GL_QUADS);
    glTexCoord2f(a.s0, a.t0), glVertex3f(-1, -1, -1);
    glTexCoord2f(a.s1, a.t0), glVertex3f(1, -1, -1);
    glTexCoord2f(a.s1, a.t1), glVertex3f(1, 1, -1);
    glTexCoord2f(a.s0, a.t1), glVertex3f(-1, 1, -1);
    glEnd();
}

// Skips decals without the wanted texture, and decals whose size or aspect is not positive or
// whose length is not finite.
static bool decal_drawable(const Decal& d, unsigned texture) {
    return texture && d.size > 0 && d.aspect > 0 && isfinite(d.size * d.aspect);
}

// The colour pass: tiles, decals and (without normal mapping) the shading.
static int draw_colour(GroundGl* g, Terrain* t, int tile_x, int tile_z, int tiles) {
    // With REPLACE, tiles show their texture colour whatever the current colour is.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Tiles, each showing the central 7/8 of its surface's texture.
    const float step = 2.0f / tiles;
    for (int r = 0; r < tiles; r++)
        for (int c = 0; c < tiles; c++) {
            // tile_map is row-major with t->tiles per row; the long product keeps the index from
            // overflowing int.
            const int surface = t->tile_map[(tile_x + c) + (long)t->tiles * (tile_z + r)];
            // A surface index past the table draws the tile untextured.
            const unsigned tex = surface < (int)t->surfaces.entries.size() ? t->surfaces.entries[surface].texture : 0;
            if (tex) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, tex);
            } else {
                glDisable(GL_TEXTURE_2D);  // untextured: white before shading
            }
            // With 4 tiles, step is 0.5 and tile c = 1 starts at x = -0.5.
            const float x0 = -1 + c * step, z0 = -1 + r * step;
            glBegin(GL_QUADS);
            glTexCoord2f(1 / 16.0f, 1 / 16.0f), glVertex3f(x0, z0, -1);
            glTexCoord2f(15 / 16.0f, 1 / 16.0f), glVertex3f(x0 + step, z0, -1);
            glTexCoord2f(15 / 16.0f, 15 / 16.0f), glVertex3f(x0 + step, z0 + step, -1);
            glTexCoord2f(1 / 16.0f, 15 / 16.0f), glVertex3f(x0, z0 + step, -1);
            glEnd();
        }
    // Work counts one per tile, plus one per decal drawn below.
    int work = tiles * tiles;
    // Decals, blended over the tiles in ascending order.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // MODULATE with the colour still white keeps each decal's own colour and alpha for the blend.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (int index : ground_decals_over(t, tile_x, tile_z, tiles)) {
        const Decal& d = t->decals[index];
        if (!decal_drawable(d, d.texture)) continue;
        glBindTexture(GL_TEXTURE_2D, d.texture);
        draw_decal_quads(t, d, tile_x, tile_z, tiles, g->decal_workaround ? ground_decal_pieces(d.size) : 1);
        work++;
    }
    // Shading: the target times twice the (halved) shading of its vertices.
    if (!g->normal_mapping && !g->shade.empty()) {
        // Only without normal mapping; with it, the shading textures hold normals, and the
        // lighting is done later by the terrain program.
        const ShadeArea a = shade_area(t, tile_x, tile_z, tiles);
        glBindTexture(GL_TEXTURE_2D, g->shade[a.index]);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        // The blend gives dst*src + src*dst = 2*src*dst: a shading texel of 128 leaves the colour
        // almost unchanged, 64 halves it, and 255 doubles it (clamped).
        glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        area_quad(a);
    }
    glDisable(GL_BLEND);
    return work;
}

// The normal-map pass: the area's packed normals, then the decals' normal
// maps set into them by the "terrain_normals" program (the shading texture
// on unit 1, reached through texture matrix 1 from the vertex position).
static void draw_normals(GroundGl* g, Terrain* t, int tile_x, int tile_z, int tiles) {
    // The shading textures hold packed normals here (see shading_image), so the base quad copies
    // the area's normals.
    const GlCaps& caps = gl_caps();
    const ShadeArea a = shade_area(t, tile_x, tile_z, tiles);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, g->shade[a.index]);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    area_quad(a);
    const std::vector<int> decals = ground_decals_over(t, tile_x, tile_z, tiles);
    // Without decals, or without multitexture, the pass stays the base normals alone.
    if (decals.empty() || !caps.active_texture) return;
    caps.active_texture(GL_TEXTURE1_ARB);
    // Unit 1 carries the base normals for the decal program to read under each decal.
    glBindTexture(GL_TEXTURE_2D, g->shade[a.index]);
    // Texture matrices are kept per unit, so this changes unit 1's matrix, the one the
    // terrain_normals vertex stage applies to the position.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    // Vertex (x, y) in -1..1 to the area's texture coordinates.
    glLoadIdentity();
    // Translate and scale map x = -1 to s0 and x = 1 to s1, and likewise y to t0 and t1.
    glTranslatef((a.s0 + a.s1) / 2, (a.t0 + a.t1) / 2, 0);
    glScalef((a.s1 - a.s0) / 2, (a.t1 - a.t0) / 2, 1);
    // Decal normal maps go on unit 0.
    caps.active_texture(GL_TEXTURE0_ARB);
    use_program(PROGRAM_TERRAIN_NORMALS);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int index : decals) {
        const Decal& d = t->decals[index];
        if (!decal_drawable(d, d.normal_texture)) continue;
        glBindTexture(GL_TEXTURE_2D, d.normal_texture);
        draw_decal_quads(t, d, tile_x, tile_z, tiles, g->decal_workaround ? ground_decal_pieces(d.size) : 1);
    }
    glDisable(GL_BLEND);
    // Restores in reverse: the fixed pipeline, unit 1's texture matrix (which needs unit 1
    // active), its binding, and finally unit 0 as the active unit.
    use_program(PROGRAM_FIXED);
    caps.active_texture(GL_TEXTURE1_ARB);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glBindTexture(GL_TEXTURE_2D, 0);
    caps.active_texture(GL_TEXTURE0_ARB);
}

// The specular pass: no shine (0, 1, 1) but where the decals' specular maps say.
static void draw_specular(Terrain* t, int tile_x, int tile_z, int tiles) {
    // In the terrain program, red scales the specular term and green gives the exponent s.g * 128
    // + 0.125, so (0, 1, 1) gives strength 0 and exponent 128.125.
    glDisable(GL_TEXTURE_2D);
    glColor4f(0, 1, 1, 1);
    glBegin(GL_QUADS);  // a quad rather than a clear: the back buffer is larger than the texture
    glVertex3f(-1, -1, -1), glVertex3f(1, -1, -1), glVertex3f(1, 1, -1), glVertex3f(-1, 1, -1);
    glEnd();
    // White again, so MODULATE keeps each decal's own specular colour.
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (int index : ground_decals_over(t, tile_x, tile_z, tiles)) {
        const Decal& d = t->decals[index];
        if (!decal_drawable(d, d.specular_texture)) continue;
        glBindTexture(GL_TEXTURE_2D, d.specular_texture);
        // This pass always draws one quad per decal, with or without the workaround.
        draw_decal_quads(t, d, tile_x, tile_z, tiles, 1);
    }
    glDisable(GL_BLEND);
}

// One pass of methods 2 and 3 into whatever is bound; returns the work done.
static int draw_ground_texture(GroundGl* g, Terrain* t, int pass, int tile_x, int tile_z, int tiles) {
    // Prepares a plain 2D draw into the lower-left D x D of the current target, runs one pass, and
    // restores the matrices. The attributes are restored by build_texture's glPopAttrib, but
    // matrices are not attributes, so they are pushed and popped here.
    const int side = g->side;
    glViewport(0, 0, side, side);
    // Depth, lighting, fog, alpha, culling, scissor and stencil state left from the 3D frame could
    // reject or alter the fragments.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    use_program(PROGRAM_FIXED);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // A near window of +-0.5 at distance 0.5, seen at z = -1, spans +-1, so vertices in -1..1 fill
    // the viewport exactly.
    glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    glDisable(GL_BLEND);
    int work = 0;
    if (pass == PASS_COLOUR) work = draw_colour(g, t, tile_x, tile_z, tiles);
    else if (pass == PASS_NORMAL) draw_normals(g, t, tile_x, tile_z, tiles);
    else draw_specular(t, tile_x, tile_z, tiles);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glDepthMask(GL_TRUE);
    return work;
}

// A back buffer smaller than D x D cannot hold the drawing: such a build is
// made in memory instead.
static bool back_buffer_holds(int side) {
    // Uses the current viewport's size as the measure of the back buffer.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    return viewport[2] >= side && viewport[3] >= side;
}

// Three passes only with normal mapping and shading textures; otherwise the colour pass alone.
static int passes(const GroundGl* g) { return g->normal_mapping && !g->shade.empty() ? PASSES : 1; }

// Method 2: draws each pass into the back buffer and copies the lower-left D x D into level 0 of
// textures[pass]. The smaller levels depend on the automatic generation set at creation.
static int build_copy(GroundGl* g, Terrain* t, const GLuint* textures, int tile_x, int tile_z, int tiles) {
    if (!back_buffer_holds(g->side)) return build_in_memory(g, t, textures, tile_x, tile_z, tiles);
    int work = 0;
    for (int pass = 0; pass < passes(g); pass++) {
        work += draw_ground_texture(g, t, pass, tile_x, tile_z, tiles);
        glBindTexture(GL_TEXTURE_2D, textures[pass]);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, g->side, g->side);
    }
    return work;
}

static int build_direct(GroundGl* g, Terrain* t, const GLuint* textures, int tile_x, int tile_z, int tiles) {
    const GlCaps& caps = gl_caps();
    GLint previous = 0;  // the frame's own target, bound again afterwards
    // The binding in use before the build, restored after each pass.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
    int work = 0;
    for (int pass = 0; pass < passes(g); pass++) {
        caps.bind_framebuffer(GL_FRAMEBUFFER_EXT, g->framebuffer);
        // Renders straight into level 0 of this pass's texture.
        caps.framebuffer_texture_2d(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, textures[pass], 0);
        const GLenum status = caps.check_framebuffer_status(GL_FRAMEBUFFER_EXT);
        const bool complete = status == GL_FRAMEBUFFER_COMPLETE_EXT;
        if (!complete) {
            // The drawing goes to the back buffer; the texture keeps its content.
            show_messagef("Framebuffer error %x", (unsigned)status);
            caps.bind_framebuffer(GL_FRAMEBUFFER_EXT, (GLuint)previous);
        }
        work += draw_ground_texture(g, t, pass, tile_x, tile_z, tiles);
        // A failed pass skips the detach and the mipmap step.
        if (!complete) continue;
        // Detaches so the texture is not left attached to the framebuffer while it is sampled.
        caps.framebuffer_texture_2d(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
        caps.bind_framebuffer(GL_FRAMEBUFFER_EXT, (GLuint)previous);
        // Drawing filled only level 0, so the smaller levels are generated after each pass.
        if (g->mipmaps && caps.generate_mipmap) {
            glBindTexture(GL_TEXTURE_2D, textures[pass]);
            caps.generate_mipmap(GL_TEXTURE_2D);
        }
    }
    return work;
}

// Indexed by method - 1.
static const GroundMethod METHODS[3] = {
    {1, "Terrain texture rendering with TexSubImage", build_in_memory},
    {2, "Terrain texture rendering with CopyTexSubImage", build_copy},
    {3, "Terrain texture rendering with framebuffer objects", build_direct},
};

// ---- the level of detail's table -----------------------------------------------

static void build_texture(void* self, Terrain* t, int level, int slot, int tile_x, int tile_z, int tiles) {
    // LOD callback. Levels below LOD_CLIP_LEVELS are clipmap levels with a slot; any other level
    // means block number slot.
    GroundGl* g = (GroundGl*)self;
    // Targets stay 0 when there are no maps, and no pass writes a map then.
    GLuint textures[3] = {0, 0, 0};
    if (level < LOD_CLIP_LEVELS) {
        textures[0] = g->clip[level][slot];
        textures[1] = g->clip_maps[level][slot][0], textures[2] = g->clip_maps[level][slot][1];
    } else if (slot >= 0 && slot < (int)g->blocks.size()) {
        textures[0] = g->blocks[slot];
        if (g->normal_mapping) textures[1] = g->block_maps[2 * slot], textures[2] = g->block_maps[2 * slot + 1];
    }
    // Nothing to build when there is no colour texture, such as a block slot out of range.
    if (!textures[0]) return;
    // The passes change viewport, blending, enables and texture environment; popping all
    // attributes returns the frame's state.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    t->lod->texture_work += g->method->build(g, t, textures, tile_x, tile_z, tiles);
    glPopAttrib();
}

// LOD callback: frees every texture, then the state itself.
static void release(void* self) {
    GroundGl* g = (GroundGl*)self;
    delete_textures(g);
    delete g;
}

// ---- load ----------------------------------------------------------------------

static void step_show(const TerrainProgressOps* p, const char* message) {
    // Progress callbacks are optional; without them the step is logged.
    if (p && p->show) p->show(p->self, message);
    else log("%s\n", message);
}

static void step_done(const TerrainProgressOps* p, const char* message) {
    if (p && p->done) p->done(p->self, message);
    else log("%.64s...done\n", message);
}

static void step_tick(const TerrainProgressOps* p) {
    if (p && p->tick) p->tick(p->self);
}

// Creates every texture at side D; false when OpenGL runs out of memory.
static bool create_textures(GroundGl* g, Terrain* t, const TerrainProgressOps* progress) {
    const bool verbose = render_options().debug_level >= 1;
    // Drains at most 32 pending errors, so the final glGetError mostly reflects the texture
    // creation below.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; i++) {
    }  // earlier errors are not ours (bounded: without a context some loaders keep answering)
    const TerrainLod* lod = t->lod;
    // One shading texture per block, F x F in all, each at its own side.
    if (g->method->number >= 2) {
        step_show(progress, "Creating low detail textures");
        const int f = lod->shade_side;
        if (verbose) log("%dx%d low detail textures needed for %dx%d field\n", f, f, t->dim, t->dim);
        for (int index = 0; index < f * f; index++) {
            const int side = shade_texture_side(t, index);
            shading_image(g, t, index, side, &g->pixels);
            GLuint tex = 0;
            glGenTextures(1, &tex);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // Level 0 only, with linear filtering and no mipmaps.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, g->pixels.data());
            g->bytes += 3 * (size_t)side * side;
            g->shade.push_back(tex);
            step_tick(progress);
        }
        step_done(progress, "Creating low detail textures");
    }
    step_show(progress, "Creating LOD textures");
    // Automatic generation only for method 2. Method 3 generates mipmaps after drawing, and method
    // 1 uploads halved levels itself.
    const bool automatic = g->method->number == 2 && gl_caps().has_generate_mipmap;
    if (g->method->number == 2 && !gl_caps().has_generate_mipmap) g->mipmaps = false;  // no way to make them
    std::vector<uint8_t> board, maps[2];
    // Normal maps and specular textures until built: flat and fully lit, no shine.
    if (g->normal_mapping) fill_rgb(g->side, 128, 255, 128, &maps[0]), fill_rgb(g->side, 0, 255, 255, &maps[1]);
    for (int level = 0; level < LOD_CLIP_LEVELS; level++) {
        // One placeholder per level, shared by all its slots.
        placeholder(g->side, level, &board);
        for (GLuint& tex : g->clip[level]) tex = create_ground_texture(g, board.data(), automatic);
        if (g->normal_mapping) {
            for (auto& slot : g->clip_maps[level])
                for (int k = 0; k < 2; k++) slot[k] = create_ground_texture(g, maps[k].data(), automatic);
        }
        step_tick(progress);
    }
    // Blocks start black.
    board.assign(3 * (size_t)g->side * g->side, 0);
    for (size_t i = 0; i < lod->block_stamp.size(); i++) {
        g->blocks.push_back(create_ground_texture(g, board.data(), automatic));
        if (g->normal_mapping)
            for (int k = 0; k < 2; k++) g->block_maps.push_back(create_ground_texture(g, maps[k].data(), automatic));
        step_tick(progress);
    }
    step_done(progress, "Creating LOD textures");
    if (verbose)
        log("%lu bytes texture memory used after low detail ground textures\n",
            (unsigned long)(texture_memory_total() + g->bytes));
    // Only GL_OUT_OF_MEMORY counts as failure.
    return glGetError() != GL_OUT_OF_MEMORY;
}

// The renderer hook's attach: builds the LOD, then this state, then all textures.
static bool attach(void*, Terrain* t, const TerrainProgressOps* progress) {
    const RenderOptions& options = render_options();
    // The method is clamped to 1..3 and written back to the terrain.
    const int method = std::clamp(t->method, 1, 3);
    t->method = method;
    const TerrainLodParams params{method, options.ground_texture_skip, options.terrain_detail};
    if (!terrain_lod_create(t, params)) return false;
    // Value-initialised, so all handles, flags and counters start at zero.
    GroundGl* g = new (std::nothrow) GroundGl{};
    if (!g) return false;
    g->method = &METHODS[method - 1];
    g->mipmaps = chosen_mipmaps;
    // Normal mapping needs the drawn methods, active shaders and multitexture, besides the
    // terrain's own request.
    g->normal_mapping = t->normal_mapping && method >= 2 && shaders_active() && gl_caps().active_texture;
    // Doubles from 32 until it reaches the requested size or 1024: a request of 300 gives 512, and
    // 0 gives 32.
    int side = 32;
    while (side < options.ground_texture_size && side < 1024) side *= 2;
    if (method <= 2) side = std::min(side, 256);
    g->side = side;
    if (method == 3) gl_caps().gen_framebuffers(1, &g->framebuffer);
    // Registered before the textures exist, so the LOD's callbacks reach this state from here on.
    t->lod->ops = TerrainTextureOps{build_texture, upload_shading, release, g};
    // Large grids at 1024 may exhaust texture memory: halve until they fit.
    while (!create_textures(g, t, progress)) {
        delete_textures(g);
        if (method == 3) gl_caps().gen_framebuffers(1, &g->framebuffer);
        if (g->side <= 32) {
            log("Out of texture memory for the ground\n");
            return false;
        }
        g->side /= 2;
        log("Out of texture memory: ground textures at %dx%d\n", g->side, g->side);
    }
    return true;
}

// ---- images --------------------------------------------------------------------

static unsigned load_ground_texture(void*, const char* name) {
    // Texture ids of 0 or less become 0, meaning no texture.
    const int tid = load_texture(name);
    return tid > 0 ? (unsigned)tid : 0u;
}

// Method 1 composes from the images in memory; the handle only says one is there.
static unsigned load_ground_image(void*, const char* name) { return load_image(name) ? 1u : 0u; }

// With methods 2 and 3 the handles are GL textures that the colour pass binds.
static const TerrainImageOps GROUND_TEXTURES = {load_ground_texture, nullptr};
static const TerrainImageOps GROUND_IMAGES = {load_ground_image, nullptr};
// method_line is filled in by terrain_render_load_params.
static TerrainRendererHook hook = {nullptr, attach, nullptr};

// Settings 0 to 4 request methods 1, 2, 3, 2, 3, and settings 3 and 4 also ask for normal mapping.
// Out-of-range settings are clamped: -1 acts as 0, 7 as 4. Method 3 is tested by creating a
// framebuffer; if none is made, method 1 is used.
TerrainRenderChoice terrain_render_choose(int setting, bool dynamic_lighting) {
    static const int REQUESTED[5] = {1, 2, 3, 2, 3};
    int method = REQUESTED[std::clamp(setting, 0, 4)];
    const GlCaps& caps = gl_caps();
    if (method == 3) {
        GLuint fbo = 0;
        if (caps.has_framebuffer_object && caps.gen_framebuffers) caps.gen_framebuffers(1, &fbo);
        if (fbo) caps.delete_framebuffers(1, &fbo);
        else method = 1;
    }
    const bool shaders_setting = setting == 3 || setting == 4;
    // Normal mapping needs shaders, dynamic lighting and a drawn method. Mipmaps are always
    // requested.
    return TerrainRenderChoice{method, shaders_setting && shaders_active() && dynamic_lighting && method >= 2, true};
}

// Must run before attach: it sets chosen_mipmaps and the hook's log line.
TerrainLoadParams terrain_render_load_params(const TerrainRenderChoice& choice) {
    chosen_mipmaps = choice.mipmaps;
    hook.method_line = METHODS[std::clamp(choice.method, 1, 3) - 1].log_line;
    TerrainLoadParams params{};
    params.method = choice.method;
    params.normal_mapping = choice.normal_mapping;
    // Method 1 only needs to know that an image exists.
    params.images = choice.method == 1 ? &GROUND_IMAGES : &GROUND_TEXTURES;
    params.renderer = &hook;
    return params;
}

// Returns 0 unless this renderer's callbacks are installed; the build pointer identifies them.
int terrain_texture_side(const Terrain* t) {
    if (!t || !t->lod || !t->lod->ops.self || t->lod->ops.build != build_texture) return 0;
    return ((const GroundGl*)t->lod->ops.self)->side;
}

// Null for terrain without LOD state, or whose LOD is not driven by this renderer.
static GroundGl* ground(const Terrain* t) {
    if (!t || !t->lod || t->lod->ops.build != build_texture) return nullptr;
    return (GroundGl*)t->lod->ops.self;
}

// kind 0 is colour, 1 the normal map and 2 the specular texture; level LOD_CLIP_LEVELS selects
// blocks. Anything out of range gives 0.
unsigned terrain_ground_texture(const Terrain* t, int level, int slot, int kind) {
    const GroundGl* g = ground(t);
    if (!g || level < 0 || level > LOD_CLIP_LEVELS || slot < 0 || kind < 0 || kind > 2) return 0;
    if (level < LOD_CLIP_LEVELS) {
        if (slot >= LOD_CLIP_SLOTS) return 0;
        return kind == 0 ? g->clip[level][slot] : g->clip_maps[level][slot][kind - 1];
    }
    if (slot >= (int)g->blocks.size()) return 0;
    if (kind == 0) return g->blocks[slot];
    return 2 * slot + kind - 1 < (int)g->block_maps.size() ? g->block_maps[2 * slot + kind - 1] : 0;
}

// ---- per frame -----------------------------------------------------------------

void terrain_set_view(Terrain* t, const float eye[3], const float dir[3]) {
    if (t) terrain_lod_set_view(t, eye, dir);
}


// Runs the LOD update, which may call build_texture. Its passes set the viewport to D x D, so the
// viewport is saved and restored around the update.
void terrain_update_textures(Terrain* t) {
    GroundGl* g = ground(t);
    if (!g) return;
    if (!g->checked_renderer) {
        g->checked_renderer = true;
        // The renderer is matched by its name string; a match turns on the split decal quads.
        if (strstr(gl_string(GL_RENDERER), "ATI Radeon X1270")) {
            log("Working around ATI Radeon X1270 bug\n");
            g->decal_workaround = true;
        }
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    terrain_lod_update(t);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

namespace {
// Context handed to draw_fan through the sink's void pointer.
struct FanDraw {
    Terrain* t;
    GroundGl* g;
    bool immediate;
};
}  // namespace

// Colour texture of a clipmap slot or block; 0 for a block index out of range.
static GLuint texture_of(const GroundGl* g, int level, int slot) {
    if (level < LOD_CLIP_LEVELS) return g->clip[level][slot];
    return slot >= 0 && slot < (int)g->blocks.size() ? g->blocks[slot] : 0;
}

// Binds a slot's or block's colour texture on unit 0 and, with normal
// mapping, its normal map and specular texture on units 1 and 2.
static void bind_ground(const GroundGl* g, int level, int slot) {
    glBindTexture(GL_TEXTURE_2D, texture_of(g, level, slot));
    if (!g->normal_mapping) return;
    const GlCaps& caps = gl_caps();
    // k 0 binds the normal map on unit 1, and k 1 the specular texture on unit 2.
    for (int k = 0; k < 2; k++) {
        GLuint map = 0;
        if (level < LOD_CLIP_LEVELS) map = g->clip_maps[level][slot][k];
        else if (2 * slot + k < (int)g->block_maps.size()) map = g->block_maps[2 * slot + k];
        caps.active_texture(GL_TEXTURE1_ARB + k);
        glBindTexture(GL_TEXTURE_2D, map);
    }
    // Unit 0 is left active for the next bind and for the array pointers.
    caps.active_texture(GL_TEXTURE0_ARB);
}

// With vertex arrays the fans are gathered per texture, as the triangles
// they make, and each texture's triangles go out in one draw: one bind and
// one draw call per texture in use.
static void draw_batches(GroundGl* g) {
    for (int key : g->batches_used) {
        std::vector<float>& v = g->batches[key];
        // Keys below LOD_CLIP_LEVELS * LOD_CLIP_SLOTS decode as level * LOD_CLIP_SLOTS + slot; the
        // rest are block numbers offset by that count.
        const int level = key < LOD_CLIP_LEVELS * LOD_CLIP_SLOTS ? key / LOD_CLIP_SLOTS : LOD_CLIP_LEVELS;
        const int slot = level < LOD_CLIP_LEVELS ? key % LOD_CLIP_SLOTS : key - LOD_CLIP_LEVELS * LOD_CLIP_SLOTS;
        bind_ground(g, level, slot);
        // Interleaved, 5 floats per vertex: position at offset 0, texture coordinate at offset 3.
        glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), v.data());
        glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), v.data() + 3);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(v.size() / 5));
        // Clearing keeps the capacity for the next frame.
        v.clear();
    }
    g->batches_used.clear();
}

// Sink callback for one fan: either appends its triangles to the texture's batch or draws it at
// once.
static void draw_fan(void* self, const TerrainFan& f) {
    FanDraw* d = (FanDraw*)self;
    GroundGl* g = d->g;
    const Terrain* t = d->t;
    // Texture coordinates run from the fan's origin over its span: a vertex at origin + span gets
    // 1.
    const float inverse = 1.0f / (float)f.span;
    // Holds at most 10 vertices, so f.count must not exceed 10.
    float v[10][5];
    for (int i = 0; i < f.count; i++) {
        const int x = f.x[i], z = f.z[i];
        v[i][0] = (float)x * t->spacing;
        // heights is row-major with dim vertices per row.
        v[i][1] = t->heights[x + (long)t->dim * z];
        v[i][2] = (float)z * t->spacing;
        v[i][3] = (float)(x - f.origin_x) * inverse;
        v[i][4] = (float)(z - f.origin_z) * inverse;
    }
    if (!d->immediate) {
        const int key = f.level < LOD_CLIP_LEVELS ? f.level * LOD_CLIP_SLOTS + f.slot
                                                  : LOD_CLIP_LEVELS * LOD_CLIP_SLOTS + f.slot;
        // Batches grow on demand to the largest key seen.
        if ((int)g->batches.size() <= key) g->batches.resize(key + 1);
        std::vector<float>& batch = g->batches[key];
        if (batch.empty()) g->batches_used.push_back(key);
        // A fan of n vertices becomes n - 2 triangles (0, i, i + 1): 6 vertices give 4 triangles,
        // 12 vertices, 60 floats.
        for (int i = 1; i + 1 < f.count; i++)
            for (int corner : {0, i, i + 1}) batch.insert(batch.end(), v[corner], v[corner] + 5);
        return;
    }
    // Vertex by vertex: binds are skipped while the texture stays the same.
    if (f.level != g->bound_level || f.slot != g->bound_slot) {
        bind_ground(g, f.level, f.slot);
        g->bound_level = f.level, g->bound_slot = f.slot;
    }
    glBegin(GL_TRIANGLE_FAN);
    for (int i = 0; i < f.count; i++) {
        glTexCoord2f(v[i][3], v[i][4]);
        glVertex3f(v[i][0], v[i][1], v[i][2]);
    }
    glEnd();
}

void terrain_draw(Terrain* t) {
    GroundGl* g = ground(t);
    if (!g) return;
    // Clears the immediate-mode bind cache for this frame.
    g->bound_level = g->bound_slot = -1;
    const bool immediate = render_options().no_vertex_arrays;
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    // REPLACE shows the ground texture's colour unchanged under the fixed pipeline.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    const GlCaps& caps = gl_caps();
    // With normal mapping, units 1 and 2 are enabled for the maps that bind_ground attaches, and
    // the terrain program does the lighting.
    if (g->normal_mapping) {
        for (GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE2_ARB}) {
            caps.active_texture(unit);
            glEnable(GL_TEXTURE_2D);
        }
        caps.active_texture(GL_TEXTURE0_ARB);
        use_program(PROGRAM_TERRAIN);
    }
    if (!immediate) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    }
    FanDraw d{t, g, immediate};
    const TerrainFanSink sink{draw_fan, &d};
    // The LOD calls draw_fan once for each visible fan.
    terrain_lod_draw(t, &sink);
    if (!immediate) {
        // With vertex arrays nothing has been drawn until here: one bind and one draw per texture
        // used.
        draw_batches(g);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // Restores single-texture fixed-pipeline state for whatever is drawn next.
    if (g->normal_mapping) {
        for (GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE2_ARB}) {
            caps.active_texture(unit);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
        }
        caps.active_texture(GL_TEXTURE0_ARB);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    use_program(PROGRAM_FIXED);
}
