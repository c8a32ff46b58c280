/*
 * Implements the script_game_ops table over the plain fields of a MemoryGame: each entry casts its
 * self pointer back to the game and reads or writes its vectors and arrays. script_memory_game_ops
 * copies one fixed template and sets self, so the game is set up by memory_game_init and must
 * outlive the table. Texture and sound loads append names and treat a name ending ".missing" as a
 * failure. Statues and billboards are found and added by index, with heights taken from the
 * sloping plane memory_game_elevation. Most entries index their vectors and rider arrays with the
 * number given, unchecked, so callers pass indices in range.
 */
#include "script/script_memory_game.h"

#include <string.h>

// A plain cast of the table's self pointer, with no check that it points at a MemoryGame.
static MemoryGame* G(void* self) { return (MemoryGame*)self; }

// The length test keeps the pointer arithmetic inside the string, so names shorter than eight
// characters never match; ".missing" alone (eight characters) does.
static bool ends_with_missing(const char* name) {
    const size_t n = strlen(name);
    return n >= 8 && strcmp(name + n - 8, ".missing") == 0;
}

// A tilted plane, for example x = 4, z = 8 gives 2 - 2 + 10 = 10.
double memory_game_elevation(double x, double z) { return 0.5 * x - 0.25 * z + 10; }

// Value-initialises every field first, then sets the gate drop (13 s at 128 ticks a second =
// 1664), no player, and an identity camera by putting 1 at the row-major diagonal entries 0, 4 and
// 8.
void memory_game_init(MemoryGame* g) {
    *g = MemoryGame{};
    g->gate_drop = 13 * 128;
    g->player_slot = -1;
    for (int i = 0; i < 3; i++) g->camera_rotation[i * 4] = 1;
}

// Drops the first eight characters when the name starts with '#' and is longer than eight, so a
// billboard's stored name compares with the bare texture name; a name of exactly eight characters
// is kept whole.
static const char* texture_name(const std::string& with_prefix) {
    const char* n = with_prefix.c_str();
    return n[0] == '#' && with_prefix.size() > 8 ? n + 8 : n;
}

// Exact, linear match against the names the texture loader has stored.
static bool is_texture_loaded(MemoryGame* g, const char* name) {
    for (const std::string& t : g->textures)
        if (t == name) return true;
    return false;
}

