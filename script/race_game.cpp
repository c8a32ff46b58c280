/*
 * Gives a track script its view of the race by filling the script host's function table from the
 * race session. Each entry is a captureless lambda that gets the ScriptRaceGame back from `self`
 * and reads the session's race, timing gates, terrain, statues, sprites or physics scene. The
 * load, clear, message and tick functions drive the script's lifetime. Load records how many
 * statues and sprites the track has before the script runs, and clear uses those counts to drop
 * whatever the script added. Tick runs the script's tick handler at the race's display tick.
 */
#include "script/race_game.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include <ode/ode.h>

#include "base/ticks.h"
#include "net/replayed_rider.h"
#include "race/reset.h"
#include "script/script_host.h"
#include "sim/collide.h"
#include "sim/scene.h"
#include "sim/tire.h"
#include "track/sprites.h"
#include "track/statues.h"
#include "track/terrain.h"

// Every entry's `self` is the ScriptRaceGame stored in `o.self`, so these helpers just cast it and
// reach into its session.
static ScriptRaceGame* G(void* self) { return (ScriptRaceGame*)self; }
static Race& race_of(void* self) { return G(self)->session->race; }
static const Terrain* ground_of(void* self) { return G(self)->session->track.terrain; }
static std::vector<Statue>& statues_of(void* self) { return G(self)->session->track.statues.statues; }
static TrackSprites& sprites_of(void* self) { return G(self)->session->track.sprites; }
// Billboards are counted from the first of the track's file, after the
// roost particles and the flaggers; the natives check the index first.
static Sprite& billboard_at(void* self, int billboard) {
    TrackSprites& s = sprites_of(self);
    // Billboard numbers are offsets from objects_start: with objects_start 40, billboard 3 is
    // list[43].
    return s.list[(size_t)(s.objects_start + billboard)];
}

static Rider* rider_at(void* self, int slot) {
    physics_scene* scene = G(self)->session->scene;
    // Gives null when there is no physics scene; the entries that use it then report no rider, no
    // contact or false.
    return scene ? scene->slots->slot[slot].rider : nullptr;
}

static const TimingGates* gates_of(void* self) { return race_of(self).gates; }

// A moved statue tells the ground's renderer through the terrain's counter.
static void statue_moved(void* self) {
    if (Terrain* t = G(self)->session->track.terrain) t->statue_change_counter = 7;
}

