// Sky, ground textures and the sprites drawn over the land.
#include <algorithm>
#include <cmath>
#include <random>

#include "base/num.h"
#include "tools/content/assets.h"
#include "tools/content/draw.h"
#include "tools/content/image.h"
#include "tools/content/noise.h"
#include "tools/content/track.h"

static float smoothstep(float a, float b, float x) {
    float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Linear blend, not clamped: t = 0 gives a, t = 1 gives b.
static float mix(float a, float b, float t) { return a + (b - a) * t; }

// Colour of the sky in world direction (x, y, z), y up, |d| = 1.
static void sky_colour(float x, float y, float z, float out[3]) {
    // The sun term below is the dot product of the view direction with light.sun, clamped at zero
    // so the half of the sky facing away from it gets no glow.
    TerrainLighting light = track_light();
    const float horizon[3] = {0.80f, 0.85f, 0.90f}, zenith[3] = {0.30f, 0.50f, 0.84f};
    // The square root pulls the zenith colour down towards the horizon: y = 0.25, about 14.5
    // degrees up, is already halfway there, and every direction below the horizon gets the plain
    // horizon colour.
    float t = std::pow(std::max(y, 0.0f), 0.5f);
    for (int c = 0; c < 3; c++) out[c] = mix(horizon[c], zenith[c], t);
    float sun = std::max(0.0f, x * light.sun[0] + y * light.sun[1] + z * light.sun[2]);
    // A tight, strong lobe plus a wide, faint one. Example: sun = 0.99 gives 0.55·0.134 +
    // 0.18·0.886, a glow of about 0.23.
    float glow = 0.55f * std::pow(sun, 200.0f) + 0.18f * std::pow(sun, 12.0f);
    const float warm[3] = {1.0f, 0.92f, 0.75f};
    for (int c = 0; c < 3; c++) out[c] = mix(out[c], warm[c], std::min(glow, 1.0f));
    // Far hills: a hazy silhouette a little above the horizon, by azimuth.
    float azimuth = std::atan2(z, x) / (2 * PI_F) + 0.5f;
    // ridge is a height in y: with the noise in 0..1 the hilltops lie between 0.02 and 0.09,
    // varying with azimuth.
    float ridge = 0.02f + 0.07f * fbm_noise(azimuth * 24, 0.5f, 4242, 4, 0.5f, 24);
    // Hill pixels return early, so neither clouds nor the sun disc are drawn over them.
    if (y < ridge) {
        // Arguments reversed: depth is 0 at the ridge line and 1 from 0.01 below it, a soft edge
        // on the silhouette.
        float depth = smoothstep(ridge, ridge - 0.01f, y);
        const float hill[3] = {0.50f, 0.58f, 0.58f}, low[3] = {0.36f, 0.44f, 0.36f};
        // 0 at the horizon, 1 at y = -0.3: the hills darken towards the low colour as the view
        // drops.
        float below = smoothstep(0, -0.3f, y);
        // The 0.9 leaves a tenth of the sky colour showing through as haze.
        for (int c = 0; c < 3; c++) out[c] = mix(out[c], mix(hill[c], low[c], below), depth * 0.9f);
        return;
    }
    // Soft clouds on a flat layer above the land.
    if (y > 0.01f) {
        // The y > 0.01 guard keeps this division away from zero. Dividing by y puts the ray on a
        // flat layer, and the coordinates grow fast near the horizon, so clouds there shrink and
        // crowd together.
        float px = x / y * 1.6f, pz = z / y * 1.6f;
        float n = fbm_noise(px + 40, pz + 40, 777, 5, 0.55f);
        // No clouds below y = 0.04 and full cover from y = 0.3, which also hides the crowding near
        // the horizon; n must pass 0.48 before any cloud shows.
        float cover = smoothstep(0.48f, 0.72f, n) * smoothstep(0.04f, 0.3f, y);
        // Same seed, offset a little, with fewer octaves: where shade is high the cloud darkens by
        // up to 0.25, from 0.98 down to 0.73.
        float shade = fbm_noise(px + 40.3f, pz + 40.2f, 777, 3, 0.5f);
        float bright = 0.98f - 0.25f * smoothstep(0.5f, 0.8f, shade);
        // The blue channel is 0.02 higher, capped at 1.
        const float cloud[3] = {bright, bright, std::min(1.0f, bright + 0.02f)};
        for (int c = 0; c < 3; c++) out[c] = mix(out[c], cloud[c], cover * 0.92f);
    }
    // The sun's disc shines through the clouds, bright enough in every
    // channel to light the lens flare.
    float disc = smoothstep(0.9990f, 0.9996f, sun);
    // The disc's cosines 0.9990 and 0.9996 are about 2.6 and 1.6 degrees from the sun's direction:
    // a full-bright core with a soft rim.
    const float white[3] = {1.0f, 0.99f, 0.96f};
    for (int c = 0; c < 3; c++) out[c] = mix(out[c], white[c], disc);
}

// The sky box draws texture coordinates 1/128 .. 127/128 across each face,
// so that its edges never sample the far side of the image: the inner
// 126/128 of the image must cover the face's 90 degrees exactly, and the
// image reaches a little beyond it.
static float sky_face_coordinate(int pixel, int size) {
    // Pixel centre as a fraction of the face, strictly between 0 and 1.
    const float s = (float(pixel) + 0.5f) / float(size);
    // Maps s = 1/128 to -1 and s = 127/128 to +1. Example: size 512 and pixel 0 give s ≈ 0.00098
    // and a coordinate of about -1.014, just past the face's edge.
    return (s - 1.0f / 128) * (128.0f / 126) * 2 - 1;
}

// Each pixel asks the direction callback for an unnormalised cube vector, normalises it and shades
// it with sky_colour. Every callback in add_sky sets one component to ±1, so the length is never
// zero.
static ContentImage sky_face(int size, void (*direction)(float u, float v, float d[3])) {
    ContentImage im = image_make(size, size, 3);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            float u = sky_face_coordinate(x, size), v = sky_face_coordinate(y, size);
            float d[3];
            direction(u, v, d);
            float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            float c[3];
            sky_colour(d[0] / len, d[1] / len, d[2] / len, c);
            uint8_t* p = image_at(im, x, y);
            // Clamped to 0..1, then rounded to the nearest of 256 levels.
            for (int k = 0; k < 3; k++) p[k] = uint8_t(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255));
        }
    return im;
}

