// Loading a track's ground files into a Terrain: height field, shading,
// shadows, surface table, tile map, caches and decals, with the loading
// screen's messages in the order the steps produce them.
#include <math.h>
#include <nettle/ripemd160.h>
#include <string.h>

#include <new>
#include <vector>

#include "base/alloc.h"
#include "base/messages.h"
#include "base/data_file.h"
#include "platform/log.h"
#include "base/render_options.h"
#include "base/image.h"
#include "track/terrain.h"
#include "track/terrain_local.h"

namespace {

// Bundles the terrain under construction, the folder name and the caller's parameters, so each
// load step takes one argument. It lives only for one terrain_load call.
struct Loader {
    Terrain* t;
    const char* folder;
    const TerrainLoadParams* params;
};

}  // namespace

// Sends a step's opening message to the loading screen. Without a progress table or a show
// callback, the message goes to the log instead.
static void progress_show(const Loader& l, const char* message) {
    const TerrainProgressOps* p = l.params->progress;
    if (p && p->show) p->show(p->self, message);
    else log("%s\n", message);
}

// Without a done callback, the message is logged cut to 64 characters, with "...done" after it.
static void progress_done(const Loader& l, const char* message) {
    const TerrainProgressOps* p = l.params->progress;
    if (p && p->done) p->done(p->self, message);
    else log("%.64s...done\n", message);
}

// A tick carries no message, so without a tick callback nothing is logged.
static void progress_tick(const Loader& l) {
    const TerrainProgressOps* p = l.params->progress;
    if (p && p->tick) p->tick(p->self);
}

static std::string file_name(const Loader& l, const char* file) { return terrain_file_name(l.folder, file); }

// The name is capped at 950 characters, so the message stays bounded however long the path is.
static void report_cant_open(const std::string& name) { show_messagef("Can't open '%.950s'", name.c_str()); }

// Opens a file the track cannot do without; null after reporting it.
static DataStream* open_required(const Loader& l, const char* file) {
    std::string name = file_name(l, file);
    DataStream* s = open_data_file(name.c_str(), "rb");
    if (!s) report_cant_open(name);
    return s;
}

// A whole image file of the grid (the texture and text helpers stop at
// 16 MiB). Even a text-form image of the grid stays below 16 bytes a vertex;
// anything longer is refused rather than read into memory.
static bool read_all(DataStream* s, int dim, std::vector<unsigned char>* out) {
    // The cap is 16 bytes a vertex plus one block of slack. For dim 1025 that is 16 * 1025 * 1025
    // + 65536 = 16,875,536 bytes. The loop stops once the buffer passes the cap, so it reads at
    // most one block beyond it, and the result is then false.
    size_t limit = 16 * (size_t)dim * dim + 65536;
    unsigned char block[65536];
    int got;
    while (out->size() <= limit && (got = data_read(s, block, sizeof block)) > 0)
        out->insert(out->end(), block, block + got);
    // The stream is closed on every path, so callers must not close it again.
    bool ok = !data_error(s) && out->size() <= limit;
    close_data_file(s);
    return ok;
}

// Hashes the raw little-endian sample bytes with RIPEMD-160 and logs the digest as 40 lowercase
// hex digits. Identical height samples give identical log lines.
static void log_sample_digest(const uint8_t* bytes, size_t count) {
    ripemd160_ctx ctx;
    ripemd160_init(&ctx);
    ripemd160_update(&ctx, count, bytes);
    uint8_t digest[RIPEMD160_DIGEST_SIZE];
    ripemd160_digest(&ctx, sizeof digest, digest);
    char hex[2 * RIPEMD160_DIGEST_SIZE + 1];
    // Each snprintf writes two digits and a terminator. The last terminator lands at hex[40] and
    // ends the string.
    for (int b = 0; b < RIPEMD160_DIGEST_SIZE; b++) snprintf(hex + 2 * b, 3, "%02x", digest[b]);
    log("%s\n", hex);
}