script_game_ops script_race_game_ops(ScriptRaceGame* g) {
    script_game_ops o{};
    o.self = g;
    o.running_count = [](void* self) { return (int)race_of(self).standings.size(); };
    o.running_entry = [](void* self, int i, int* slot, int* position, int* tick) {
        const StandingsEntry& e = race_of(self).standings[(size_t)i];
        *slot = e.slot;
        *position = e.steps;
        *tick = e.tick > 0 && e.tick < 2e9 ? (int)e.tick : 0;
    };
    o.is_rider_present = [](void* self, int slot) { return race_of(self).entrant[slot].is_present; };
    o.is_rider_down = [](void* self, int slot) {
        const Rider* r = rider_at(self, slot);
        return r && r->crash_timer > 0;
    };
    o.lap_lengths = [](void* self, int* first, int* normal) {
        const TimingGates* g = gates_of(self);
        *first = g ? (int)g->first_lap.size() : 0;
        *normal = g ? (int)g->normal_lap.size() : 0;
    };
    // The lap-step list: the first lap's steps, then a further lap's.
    o.lap_step_count = [](void* self) {
        const TimingGates* g = gates_of(self);
        return g ? (int)(g->first_lap.size() + g->normal_lap.size()) : 0;
    };
    o.lap_step = [](void* self, int i) {
        const TimingGates* g = gates_of(self);
        const int first = (int)g->first_lap.size();
        // Indices below the first lap's length read the first lap; later ones continue into the
        // normal lap. With 5 first-lap steps, i = 7 reads normal_lap[2].
        return i < first ? g->first_lap[(size_t)i] : g->normal_lap[(size_t)(i - first)];
    };
    o.timing_position = [](void* self, int slot) { return (int)race_of(self).entrant[slot].timing.passages.size(); };
    o.passage_tick = [](void* self, int slot, int index) {
        return race_of(self).entrant[slot].timing.passages[(size_t)index];
    };
    o.rider_text = [](void* self, int slot, int which) -> const char* {
        const RaceEntrant& e = race_of(self).entrant[slot];
        // Any `which` other than number or name gives the bike text.
        return which == SCRIPT_RIDER_NUMBER ? e.number.c_str() : which == SCRIPT_RIDER_NAME ? e.name.c_str()
                                                                                              : e.bike.c_str();
    };
    o.elevation = [](void* self, double x, double z) -> double {
        const Terrain* t = ground_of(self);
        return t ? terrain_height(t, (float)x, (float)z) : 0;
    };
    o.tile_number = [](void* self, double x, double z) {
        const Terrain* t = ground_of(self);
        return t ? terrain_tile(t, (float)x, (float)z) : 0;
    };
    o.bike_frame = [](void* self, int slot, double position[3], double velocity[3]) {
        const Rider* r = rider_at(self, slot);
        if (!r) return false;
        const dReal* p = dBodyGetPosition(r->bike.body[BODY_FRAME]);
        const dReal* v = dBodyGetLinearVel(r->bike.body[BODY_FRAME]);
        for (int i = 0; i < 3; i++) position[i] = p[i], velocity[i] = v[i];
        return true;
    };
    o.finish_laps = [](void* self) { return race_of(self).laps; };
    o.finish_seconds = [](void* self) { return race_of(self).race_ticks * TICK; };
    o.now_tick = [](void* self) { return race_of(self).now; };
    o.gate_drop_tick = [](void* self) { return race_of(self).gate_drop_tick; };
    // Offline the local player's slot; online the client's own rider (none
    // while it only watches): both are the race's local slot.
    o.player_slot = [](void* self) {
        const int slot = race_of(self).local_slot;
        // Any local slot outside 0..RIDER_SLOTS-1 is reported as -1, the table's "none".
        return slot >= 0 && slot < RIDER_SLOTS ? slot : -1;
    };
    o.wheel_contact = [](void* self, int slot, int wheel, int reading, double out[3]) -> double {
        Rider* r = rider_at(self, slot);
        if (!r) return 0;
        // The wheel's contacts are queried at the race's current tick before the tire is read, so
        // the reading matches this tick's contacts.
        contact_wheel_query(&G(self)->session->scene->contacts, r, race_of(self).now);
        const tire_reading t = tire_read(&r->bike.wheel[wheel]);
        if (!t.has_contact) return 0;
        if (out) {
            // Any reading other than position or slip gives the ground velocity.
            const float* v = reading == SCRIPT_CONTACT_POSITION ? t.point
                             : reading == SCRIPT_CONTACT_SLIP   ? t.slip
                                                                : t.ground_velocity;
            for (int i = 0; i < 3; i++) out[i] = v[i];
        }
        return t.depth;
    };
    o.camera = [](void* self, double position[3], double rotation[9]) {
        const ScriptRaceGame* g = G(self);
        if (!g->has_camera) return false;
        // The script reads element (i, j) at rotation[3j + i].
        for (int i = 0; i < 3; i++) position[i] = g->camera[i];
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) rotation[3 * j + i] = g->camera[3 + 3 * i + j];
        return true;
    };
    o.statue_count = [](void* self) { return (int)statues_of(self).size(); };
    // A model name no statue uses matches any; a texture no statue uses matches none.
    o.find_statue = [](void* self, const char* model, const char* texture, int first) -> int {
        const std::vector<Statue>& list = statues_of(self);
        bool is_model_known = false, is_texture_known = false;
        for (const Statue& s : list) {
            is_model_known = is_model_known || s.model_name == model;
            is_texture_known = is_texture_known || s.texture_name == texture;
        }
        if (texture[0] && !is_texture_known) return -1;
        // The search starts at `first`, so a script can walk through every match by passing the
        // previous result plus one. An empty model or texture name puts no limit on that field.
        for (size_t i = (size_t)first; i < list.size(); i++)
            if ((!model[0] || !is_model_known || list[i].model_name == model) &&
                (!texture[0] || list[i].texture_name == texture))
                return (int)i;
        return -1;
    };
    o.add_statue = [](void* self, double x, double y, double z, double heading, const char* model,
                      const char* texture) {
        RaceSession* s = G(self)->session;
        return statue_create(&s->track.statues, s->track.terrain, (float)x, (float)y, (float)z, (float)heading,
                             model, texture, "");
    };
    // Only statues without a collision shape move: a bike's contacts were
    // found against the shape where the grid put it.
    o.move_statue = [](void* self, int statue, double x, double height, double z, double heading) {
        RaceSession* s = G(self)->session;
        // The shape test comes first, and statue_moved only signals the terrain after statue_move
        // succeeds.
        if (statues_of(self)[(size_t)statue].shape) return false;
        if (!statue_move(&s->track.statues, s->track.terrain, statue, (float)x, (float)height, (float)z,
                         (float)heading))
            return false;
        statue_moved(self);
        return true;
    };
    o.move_statue_absolute = [](void* self, int statue, const double position[3], const double rotation[9]) {
        Statue& st = statues_of(self)[(size_t)statue];
        if (st.shape) return false;
        for (int i = 0; i < 3; i++) st.position[i] = (float)position[i];
        const Terrain* ground = ground_of(self);
        // given_height keeps the statue's height above the ground at its new x and z; without
        // terrain it is the absolute y.
        st.given_height = st.position[1] - (ground ? terrain_height(ground, st.position[0], st.position[2]) : 0);
        // rotation[3j + i] is row i, column j.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) st.orientation[3 * i + j] = (float)rotation[3 * j + i];
        statue_moved(self);
        return true;
    };
    // Statues without a skinned model refuse a pose.
    o.pose_statue = [](void* self, int statue, int bones, const float* rest, const float* centres,
                       const float* rotations) {
        return statue_set_pose(&G(self)->session->track.statues, statue, bones, rest, centres, rotations);
    };
    o.billboard_count = [](void* self) {
        const TrackSprites& s = sprites_of(self);
        // Clamped at 0 when the list holds no more sprites than objects_start.
        return std::max(0, (int)s.list.size() - s.objects_start);
    };
    o.move_billboard = [](void* self, int billboard, double x, double y, double z, bool is_above_ground) {
        Sprite& b = billboard_at(self, billboard);
        const double ground = ground_of(self) ? terrain_height(ground_of(self), (float)x, (float)z) : 0;
        // With is_above_ground, y is a height over the terrain; otherwise it is absolute. For
        // ground 12 and y 3, the first gives position 15 and given_height 3. Absolute y 15 gives
        // the same position and given_height 15 - 12 = 3.
        b.position[0] = (float)x, b.position[1] = (float)(is_above_ground ? ground + y : y), b.position[2] = (float)z;
        b.given_height = (float)(is_above_ground ? y : y - ground);
        return true;
    };
    o.size_billboard = [](void* self, int billboard, double size) {
        billboard_at(self, billboard).size = (float)size;
        return true;
    };
    o.color_billboard = [](void* self, int billboard, const unsigned char rgba[4]) {
        memcpy(billboard_at(self, billboard).colour, rgba, 4);
        return true;
    };
    o.find_billboard = [](void* self, const char* texture, int first) -> int {
        const TrackSprites& s = sprites_of(self);
        uint8_t rgb[3];
        const char* name = texture;
        // A colour prefix on the texture is skipped, and only the name after it is compared with
        // each sprite's image.
        sprite_colour_prefix(texture, rgb, &name);
        // A negative `first` starts at the first billboard. Results are given in billboard
        // numbering, relative to objects_start.
        for (size_t i = (size_t)(s.objects_start + std::max(first, 0)); i < s.list.size(); i++)
            if (!name[0] || s.list[i].image == name) return (int)i - s.objects_start;
        return -1;
    };
    o.add_billboard = [](void* self, double x, double y, double z, double size, double aspect, const char* texture) {
        TrackSprites& s = sprites_of(self);
        // sprite_create's list index is shifted into billboard numbering.
        return sprite_create(&s, ground_of(self), (float)x, (float)y, (float)z, (float)size, (float)aspect, texture) -
               s.objects_start;
    };
    return o;
}