void add_sky(ContentFiles* files) {
    // Faces seen from inside the cube, image row 0 at the top; north is -z,
    // east +x. The top face has north at row 0 and east to the right.
    const int size = 512;
    // d[1] = -v because v grows down the image, which puts row 0 at the top. On each side face u
    // runs to the viewer's right, so east (+x) lies to the right of the north face.
    content_add(files, "sky-n.ppm", ppm_encode(sky_face(size, [](float u, float v, float d[3]) { d[0] = u, d[1] = -v, d[2] = -1; })));
    content_add(files, "sky-e.ppm", ppm_encode(sky_face(size, [](float u, float v, float d[3]) { d[0] = 1, d[1] = -v, d[2] = u; })));
    content_add(files, "sky-s.ppm", ppm_encode(sky_face(size, [](float u, float v, float d[3]) { d[0] = -u, d[1] = -v, d[2] = 1; })));
    content_add(files, "sky-w.ppm", ppm_encode(sky_face(size, [](float u, float v, float d[3]) { d[0] = -1, d[1] = -v, d[2] = -u; })));
    // On the top face, row 0 has v = -1, which is -z, north. Only five faces are written, none for
    // straight down.
    content_add(files, "sky-u.ppm", ppm_encode(sky_face(size, [](float u, float v, float d[3]) { d[0] = u, d[1] = 1, d[2] = v; })));
    // Environment map: the whole sphere seen from above, the angle from the
    // zenith growing linearly with the distance from the middle.
    const int env = 256;
    ContentImage im = image_make(env, env, 3);
    for (int y = 0; y < env; y++)
        for (int x = 0; x < env; x++) {
            // dx and dz run from -0.5 to 0.5 across the image, with row 0 towards -z.
            float dx = (float(x) + 0.5f) / env - 0.5f, dz = (float(y) + 0.5f) / env - 0.5f;
            float r = std::min(std::hypot(dx, dz), 0.5f);
            // r = 0 is the zenith, r = 0.25 the horizon (polar π/2) and r = 0.5 straight down; the
            // corners, beyond 0.5, are clamped to straight down.
            float polar = 2 * PI_F * r;
            float h = std::sin(polar), dy = std::cos(polar);
            // The floor keeps the division finite should dx and dz both be zero.
            float len = std::max(std::hypot(dx, dz), 1e-6f);
            float c[3];
            // dy < -0.02 means r just over 0.253: everything a little below the horizon becomes
            // one flat ground colour.
            if (dy < -0.02f) {
                c[0] = 0.40f, c[1] = 0.42f, c[2] = 0.30f;  // the ground below the horizon
            } else {
                // (dx, dz)/len is a unit horizontal vector, so scaling it by h = sin(polar) and
                // pairing it with dy = cos(polar) gives the unit direction that sky_colour
                // expects.
                sky_colour(dx / len * h, dy, dz / len * h, c);
            }
            uint8_t* p = image_at(im, x, y);
            for (int k = 0; k < 3; k++) p[k] = uint8_t(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255));
        }
    content_add(files, "sky-env.ppm", ppm_encode(im));
}

