/*
 * Loads bitmap fonts cut from sheet images and draws text as textured quads in an overlay whose
 * unit is one text line. font_cut finds the glyph cells from separator pixels that match the
 * sheet's top-left pixel and records each glyph's texture rectangle and advance. walk steps
 * through a string, handling newlines, tabs and ANSI escapes, and serves both measuring and
 * drawing. begin_overlay and end_overlay bracket a block of 2D drawing. draw_font_text and
 * draw_box check in_overlay and save and restore GL state themselves when called outside one. The
 * fonts table, the reused vertex buffer and the overlay size statics are shared across calls.
 */
#include "render/font.h"

#include <GL/gl.h>
#include <string.h>

#include "base/image.h"
#include "base/messages.h"
#include "render/mip.h"
#include "render/texture.h"

// A character with no glyph still advances 2/3 of a line.
static const float DEFAULT_WIDTH = 2.0f / 3;
static const char TEXT_CHARS[] =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
static const char DIGITS[] = "0123456789";
enum { MAX_ESCAPE_NUMBERS = 64, ESC = 27, SPACE = 32, DASH = 45 };

static Font fonts[FONT_COUNT];

// An index out of range falls back to font 0.
Font& font(int which) { return fonts[which >= 0 && which < FONT_COUNT ? which : 0]; }

void font_clear(Font* f) {
    for (int c = 0; c < 256; c++) {
        // Every code starts as an empty rectangle with the default advance and no glyph.
        f->glyph[c] = Glyph{0, 0, 0, 0, DEFAULT_WIDTH};
        f->has_glyph[c] = false;
    }
    f->texture = 0;
    f->width = f->height = 0;
    f->pixels.clear();
}

// ---- cutting ---------------------------------------------------------------------

static bool to_rgba(Image* im) {
    // Fails on an empty image, a short pixel buffer or a format other than 1, 3 or 4 bytes per
    // pixel. A grey byte is copied into r, g and b, and alpha is set opaque.
    if (im->width <= 0 || im->height <= 0) return false;
    const size_t n = (size_t)im->width * im->height;
    if (im->bytes_per_pixel == 4) return im->pixels.size() >= n * 4;
    if (im->bytes_per_pixel != 1 && im->bytes_per_pixel != 3) return false;
    if (im->pixels.size() < n * im->bytes_per_pixel) return false;
    std::vector<unsigned char> out(n * 4);
    for (size_t i = 0; i < n; i++) {
        const unsigned char* p = &im->pixels[i * im->bytes_per_pixel];
        out[i * 4 + 0] = p[0];
        out[i * 4 + 1] = im->bytes_per_pixel == 3 ? p[1] : p[0];
        out[i * 4 + 2] = im->bytes_per_pixel == 3 ? p[2] : p[0];
        out[i * 4 + 3] = 255;
    }
    im->pixels.swap(out);
    im->bytes_per_pixel = 4;
    return true;
}

bool font_cut(Image* im, const char* chars, Font* f) {
    font_clear(f);
    if (!to_rgba(im)) return false;
    const int w = im->width, h = im->height;
    unsigned char* px = im->pixels.data();
    unsigned char sep[4];
    // The separator colour is the exact RGBA of the top-left pixel.
    memcpy(sep, px, 4);
    auto is_sep = [&](int x, int y) { return memcmp(px + ((size_t)y * w + x) * 4, sep, 4) == 0; };
    const unsigned char* c = (const unsigned char*)chars;
    // Rows end at the next separator down the left edge, cells at the next
    // one along the row's top line; the image's edges end the last ones.
    for (int y0 = 0; y0 < h && *c;) {
        int y1 = y0 + 1;
        while (y1 < h && !is_sep(0, y1)) y1++;
        for (int x0 = 0; x0 < w && *c; c++) {
            int x1 = x0 + 1;
            while (x1 < w && !is_sep(x1, y0)) x1++;
            Glyph& g = f->glyph[*c];
            g.left = (float)x0 / w;
            g.right = (float)x1 / w;
            g.top = (float)y0 / h;
            g.bottom = (float)y1 / h;
            // Each cell after the first starts at its separator column, and each row starts at its
            // separator line. The advance is the cell's width in row heights: for example a 12 px
            // cell in a 24 px row gives 0.5.
            g.width = (float)(x1 - x0) / (float)(y1 - y0);
            f->has_glyph[*c] = true;
            x0 = x1;
        }
        y0 = y1;
    }
    // The separators (the top-left pixel among them) become blank: white and
    // transparent, like the sheet around the glyphs.
    for (size_t i = 0; i < (size_t)w * h; i++) {
        unsigned char* p = px + i * 4;
        // Any pixel of the separator's exact colour becomes blank, including any inside a glyph.
        if (memcmp(p, sep, 4) == 0) p[0] = p[1] = p[2] = 255, p[3] = 0;
    }
    f->width = w;
    f->height = h;
    // The space has no cell: it is as wide as "-".
    f->glyph[SPACE].width = f->glyph[DASH].width;
    return true;
}