// The entries are positional and must follow the field order of script_game_ops; the leading null
// is the self pointer, which script_memory_game_ops fills in.
static const script_game_ops OPS_TEMPLATE = {
    nullptr,
    [](void* self) { return G(self)->is_connected; },
    [](void* self) { return G(self)->race_id; },
    [](void* self, const char* text) { G(self)->sent.push_back(text); },
    [](void* self, const char* name) -> int {
        MemoryGame* g = G(self);
        // A name that has been seen before gets back its old id (its index + 1) and the list does
        // not grow; a new name is appended, so the first texture is 1 and 0 means failure.
        if (ends_with_missing(name)) return 0;
        for (size_t i = 0; i < g->textures.size(); i++)
            if (g->textures[i] == name) return (int)i + 1;
        g->textures.push_back(name);
        return (int)g->textures.size();
    },
    [](void* self, int tid) {
        // Both custom-frame entries share one counter; each succeeds when the id does not exceed
        // the number of loaded textures.
        G(self)->custom_frame_calls++;
        return tid <= (int)G(self)->textures.size();
    },
    [](void* self, int tid) {
        G(self)->custom_frame_calls++;
        return tid <= (int)G(self)->textures.size();
    },
    [](void* self, int tid, int, const double rect[6]) {
        // Keeps the six rectangle values for inspection; the integer argument is ignored.
        memcpy(G(self)->last_paste, rect, sizeof G(self)->last_paste);
        return tid <= (int)G(self)->textures.size();
    },
    [](void* self) { return (int)G(self)->running.size(); },
    [](void* self, int i, int* slot, int* position, int* tick) {
        // Reads the running entry at i straight from the vector, so i must lie below the count the
        // previous entry returns.
        const MemoryRunning& r = G(self)->running[(size_t)i];
        *slot = r.slot, *position = r.position, *tick = r.tick;
    },
    [](void* self, int slot) { return G(self)->riders[slot].is_present; },
    [](void* self, int slot) { return G(self)->riders[slot].is_down; },
    [](void* self, int* first, int* normal) { *first = G(self)->first_lap, *normal = G(self)->normal_lap; },
    [](void* self) { return (int)G(self)->lap_steps.size(); },
    [](void* self, int i) { return G(self)->lap_steps[(size_t)i]; },
    [](void* self, int slot) { return (int)G(self)->riders[slot].passages.size(); },
    [](void* self, int slot, int index) { return G(self)->riders[slot].passages[(size_t)index]; },
    [](void* self, int slot, int which) -> const char* {
        const MemoryRider& r = G(self)->riders[slot];
        // Any `which` other than number or name yields the bike text.
        return which == SCRIPT_RIDER_NUMBER ? r.number.c_str() : which == SCRIPT_RIDER_NAME ? r.name.c_str()
                                                                                              : r.bike.c_str();
    },
    [](void*, double x, double z) { return memory_game_elevation(x, z); },
    [](void*, double x, double z) { return (int)(x < 0 ? 0 : x > 255 ? 255 : x) ^ (z > 100 ? 1 : 0); },
    [](void* self, int slot, double position[3], double velocity[3]) {
        // Copies the stored rider's vectors and always reports success.
        const MemoryRider& r = G(self)->riders[slot];
        memcpy(position, r.position, sizeof r.position);
        memcpy(velocity, r.velocity, sizeof r.velocity);
        return true;
    },
    [](void* self) { return G(self)->finish_laps; },
    [](void* self) { return G(self)->finish_seconds; },
    [](void* self) { return G(self)->now; },
    [](void* self) { return G(self)->gate_drop; },
    [](void* self) { return G(self)->player_slot; },
    [](void* self, int slot, int wheel, int reading, double out[3]) {
        const MemoryRider& r = G(self)->riders[slot];
        // The reading is copied only when `out` is given and the wheel has a positive contact
        // depth; the depth is returned in every case.
        if (out && r.contact_depth[wheel] > 0) memcpy(out, r.contact[wheel][reading], 3 * sizeof(double));
        return r.contact_depth[wheel];
    },
    [](void* self, double position[3], double rotation[9]) {
        memcpy(position, G(self)->camera_position, 3 * sizeof(double));
        memcpy(rotation, G(self)->camera_rotation, 9 * sizeof(double));
        return true;
    },
    [](void* self) { return (int)G(self)->statues.size(); },
    [](void* self) { return (int)G(self)->billboards.size(); },
    [](void* self, int statue, int bones, const float* rest, const float* centres, const float* rotations) {
        // The bone count is fixed by the first pose: a later call with a different count fails and
        // leaves the statue unchanged. With 20 bones it copies 60 rest floats, 60 centres and 180
        // rotation floats.
        MemoryStatue& s = G(self)->statues[(size_t)statue];
        if (s.bones && s.bones != bones) return false;
        s.bones = bones;
        s.rest.assign(rest, rest + bones * 3);
        s.centres.assign(centres, centres + bones * 3);
        s.rotations.assign(rotations, rotations + bones * 9);
        return true;
    },
    [](void* self, int statue, double x, double height, double z, double heading) {
        MemoryStatue& s = G(self)->statues[(size_t)statue];
        // The height is measured from the ground plane, for example x = 4, z = 8, height 1 puts
        // the statue at y = 11; every move counts towards statue_changes.
        s.position[0] = x, s.position[1] = memory_game_elevation(x, z) + height, s.position[2] = z;
        s.heading = heading;
        G(self)->statue_changes++;
        return true;
    },
    [](void* self, int statue, const double position[3], const double rotation[9]) {
        // Sets position and rotation as given, without the ground, and counts the move.
        MemoryStatue& s = G(self)->statues[(size_t)statue];
        memcpy(s.position, position, sizeof s.position);
        memcpy(s.rotation, rotation, sizeof s.rotation);
        G(self)->statue_changes++;
        return true;
    },
    [](void* self, int billboard, double x, double y, double z, bool is_above_ground) {
        MemoryBillboard& b = G(self)->billboards[(size_t)billboard];
        // With is_above_ground the y value is a height over the plane (x = 4, z = 8, y = 2 gives
        // 12); otherwise it is used as the absolute height.
        b.position[0] = x, b.position[1] = is_above_ground ? memory_game_elevation(x, z) + y : y, b.position[2] = z;
        b.is_above_ground = is_above_ground;
        return true;
    },
    [](void* self, int billboard, double size) {
        G(self)->billboards[(size_t)billboard].size = size;
        return true;
    },
    [](void* self, int billboard, const unsigned char rgba[4]) {
        memcpy(G(self)->billboards[(size_t)billboard].rgba, rgba, 4);
        return true;
    },
    [](void* self, const char* model, const char* texture, int first) -> int {
        MemoryGame* g = G(self);
        // An unloaded texture fails at once without searching; an empty model or texture matches
        // any statue, and the search begins at index `first`, so passing the last hit + 1 walks
        // through every match.
        if (texture[0] && !is_texture_loaded(g, texture)) return -1;
        for (size_t i = (size_t)first; i < g->statues.size(); i++)
            if ((!model[0] || g->statues[i].model == model) && (!texture[0] || g->statues[i].texture == texture))
                return (int)i;
        return -1;
    },
    [](void* self, double x, double y, double z, double heading, const char* model, const char* texture) -> int {
        MemoryGame* g = G(self);
        // The new statue starts with zero bones (not posed) and a zero rotation; its y is a height
        // over the ground, and its index is returned.
        MemoryStatue s = {};
        s.model = model, s.texture = texture;
        s.position[0] = x, s.position[1] = memory_game_elevation(x, z) + y, s.position[2] = z;
        s.heading = heading;
        g->statues.push_back(s);
        return (int)g->statues.size() - 1;
    },
    [](void* self, const char* texture, int first) -> int {
        MemoryGame* g = G(self);
        // Compares the stored name with any colour prefix stripped, so a query by bare texture
        // name finds coloured billboards too.
        if (texture[0] && !is_texture_loaded(g, texture)) return -1;
        for (size_t i = (size_t)first; i < g->billboards.size(); i++)
            if (!texture[0] || strcmp(texture_name(g->billboards[i].texture), texture) == 0) return (int)i;
        return -1;
    },
    [](void* self, double x, double y, double z, double size, double, const char* texture) -> int {
        MemoryGame* g = G(self);
        // Unlike statues, the y value is stored as given, not raised onto the ground; the unnamed
        // double is ignored and the colour starts as opaque white.
        MemoryBillboard b = {};
        b.texture = texture;
        b.position[0] = x, b.position[1] = y, b.position[2] = z;
        b.size = size;
        memset(b.rgba, 255, 4);
        g->billboards.push_back(b);
        return (int)g->billboards.size() - 1;
    },
    [](void* self, const char* name) -> int {
        MemoryGame* g = G(self);
        // sound_files and sounds grow together, so the returned index addresses both; a ".missing"
        // name adds nothing.
        if (ends_with_missing(name)) return -1;
        g->sound_files.push_back(name);
        g->sounds.push_back(ScriptSound{});
        return (int)g->sounds.size() - 1;
    },
    [](void* self, int index, const ScriptSound* sound) { G(self)->sounds[(size_t)index] = *sound; },
};

// Each call returns a fresh copy of the table bound to `g`, so one template serves any number of
// games.
script_game_ops script_memory_game_ops(MemoryGame* g) {
    script_game_ops ops = OPS_TEMPLATE;
    ops.self = g;
    return ops;
}