// Ground textures: a tile shows texels 1/16 .. 15/16 of its texture, so the
// pattern repeats every 14/16 of the image, starting at 1/16: neighbouring
// tiles then meet without a seam.
static const int GROUND = 256, SHOWN = 224, BORDER = 16;

static float ground_noise(int x, int y, uint32_t seed, int cells, int octaves, float gain = 0.5f) {
    // The double modulo keeps negative values in range and wraps with period SHOWN. Example: x = 0
    // maps to 208, and x = 240 maps to 0, the same as x = 16, so texels 16 and 240 get identical
    // noise inputs.
    float u = float(((x - BORDER) % SHOWN + SHOWN) % SHOWN) / SHOWN;
    float v = float(((y - BORDER) % SHOWN + SHOWN) % SHOWN) / SHOWN;
    return fbm_noise(u * float(cells), v * float(cells), seed, octaves, gain, cells);
}

// A surface look: a base colour that ground_texel scales per texel by a brightness factor built
// from three noise layers.
struct GroundLook {
    Rgb base;
    float variation;   // brightness swing of the large noise
    float grain;       // swing of the fine noise
    uint32_t seed;
};

static void ground_texel(const GroundLook& g, int x, int y, float out[3]) {
    // Three layers with seeds seed, seed+1 and seed+2 and with 4, 28 and 56 cells: broad patches,
    // fine grain and specks.
    float big = ground_noise(x, y, g.seed, 4, 3) - 0.5f;
    float fine = ground_noise(x, y, g.seed + 1, 28, 2) - 0.5f;
    float speck = ground_noise(x, y, g.seed + 2, 56, 1);
    // Example: DIRT with big = 0.2 and fine = -0.1 gives k = 1 + 0.05 - 0.025 = 1.025; specks then
    // scale it by 0.8 or 1.12.
    float k = 1 + g.variation * big + g.grain * fine;
    if (speck > 0.82f) k *= 0.8f;   // small stones and shadows
    if (speck < 0.12f) k *= 1.12f;
    // Channels may leave 0..1 here; ground_png clamps them.
    out[0] = g.base.r * k, out[1] = g.base.g * k, out[2] = g.base.b * k;
}

