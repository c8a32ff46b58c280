/*
 * Tests that build a small terrain, compose its ground into a square RGB image, and check exact
 * pixel values. The terrain has 2 x 2 tiles with red and green surfaces in a chequer. The pixels
 * cover tile sampling, alpha-blended decals, bilinear vertex shading that saturates, and the work
 * count that ground_compose returns. Fixture owns the terrain and the surface images, and decals
 * go in through add_decal so that the terrain's decal list and the image list stay in step.
 * Separate tests cover ground_halve and ground_decal_pieces.
 */
#include "render/ground_compose.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "render/mip.h"
#include "render/texture.h"
#include "track/terrain.h"

namespace {

// A CpuImage over a chain it owns.
struct OwnedImage {
    // image holds a pointer into chain's buffer, so chain must stay alive for as long as image is
    // used.
    std::vector<unsigned char> chain;
    CpuImage image{};
    OwnedImage(int w, int h, const std::vector<unsigned char>& rgba) {
        chain = make_mip_chain(rgba.data(), w, h, 4, false);
        image = CpuImage{"test", w, h, chain.data(), 0, chain.size()};
    }
    static OwnedImage solid(int side, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        std::vector<unsigned char> px;
        // Appends one RGBA texel for each of the side * side pixels.
        for (int i = 0; i < side * side; i++) px.insert(px.end(), {r, g, b, a});
        return OwnedImage(side, side, px);
    }
};

// 2 x 2 tiles (a 5 x 5 grid, 1 ft spacing): red and green surfaces in a
// chequer, shading 64 everywhere (half brightness).
struct Fixture {
    Terrain* t;
    OwnedImage red = OwnedImage::solid(8, 200, 40, 20);
    OwnedImage green = OwnedImage::solid(8, 30, 180, 60);
    GroundImages images;
    Fixture() {
        t = terrain_create(1, 1, 0);
        t->surfaces.entries.push_back(tileinfo_default_entry());
        // Surface index for each tile. Index 0 is red and index 1 is green, so matching tiles sit
        // on the diagonal.
        const uint8_t map[4] = {0, 1, 1, 0};
        memcpy(t->tile_map, map, 4);
        // Shading has three bytes per grid vertex over dim * dim vertices.
        memset(t->shading, 64, 3 * (size_t)t->dim * t->dim);
        images.surfaces = {&red.image, &green.image};
    }
    ~Fixture() { terrain_free(t); }
    // Pushes the decal and its image together so that decal i uses image i, then rebuilds the
    // decal grid so that the next compose sees the new decal.
    void add_decal(float x, float z, float size, float aspect, const CpuImage* image) {
        Decal d{};
        d.x = x, d.z = z, d.size = size, d.aspect = aspect, d.cos_angle = 1, d.sin_angle = 0;
        t->decals.push_back(d);
        images.decals.push_back(image);
        terrain_rebuild_decal_grid(t);
    }
    std::vector<uint8_t> compose(int side, int* work = nullptr) {
        // Filled with 1 rather than 0, so a pixel the compositor never writes cannot pass for
        // black.
        std::vector<uint8_t> out(3 * side * side, 1);
        const int w = ground_compose(t, images, 0, 0, 2, side, out.data());
        // The returned count has one for each tile plus one for each decal actually drawn.
        if (work) *work = w;
        return out;
    }
};

std::vector<int> pixel(const std::vector<uint8_t>& img, int side, int x, int z) {
    // Row-major with z as the row and 3 bytes per pixel.
    const uint8_t* p = img.data() + 3 * (x + side * z);
    return {p[0], p[1], p[2]};
}

TEST(GroundCompose, TilesDecalAndShadingGiveExactPixels) {
    Fixture f;
    OwnedImage blue = OwnedImage::solid(4, 0, 0, 255, 128);
    // A half-transparent blue square of 1 ft round (1, 1): pixels 1 and 2 both ways.
    f.add_decal(1, 1, 1, 1, &blue.image);
    int work = 0;
    const std::vector<uint8_t> img = f.compose(8, &work);
    EXPECT_EQ(work, 4 + 1) << "four tiles and a decal";
    const struct {
        int x, z;
        std::vector<int> rgb;
    } cases[] = {
        {0, 0, {100, 20, 10}},   // red tile at half shading
        {3, 3, {100, 20, 10}},
        {4, 0, {15, 90, 30}},    // green tile
        {0, 7, {15, 90, 30}},
        {7, 7, {100, 20, 10}},
        // (0*128 + 200*127) / 255 = 99, (40*127) / 255 = 19, (255*128 + 20*127) / 255 = 137; then halved
        {1, 1, {49, 9, 68}},
        {2, 2, {49, 9, 68}},
        {3, 2, {100, 20, 10}},   // outside the decal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
        EXPECT_EQ(pixel(img, 8, c.x, c.z), c.rgb);
    }
}

TEST(GroundCompose, ShadingIsBilinearAndSaturates) {
    Fixture f;
    // Shading rises by 32 a vertex along x: 64, 96, 128, 160, 192.
    for (int k = 0; k < f.t->dim; k++)
        for (int i = 0; i < f.t->dim; i++) memset(f.t->shading + 3 * (i + f.t->dim * k), 64 + 32 * i, 3);
    const std::vector<uint8_t> img = f.compose(8);
    // Texel x maps to vertex x / 2.
    EXPECT_EQ(pixel(img, 8, 0, 0)[0], 200 * 64 / 128);
    // Pixel 1 falls at vertex 0.5, halfway between 64 and 96, which gives 80. So 200 * 80 / 128 =
    // 125.
    EXPECT_EQ(pixel(img, 8, 1, 0)[0], 200 * 80 / 128);
    EXPECT_EQ(pixel(img, 8, 2, 0)[1], 40 * 96 / 128);
    EXPECT_EQ(pixel(img, 8, 4, 0)[1], 180 * 128 / 128) << "green tile";
    // Pixel 7 falls at vertex 3.5, which gives (160 + 192) / 2 = 176. Then 200 * 176 / 128 = 275,
    // which is clamped to 255.
    EXPECT_EQ(pixel(img, 8, 7, 7)[0], 255) << "200 * 176 / 128 saturates";
}

TEST(GroundCompose, TilesShowTheCentralSevenEighthsOfTheirImage) {
    Fixture f;
    // A 16 x 16 image whose border texels are magenta and inner ones code their column.
    std::vector<unsigned char> px;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            const bool border = x == 0 || y == 0 || x == 15 || y == 15;
            px.insert(px.end(), {(unsigned char)(border ? 255 : 10 * x), 0, (unsigned char)(border ? 255 : 0), 255});
        }
    OwnedImage coded(16, 16, px);
    f.images.surfaces = {&coded.image, &coded.image};
    memset(f.t->shading, 128, 3 * (size_t)f.t->dim * f.t->dim);
    // 32 pixels across two tiles gives 16 pixels a tile.
    const std::vector<uint8_t> img = f.compose(32);  // 16 pixels a tile: the image's own level
    // The blue channel is 255 only on the magenta border, so any border texel sampled shows up
    // here.
    for (int z = 0; z < 32; z++)
        for (int x = 0; x < 32; x++) ASSERT_EQ(pixel(img, 32, x, z)[2], 0) << "border texel at " << x << "," << z;
    // 16.16 steps of 7/8 texel from texel 1: pixel 0 shows texel 1, pixel 15 texel 14.
    EXPECT_EQ(pixel(img, 32, 0, 5)[0], 10);
    // Texel 14 codes its column as 10 * 14 = 140.
    EXPECT_EQ(pixel(img, 32, 15, 5)[0], 140);
    // The next tile starts again at its own texel 1.
    EXPECT_EQ(pixel(img, 32, 16, 5)[0], 10);
}

