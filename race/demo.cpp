/*
 * Ties a demo player and a demo recorder to the race session. At the reset it picks the file to
 * play, hands that file's riders to free slots and starts recording. On each race tick the player
 * reads ahead before the physics step, the recorder logs after it, and the scene's show hook
 * places every shown rider at the display tick. In practice, each lap end may copy the last-lap
 * file over the fast-lap ghost, which is then replayed against the rider. Seeking either runs race
 * ticks or lets the player skip or rewind, and the shown riders' gate passages are retimed to
 * match.
 */
#include "race/demo.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "base/data_file.h"
#include "base/messages.h"
#include "base/ticks.h"
#include "net/replayed_rider.h"
#include "platform/log.h"
#include "race/reset.h"
#include "sim/bike_info.h"
#include "sim/replay.h"
#include "sim/robot_roster.h"
#include "sim/scene.h"
#include "track/terrain.h"

const char* const DEMO_DEFAULT_FILE = "@demos/default.rwdemo";
// Buffer size, in bytes, for each read and write when the last-lap file is copied to the ghost.
static constexpr int COPY_BLOCK = 1024;
// A shown rider whose newest state is more than ten seconds of ticks behind the race counts as
// stale.
static constexpr int STALE_TICKS = 10 * TICKS_PER_SECOND;

void race_demo_init(RaceDemo* d, RaceSession* s) {
    demo_recorder_init(&d->recorder);
    demo_player_init(&d->player);
    d->demo_backups = 0;
    d->next_ordinal = 0;
    d->is_ghost = false;
    d->is_accurate_skip = false;
    // Packing ranges used until race_demo_start_recording takes them from the loaded terrain.
    d->side_length = 1;
    d->base_height = 0;
    d->session = s;
}

static rider_slots* slots_of(RaceSession* s) { return s->scene ? s->scene->slots : nullptr; }

// With no session, the recorder is stopped with no slots and tick 0.
void race_demo_free(RaceDemo* d) {
    demo_player_close(&d->player);
    demo_recorder_stop(&d->recorder, d->session ? slots_of(d->session) : nullptr, d->session ? d->session->race.now : 0);
}

void race_demo_close(RaceSession* s) {
    RaceDemo& d = s->demo;
    demo_recorder_stop(&d.recorder, slots_of(s), s->race.now);
    demo_player_close(&d.player);
    d.is_ghost = false;
    d.next_ordinal = 0;
}

static std::string ghost_name(const std::string& track) { return "@" + track + "/fastlap.rwdemo"; }
static std::string last_lap_name(const std::string& track) { return "@" + track + "/lastlap.rwdemo"; }

std::string race_demo_open(RaceSession* s, const RaceRequest& q) {
    RaceDemo& d = s->demo;
    d.next_ordinal = 0;
    d.is_ghost = false;
    if (!q.lineup) {
        // Practice: the fast-lap ghost of this track, when there is one.
        d.is_ghost = demo_player_open(&d.player, ghost_name(q.track).c_str());
        d.player.is_ghost = d.is_ghost;
        // A ghost file recorded on another track is closed again, so practice runs without a
        // ghost.
        if (d.is_ghost && d.player.header.track != q.track) {
            demo_player_close(&d.player);
            d.is_ghost = false;
        }
        return q.track;
    }
    // When no demo is named, or it cannot be opened, the request's track is loaded and the race
    // keeps the request's length.
    if (!q.demo || !q.demo[0]) return q.track;
    if (!demo_player_open(&d.player, q.demo)) {
        log("Demo '%s' could not be played\n", q.demo);
        return q.track;
    }
    log("Playing demo '%s': %d riders on '%s'\n", q.demo, d.player.header.rider_count, d.player.header.track.c_str());
    // The race runs to the file's length and gate drop.
    Race& race = s->race;
    // The file's header overrides the request's race length, lap count and gate drop, so playback
    // matches the recording.
    race.race_ticks = d.player.header.race_ticks;
    race.laps = d.player.header.laps;
    race.gate_drop_tick = d.player.header.gate_drop_tick;
    return d.player.header.track;
}

