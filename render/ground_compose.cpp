// The software build of a ground texture: tiles by 16.16 nearest sampling of
// each surface image's central 7/8, decals blended with integer alpha, and
// bilinear shading between the grid vertices.
#include "render/ground_compose.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "render/mip.h"
#include "render/texture.h"
#include "track/terrain.h"

// A decal is listed in every grid square it reaches, so sort and unique leave each index once.
// With 4 tiles a square, tiles 8..15 span squares 2..3; squares beyond the grid are clamped to its
// edge.
std::vector<int> ground_decals_over(const Terrain* t, int tile_x, int tile_z, int tiles) {
    std::vector<int> out;
    if (t->decals.empty()) return out;
    const double square = (double)t->tiles / (double)DECAL_GRID;  // tiles per decal-grid square
    const int s0 = std::clamp((int)(tile_x / square), 0, DECAL_GRID - 1);
    const int s1 = std::clamp((int)((tile_x + tiles - 1) / square), 0, DECAL_GRID - 1);
    const int r0 = std::clamp((int)(tile_z / square), 0, DECAL_GRID - 1);
    const int r1 = std::clamp((int)((tile_z + tiles - 1) / square), 0, DECAL_GRID - 1);
    for (int r = r0; r <= r1; r++)
        for (int s = s0; s <= s1; s++)
            for (int d : t->decal_grid[s + DECAL_GRID * r]) out.push_back(d);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int ground_decal_pieces(float size) {
    // The negated test also sends NaN to 1. Size 600 doubles to 2 (300 > 256), then to 4 (150),
    // giving 4. The 2^20 cap ends the loop for infinite sizes.
    if (!(size > 256)) return 1;
    int pieces = 2;
    while (size / (float)pieces > 256 && pieces < (1 << 20)) pieces *= 2;
    return pieces;
}

void ground_halve(const uint8_t* in, int side, uint8_t* out) {
    const int half = side > 1 ? side / 2 : 1;
    for (int z = 0; z < half; z++)
        for (int x = 0; x < half; x++) {
            // Odd sides drop their last row and column. The clamps only matter for side 1, where
            // all four parents are the one texel.
            const int x0 = std::min(2 * x, side - 1), x1 = std::min(2 * x + 1, side - 1);
            const int z0 = std::min(2 * z, side - 1), z1 = std::min(2 * z + 1, side - 1);
            for (int c = 0; c < 3; c++) {
                const int sum = in[3 * (x0 + side * z0) + c] + in[3 * (x1 + side * z0) + c] +
                                in[3 * (x0 + side * z1) + c] + in[3 * (x1 + side * z1) + c];
                // Truncating: parents 1, 1, 1 and 2 give 1.
                out[3 * (x + half * z) + c] = (uint8_t)(sum / 4);
            }
        }
}

// Fills each tile's pixel rectangle with its surface image, sampled at the nearest texel over the
// central 7/8, so the outer 1/16 on each side never shows. Tiles without a usable image keep their
// pixels.
static void draw_tiles(const Terrain* t, const GroundImages& images, int tile_x, int tile_z, int tiles, int side,
                       uint8_t* out) {
    for (int r = 0; r < tiles; r++) {
        // Edges are r * side / tiles rounded down, so the tiles share the side exactly: side 256
        // and 3 tiles give 0..85, 85..170 and 170..256. With more tiles than texels, some tiles
        // get no pixels.
        const int pz0 = (int)((long)r * side / tiles), pz1 = (int)((long)(r + 1) * side / tiles);
        for (int c = 0; c < tiles; c++) {
            const int px0 = (int)((long)c * side / tiles), px1 = (int)((long)(c + 1) * side / tiles);
            if (px0 == px1 || pz0 == pz1) continue;
            const int surface = t->tile_map[(tile_x + c) + (long)t->tiles * (tile_z + r)];
            const CpuImage* image = surface < (int)images.surfaces.size() ? images.surfaces[surface] : nullptr;
            if (!image || !image->pixels || image->width < 1 || image->height < 1) continue;  // stays black
            // The smallest level at which a destination pixel steps at most one texel.
            int w = image->width, h = image->height, level = 0;
            const int levels = mip_level_count(w, h);
            // 7w/8 texels cover side/tiles pixels. Halving continues while both axes step more
            // than one texel a pixel, so it stops once either axis fits.
            while ((long)7 * w * tiles > 8L * side && (long)7 * h * tiles > 8L * side && w > 1 && h > 1 &&
                   level + 1 < levels)
                w = std::max(1, w / 2), h = std::max(1, h / 2), level++;
            const uint8_t* pixels = image->pixels + mip_level_offset(image->width, image->height, 4, level);
            // Texels per pixel in 16.16, starting w/16 in. For w = 32 on a 32-pixel tile the step
            // is 0.875 and the start is 2, so pixels 0..31 read texels 2..29.
            const int64_t step_x = ((int64_t)7 * w << 16) * tiles / (8L * side);
            const int64_t step_z = ((int64_t)7 * h << 16) * tiles / (8L * side);
            const int64_t start_x = ((int64_t)w << 16) / 16, start_z = ((int64_t)h << 16) / 16;
            for (int pz = pz0; pz < pz1; pz++) {
                const int sz = std::min((int)((start_z + (pz - pz0) * step_z) >> 16), h - 1);
                const uint8_t* row = pixels + 4L * w * sz;
                uint8_t* dst = out + 3L * (px0 + (long)side * pz);
                for (int px = px0; px < px1; px++, dst += 3) {
                    const int sx = std::min((int)((start_x + (px - px0) * step_x) >> 16), w - 1);
                    // RGB only; the surface alpha is dropped.
                    memcpy(dst, row + 4 * sx, 3);
                }
            }
        }
    }
}

// Negated comparisons make NaN fail too, so such decals get no zero, NaN or infinite extent.
static bool decal_usable(const Decal& d) {
    return d.size > 0 && d.aspect > 0 && isfinite(d.size) && isfinite(d.aspect) && isfinite(d.size * d.aspect) &&
           isfinite(d.x) && isfinite(d.z) && isfinite(d.cos_angle) && isfinite(d.sin_angle);
}

static void draw_decal(const Terrain* t, const Decal& d, const CpuImage* image, int tile_x, int tile_z, int tiles,
                       int side, uint8_t* out) {
    const double pixel = (double)tiles * t->tile_size / side;  // ft per destination pixel
    const double x0 = (double)tile_x * t->tile_size, z0 = (double)tile_z * t->tile_size;
    const double length = (double)d.size * d.aspect;
    // The level at which a destination pixel steps less than two texels both ways.
    int w = image->width, h = image->height, level = 0;
    const int levels = mip_level_count(w, h);
    // w * pixel / length is the texels per destination pixel along u. Halving continues while
    // either axis steps two or more.
    while ((w * pixel / length >= 2 || h * pixel / d.size >= 2) && level + 1 < levels)
        w = std::max(1, w / 2), h = std::max(1, h / 2), level++;
    const uint8_t* pixels = image->pixels + mip_level_offset(image->width, image->height, 4, level);
    // The decal's footprint in destination pixels.
    const double c = fabs(d.cos_angle), s = fabs(d.sin_angle);
    // Half extents of the axis-aligned box around the rotated rectangle. The clamp limits drawing
    // to the texture; a decal wholly outside draws nothing.
    const double hx = c * length / 2 + s * d.size / 2, hz = c * d.size / 2 + s * length / 2;
    const int px0 = (int)std::clamp(floor((d.x - hx - x0) / pixel), 0.0, (double)side);
    const int px1 = (int)std::clamp(ceil((d.x + hx - x0) / pixel), 0.0, (double)side);
    const int pz0 = (int)std::clamp(floor((d.z - hz - z0) / pixel), 0.0, (double)side);
    const int pz1 = (int)std::clamp(ceil((d.z + hz - z0) / pixel), 0.0, (double)side);
    for (int pz = pz0; pz < pz1; pz++) {
        const double dz = z0 + (pz + 0.5) * pixel - d.z;
        for (int px = px0; px < px1; px++) {
            const double dx = x0 + (px + 0.5) * pixel - d.x;
            // s runs along (cos, -sin) over the length, t along (sin, cos) over the size.
            const double u = (dx * d.cos_angle - dz * d.sin_angle) / length + 0.5;
            const double v = (dx * d.sin_angle + dz * d.cos_angle) / d.size + 0.5;
            // The box corners lie outside the rectangle, so pixels with u or v outside [0, 1) are
            // skipped, and so are NaN values.
            if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) continue;
            const int sx = std::min((int)(u * w), w - 1), sz = std::min((int)(v * h), h - 1);
            const uint8_t* src = pixels + 4L * (sx + (long)w * sz);
            uint8_t* dst = out + 3L * (px + (long)side * pz);
            const int alpha = src[3];
            if (alpha == 255) {
                memcpy(dst, src, 3);
                continue;
            }
            // Truncating blend: alpha 0 leaves the pixel unchanged, and source 255 at alpha 128
            // over 0 gives 128.
            for (int k = 0; k < 3; k++) dst[k] = (uint8_t)((src[k] * alpha + dst[k] * (255 - alpha)) / 255);
        }
    }
}