// Samples as 16-bit little-endian bytes, from after ":" or from terrain.png.
static bool read_samples(const Loader& l, DataStream* hf, uint8_t* bytes) {
    Terrain* t = l.t;
    size_t count = (size_t)t->dim * t->dim;
    // The character after the header decides the form. A ':' means raw samples follow in
    // terrain.hf itself. Anything else means the samples come from terrain.png, and that character
    // is consumed either way. hf is closed on every path.
    if (data_getc(hf) == ':') {
        size_t wanted = 2 * count, got = 0;
        while (got < wanted) {
            // Reads in pieces of at most 2^30 bytes, since data_read takes an int count. A short
            // or failed read ends the loop, and the function returns false.
            int chunk = wanted - got > (1u << 30) ? 1 << 30 : (int)(wanted - got);
            int n = data_read(hf, bytes + got, chunk);
            if (n <= 0) break;
            got += (size_t)n;
        }
        close_data_file(hf);
        return got == wanted;
    }
    close_data_file(hf);
    std::string png_name = file_name(l, "terrain.png");
    // The byte buffer doubles as native-order 16-bit samples for the PNG reader. The loop below
    // rewrites each one in place as little-endian bytes. This is sound because sample v occupies
    // exactly bytes 2v and 2v+1, and it is read into s before they are written.
    uint16_t* samples = (uint16_t*)bytes;
    DataStream* png = open_data_file(png_name.c_str(), "rb");
    bool ok = png && terrain_png_read(png, t->dim, samples);
    close_data_file(png);
    // A missing or unreadable PNG does not fail the load. Every sample becomes 0, so every height
    // equals min_height.
    if (!ok) {
        log("Can't read '%s': every height is the minimum\n", png_name.c_str());
        memset(bytes, 0, 2 * count);
        return true;
    }
    for (size_t v = 0; v < count; v++) {
        uint16_t s = samples[v];
        bytes[2 * v] = (uint8_t)s;
        bytes[2 * v + 1] = (uint8_t)(s >> 8);
    }
    return true;
}

// Reads the header "n spacing min max", sizes the grid from it, then converts the samples to
// heights. On failure it returns false, and terrain_load frees the partial terrain.
static bool load_heights(const Loader& l) {
    Terrain* t = l.t;
    progress_show(l, "Loading terrain");
    DataStream* hf = open_required(l, "terrain.hf");
    if (!hf) return false;
    int n = 0;
    float spacing = 0, min_height = 0, max_height = 0;
    bool header_ok = data_scanf(hf, "%d %f %f %f ", &n, &spacing, &min_height, &max_height) == 4 &&
                     terrain_alloc_grid(t, n, spacing, min_height, max_height);
    if (!header_ok) {
        show_message("Bad height field parameters");
        show_message("Error reading heights");
        close_data_file(hf);
        return false;
    }
    progress_show(l, "Loading heights");
    size_t count = (size_t)t->dim * t->dim;
    uint8_t* bytes = (uint8_t*)mem_alloc(2 * count);
    // Closes hf only here, because read_samples, which otherwise closes it, is skipped when the
    // buffer cannot be had.
    if (!bytes) close_data_file(hf);
    if (!bytes || !read_samples(l, hf, bytes)) {
        mem_free(bytes);
        show_message("Error reading heights");
        return false;
    }
    if (render_options().debug_level >= 2) log_sample_digest(bytes, 2 * count);
    // Each sample maps linearly in double precision: height = min + (max - min) * s / 65535. With
    // min 0, max 100 and sample 32768, the height is about 50.0008 ft.
    double low = t->min_height, range = (double)t->max_height - t->min_height;
    for (size_t v = 0; v < count; v++) {
        unsigned sample = bytes[2 * v] | (unsigned)bytes[2 * v + 1] << 8;
        t->heights[v] = (float)(low + range * sample / 65535.0);
    }
    mem_free(bytes);
    // This copy never changes afterwards and feeds terrain_reference_height.
    memcpy(t->reference_heights, t->heights, count * sizeof(float));
    progress_done(l, "Loading terrain");
    progress_done(l, "Loading heights");
    return true;
}