static void load_font(Font* f, const char* name, const char* chars, bool keep_pixels) {
    font_clear(f);
    Image im;
    const char* error = nullptr;
    // Any read or cut failure leaves the font cleared, with no glyphs and texture 0. The name in
    // the message is cut to 512 characters.
    if (!read_image_file(name, &im, &error) || !font_cut(&im, chars, f)) {
        show_messagef("Can't open font '%.512s'", name);
        font_clear(f);
        return;
    }
    // Mip levels keep thin strokes at the small sizes the HUD draws.
    if (is_power_of_two(im.width) && is_power_of_two(im.height)) {
        const std::vector<unsigned char> chain = make_mip_chain(im.pixels.data(), im.width, im.height, 4, false);
        f->texture = create_texture(chain.data(), im.width, im.height, 4, 0);
    } else {
        f->texture = create_single_level_texture(im.pixels.data(), im.width, im.height, 4);
    }
    // load_fonts keeps the pixels only for the two number fonts.
    if (keep_pixels) f->pixels = std::move(im.pixels);
}

void load_fonts() {
    load_font(&fonts[FONT_TEXT], "@font.png", TEXT_CHARS, false);
    load_font(&fonts[FONT_NUMBERS], "@numbers.png", DIGITS, true);
    load_font(&fonts[FONT_NUMBERS_CONDENSED], "@numbers-condensed.png", DIGITS, true);
}

void free_fonts() {
    for (Font& f : fonts) {
        // Only created textures are deleted. Clearing the fonts afterwards means a second call
        // deletes nothing.
        if (f.texture > 0) {
            GLuint t = (GLuint)f.texture;
            glDeleteTextures(1, &t);
        }
        font_clear(&f);
    }
}

// ---- walking text -------------------------------------------------------------------

static const float PALETTE[16][3] = {
    {0, 0, 0},          {0.75f, 0, 0},    {0, 0.75f, 0},    {0.75f, 0.75f, 0},
    {0, 0, 0.75f},      {0.75f, 0, 0.75f}, {0, 0.75f, 0.75f}, {0.75f, 0.75f, 0.75f},
    {0, 0, 0},          {1, 0, 0},        {0, 1, 0},        {1, 1, 0},
    {0, 0, 1},          {1, 0, 1},        {0, 1, 1},        {1, 1, 1},
};

void ansi_palette(int index, float rgb[3]) {
    // Indices 0 to 7 are the normal colours at 0.75 and 8 to 15 the bright ones. Only the low four
    // bits count, so 31 gives 15, white.
    const float* p = PALETTE[index & 15];
    rgb[0] = p[0], rgb[1] = p[1], rgb[2] = p[2];
}

// What drawing and measuring share: the colour state of the ANSI sequences.
struct Pen {
    // base is the colour the caller gave, which reset codes return to. colour is the current one.
    // background makes codes 40 to 47 pick colours instead of 30 to 37.
    float base[4];
    float colour[4];
    bool bright;
    bool background;
};