static const GroundLook DIRT = {{0.56f, 0.44f, 0.32f}, 0.25f, 0.25f, 11};
static const GroundLook LOAM = {{0.40f, 0.29f, 0.20f}, 0.3f, 0.35f, 12};
static const GroundLook SAND = {{0.86f, 0.77f, 0.57f}, 0.12f, 0.15f, 13};
static const GroundLook GRASS = {{0.30f, 0.47f, 0.18f}, 0.3f, 0.45f, 14};
static const GroundLook WATER = {{0.33f, 0.38f, 0.40f}, 0.25f, 0.1f, 15};

// With b null, mask is ignored and the tile is plain surface a. Otherwise each texel blends a
// towards b by how much of b the four corners call for.
static std::string ground_png(const GroundLook* a, const GroundLook* b, int mask) {
    ContentImage im = image_make(GROUND, GROUND, 3);
    for (int y = 0; y < GROUND; y++)
        for (int x = 0; x < GROUND; x++) {
            float ca[3], c[3];
            ground_texel(*a, x, y, ca);
            std::copy(ca, ca + 3, c);
            if (b) {
                // Share of the other surface from the corners: image row 0 and
                // column 0 are the tile's -z and -x sides.
                float u = std::clamp(float(x - BORDER) / SHOWN, 0.0f, 1.0f);
                // u and v are 0 at texel 16 and 1 at texel 240, and are clamped in the borders, so
                // border texels repeat the share at the nearest edge.
                float v = std::clamp(float(y - BORDER) / SHOWN, 0.0f, 1.0f);
                // Bit 8 is the (-x, -z) corner, 4 is (+x, -z), 2 is (-x, +z) and 1 is (+x, +z).
                float c00 = (mask & 8) ? 1.0f : 0.0f, c10 = (mask & 4) ? 1.0f : 0.0f;
                float c01 = (mask & 2) ? 1.0f : 0.0f, c11 = (mask & 1) ? 1.0f : 0.0f;
                // Bilinear share of b. Example: mask 8 gives share 1 at the (-x, -z) corner, 0.5
                // halfway along either edge from it, and 0.25 in the middle.
                float share = mix(mix(c00, c10, u), mix(c01, c11, u), v);
                // 0.45 × (noise − 0.5) wobbles the boundary. The noise input wraps like the
                // textures, so texels 16 and 240 get the same wobble, and two tiles whose shared
                // corners agree blend identically along that edge.
                share += 0.45f * (ground_noise(x, y, 99, 8, 3) - 0.5f);
                // A narrow ramp around 0.5 keeps the edge between the two surfaces fairly sharp
                // instead of a long fade.
                float w = smoothstep(0.42f, 0.58f, share);
                float cb[3];
                ground_texel(*b, x, y, cb);
                for (int k = 0; k < 3; k++) c[k] = mix(ca[k], cb[k], w);
            }
            uint8_t* p = image_at(im, x, y);
            for (int k = 0; k < 3; k++) p[k] = uint8_t(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255));
        }
    return png_encode(im);
}

void add_ground_textures(ContentFiles* files) {
    content_add(files, "ground/dirt.png", ground_png(&DIRT, nullptr, 0));
    content_add(files, "ground/loam.png", ground_png(&LOAM, nullptr, 0));
    content_add(files, "ground/sand.png", ground_png(&SAND, nullptr, 0));
    content_add(files, "ground/grass.png", ground_png(&GRASS, nullptr, 0));
    content_add(files, "ground/water.png", ground_png(&WATER, nullptr, 0));
    // Masks 0 and 15 would be all dirt and all grass, which the plain tiles already give, so only
    // masks 1 to 14 are built.
    for (int mask = 1; mask <= 14; mask++) {
        // Digits name bits 8, 4, 2, 1 in that order.
        std::string digits = {char('0' + ((mask >> 3) & 1)), char('0' + ((mask >> 2) & 1)),
                              char('0' + ((mask >> 1) & 1)), char('0' + (mask & 1))};
        // Example: mask 6 gives the digits "0110" and the file ground/dirt-grass-0110.png.
        content_add(files, "ground/dirt-grass-" + digits + ".png", ground_png(&DIRT, &GRASS, mask));
    }
}

static ContentImage clear_rgba(int w, int h) { return image_make(w, h, 4, 0); }

