// Bitmap fonts cut from images, text measured and drawn in a 2D overlay, and
// the small drawing helpers of menus and the HUD (boxes, menu rows). Text
// positions are overlay units: one unit is one line of text, x runs right
// and y down from the overlay's top-left corner. Main thread; drawing needs
// the GL context.
#pragma once
#include <vector>

struct Image;

struct Glyph {
    float left, top, right, bottom;  // texture coordinates (top = the cell's top row)
    float width;                     // of the line height
};

struct Font {
    Glyph glyph[256];
    bool has_glyph[256];
    int texture;                       // 0: none (text is measured but invisible)
    int width, height;                 // of the image, pixels
    std::vector<unsigned char> pixels; // RGBA, kept by the number fonts for the gauges
};

// The three fonts of the program.
enum { FONT_TEXT = 0, FONT_NUMBERS = 1, FONT_NUMBERS_CONDENSED = 2, FONT_COUNT = 3 };

// Every glyph absent and 2/3 wide; no texture.
void font_clear(Font* f);
// Cuts an RGBA image (converted in place from any image of 1, 3 or 4 bytes a
// pixel) into the glyphs of `chars`, in cell order, and paints the
// separator colour white and transparent. Never reads outside the image;
// characters without a cell stay glyphless. False for an empty image.
bool font_cut(Image* image, const char* chars, Font* f);
// "@font.png", "@numbers.png", "@numbers-condensed.png": an image that cannot
// be read shows "Can't open font '%.512s'" and leaves that font empty.
void load_fonts();
void free_fonts();
Font& font(int which);

// Width (in lines) of the widest line and the number of lines.
struct TextSize {
    float width;
    int lines;
};
TextSize text_width(const char* text);
TextSize font_text_width(const Font& f, const char* text);

enum {
    TEXT_LEFT = 0,
    TEXT_CENTRE = 1,
    TEXT_RIGHT = 2,
    TEXT_ALIGN_MASK = 3,
    TEXT_TO_SPACE = 4,    // stops at the first white space
    TEXT_BACKGROUND = 8,  // ANSI 40..47 pick the colour instead of 30..37
};
// Draws text at (x, y) (its top-left, top-centre or top-right), one quad a
// character in one vertex array; `scale` is the character height in overlay
// units. ANSI colour sequences change the colour; Tab and newline as in
// `text_width`. Returns the quads drawn.
int draw_text(float r, float g, float b, float a, float x, float y, const char* text, int flags = TEXT_LEFT,
              float scale = 1);
int draw_font_text(const Font& f, float r, float g, float b, float a, float x, float y, const char* text, int flags,
                   float scale);

// The colour of one ANSI palette entry 0..15.
void ansi_palette(int index, float rgb[3]);

// A 2D overlay over a window of `width` x `height` pixels in which the window
// height holds `lines` lines; nests once (the GL state is restored by
// `end_overlay`).
void begin_overlay(int width, int height, float lines);
void end_overlay();
float overlay_width();   // of the overlay begun, in lines
float overlay_pixels_per_unit();
// A filled, blended rectangle in overlay units.
void draw_box(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
// The pixel position of an overlay point (window pixels, y down).
void overlay_to_pixels(float x, float y, float* px, float* py);
