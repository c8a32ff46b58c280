// A font sheet (any image) cut into glyphs, then text measured with it: the
// input's first 64 bytes are the text, the rest the image file. Cutting
// never reads outside the image, every glyph's coordinates lie in it, and
// measuring any bytes (escape sequences, tabs, lines) stays finite.
#include <math.h>
#include <string.h>

#include "base/image.h"
#include "fuzz_support.h"
#include "render/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t text_size = size < 64 ? size : 64;
    std::string text((const char*)data, text_size);
    text = text.c_str();  // up to the first NUL
    Image im;
    const char* error = nullptr;
    Font f;
    font_clear(&f);
    if (decode_image(data + text_size, size - text_size, &im, &error) && im.width <= 512 && im.height <= 512 &&
        font_cut(&im, "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
                 &f)) {
        for (int c = 0; c < 256; c++) {
            if (!f.has_glyph[c]) continue;
            const Glyph& g = f.glyph[c];
            fuzz_check(g.left >= 0 && g.right <= 1 && g.left < g.right && g.top >= 0 && g.bottom <= 1 &&
                           g.top < g.bottom && isfinite(g.width) && g.width > 0,
                       "a glyph outside its image");
        }
    }
    const TextSize s = font_text_width(f, text.c_str());
    fuzz_check(isfinite(s.width) && s.width >= 0 && s.lines >= 1 && s.lines <= (int)text.size() + 1,
               "a text size out of range");
    return 0;
}