bool race_demo_next_rider(RaceSession* s, RiderDescription* out, int* ordinal) {
    RaceDemo& d = s->demo;
    // The ordinal moves on even when the bike is unknown, so a rejected file rider is skipped for
    // good and is not offered to the next slot.
    if (!demo_player_is_playing(&d.player) || d.next_ordinal >= (int)d.player.riders.size()) return false;
    *ordinal = d.next_ordinal++;
    *out = d.player.riders[*ordinal];
    out->bike = bike_current_name(out->bike.c_str());
    if (!find_bike_info(out->bike.c_str())) {
        log("Demo rider %d rides '%.64s', which is not in the catalogue\n", *ordinal, out->bike.c_str());
        return false;
    }
    return true;
}

void race_demo_map(RaceSession* s, int ordinal, int slot) { demo_player_map(&s->demo.player, ordinal, slot); }

// Fills `out` (RIDER_SLOTS) with what the file says of each rider here.
static void describe_riders(RaceSession* s, RiderDescription* out) {
    // Only present entrants are filled in; the other entries keep their default descriptions.
    for (int k = 0; k < RIDER_SLOTS; k++) {
        const RaceEntrant& e = s->race.entrant[k];
        if (!e.is_present) continue;
        // SEAM (textures): the rider's gear, graphics, wheel and helmet texture names.
        out[k].bike = e.bike;
        // The number is cut to its first three characters.
        out[k].number = e.number.substr(0, 3);
        out[k].name = e.name;
    }
}

static void start_recording(RaceSession* s, bool is_practice) {
    RaceDemo& d = s->demo;
    if (!s->scene) return;
    std::vector<RiderDescription> riders(RIDER_SLOTS);
    describe_riders(s, riders.data());
    const Race& race = s->race;
    DemoRecordingRequest q = {};
    q.is_practice = is_practice;
    q.track = race.track.c_str();
    q.demo_backups = d.demo_backups;
    // Offline when not online; online with no local rider counts as watching, otherwise as riding.
    q.kind = !race.is_online ? DEMO_OFFLINE : race.local_slot == NO_LOCAL_RIDER ? DEMO_ONLINE_WATCHING : DEMO_ONLINE_RIDING;
    q.race_ticks = race.race_ticks;
    q.laps = race.laps;
    q.gate_drop_tick = race.gate_drop_tick;
    q.descriptions = riders.data();
    q.side_length = d.side_length;
    q.base_height = d.base_height;
    q.clock_seconds = platform_clock_seconds();
    (void)demo_recorder_start(&d.recorder, s->scene->slots, &q);
}

void race_demo_start_recording(RaceSession* s, const RaceRequest& q) {
    RaceDemo& d = s->demo;
    // The packing ranges come from the terrain before any recording starts, so the recorded states
    // and race_demo_show decode with the same side length and base height.
    if (s->track.terrain) {
        d.side_length = s->track.terrain->size;
        d.base_height = s->track.terrain->min_height;
    }
    const bool is_practice = !q.lineup;
    if (is_practice) {
        // Practice records whether or not record_demo is set, but only when the track's timing
        // gates are valid.
        if (s->track.gates.is_valid) start_recording(s, true);
        return;
    }
    if (!q.record_demo) return;
    // While a file plays, playback-only mode records nothing, and playing the default file turns
    // recording off with a message.
    if (demo_player_is_playing(&d.player)) {
        if (q.demo_mode == DEMO_MODE_PLAYBACK_ONLY) return;
        if (d.player.name == DEMO_DEFAULT_FILE) {
            show_message("Can't record and play from same file - recording disabled");
            return;
        }
    }
    start_recording(s, false);
}

static demo_playback_ops playback_ops(RaceSession* s);