// Skips the escape sequence at `s` (pointing at ESC), applying a colour
// sequence to `pen` (may be null); returns where the text goes on, or null
// when the text ends inside it.
static const char* escape(const char* s, Pen* pen) {
    // After ESC and an optional '[', parameter bytes run up to the first byte in '@'..'~', which
    // ends the sequence. Without '[', the byte right after ESC may be that end byte, so such a
    // sequence is two bytes.
    s++;
    bool bracket = *s == '[';
    if (bracket) s++;
    const char* params = s;
    while (*s && !((unsigned char)*s >= '@' && (unsigned char)*s <= '~')) s++;
    if (!*s) return nullptr;
    if (pen && bracket && *s == 'm') {
        int numbers[MAX_ESCAPE_NUMBERS];
        int count = 0, value = 0;
        bool any = false;
        for (const char* p = params; p <= s; p++) {
            if (*p >= '0' && *p <= '9') {
                // Digits beyond 1000 are ignored, so a number stays below 10000.
                if (value < 1000) value = value * 10 + (*p - '0');
                any = true;
            } else if (*p == ';' || p == s) {
                if (count < MAX_ESCAPE_NUMBERS) numbers[count++] = any ? value : 0;
                value = 0;
                any = false;
            }
        }
        if (count == 1 && s == params) count = 0;  // "ESC[m": the empty list
        if (count == 0) memcpy(pen->colour, pen->base, sizeof pen->colour), pen->bright = false;
        for (int i = 0; i < count; i++) {
            const int n = numbers[i];
            const int first = pen->background ? 40 : 30;
            if (n == 0) {
                memcpy(pen->colour, pen->base, sizeof pen->colour);
                pen->bright = false;
            } else if (n == 1) {
                pen->bright = true;
            } else if (n == 22) {
                pen->bright = false;
            } else if (n >= first && n <= first + 7) {
                ansi_palette(n - first + (pen->bright ? 8 : 0), pen->colour);
                // A colour code never changes the caller's alpha.
                pen->colour[3] = pen->base[3];
            }
        }
    }
    return s + 1;
}

static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Calls `quad(x, y, glyph, has)` for every character with its position in
// lines from the text's origin; returns the size.
template <class Quad>
static TextSize walk(const Font& f, const char* text, Pen* pen, bool to_space, Quad quad) {
    TextSize size{0, 1};
    float x = 0;
    int line = 0;
    const float tab = 8 * f.glyph[SPACE].width;
    for (const char* s = text; s && *s;) {
        const unsigned char c = (unsigned char)*s;
        if (to_space && is_space((char)c)) break;
        if (c == ESC) {
            // When measuring, pen is null, so colours are ignored but the sequence's bytes are
            // still skipped. A null result, meaning the text ended inside the sequence, ends the
            // loop.
            s = escape(s, pen);
            continue;
        }
        if (c == '\n' || c == '\r') {
            line++;
            size.lines = line + 1;
            x = 0;
        } else if (c == '\t') {
            // Moves to the next multiple of 8 space widths strictly past x. The 1e-4 absorbs
            // rounding at an exact stop. For example with a tab of 4, x 4 goes to 8 and x 3.9 goes
            // to 4.
            x = tab > 0 ? ((int)(x / tab + 1e-4f) + 1) * tab : x;
        } else {
            // A space advances by its own width even without a glyph. Other characters without a
            // glyph advance the default width and draw nothing.
            const float advance = f.has_glyph[c] || c == ' ' ? f.glyph[c].width : DEFAULT_WIDTH;
            if (f.has_glyph[c]) quad(x, (float)line, f.glyph[c], pen);
            x += advance;
        }
        // The width is the widest point reached on any line.
        if (x > size.width) size.width = x;
        s++;
    }
    return size;
}

TextSize font_text_width(const Font& f, const char* text) {
    return walk(f, text, nullptr, false, [](float, float, const Glyph&, Pen*) {});
}

TextSize text_width(const char* text) { return font_text_width(fonts[FONT_TEXT], text); }

// ---- drawing -------------------------------------------------------------------------

struct Vertex {
    float x, y, s, t;
    float r, g, b, a;
};

static bool in_overlay;  // between begin_overlay and end_overlay

// Blended, textured quads from client arrays, without depth or lighting.
static void overlay_state() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, -0.5f);  // a little sharper than the mip level
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}
static std::vector<Vertex> vertices;  // reused between calls