static ContentImage pine_sprite() {
    // Six overlapping tiers. A tier's top is 8 + 34·layer, so the last spans rows 178..248. Its
    // half-width, 18 + 9·layer, reaches 63 on the last tier, inside the 128-pixel width around x =
    // 64. Lower tiers are brighter, with shade rising from 0.75 to 1.0.
    ContentImage im = clear_rgba(128, 256);
    draw_rect(&im, 58, 200, 70, 256, {0.35f, 0.24f, 0.15f});
    for (int layer = 0; layer < 6; layer++) {
        float top = 8 + float(layer) * 34, bottom = top + 70, half = 18 + float(layer) * 9;
        float shade = 0.75f + 0.05f * float(layer);
        draw_triangle(&im, 64, top, 64 - half, bottom, 64 + half, bottom, {0.10f * shade, 0.30f * shade, 0.14f * shade});
        // A second, lighter triangle pulled to the right gives each tier a lit side.
        draw_triangle(&im, 64, top + 4, 64 - half * 0.2f, bottom - 6, 64 + half, bottom - 2, {0.14f * shade, 0.38f * shade, 0.18f * shade}, 0.8f);
    }
    return im;
}

static ContentImage oak_sprite() {
    ContentImage im = clear_rgba(256, 256);
    draw_line(&im, 128, 256, 126, 150, 18, {0.33f, 0.24f, 0.16f});
    draw_line(&im, 127, 180, 95, 130, 8, {0.33f, 0.24f, 0.16f});
    draw_line(&im, 127, 170, 165, 125, 8, {0.33f, 0.24f, 0.16f});
    // Fixed seed, so the sprite comes out identical on every run.
    std::mt19937 rng(9);
    // The top 24 bits of each 32-bit draw, divided by 2^24: a float in [0, 1) with every value
    // exactly representable.
    auto u = [&] { return float(rng() >> 8) / 16777216.0f; };
    for (int i = 0; i < 70; i++) {
        // The square root spreads the discs evenly over the crown's area instead of bunching them
        // at its middle.
        float a = u() * 2 * PI_F, r = std::sqrt(u());
        // Crown: an ellipse centred at (128, 100) with radii 85 across and 70 down.
        float cx = 128 + std::cos(a) * r * 85, cy = 100 + std::sin(a) * r * 70;
        // Brighter towards the top: cy = 30 gives 1.0 and cy = 170 gives 0.7, before a ±0.075
        // jitter.
        float light = 0.7f + 0.3f * (1 - (cy - 30) / 140) + 0.15f * (u() - 0.5f);
        draw_disc(&im, cx, cy, 16 + u() * 14, {0.20f * light, 0.42f * light, 0.14f * light});
    }
    return im;
}

static ContentImage bush_sprite() {
    ContentImage im = clear_rgba(128, 64);
    std::mt19937 rng(21);
    auto u = [&] { return float(rng() >> 8) / 16777216.0f; };
    for (int i = 0; i < 30; i++) {
        // Thirty discs of radius 8..17 scattered over x 20..108 and y 30..56, in the lower part of
        // the 128×64 image.
        float cx = 20 + u() * 88, cy = 30 + u() * 26;
        float light = 0.75f + 0.35f * u();
        draw_disc(&im, cx, cy, 8 + u() * 9, {0.24f * light, 0.40f * light, 0.15f * light});
    }
    return im;
}

static ContentImage roost_sprite() {
    ContentImage im = clear_rgba(64, 64);
    std::mt19937 rng(33);
    auto u = [&] { return float(rng() >> 8) / 16777216.0f; };
    // Fourteen pale discs within 12 pixels of the centre form a puff.
    for (int i = 0; i < 14; i++) {
        float a = u() * 2 * PI_F, r = u() * 12;
        float light = 0.75f + 0.25f * u();
        draw_disc(&im, 32 + std::cos(a) * r, 32 + std::sin(a) * r, 5 + u() * 7, {0.92f * light, 0.86f * light, 0.80f * light}, 0.9f);
    }
    return im;
}

