// The editor's (and the content generator's) writer of a track's ground
// files. The files are replaced together: a failed save leaves every old file.
#include <math.h>

#include <vector>

#include "base/messages.h"
#include "base/data_file.h"
#include "base/file_set.h"
#include "base/image.h"
#include "track/terrain.h"
#include "track/terrain_local.h"

namespace {

// Pairs the terrain with a scaling choice so that write_shading can receive both through its
// single self pointer.
struct ShadingFile {
    const Terrain* t;
    bool doubled;  // shading.ppm holds full-scale values, shadingx2.ppm the stored half scale
};

}  // namespace

// Writes n, spacing and the height bounds on one line. The bounds must already be up to date, and
// save_terrain_into refreshes them before calling this.
static bool write_header(DataStream* s, void* self) {
    const Terrain* t = (const Terrain*)self;
    return data_printf(s, "%d %f %f %f\n", t->n, t->spacing, t->min_height, t->max_height) > 0;
}

static bool write_shading(DataStream* s, void* self) {
    const ShadingFile* f = (const ShadingFile*)self;
    int dim = f->t->dim;
    if (data_printf(s, "P6\n%d %d\n255\n", dim, dim) <= 0) return false;
    std::vector<uint8_t> row(3 * (size_t)dim);
    for (int k = 0; k < dim; k++) {
        const uint8_t* src = f->t->shading + 3 * (size_t)dim * k;
        // When doubled, each byte is doubled and clamped rather than wrapped: 100 becomes 200, and
        // anything from 128 up becomes 255.
        for (size_t b = 0; b < row.size(); b++) row[b] = f->doubled ? (uint8_t)(src[b] >= 128 ? 255 : 2 * src[b]) : src[b];
        if (data_write(s, row.data(), (int)row.size()) != (int)row.size()) return false;
    }
    return true;
}

static bool write_tile_map(DataStream* s, void* self) {
    const Terrain* t = (const Terrain*)self;
    // There is one entry per tile of a tiles-by-tiles grid, and the write succeeds only if every
    // entry is written.
    int count = t->tiles * t->tiles;
    return data_write(s, t->tile_map, count) == count;
}

static bool write_decals(DataStream* s, void* self) {
    const Terrain* t = (const Terrain*)self;
    for (const Decal& d : t->decals)
        if (data_printf(s, "[%f %f] %f %f %f %s\n", d.x, d.z, d.angle, d.size, d.aspect, d.texture_name.c_str()) <= 0)
            return false;
    return true;
}

// Probes for the file by opening it for reading and closing it at once.
static bool file_exists(const char* name) {
    DataStream* s = open_data_file(name, "rb");
    if (s) close_data_file(s);
    return s != nullptr;
}

// The error message names only the file, not the folder.
static bool write_or_report(FileSet* set, const char* folder, const char* file, bool (*write)(DataStream*, void*),
                            void* self) {
    if (file_set_write(set, terrain_file_name(folder, file).c_str(), write, self)) return true;
    show_messagef("Can't open '%s'", file);
    return false;
}

bool save_terrain_into(Terrain* t, const char* folder, FileSet* set) {
    // heights[0] is read without a check, so dim must be at least one. The bounds are stored back
    // into t before the header is written, so the header matches the PNG scaling below.
    size_t count = (size_t)t->dim * t->dim;
    float low = t->heights[0], high = t->heights[0];
    for (size_t v = 1; v < count; v++) {
        low = fminf(low, t->heights[v]);
        high = fmaxf(high, t->heights[v]);
    }
    t->min_height = low;
    t->max_height = high;
    if (!write_or_report(set, folder, "terrain.hf", write_header, t)) return false;

    std::vector<uint16_t> samples;
    std::vector<unsigned char> png;
    bool png_ok = true;
    {
        double range = (double)high - low;
        samples.resize(count);
        for (size_t v = 0; v < count; v++) {
            // Maps low to 0 and high to 65535 with rounding. With low -10 and high 30, a height of
            // 10 gives 0.5*65535+0.5, stored as 32768. A flat terrain, where range is 0, stores
            // all zeros.
            double scaled = range > 0 ? ((double)t->heights[v] - low) / range * 65535.0 + 0.5 : 0.0;
            samples[v] = (uint16_t)(scaled >= 65535.0 ? 65535 : (scaled > 0 ? (unsigned)scaled : 0));
        }
        png_ok = encode_png_grey16(samples.data(), t->dim, t->dim, &png) &&
                 file_set_write_bytes(set, terrain_file_name(folder, "terrain.png").c_str(), png.data(), png.size());
    }
    if (!png_ok) {
        show_message("Can't open 'terrain.png'");
        return false;
    }

    // Runs before both shading files are written, because they read t->shading.
    terrain_reshade(t);
    // The doubled copy goes to shading.ppm and the raw stored bytes go to shadingx2.ppm.
    ShadingFile full{t, true}, half{t, false};
    if (!write_or_report(set, folder, "shading.ppm", write_shading, &full)) return false;
    if (!write_or_report(set, folder, "shadingx2.ppm", write_shading, &half)) return false;
    if (!write_or_report(set, folder, "tilemap", write_tile_map, t)) return false;
    // With no decals left, an old "decals" file would bring them back: it is emptied.
    if ((!t->decals.empty() || file_exists(terrain_file_name(folder, "decals").c_str())) &&
        !write_or_report(set, folder, "decals", write_decals, t))
        return false;
    return true;
}

// Every file is staged in the set. Only a complete save commits them; otherwise the set is
// abandoned and the existing files stay.
bool save_terrain(Terrain* t, const char* folder) {
    FileSet set;
    if (save_terrain_into(t, folder, &set)) return file_set_commit(&set);
    file_set_abandon(&set);
    return false;
}