int script_race_display_tick(const ScriptRaceGame* g) {
    const Race& r = g->session->race;
    // The second argument is true only for an online client that has no rider of its own and only
    // watches. Results of 0 or below become 0.
    const int tick = replay_display_tick(r.now, r.is_online && r.local_slot == NO_LOCAL_RIDER);
    return tick > 0 ? tick : 0;
}

void script_race_clear(void* self) {
    ScriptRaceGame* g = G(self);
    // The script is unloaded before its objects are removed, so no handler runs against a
    // half-cleared track.
    script_host_unload(g->host);
    // The statues the script added (shapeless, the track's last) go; the track's own stay.
    std::vector<Statue>& list = statues_of(self);
    // A base of -1, or one past the current size, leaves the list as it is.
    if (g->statue_base >= 0 && (size_t)g->statue_base < list.size()) list.resize((size_t)g->statue_base);
    g->statue_base = -1;
    // Its poses go with it: the next script starts from statues at rest.
    statues_clear_poses(&G(self)->session->track.statues);
    // So do its sprites.
    std::vector<Sprite>& sprites = sprites_of(self).list;
    if (g->sprite_base >= 0 && (size_t)g->sprite_base < sprites.size()) sprites.resize((size_t)g->sprite_base);
    g->sprite_base = -1;
    // The camera stays unavailable to the script until the program sets it again.
    g->has_camera = false;
}

void script_race_load(void* self, const char* folder) {
    ScriptRaceGame* g = G(self);
    // Both counts are taken before the script loads, so every statue and sprite the script adds
    // while loading or running lies past them and is removed on the next clear.
    g->statue_base = (int)statues_of(self).size();
    g->sprite_base = (int)sprites_of(self).list.size();
    script_host_load_track(g->host, folder);
}

void script_race_message(void* self, const char* text) { script_host_message(G(self)->host, text); }

void script_race_tick(void* self, int) {
    ScriptRaceGame* g = G(self);
    // The tick argument is ignored; the handler gets the display tick computed from the race
    // instead.
    script_host_tick(g->host, script_race_display_tick(g));
}
