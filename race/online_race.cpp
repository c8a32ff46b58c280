/*
 * Adapts the race client to the race session. online_race_init fills one callback table, with the
 * OnlineRace as self for every callback. Through it the client reads the clock, checks track
 * names, resets the race for a server's setup, reads and sets the tick, exchanges packed rider
 * states and gate passages, and passes demo, erosion, terrain and script data to optional hooks. A
 * hook left null is either skipped or replaced by the session's own behaviour: the platform clock,
 * the global message line, or race_reset. The race may step only while the client does not hold
 * it.
 */
#include "race/online_race.h"

#include <stdint.h>
#include <string.h>

#include "base/data_file.h"
#include "base/messages.h"
#include "platform/log.h"
#include "sim/replay.h"
#include "sim/scene.h"
#include "track/track_digest.h"
#include "track/track_list.h"

static OnlineRace* as_online(void* self) { return (OnlineRace*)self; }

static double clock_of(void* self) {
    OnlineRace* o = as_online(self);
    // An injected clock takes precedence; otherwise the platform clock is read.
    return o->clock ? o->clock(o->clock_self) : platform_clock_seconds();
}

static void message(void* self, const char* text) {
    OnlineRace* o = as_online(self);
    // A set hook gets the text unchanged; only the default path strips trailing newlines before
    // showing it.
    if (o->show_message) return o->show_message(o->message_self, text);
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    show_message(line.c_str());
}

// A server's track name is only looked up in the track list (without one,
// among the data folders' tracks, never as a path).
static bool has_track(void* self, const char* folder) {
    const OnlineRace* o = as_online(self);
    if (o->tracks) {
        const int i = track_list_find(o->tracks, folder);
        // The entry found must carry exactly the requested folder name.
        return i >= 0 && o->tracks->tracks[(size_t)i].folder == folder;
    }
    // Empty names, names with either path separator, and ".." are refused, so the name can only
    // point at one folder among the tracks.
    if (!folder[0] || strchr(folder, '/') || strchr(folder, '\\') || strcmp(folder, "..") == 0) return false;
    // A track counts as present when its terrain.hf file can be opened.
    DataStream* s = open_data_file(track_file_name(folder, "terrain.hf").c_str(), "rb");
    if (!s) return false;
    close_data_file(s);
    return true;
}

static bool setup_race(void* self, const race_client_setup* setup, uint8_t digest[NET_DIGEST_BYTES]) {
    OnlineRace* o = as_online(self);
    int lineup[RIDER_SLOTS];
    for (int k = 0; k < RIDER_SLOTS; k++) {
        lineup[k] = LINEUP_EMPTY;
        if (setup->status[k] == NET_STATUS_DESCRIBED) lineup[k] = LINEUP_REMOTE;
        // The local slot is applied last, so it overrides a described status for the same slot.
        if (k == setup->local_rider_slot) lineup[k] = LINEUP_HUMAN;
    }
    RaceRequest q{};
    q.lineup = lineup;
    q.track = setup->track;
    q.race_ticks = setup->race_ticks;
    q.laps = setup->laps;
    q.reload = true;
    q.is_online = true;
    q.gate_drop_tick = setup->gate_drop_tick;
    // A local slot at or past NET_NO_SLOT means the client only watches.
    q.is_watching = setup->local_rider_slot >= NET_NO_SLOT;
    q.remote = setup->description;
    // A reset hook, when set, replaces race_reset; the clock's seconds are cut to whole seconds
    // for race_reset.
    const bool is_reset = o->reset ? o->reset(o->setup_self, q) : race_reset(o->session, q, (long long)clock_of(o));
    if (!is_reset) return false;
    // The own rider goes by the number and name the server has for it, as
    // every other client shows it.
    Race& race = o->session->race;
    if (race.local_slot != NO_LOCAL_RIDER && setup->local_rider_slot == race.local_slot) {
        const RiderDescription& own = setup->description[race.local_slot];
        // Empty server fields keep the local number or name.
        if (!own.number.empty()) race.entrant[race.local_slot].number = own.number;
        if (!own.name.empty()) race.entrant[race.local_slot].name = own.name;
    }
    // The loaded track's digest goes back to the client.
    memcpy(digest, o->session->track.digest, NET_DIGEST_BYTES);
    if (o->after_setup) o->after_setup(o->setup_self);
    return true;
}

static int32_t current_tick(void* self) { return as_online(self)->session->race.now; }

static void set_current_tick(void* self, int32_t tick) {
    RaceSession* s = as_online(self)->session;
    s->race.now = tick;
    // The scene's tick is kept in step with the race clock.
    if (s->scene) s->scene->tick = tick;
}

static const Rider* slot_rider(const OnlineRace* o, int slot) {
    const physics_scene* scene = o->session->scene;
    // Null for an out-of-range slot or when no scene exists.
    return scene && slot >= 0 && slot < RIDER_SLOTS ? scene->slots->slot[slot].rider : nullptr;
}

static bool own_state(void* self, PackedRiderState* out) {
    OnlineRace* o = as_online(self);
    const Rider* r = slot_rider(o, o->session->race.local_slot);
    const Terrain* ground = o->session->track.terrain;
    if (!r || !ground) return false;
    const rider_state_values v = rider_state_of(r);
    // States are packed with ranges taken from the terrain's size and minimum height; without a
    // rider or terrain, nothing is sent.
    const packed_state_ranges ranges = rider_state_ranges(r, ground->size, ground->min_height);
    *out = packed_state_encode(&v, &ranges, nullptr);
    return true;
}