static bool load_shading(const Loader& l) {
    Terrain* t = l.t;
    progress_show(l, "Loading shading");
    // Shading is kept at half scale, so shadingx2.ppm is stored as it is. shading.ppm, the
    // fallback, has each byte halved, so 200 becomes 100.
    bool half_scale = true;
    DataStream* s = open_data_file(file_name(l, "shadingx2.ppm").c_str(), "rb");
    if (!s) {
        half_scale = false;
        s = open_required(l, "shading.ppm");
        if (!s) return false;
    }
    std::vector<unsigned char> data;
    Image image{};
    const char* error = nullptr;
    if (!read_all(s, t->dim, &data) || !decode_ppm(data.data(), data.size(), &image, &error)) {
        show_message("Error reading shading");
        return false;
    }
    if (image.width != t->dim || image.height != t->dim) {
        show_messagef("Bad shading dimensions (%dx%d)", image.width, image.height);
        return false;
    }
    size_t bytes = (size_t)t->dim * t->dim * 3;
    for (size_t b = 0; b < bytes; b++) t->shading[b] = half_scale ? image.pixels[b] : image.pixels[b] >> 1;

    progress_show(l, "Loading shadows");
    s = open_data_file(file_name(l, "shadows.pgm").c_str(), "rb");
    // A missing shadows.pgm is no error; the shadows stay as grid allocation left them.
    if (!s) return true;  // no shadows
    data.clear();
    if (!read_all(s, t->dim, &data) || !decode_pgm(data.data(), data.size(), &image, &error)) {
        show_message("Error reading shadows");
        return false;
    }
    if (image.width != t->dim || image.height != t->dim) {
        log("Bad shadow dimensions (%dx%d)\n", image.width, image.height);
        return false;
    }
    // The PGM holds brightness and the shadow map holds darkness. Pixel 255 becomes 0 (fully lit),
    // and pixel 0 becomes 255.
    for (size_t v = 0; v < (size_t)t->dim * t->dim; v++) t->shadows[v] = (uint8_t)(255 - image.pixels[v]);
    return true;
}

// Prefers tileinfo and falls back to texturelist. The image loader is passed on so entries can
// load their textures. name ends up as the file actually read, for the empty-table message.
static bool load_surfaces(const Loader& l) {
    Terrain* t = l.t;
    std::string name = file_name(l, "tileinfo");
    if (char* text = file_to_string(name.c_str())) {
        tileinfo_parse(&t->surfaces, text, l.params->images);
        mem_free(text);
    } else {
        name = file_name(l, "texturelist");
        char* list = file_to_string(name.c_str());
        if (!list) {
            report_cant_open(name);
            return false;
        }
        texturelist_parse(&t->surfaces, list, l.params->images);
        mem_free(list);
    }
    // Every tile must name an existing entry, so a table without entries is refused.
    if (t->surfaces.entries.empty()) {
        show_messagef("No surfaces in '%.950s'", name.c_str());
        return false;
    }
    return true;
}

// One byte per tile, read raw in index order tx + tiles * tz.
static bool load_tile_map(const Loader& l) {
    Terrain* t = l.t;
    progress_show(l, "Loading tilemap");
    DataStream* s = open_required(l, "tilemap");
    if (!s) return false;
    int wanted = t->tiles * t->tiles;
    int got = data_read(s, t->tile_map, wanted);
    close_data_file(s);
    // A short tile map is refused: the missing tiles would be guesses.
    if (got != wanted) {
        show_messagef("Error reading tilemap (%d of %d bytes)", got < 0 ? 0 : got, wanted);
        return false;
    }
    // Tile numbers past the table are clamped to its last entry; with 4 surfaces, a tile of 9
    // becomes 3. This relies on load_surfaces having run first and refused an empty table, so last
    // is at least 0.
    int last = (int)t->surfaces.entries.size() - 1;
    for (int v = 0; v < wanted; v++)
        if (t->tile_map[v] > last) t->tile_map[v] = (uint8_t)last;
    return true;
}

// Loads an image through the renderer's loader; without one it only checks
// that the file can be opened.
static bool load_image(const Loader& l, const std::string& name, unsigned* handle) {
    // Starts at 0 so that a failed load leaves "none" in the handle.
    const TerrainImageOps* ops = l.params->images;
    *handle = 0;
    if (ops && ops->load) {
        *handle = ops->load(ops->self, name.c_str());
        return *handle != 0;
    }
    DataStream* s = open_data_file(name.c_str(), "rb");
    close_data_file(s);
    return s != nullptr;
}