// Multiplies the picture by the terrain shading, read bilinearly from RGB bytes per vertex, `dim`
// vertices a row, two vertices per tile each way.
static void apply_shading(const Terrain* t, int tile_x, int tile_z, int tiles, int side, uint8_t* out) {
    // Cells stop at dim - 2 so cell + 1 stays on the grid. Past that cell the weight is capped at
    // 256, which is the last vertex.
    const int last_cell = t->dim - 2;
    // Vertex coordinate of each texel index in 1/256 vertex, then its cell and weight.
    std::vector<int> cell(side), weight(side), cell_z(side), weight_z(side);
    for (int i = 0; i < side; i++) {
        const int64_t x = ((int64_t)2 * tile_x << 8) + ((int64_t)i * 2 * tiles << 8) / side;
        const int64_t z = ((int64_t)2 * tile_z << 8) + ((int64_t)i * 2 * tiles << 8) / side;
        // Side 4, one tile at tile_x 0: x = 0, 128, 256, 384, giving cells 0, 0, 1, 1 and weights
        // 0, 128, 0, 128.
        cell[i] = (int)std::min<int64_t>(x >> 8, last_cell);
        weight[i] = (int)std::min<int64_t>(x - ((int64_t)cell[i] << 8), 256);
        cell_z[i] = (int)std::min<int64_t>(z >> 8, last_cell);
        weight_z[i] = (int)std::min<int64_t>(z - ((int64_t)cell_z[i] << 8), 256);
    }
    const uint8_t* shade = t->shading;
    for (int pz = 0; pz < side; pz++) {
        const long row0 = (long)t->dim * cell_z[pz], row1 = row0 + t->dim;
        const int fz = weight_z[pz];
        uint8_t* dst = out + 3L * side * pz;
        for (int px = 0; px < side; px++, dst += 3) {
            const int fx = weight[px], i = cell[px];
            for (int k = 0; k < 3; k++) {
                const int s00 = shade[3 * (row0 + i) + k], s10 = shade[3 * (row0 + i + 1) + k];
                const int s01 = shade[3 * (row1 + i) + k], s11 = shade[3 * (row1 + i + 1) + k];
                const int top = s00 * (256 - fx) + s10 * fx, bottom = s01 * (256 - fx) + s11 * fx;
                // The weights sum to 256 each way, so >> 16 yields 0..255.
                const int value = (top * (256 - fz) + bottom * fz) >> 16;
                // Shade 128 keeps the texel, 255 nearly doubles it (capped at 255) and 0 makes it
                // black.
                dst[k] = (uint8_t)std::min(255, dst[k] * value / 128);
            }
        }
    }
}

int ground_compose(Terrain* t, const GroundImages& images, int tile_x, int tile_z, int tiles, int side, uint8_t* out) {
    // Tiles without an image stay black.
    memset(out, 0, 3 * (size_t)side * side);
    // Shading vertices are two per tile, hence the doubled corners. The area is reshaded before
    // drawing, and its values are read at the end.
    terrain_reshade_area(t, 2 * tile_x, 2 * tile_z, 2 * (tile_x + tiles), 2 * (tile_z + tiles));
    draw_tiles(t, images, tile_x, tile_z, tiles, side, out);
    int work = tiles * tiles;
    for (int index : ground_decals_over(t, tile_x, tile_z, tiles)) {
        const CpuImage* image = index < (int)images.decals.size() ? images.decals[index] : nullptr;
        if (!image || !image->pixels || !decal_usable(t->decals[index])) continue;
        // Ascending order, so a higher index covers a lower one. The final shading darkens decals
        // along with the tiles.
        draw_decal(t, t->decals[index], image, tile_x, tile_z, tiles, side, out);
        work++;
    }
    // A grid smaller than 2 x 2 has no cell, so the picture stays unshaded.
    if (t->dim >= 2) apply_shading(t, tile_x, tile_z, tiles, side, out);
    return work;
}