void race_demo_first_step(RaceSession* s) {
    RaceDemo& d = s->demo;
    if (!s->scene) return;
    demo_recorder_tick(&d.recorder, s->scene->slots, s->race.now, true);
    Race& race = s->race;
    // With a ghost and a local rider, every shown rider copies the local rider's timing, so the
    // ghost's steps count from the same point.
    if (d.is_ghost && race.local_slot != NO_LOCAL_RIDER)
        for (int k = 0; k < RIDER_SLOTS; k++)
            if (s->scene->slots->slot[k].rider && s->scene->slots->slot[k].status == RIDER_SHOWN)
                race.entrant[k].timing = race.entrant[race.local_slot].timing;
    const demo_playback_ops ops = playback_ops(s);
    // The player gets race.now by pointer, so this first step may move the race clock.
    demo_player_tick(&d.player, s->scene->slots, &s->race.now, &ops);
}

// ---- the race tick ----------------------------------------------------------------

static void show_text(void* self, const char* text) {
    // The race's own message hook, when set, is used in place of the global message line.
    Race* race = &((RaceSession*)self)->race;
    if (race->hooks.show_message) race->hooks.show_message(race->hooks.self, text);
    else show_message(text);
}

static void erode_level(void* self, int level) {
    RaceSession* s = (RaceSession*)self;
    // The level is strength times 1024, so this clamp holds a file's erosion strength to 0 through
    // 100.
    s->deformation.level = std::clamp(level, 0, 100 * 1024);
}

static void deformation_block(void* self, const uint8_t* block, int bytes) {
    // Erosion records read from the file enter the same deformation queue as records made offline.
    deformation_receive(&((RaceSession*)self)->deformation, block, bytes);
}

static void script_text(void* self, const char* text, int) {
    RaceSession* s = (RaceSession*)self;
    if (s->ops.script_message) s->ops.script_message(s->ops.self, text);
}

static demo_playback_ops playback_ops(RaceSession* s) {
    // The entry_passed slot is left null here; only a forward seek fills it in.
    return demo_playback_ops{show_text, erode_level, deformation_block, script_text, nullptr, s};
}

void race_demo_before_step(Race* race) {
    RaceDemo* d = race->demo;
    // Returns without reading when there is no scene or nothing is playing.
    if (!d || !d->session->scene || !demo_player_is_playing(&d->player)) return;
    const demo_playback_ops ops = playback_ops(d->session);
    demo_player_tick(&d->player, d->session->scene->slots, &race->now, &ops);
}

static float ground_height(const void* self, float x, float z) { return terrain_height((const Terrain*)self, x, z); }

void race_demo_show(Race* race, rider_slots* slots, int tick) {
    RaceDemo* d = race->demo;
    if (!d) return;
    const Terrain* terrain = d->session->track.terrain;
    const ground_ops ground = {ground_height, terrain};
    // The display tick depends on whether this is an online race watched without a local rider.
    const int32_t display = replay_display_tick(tick, race->is_online && race->local_slot == NO_LOCAL_RIDER);
    const bool is_version4 = demo_player_is_playing(&d->player) && d->player.header.version == 4;
    for (int k = 0; k < RIDER_SLOTS; k++) {
        rider_slot& s = slots->slot[k];
        if (!s.rider || s.status != RIDER_SHOWN) continue;
        // Ranges are built from the demo's side length and base height, which must match those
        // used when the states were packed.
        const packed_state_ranges ranges = rider_state_ranges(s.rider, d->side_length, d->base_height);
        (void)replay_show_rider(s.rider, &slots->history[k], display, &ranges, terrain ? &ground : nullptr, is_version4);
    }
}

bool race_demo_is_stale(const Race* race, int slot) {
    const RaceDemo* d = race->demo;
    if (!d || !d->session->scene || slot < 0 || slot >= RIDER_SLOTS) return false;
    const StateHistory& h = d->session->scene->slots->history[slot];
    // The history head holds the newest state; a negative tick there means nothing has been stored
    // for the slot.
    const int32_t newest = h.entry[h.head].tick;
    // The subtraction is done in 64 bits. Example: with now 1000 and newest 990, the rider is
    // stale only if the player has logged the file's end; otherwise it becomes stale once the gap
    // passes STALE_TICKS.
    if (newest < 0 || (int64_t)race->now - newest > STALE_TICKS) return true;
    return d->player.is_end_logged && newest < race->now;
}

