#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "base/image.h"
#include "render/font.h"
#include "render/texture.h"
#include "support/lit_scene.h"

namespace {

// A font sheet of one row of 8-pixel-high cells: "A" and "B" 8 wide, "-" 4
// wide, then blank space to the right edge. Ink is opaque white; the
// separator (magenta) marks each cell's top-left pixel.
Image sheet() {
    Image im;
    im.width = 64;
    im.height = 8;
    im.bytes_per_pixel = 4;
    im.pixels.assign(64 * 8 * 4, 255);
    for (int x : {0, 8, 16, 20}) {
        unsigned char* p = &im.pixels[(size_t)x * 4];
        p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
    }
    return im;
}

TEST(FontCut, CellsInOrderWithWidthsOfTheLineHeight) {
    Image im = sheet();
    Font f;
    ASSERT_TRUE(font_cut(&im, "AB-", &f));
    struct Case {
        char c;
        float left, right, width;
    } cases[] = {{'A', 0, 8, 1}, {'B', 8, 16, 1}, {'-', 16, 20, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        ASSERT_TRUE(f.has_glyph[(unsigned char)c.c]);
        const Glyph& g = f.glyph[(unsigned char)c.c];
        EXPECT_FLOAT_EQ(g.left, c.left / 64);
        EXPECT_FLOAT_EQ(g.right, c.right / 64);
        EXPECT_FLOAT_EQ(g.top, 0);
        EXPECT_FLOAT_EQ(g.bottom, 1);
        EXPECT_FLOAT_EQ(g.width, c.width);
    }
    EXPECT_FALSE(f.has_glyph[(unsigned char)'C']);
    // The separators are blank now.
    for (int x : {0, 8, 16, 20}) EXPECT_EQ(im.pixels[(size_t)x * 4 + 3], 0) << x;
    EXPECT_EQ(im.pixels[1 * 4 + 3], 255);
}

TEST(FontCut, RowsEndAtTheNextSeparatorDownTheLeftEdge) {
    Image im;
    im.width = 16;
    im.height = 16;
    im.bytes_per_pixel = 4;
    im.pixels.assign(16 * 16 * 4, 255);
    for (auto [x, y] : {std::pair{0, 0}, {8, 0}, {0, 6}}) {
        unsigned char* p = &im.pixels[((size_t)y * 16 + x) * 4];
        p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
    }
    Font f;
    ASSERT_TRUE(font_cut(&im, "abc", &f));
    EXPECT_FLOAT_EQ(f.glyph[(unsigned char)'a'].bottom, 6.0f / 16);
    EXPECT_FLOAT_EQ(f.glyph[(unsigned char)'b'].left, 0.5f);
    EXPECT_FLOAT_EQ(f.glyph[(unsigned char)'c'].top, 6.0f / 16);  // second row: one cell the whole width
    EXPECT_FLOAT_EQ(f.glyph[(unsigned char)'c'].bottom, 1);
    EXPECT_FLOAT_EQ(f.glyph[(unsigned char)'c'].width, 16.0f / 10);
}

TEST(FontCut, DamagedSheetsLeaveLaterCharactersGlyphless) {
    struct Case {
        const char* name;
        int w, h, bpp;
        bool all_separator;
    } cases[] = {
        {"one pixel", 1, 1, 4, false},
        {"no separators but the corner", 8, 4, 3, false},
        {"nothing but separator colour", 4, 4, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image im;
        im.width = c.w;
        im.height = c.h;
        im.bytes_per_pixel = c.bpp;
        im.pixels.assign((size_t)c.w * c.h * c.bpp, c.all_separator ? 0 : 200);
        if (!c.all_separator) im.pixels[0] = 0;
        Font f;
        ASSERT_TRUE(font_cut(&im, "0123456789", &f));
        EXPECT_TRUE(f.has_glyph[(unsigned char)'0']);
        EXPECT_FALSE(f.has_glyph[(unsigned char)'9'] && c.w * c.h < 10);
        // Measuring and drawing text over it stays inside the glyph table.
        EXPECT_GE(font_text_width(f, "0123456789 \xff").width, 0);
    }
    Image empty;
    Font f;
    EXPECT_FALSE(font_cut(&empty, "A", &f));
}

TEST(TextWidth, SpacesTabsLinesAndEscapes) {
    Image im = sheet();
    Font f;
    ASSERT_TRUE(font_cut(&im, "AB-", &f));
    const float space = f.glyph[(unsigned char)'-'].width;
    struct Case {
        const char* text;
        float width;
        int lines;
    } cases[] = {
        {"A B", 2 + space, 1},
        {"A-B", 2 + space, 1},
        {"\tA", 8 * space + 1, 1},
        {"A\tB", 8 * space + 1, 1},
        {"AB\nA", 2, 2},
        {"A\rB", 1, 2},
        {"\033[1;31mA\033[0mB", 2, 1},
        {"A\033(B", 1, 1},   // a sequence without "[" ends at its first final character
        {"AB\033[", 2, 1},   // an escape at the end ends the text
        {"C", 2.0f / 3, 1},  // no glyph: two thirds of a line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextSize s = font_text_width(f, c.text);
        EXPECT_NEAR(s.width, c.width, 1e-5);
        EXPECT_EQ(s.lines, c.lines);
    }
}

class FontDrawTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lit_scene_open()) << "no OpenGL context (run under xvfb-run)"; }
};