// Strips the extension only when the last dot follows the last slash or backslash; otherwise the
// whole name is the stem. For "decals/oil.png" with "_tnorm", it tries "decals/oil_tnorm.png",
// then "decals/oil_tnorm.ppm". The result is 0 when neither loads.
static unsigned load_companion(const Loader& l, const std::string& texture, const char* suffix) {
    size_t dot = texture.rfind('.');
    size_t slash = texture.find_last_of("/\\");
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? texture.substr(0, dot)
                                                                                                  : texture;
    unsigned handle = 0;
    for (const char* extension : {".png", ".ppm"})
        if (load_image(l, stem + suffix + extension, &handle)) break;
    return handle;
}

// A missing decals file means no decals, and nothing here fails the load. Parsing stops at the
// first record without all six fields. Records with non-finite numbers or an unloadable texture
// are skipped. d is reused, but every pushed field is rewritten first.
static void load_decals(const Loader& l) {
    Terrain* t = l.t;
    progress_show(l, "Loading decals");
    DataStream* s = open_data_file(file_name(l, "decals").c_str(), "rb");
    if (!s) return;
    Decal d{};
    char texture[1024];
    // "%1023s" keeps the texture name within its 1024-byte buffer.
    while (data_scanf(s, "[ %f %f ] %f %f %f %1023s ", &d.x, &d.z, &d.angle, &d.size, &d.aspect, texture) == 6) {
        float v[5] = {d.x, d.z, d.angle, d.size, d.aspect};
        bool finite = true;
        for (float f : v) finite &= isfinite(f) != 0;
        if (!finite) continue;  // would poison the decal grid
        d.texture_name = texture;
        if (!load_image(l, d.texture_name, &d.texture)) continue;
        d.normal_texture = d.specular_texture = 0;
        if (t->normal_mapping) {
            d.normal_texture = load_companion(l, d.texture_name, "_tnorm");
            d.specular_texture = load_companion(l, d.texture_name, "_tspec");
        }
        // The sine and cosine are computed once here and kept with the decal.
        d.cos_angle = cosf(d.angle);
        d.sin_angle = sinf(d.angle);
        t->decals.push_back(d);
    }
    close_data_file(s);
    terrain_rebuild_decal_grid(t);
}

// The order of steps matters. Heights come first because they size the grid that shading, shadows
// and the tile map are checked against. Surfaces precede the tile map, which is clamped to them.
// The caches and normal map precede the renderer hook. Decals come last, and their problems never
// fail the load. Every failure frees the partial terrain and returns null.
Terrain* terrain_load(const char* folder, const TerrainLoadParams& params) {
    Terrain* t = new (std::nothrow) Terrain{};
    if (!t) return nullptr;
    t->folder = folder;
    t->method = params.method;
    t->normal_mapping = params.normal_mapping;
    t->lighting = terrain_default_lighting();
    Loader l{t, folder, &params};
    if (!load_heights(l) || !load_shading(l) || !load_surfaces(l) || !load_tile_map(l)) {
        terrain_free(t);
        return nullptr;
    }
    if (!terrain_alloc_caches(t)) {
        show_message("Out of memory for the terrain");
        terrain_free(t);
        return nullptr;
    }
    const TerrainRendererHook* renderer = params.renderer;
    if (renderer && renderer->method_line) log("%s\n", renderer->method_line);
    // Fills every vertex's normal-map texel, ticking the progress once per row of vertices.
    if (t->normal_mapping) {
        progress_show(l, "Creating terrain normals");
        for (int k = 0; k < t->dim; k++) {
            for (int i = 0; i < t->dim; i++) terrain_fill_normal_map(t, i, k);
            progress_tick(l);
        }
        progress_done(l, "Creating terrain normals");
    }
    // The hook receives the same progress table. A false result is reported as running out of
    // memory, and the whole load fails.
    if (renderer && renderer->attach && !renderer->attach(renderer->self, t, params.progress)) {
        show_message("Out of memory for the terrain");
        terrain_free(t);
        return nullptr;
    }
    load_decals(l);
    return t;
}