void race_demo_after_step(Race* race) {
    RaceDemo* d = race->demo;
    if (!d || !d->session->scene) return;
    demo_recorder_tick(&d->recorder, d->session->scene->slots, race->now, false);
}

// ---- the fast-lap ghost -------------------------------------------------------------

static bool copy_file(DataStream* out, void* self) {
    // Copies until data_read returns 0 or less; a short write fails at once, and a read error
    // fails at the end.
    DataStream* in = (DataStream*)self;
    char block[COPY_BLOCK];
    int got;
    while ((got = data_read(in, block, sizeof block)) > 0)
        if (data_write(out, block, got) != got) return false;
    return !data_error(in);
}

void race_demo_practice_lap(Race* race, int lap_ticks, int steps_at_end) {
    RaceDemo* d = race->demo;
    if (!d || !d->session->scene || race->local_slot == NO_LOCAL_RIDER) return;
    RaceSession* s = d->session;
    rider_slots* slots = s->scene->slots;
    // Was the ghost behind the rider as the lap ended?
    bool is_ghost_behind = true;
    // The ghost counts as behind unless some shown rider had reached the step count the local
    // rider ended on.
    for (int k = 0; k < RIDER_SLOTS; k++)
        if (slots->slot[k].rider && slots->slot[k].status == RIDER_SHOWN && race->entrant[k].timing.steps >= steps_at_end)
            is_ghost_behind = false;
    const bool had_ghost = d->is_ghost;
    demo_recorder_stop(&d->recorder, slots, race->now);
    demo_player_close(&d->player);
    d->is_ghost = false;
    // Every shown rider is removed, so the ghost's riders can be added afresh below.
    for (int k = 0; k < RIDER_SLOTS; k++)
        if (slots->slot[k].rider && slots->slot[k].status == RIDER_SHOWN) race_remove_rider(s, k);

    const std::string ghost = ghost_name(race->track), last = last_lap_name(race->track);
    DataStream* existing = open_data_file(ghost.c_str(), "rb");
    const bool has_ghost_file = existing != nullptr;
    close_data_file(existing);
    // The ghost file is replaced when none exists, or when the lap was timed and the ghost was
    // behind or no ghost was playing. Example: lap_ticks 0 with an existing ghost file keeps that
    // file.
    if (!has_ghost_file || (lap_ticks > 0 && (is_ghost_behind || !had_ghost))) {
        // Through a temporary file and a rename: a failed copy leaves the old ghost.
        if (DataStream* in = open_data_file(last.c_str(), "rb")) {
            if (!write_data_file_safely(ghost.c_str(), copy_file, in)) log("Could not keep the fast lap in '%s'\n", ghost.c_str());
            close_data_file(in);
        }
    }

    if (demo_player_open(&d->player, ghost.c_str())) {
        d->is_ghost = d->player.is_ghost = true;
        // File rider 0 goes to slot 1, rider 1 to slot 2, and so on up to the last slot; a rider
        // whose slot is taken, or who cannot be added, stays unmapped.
        for (int ordinal = 0; ordinal < (int)d->player.riders.size() && ordinal + 1 < RIDER_SLOTS; ordinal++) {
            RiderDescription rider = d->player.riders[ordinal];
            rider.bike = bike_current_name(rider.bike.c_str());
            if (slots->slot[ordinal + 1].rider || !race_add_replayed_rider(s, ordinal + 1, rider)) continue;
            demo_player_map(&d->player, ordinal, ordinal + 1);
            // The ghost starts the attempt where the rider does: timed from the same step.
            race->entrant[ordinal + 1].timing = race->entrant[race->local_slot].timing;
        }
    }
    // A new practice recording starts at once, and its starting states are logged right away, as
    // at the reset.
    start_recording(s, true);
    demo_recorder_tick(&d->recorder, slots, race->now, true);
}