// The colour of window pixel (x, y) counted from the top-left.
std::vector<int> pixel(int x, int y) {
    std::vector<unsigned char> rgb = lit_scene_pixels(x, 63 - y, 1, 1);
    return {rgb[0], rgb[1], rgb[2]};
}

TEST_F(FontDrawTest, AnsiColoursHoldUntilTheResetSequence) {
    Image im = sheet();
    Font f;
    ASSERT_TRUE(font_cut(&im, "AB-", &f));
    f.texture = create_single_level_texture(im.pixels.data(), im.width, im.height, 4);
    ASSERT_GT(f.texture, 0);
    LitSceneParams scene = lit_scene_default_params();
    lit_scene_begin(&scene);
    begin_overlay(64, 64, 4);  // 16 pixels a line
    // Bright red "AA", the caller's green "B", dark yellow "A" (normal half),
    // each one line wide.
    const int quads = draw_font_text(f, 0, 1, 0, 1, 0, 0, "\033[1;31mAA\033[0mB\033[33;22mA", TEXT_LEFT, 1);
    // In background mode the 40s choose the colour and the 30s do nothing.
    draw_font_text(f, 0, 0, 1, 1, 0, 1, "\033[31mA\033[1;41mA", TEXT_BACKGROUND, 1);
    end_overlay();
    EXPECT_EQ(quads, 4);
    struct Case {
        const char* what;
        int x, y;
        std::vector<int> rgb;
    } cases[] = {
        {"bright red", 8, 8, {255, 0, 0}},       {"still red", 24, 8, {255, 0, 0}},
        {"caller's green", 40, 8, {0, 255, 0}},   {"normal yellow", 56, 8, {191, 191, 0}},
        {"30s ignored", 8, 24, {0, 0, 255}},      {"bright red background", 24, 24, {255, 0, 0}},
        {"nothing below", 8, 40, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> got = pixel(c.x, c.y);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], c.rgb[i], 2) << i;
    }
    GLuint t = (GLuint)f.texture;
    glDeleteTextures(1, &t);
}

TEST_F(FontDrawTest, CentredAndRightAlignedTextEndsWhereMeasured) {
    Image im = sheet();
    Font f;
    ASSERT_TRUE(font_cut(&im, "AB-", &f));
    f.texture = create_single_level_texture(im.pixels.data(), im.width, im.height, 4);
    LitSceneParams scene = lit_scene_default_params();
    lit_scene_begin(&scene);
    begin_overlay(64, 64, 4);
    draw_font_text(f, 1, 1, 1, 1, 2, 0, "AB", TEXT_CENTRE, 1);   // x 1..3 lines: pixels 16..48
    draw_font_text(f, 1, 1, 1, 1, 4, 1, "A B", TEXT_RIGHT | TEXT_TO_SPACE, 1);  // "A" only, x 3..4
    end_overlay();
    EXPECT_EQ(pixel(10, 8)[0], 0);
    EXPECT_EQ(pixel(20, 8)[0], 255);
    EXPECT_EQ(pixel(44, 8)[0], 255);
    EXPECT_EQ(pixel(52, 8)[0], 0);
    EXPECT_EQ(pixel(40, 24)[0], 0);
    EXPECT_EQ(pixel(56, 24)[0], 255);
    GLuint t = (GLuint)f.texture;
    glDeleteTextures(1, &t);
}

}  // namespace
