// A track's "billboards" file on a small ground: every sprite stands at a
// finite place with a finite size, its colour comes only from a well-formed
// prefix, and what the writer saves reads back to the same sprites.
#include <math.h>

#include "base/data_file.h"
#include "fuzz_support.h"
#include "track/sprites.h"
#include "track/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Terrain* ground = terrain_create(3, 4, 1);
    const std::string path = fuzz_home() + "/billboards";
    if (!fuzz_write_file(path, data, size)) return 0;
    TrackSprites s;
    sprites_init(&s, nullptr);
    DataStream* stream = open_data_file(path.c_str(), "rb");
    if (!stream) return 0;
    const int made = billboards_read(&s, ground, stream);
    close_data_file(stream);
    fuzz_check(made == (int)s.list.size(), "sprites made and counted differ");
    for (const Sprite& sp : s.list) {
        for (float v : sp.position) fuzz_check(isfinite(v), "a sprite off the map");
        fuzz_check(isfinite(sp.size) && isfinite(sp.aspect), "a sprite of no size");
        fuzz_check(sp.colour[3] == 255, "a sprite not opaque");
        fuzz_check(sp.image.size() < 1024, "an image name past the field width");
    }
    // Written and read again: the same text.
    const std::string text = billboards_text(&s);
    if (!fuzz_write_file(path, text)) return 0;
    TrackSprites back;
    sprites_init(&back, nullptr);
    stream = open_data_file(path.c_str(), "rb");
    if (!stream) return 0;
    billboards_read(&back, ground, stream);
    close_data_file(stream);
    fuzz_check(billboards_text(&back) == text, "the written billboards read back differently");
    return 0;
}