// ---- seeking --------------------------------------------------------------------------

// A skip forward: the shown riders pass the gates at the entries skipped.
struct Skip {
    RaceSession* session;
    // `from` is excluded and `to` is included, so an entry at exactly `from` is not timed twice.
    int32_t from, to;  // entries after `from` up to `to` count
};

static void entry_passed(void* self, int slot, int32_t tick, const PackedRiderState* state) {
    const Skip* skip = (const Skip*)self;
    RaceSession* s = skip->session;
    Race& race = s->race;
    const rider_slot& held = s->scene->slots->slot[slot];
    if (tick <= skip->from || tick > skip->to || !held.rider || held.status != RIDER_SHOWN || !race.entrant[slot].is_present) return;
    const packed_state_ranges ranges = rider_state_ranges(held.rider, s->demo.side_length, s->demo.base_height);
    const rider_state_values v = packed_state_decode(state, &ranges);
    const int now = race.now;
    // race.now is set to the entry's tick for the call, so the passage gets the recorded tick; it
    // is then restored.
    race.now = tick;
    race_advance_timing(&race, slot, (float)v.frame_position[0], (float)v.frame_position[2]);
    race.now = now;
}

// Passages after `tick` are forgotten.
static void trim_timing(RaceSession* s, int32_t tick) {
    Race& race = s->race;
    for (int k = 0; k < RIDER_SLOTS; k++) {
        RiderTiming& t = race.entrant[k].timing;
        int steps = t.steps;
        while (steps > 0 && timing_passage(&t, steps - 1) > tick) steps--;
        if (steps != t.steps) timing_set_steps(&t, steps);
    }
}

bool race_demo_seek(RaceSession* s, double seconds) {
    RaceDemo& d = s->demo;
    Race& race = s->race;
    // Seeking is only allowed during playback with no local rider.
    if (!s->scene || !demo_player_is_playing(&d.player) || race.local_slot != NO_LOCAL_RIDER) return false;
    if (!isfinite(seconds)) return false;
    // The clamp is applied before the conversion to int, so huge or negative spans cannot
    // overflow.
    const int ticks = (int)std::clamp(seconds * TICKS_PER_SECOND, -1e6, 1e6);
    if (ticks > 0 && d.is_accurate_skip) {
        for (int n = 0; n < ticks; n++) race_tick(&race);
        return true;
    }
    const int32_t from = race.now;
    const int64_t start = std::max<int64_t>((int64_t)d.player.first_tick + d.player.offset, 0);
    // The target is held between the file's first tick plus its offset (never below 0) and
    // DEMO_MAX_TICK. Example: from 500 with ticks -800 and start 100 gives target 100.
    const int32_t target = (int32_t)std::min<int64_t>(std::max<int64_t>((int64_t)from + ticks, start), DEMO_MAX_TICK);
    demo_playback_ops ops = playback_ops(s);
    // A target equal to the current tick takes the forward path and skips nothing.
    if (target >= from) {
        // Forward: read on through the records, each entry passed timed.
        Skip skip = {s, from, target};
        ops.entry_passed = entry_passed;
        ops.self = &skip;
        demo_player_skip_to(&d.player, target, s->scene->slots, &ops);
        // The session is restored as the callbacks' self once the skip is done.
        ops.self = s;
    } else {
        // Back: from the index, the histories refilled from before the target.
        if (!demo_player_seek_before(&d.player, target, s->scene->slots, &ops)) return false;
        // On a rewind, passages after the target are dropped so the standings agree with the
        // rewound clock.
        trim_timing(s, target);
    }
    race.now = target;
    // The scene's tick follows the race clock, as set_current_tick does for online races.
    s->scene->tick = target;
    race_update_standings(&race);
    return true;
}