TEST(GroundCompose, SurfacesWithoutImagesStayBlackAndOddDecalsAreHarmless) {
    Fixture f;
    f.images.surfaces = {nullptr};  // entry 1 has no image either
    OwnedImage blue = OwnedImage::solid(4, 0, 0, 255);
    f.add_decal(1, 1, 0, 1, &blue.image);       // size 0
    f.add_decal(1, 1, 10000, 1, &blue.image);   // larger than the track
    f.add_decal(1, 1, 1, 1, nullptr);           // no image
    int work = 0;
    const std::vector<uint8_t> img = f.compose(8, &work);
    // Only the 10000 ft decal is counted; the size-0 decal and the decal with no image are not.
    EXPECT_EQ(work, 4 + 1) << "only the large decal is drawn";
    // Blue 255 at half shading gives 127, and red and green stay 0 because no surface image is
    // drawn.
    EXPECT_EQ(pixel(img, 8, 5, 5), (std::vector<int>{0, 0, 127}));
    // Drops the last two decals and their images, leaving only the size-0 decal, so pixel (5, 5)
    // goes back to black.
    f.t->decals.pop_back(), f.t->decals.pop_back(), f.images.decals.resize(1);
    terrain_rebuild_decal_grid(f.t);
    EXPECT_EQ(pixel(f.compose(8), 8, 5, 5), (std::vector<int>{0, 0, 0})) << "black without images";
}

TEST(GroundCompose, HalvingAveragesFourTexels) {
    const uint8_t in[2 * 2 * 3] = {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33};
    uint8_t out[3];
    ground_halve(in, 2, out);
    // 10 + 11 + 12 + 13 = 46, and integer division by 4 gives 11.
    EXPECT_EQ(out[0], 11);  // 46 / 4
    EXPECT_EQ(out[1], 21);
    EXPECT_EQ(out[2], 31);
}

TEST(GroundCompose, LargeDecalsSplitForTheWorkaround) {
    const struct {
        float size;
        int pieces;
    } cases[] = {{100, 1}, {256, 1}, {300, 2}, {512, 2}, {600, 4}, {1e30f, 1 << 20}, {-5, 1}};
    for (const auto& c : cases) EXPECT_EQ(ground_decal_pieces(c.size), c.pieces) << c.size;
}

}  // namespace