int draw_font_text(const Font& f, float r, float g, float b, float a, float x, float y, const char* text, int flags,
                   float scale) {
    if (!text) return 0;
    const bool to_space = flags & TEXT_TO_SPACE;
    float left = x;
    const int align = flags & TEXT_ALIGN_MASK;
    if (align != TEXT_LEFT) {
        // The alignment width is measured with the same cut at whitespace that drawing will use.
        const float w = to_space ? walk(f, text, nullptr, true, [](float, float, const Glyph&, Pen*) {}).width
                                 : font_text_width(f, text).width;
        // Centred text shifts left by half its scaled width, right-aligned text by all of it.
        left -= align == TEXT_CENTRE ? w * scale / 2 : w * scale;
    }
    Pen pen{{r, g, b, a}, {r, g, b, a}, false, (flags & TEXT_BACKGROUND) != 0};
    vertices.clear();
    walk(f, text, &pen, to_space, [&](float cx, float line, const Glyph& gl, Pen* p) {
        // Line n's quad spans y + n * scale to one scale below, because y grows downward.
        const float x0 = left + cx * scale, x1 = x0 + gl.width * scale;
        const float y0 = y + line * scale, y1 = y0 + scale;
        const float* c = p->colour;
        vertices.push_back({x0, y0, gl.left, gl.top, c[0], c[1], c[2], c[3]});
        vertices.push_back({x0, y1, gl.left, gl.bottom, c[0], c[1], c[2], c[3]});
        vertices.push_back({x1, y1, gl.right, gl.bottom, c[0], c[1], c[2], c[3]});
        vertices.push_back({x1, y0, gl.right, gl.top, c[0], c[1], c[2], c[3]});
    });
    // The quad count is returned even when no texture was loaded and nothing is drawn.
    if (vertices.empty() || f.texture <= 0) return (int)vertices.size() / 4;
    // Inside an overlay its state stands (blending, the arrays on); alone,
    // the call sets up and restores its own.
    const bool alone = !in_overlay;
    if (alone) {
        glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        overlay_state();
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, (GLuint)f.texture);
    // The pointers point into the shared vertex buffer, so they hold only until the next text call
    // refills it.
    glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].s);
    glColorPointer(4, GL_FLOAT, sizeof(Vertex), &vertices[0].r);
    glDrawArrays(GL_QUADS, 0, (GLsizei)vertices.size());
    if (alone) {
        glBindTexture(GL_TEXTURE_2D, 0);
        glPopClientAttrib();
        glPopAttrib();
    }
    return (int)vertices.size() / 4;
}

int draw_text(float r, float g, float b, float a, float x, float y, const char* text, int flags, float scale) {
    return draw_font_text(fonts[FONT_TEXT], r, g, b, a, x, y, text, flags, scale);
}

// ---- the overlay ---------------------------------------------------------------------

static float overlay_lines = 1, overlay_aspect = 1;
static int overlay_w = 1, overlay_h = 1;

void begin_overlay(int width, int height, float lines) {
    // Sizes or line counts of zero or below are replaced by 1.
    overlay_w = width > 0 ? width : 1;
    overlay_h = height > 0 ? height : 1;
    overlay_lines = lines > 0 ? lines : 1;
    overlay_aspect = (float)overlay_w / overlay_h;
    // State is pushed before anything changes, so end_overlay's pops bring back the caller's
    // state.
    glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT |
                 GL_CURRENT_BIT | GL_LINE_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glViewport(0, 0, overlay_w, overlay_h);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // For example an 800 x 600 window with 30 lines gives a 40 x 30 unit space at 20 pixels per
    // unit, with y = 0 at the top.
    glOrtho(0, overlay_lines * overlay_aspect, overlay_lines, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    overlay_state();
    in_overlay = true;
}

void end_overlay() {
    // The flag drops first, so text drawn from here on saves its own state again.
    in_overlay = false;
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}

float overlay_width() { return overlay_lines * overlay_aspect; }
float overlay_pixels_per_unit() { return overlay_h / overlay_lines; }

void overlay_to_pixels(float x, float y, float* px, float* py) {
    const float k = overlay_pixels_per_unit();
    *px = x * k;
    *py = y * k;
}

void draw_box(float r, float g, float b, float a, float x0, float y0, float x1, float y1) {
    const bool alone = !in_overlay;
    // Outside an overlay the box saves and restores the state it changes. Inside one, texturing is
    // left off for later calls.
    if (alone) glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x0, y1);
    glVertex2f(x1, y1);
    glVertex2f(x1, y0);
    glEnd();
    if (alone) glPopAttrib();
}
