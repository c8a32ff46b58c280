/*
 * Builds the track digest by feeding a fixed list of folder files into one RIPEMD-160 context,
 * then the shape files named by the start gates and by the statues file. Each shape is hashed at
 * most once, at its first appearance, with gate shapes ahead of statue shapes. A file that cannot
 * be opened adds no bytes, so a missing file and an empty one hash alike.
 */
#include "track/track_digest.h"

#include <math.h>
#include <nettle/ripemd160.h>
#include <string.h>

#include <set>

#include "base/data_file.h"

static const char* const DIGESTED_FILES[] = {"terrain.hf", "terrain.png", "texturelist", "tilemap",
                                             "tileinfo",   "nofrills.js", "timing_gates", "statues"};

std::string track_file_name(const char* folder, const char* file) {
    std::string name = folder[0] == '/' ? "" : "@";
    return name + folder + "/" + file;
}

static void digest_file(ripemd160_ctx* ctx, const std::string& name) {
    DataStream* s = open_data_file(name.c_str(), "rb");
    if (!s) return;
    uint8_t block[16384];
    int got;
    while ((got = data_read(s, block, (int)sizeof block)) > 0) ripemd160_update(ctx, (size_t)got, block);
    close_data_file(s);
}

static bool names_something(const char* name) { return name[0] && strcmp(name, "null") != 0; }

std::vector<std::string> track_statue_shapes(const char* folder) {
    std::vector<std::string> shapes;
    DataStream* s = open_data_file(track_file_name(folder, "statues").c_str(), "rb");
    if (!s) return shapes;
    // These buffers are shared across calls. Each holds a name of at most 1023 characters,
    // matching the %1023s widths.
    static char names[3][1024];
    for (;;) {
        float x, h, z, angle;
        // A record is a bracketed position triple, an angle and three names, and only the third is
        // collected. Parsing stops at the first record that fails to match or has a non-finite
        // number.
        if (data_scanf(s, "[ %f %f %f ] %f %1023s %1023s %1023s ", &x, &h, &z, &angle, names[0], names[1],
                       names[2]) != 7)
            break;
        if (!isfinite(x) || !isfinite(h) || !isfinite(z) || !isfinite(angle)) break;
        if (names_something(names[2])) shapes.push_back(names[2]);
    }
    close_data_file(s);
    return shapes;
}

void track_files_digest(const char* folder, const std::vector<std::string>& gate_shapes,
                        uint8_t out[TRACK_FILES_DIGEST_BYTES]) {
    ripemd160_ctx ctx;
    ripemd160_init(&ctx);
    for (const char* file : DIGESTED_FILES) digest_file(&ctx, track_file_name(folder, file));
    std::set<std::string> seen;
    std::vector<std::string> shapes;
    for (const std::string& g : gate_shapes)
        if (names_something(g.c_str())) shapes.push_back(g);
    for (const std::string& s : track_statue_shapes(folder)) shapes.push_back(s);
    for (const std::string& shape : shapes)
        if (seen.insert(shape).second) digest_file(&ctx, shape);
    ripemd160_digest(&ctx, TRACK_FILES_DIGEST_BYTES, out);
}