static bool rider_shown(void* self, int slot) {
    OnlineRace* o = as_online(self);
    const physics_scene* scene = o->session->scene;
    // scene is non-null here, because slot_rider returned a rider.
    return slot_rider(o, slot) && scene->slots->slot[slot].status == RIDER_SHOWN;
}

static void add_state(void* self, int slot, const PackedRiderState* s, int32_t tick) {
    OnlineRace* o = as_online(self);
    if (!o->session->scene) return;
    add_state_to_history(o->session->scene->slots->history, RIDER_SLOTS, slot, s, tick);
}

static int own_passages(void* self, int32_t* last_tick) {
    const Race& race = as_online(self)->session->race;
    if (race.local_slot == NO_LOCAL_RIDER) return 0;
    const RiderTiming& t = race.entrant[race.local_slot].timing;
    *last_tick = t.steps > 0 ? t.passages[t.steps - 1] : 0;
    return t.steps;
}

// A remote rider passed step `index` at `tick`: its timing follows.
static void passage(void* self, int slot, int index, int32_t tick) {
    Race& race = as_online(self)->session->race;
    // A lap has a few dozen steps: 10,000 is far beyond any race, and keeps a
    // hostile server from growing a rider's passages without bound.
    if (slot < 0 || slot >= RIDER_SLOTS || !race.entrant[slot].is_present || index < 0 || index > 10000) return;
    RiderTiming& t = race.entrant[slot].timing;
    // A passage already stored at the same index and tick is ignored, so repeated reports do not
    // touch the standings.
    if (index + 1 <= t.steps && index < (int)t.passages.size() && t.passages[index] == tick) return;
    // Steps are first cut back to `index`, so a report for an earlier step rewinds the timing.
    // Example: with 5 steps, index 1 leaves 2. Padding added by the resize holds -1.
    timing_set_steps(&t, index);
    t.passages.resize((size_t)index + 1, -1);
    t.passages[index] = tick;
    t.steps = index + 1;
    const TimingGates* g = race.gates;
    // The rider is marked finished once its steps reach the end of the target lap count; races
    // with no lap limit never finish this way.
    if (g && g->is_valid && race.target_laps < RACE_NO_LIMIT && t.steps >= timing_lap_end_steps(g, race.target_laps))
        t.is_finished = true;
    // Standings are not changed once the results are final.
    if (!race.is_results_final) race_update_standings(&race);
}

static void set_crash_delays(void* self, const int delays[16]) {
    memcpy(as_online(self)->session->race.crash_delays, delays, sizeof(int) * 16);
}

static void no_arcade(void* self) { as_online(self)->is_arcade_allowed = false; }

static void demo_record(void* self, int type, const uint8_t* bytes, int size) {
    OnlineRace* o = as_online(self);
    // Data forwarders pass parts_self and do nothing when their hook is null.
    if (o->demo_record) o->demo_record(o->parts_self, type, bytes, size);
}
static void set_erosion(void* self, int level) {
    OnlineRace* o = as_online(self);
    if (o->set_erosion) o->set_erosion(o->parts_self, level);
}
static void terrain_block(void* self, const uint8_t* bytes, int size) {
    OnlineRace* o = as_online(self);
    if (o->terrain_block) o->terrain_block(o->parts_self, bytes, size);
}
static void script_message(void* self, const char* text) {
    OnlineRace* o = as_online(self);
    if (o->script_message) o->script_message(o->parts_self, text);
}

void online_race_init(OnlineRace* o, RaceSession* session) {
    *o = OnlineRace{};
    o->session = session;
    // An fd of -1 means no socket is open yet.
    o->socket.fd = -1;
    // Arcade stays allowed until the server's no_arcade callback turns it off.
    o->is_arcade_allowed = true;
    const datagram_port_ops port = udp_port_ops(&o->socket);
    race_client_ops ops{};
    ops.clock = clock_of;
    ops.show_message = message;
    ops.has_track = has_track;
    ops.setup_race = setup_race;
    ops.current_tick = current_tick;
    ops.set_current_tick = set_current_tick;
    ops.own_state = own_state;
    ops.rider_shown = rider_shown;
    ops.add_state = add_state;
    ops.own_passages = own_passages;
    ops.passage = passage;
    ops.set_crash_delays = set_crash_delays;
    ops.no_arcade = no_arcade;
    ops.demo_record = demo_record;
    ops.set_erosion = set_erosion;
    ops.terrain_block = terrain_block;
    ops.script_message = script_message;
    ops.self = o;
    race_client_init(&o->client, &port, &ops);
}

void online_race_free(OnlineRace* o) { race_client_free(&o->client); }

void online_race_tick(OnlineRace* o) { race_client_tick(&o->client); }

void online_race_leave(OnlineRace* o) {
    if (!race_client_online(&o->client)) return;
    race_client_disconnect(&o->client);
    // The client is ticked before it is freed, so the disconnect is sent.
    race_client_tick(&o->client);  // the disconnect datagram goes out now
    race_client_free(&o->client);
}

bool online_race_may_step(const OnlineRace* o) { return !race_client_holds_race(&o->client); }

bool online_race_is_stale(const OnlineRace* o, int slot) {
    if (slot < 0 || slot >= NET_NO_SLOT) return false;
    const int32_t last = o->client.last_state_tick[slot];
    // A slot counts as stale when no state has arrived yet (a negative tick) or the last one is
    // 128 ticks or more behind the race clock.
    return last < 0 || o->session->race.now - last >= 128;
}