static ContentImage flare_glow() {
    ContentImage im = clear_rgba(64, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            // Distance from the image centre in units of half the width: 1 at the middle of each
            // edge.
            float r = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 32;
            uint8_t* p = image_at(im, x, y);
            p[0] = p[1] = p[2] = 255;
            // Alpha falls as (1 - r)^2.5. Example: r = 0.5 gives about 0.177, which is alpha 45;
            // from r = 1 outward it is 0.
            p[3] = uint8_t(std::lround(255 * std::pow(std::max(0.0f, 1 - r), 2.5f)));
        }
    return im;
}

static ContentImage flare_ring() {
    ContentImage im = clear_rgba(64, 64);
    draw_ring(&im, 32, 32, 26, 4, {1, 1, 1}, 0.7f);
    draw_ring(&im, 32, 32, 26, 9, {1, 1, 1}, 0.25f);
    return im;
}

static ContentImage flare_disc() {
    ContentImage im = clear_rgba(64, 64);
    draw_disc(&im, 32, 32, 28, {1, 1, 1}, 0.45f);
    return im;
}

void add_nature_sprites(ContentFiles* files) {
    content_add(files, "objects/tree-pine.png", png_encode(pine_sprite()));
    content_add(files, "objects/tree-oak.png", png_encode(oak_sprite()));
    content_add(files, "objects/bush.png", png_encode(bush_sprite()));
    content_add(files, "roost.png", png_encode(roost_sprite()));
    content_add(files, "flare/glow.png", png_encode(flare_glow()));
    content_add(files, "flare/ring.png", png_encode(flare_ring()));
    content_add(files, "flare/disc.png", png_encode(flare_disc()));
    content_add(files, "colors/white.png", png_encode(image_make(8, 8, 3, 255)));
    // Decals: image columns run along the decal's length.
    ContentImage pad = image_make(512, 64, 4, 0);
    // Noise at a 16-pixel scale with seed 55 mottles the pad's grey.
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 512; x++) {
            float n = fbm_noise(float(x) / 16, float(y) / 16, 55, 3);
            uint8_t* p = image_at(pad, x, y);
            uint8_t v = uint8_t(150 + 50 * n);
            // Blue sits 6 levels below red and green, which gives a slight warm tint.
            p[0] = v, p[1] = v, p[2] = uint8_t(v - 6);
            // Alpha rises over the 4 pixels nearest any edge, up to 230. Example: x = 2, y = 30
            // gives distance 2, a ramp of 0.5 and alpha 115.
            p[3] = uint8_t(230 * smoothstep(0, 4, float(std::min({x, y, 511 - x, 63 - y}))));
        }
    content_add(files, "decals/startpad.png", png_encode(pad));
    ContentImage finish = image_make(256, 16, 4, 255);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 256; x++) {
            // 8-pixel checker: 32 squares along the 256 columns and 2 across the 16 rows.
            bool white = ((x / 8) + (y / 8)) % 2 == 0;
            uint8_t* p = image_at(finish, x, y);
            p[0] = p[1] = p[2] = white ? 240 : 20;
        }
    content_add(files, "decals/finish.png", png_encode(finish));
    ContentImage ruts = clear_rgba(256, 64);
    for (int line = 0; line < 2; line++) {
        // Two ruts, at rows 20 and 44. Each is a sine wave of amplitude 3 built from discs every 2
        // pixels, and their phases are one radian apart.
        float y = 20 + float(line) * 24;
        // Opacity ramps over the first and last 40 columns, so each rut fades in and out. Example:
        // x = 20 gives 0.35 × 0.5 = 0.175.
        for (int x = 0; x < 256; x += 2)
            draw_disc(&ruts, float(x), y + 3 * std::sin(float(x) * 0.03f + float(line)), 4, {0.18f, 0.13f, 0.09f},
                      0.35f * smoothstep(0, 40, float(std::min(x, 255 - x))));
    }
    content_add(files, "decals/ruts.png", png_encode(ruts));
}
