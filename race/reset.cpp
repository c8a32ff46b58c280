/*
 * Builds and tears down each race or practice session. race_reset takes a request through a fixed
 * order: it reshuffles the robot roster, saves learned lines and closes demos, frees the riders,
 * and re-initialises the race while keeping its hooks and crash delays. It then loads or keeps the
 * track, plans and creates a rider for each line-up slot, and primes gates, timing and the scene
 * tick. Loading frames go through a Progress wrapper that records the longest stall. Placement
 * helpers drop each bike onto the terrain grid and raise it until it touches nothing.
 */
#include "race/reset.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "base/messages.h"
#include "base/ticks.h"
#include "platform/log.h"
#include "race/race_scene.h"
#include "sim/bike_info.h"
#include "sim/collide.h"
#include "sim/robot_roster.h"
#include "sim/scene.h"
#include "sim/setup.h"
#include "sim/setup_params.h"

static constexpr float RAISE_STEP = 0.25f;      // ft
static constexpr int MAX_RAISES = 400;          // 100 ft: a bike that never clears stops there
static constexpr double SETUP_SPEED_LIMIT = 0.125;  // ft/s: faster bikes keep their setup
static constexpr double SETUP_MESSAGE_GAP = 10;     // s
static constexpr int PRACTICE_START_TICKS = 300 * TICKS_PER_SECOND;
static const char* const ROBOT_NAME = "Dudirevav";

// Masking keeps the low 31 bits, so the largest draw, 0x7fffffff, gives 2147483647 / 2147483648,
// just under 1.
double race_uniform(std::mt19937* random) { return ((*random)() & 0x7fffffffu) / 2147483648.0; }

void race_session_init(RaceSession* s, physics_scene* scene, const race_reset_ops* ops) {
    track_init(&s->track);
    race_init(&s->race);
    s->scene = scene;
    // The fixed seed only matters until the first reset, which reseeds the generator from the
    // clock.
    s->random.seed(0);
    for (int i = 0; i < ROBOT_ROSTER_SIZE; i++) s->roster_order[i] = i;
    s->roster_used = 0;
    s->viewed_slot = NO_LOCAL_RIDER;
    s->setup_refused_at = -1;
    // With no ops table every hook is null, and each call site checks its hook before calling it.
    s->ops = ops ? *ops : race_reset_ops{};
    deformation_init(&s->deformation);
    // Roost particles and robots share the session's generator, so every draw they make moves the
    // sequence race_reset seeded.
    s->deformation.roost.random = &s->random;
    race_demo_init(&s->demo, s);
    race_robots_init(&s->robots);
    s->robots.is_learning = s->ops.learn_lines;
    s->robots.random = &s->random;
}

static void free_riders(RaceSession* s) {
    // Without a scene there are no slots to walk.
    if (!s->scene) return;
    for (int k = 0; k < RIDER_SLOTS; k++) {
        if (!s->scene->slots->slot[k].rider) continue;
        if (s->ops.free_engine_sound) s->ops.free_engine_sound(s->ops.self, k);
        rider_destroy(s->scene->slots, k);
        // Clearing each shaped body's contact shape keeps the contacts from holding shapes of the
        // destroyed bike.
        for (int b = 0; b < SHAPED_COUNT; b++) contact_set_shape(&s->scene->contacts, k, b, nullptr);
    }
    s->scene->slots->local_slot = NO_LOCAL_RIDER;
}

void race_session_free(RaceSession* s) {
    // Lines must be saved before the track is freed below, because the file name comes from the
    // track folder.
    race_robots_remember(&s->robots);  // the lines learned, with --learn
    race_scene_detach(&s->race);
    race_demo_free(&s->demo);  // the recording's last states come from the riders
    free_riders(s);
    if (s->scene) scene_set_ground(s->scene, nullptr);
    s->deformation.ground = nullptr;
    roost_free_all(&s->deformation.roost);  // the roost types belong to the track
    track_free(&s->track);
}

// ---- the loading screen -------------------------------------------------------

// Forwards to the program's loading screen and remembers the longest gap
// between two loading frames and the message shown before it.
struct Progress {
    const TerrainProgressOps* screen;
    // Clock reading of the previous loading frame; it starts at the reset's start, so the first
    // gap counts from there.
    double last;
    // Longest gap in seconds between two frames; longest_message is the text that was showing
    // during that gap.
    double longest;
    std::string message, longest_message;
};

// Called before a new message is stored, so a long gap is charged to the text shown while it
// lasted, not to the text that ends it.
static void note_frame(Progress* p) {
    const double now = platform_clock_seconds();
    if (now - p->last > p->longest) {
        p->longest = now - p->last;
        p->longest_message = p->message;
    }
    p->last = now;
}

static void progress_show(void* self, const char* text) {
    Progress* p = (Progress*)self;
    note_frame(p);
    p->message = text;
    if (p->screen && p->screen->show) p->screen->show(p->screen->self, text);
    else log("%s\n", text);
}

static void progress_tick(void* self) {
    Progress* p = (Progress*)self;
    note_frame(p);
    if (p->screen && p->screen->tick) p->screen->tick(p->screen->self);
}

static void progress_done(void* self, const char* text) {
    Progress* p = (Progress*)self;
    note_frame(p);
    if (p->screen && p->screen->done) p->screen->done(p->screen->self, text);
}

// ---- placement ----------------------------------------------------------------

void race_start_placement(const TimingGates* gates, float track_size, int k, float* x, float* z, float* yaw) {
    // Slot k wraps around the start slots in rows; for example, with 8 slots, k = 11 takes slot 3
    // in row 1, which stands 10.625 ft back.
    const int count = gates ? (int)gates->slots.size() : 0;
    // With no gates, riders line up 5 ft apart along x from the track's centre, all facing yaw 0.
    if (count == 0) {
        *x = track_size / 2 + 5.0f * k;
        *z = track_size / 2;
        *yaw = 0;
        return;
    }
    const StartSlot& slot = gates->slots[k % count];
    const int row = k / count;
    // Row 0 stands 0.625 ft behind the slot line, each further row 10 ft back.
    const float back = (row + 0.0625f) * 10;
    *x = slot.position[0] + sinf(slot.angle) * back;
    *z = slot.position[2] + cosf(slot.angle) * back;
    *yaw = slot.angle;
}

void race_place_bike(physics_scene* scene, const Terrain* ground, Rider* r, float x, float z, float yaw) {
    // The bike is reset before it is turned and moved, so nothing from the previous race carries
    // into placement.
    rider_reset(r);
    const double up[3] = {0, 1, 0};
    bike_body_turn(&r->bike, up, yaw);
    double height = 0;
    if (ground) {
        // The grid vertex below: coordinates over the spacing, truncated and clamped.
        const int i = std::clamp((int)(x * ground->inverse_spacing), 0, ground->dim - 1);
        const int k = std::clamp((int)(z * ground->inverse_spacing), 0, ground->dim - 1);
        height = ground->heights[i + ground->dim * k];
    }
    const double at[3] = {x, height, z};
    bike_body_move(&r->bike, at);
    const double raise[3] = {0, RAISE_STEP, 0};
    // At most MAX_RAISES steps of RAISE_STEP, so a bike that still collides ends 100 ft above the
    // ground vertex.
    for (int n = 0; n < MAX_RAISES && collide_rider_touches(&scene->contacts, r); n++) bike_body_move(&r->bike, raise);
}

void race_lift_bikes(RaceSession* s) {
    if (!s->scene) return;
    for (int k = 0; k < RIDER_SLOTS; k++) {
        Rider* r = s->scene->slots->slot[k].rider;
        if (!r) continue;
        // The first 0.125 ft lift breaks contacts that only graze, and the final drop takes that
        // lift back, so a bike that is clear ends where it started.
        const double up[3] = {0, 0.125, 0}, raise[3] = {0, RAISE_STEP, 0}, down[3] = {0, -0.125, 0};
        bike_body_move(&r->bike, up);
        for (int n = 0; n < MAX_RAISES && collide_rider_touches(&s->scene->contacts, r); n++)
            bike_body_move(&r->bike, raise);
        bike_body_move(&r->bike, down);
    }
}

void race_practice_place(RaceSession* s) {
    Race& race = s->race;
    const TimingGates& g = s->track.gates;
    if (!g.is_valid || race.local_slot == NO_LOCAL_RIDER || !s->scene) return;
    Rider* r = s->scene->slots->slot[race.local_slot].rider;
    if (!r) return;
    // Step E - 3 of the first lap, or step 0 when the first lap has fewer than 3 steps.
    const int step = std::max((int)g.first_lap.size() - 3, 0);
    const Checkpoint& c = g.checkpoints[timing_step_gate(&g, step)];
    // Negating the checkpoint direction matches race_start_placement, where (sin yaw, cos yaw)
    // points behind the bike, so the bike faces along the direction.
    race_place_bike(s->scene, s->track.terrain, r, c.centre[0], c.centre[2], atan2f(-c.direction[0], -c.direction[2]));
    // Timing starts at that step, and the laps already counted by it are noted so that practice
    // laps are counted from there.
    timing_set_steps(&race.entrant[race.local_slot].timing, step);
    race.practice_laps_seen = timing_laps_completed(&g, step);
}

// ---- riders -------------------------------------------------------------------

// The next unused roster entry of the permutation; with `bike_part`, the one
// nearest the end whose bike name holds it, swapped to the next position
// (the plain next one when none does). With `number`, the entry of that number.
static int take_roster_entry(RaceSession* s, const char* bike_part, const char* number) {
    // Returns -1 once all roster entries are taken.
    if (s->roster_used >= ROBOT_ROSTER_SIZE) return -1;
    if (bike_part || number) {
        // Only the entries not yet taken are searched, from the last back to roster_used; the swap
        // moves the match into the next position, which is then taken.
        for (int i = ROBOT_ROSTER_SIZE - 1; i >= s->roster_used; i--) {
            const RobotRosterEntry& e = robot_roster_entry(s->roster_order[i]);
            // bike_part matches any substring of the bike name, such as "125"; number must equal
            // the entry's number exactly.
            const bool match = bike_part ? strstr(e.bike, bike_part) != nullptr : strcmp(e.number, number) == 0;
            if (!match) continue;
            std::swap(s->roster_order[i], s->roster_order[s->roster_used]);
            break;
        }
    }
    return s->roster_order[s->roster_used++];
}

// The brace initialisers below fill kind, bike, number, name, setup and ordinal in that order;
// personality is set separately, and only for robots.
struct RiderPlan {
    int kind;
    std::string bike, number, name;
    const RiderSetup* setup;  // the player's; null: the bike's defaults
    int ordinal;              // kind 1: the demo file's rider it plays; -1: none
    const char* personality = nullptr;  // robots
};

// Decides who rides in slot k; false for an empty slot.
static bool plan_rider(RaceSession* s, const RaceRequest& q, int k, int code, RiderPlan* plan) {
    if (code == LINEUP_HUMAN) {
        // The player's own setup is passed through, so create_rider uses the player's tuning
        // rather than the bike's defaults.
        const RiderSetup* setup = player_setup();
        *plan = RiderPlan{KIND_LOCAL, setup->bike, setup->number, setup->name, setup, -1};
        return true;
    }
    if (code == LINEUP_EMPTY) {
        RiderDescription d;
        int ordinal;
        // An empty code may still be filled by the next rider of a played demo; with none left,
        // the slot stays empty.
        if (!race_demo_next_rider(s, &d, &ordinal)) return false;
        *plan = RiderPlan{KIND_OTHER, d.bike, d.number, d.name, nullptr, ordinal};
        return true;
    }
    int entry = -1;
    char number[16];
    if (code == LINEUP_ROBOT) entry = take_roster_entry(s, nullptr, nullptr);
    else if (code == LINEUP_ROBOT_2_STROKE) entry = take_roster_entry(s, "125", nullptr);
    else if (code == LINEUP_ROBOT_4_STROKE) entry = take_roster_entry(s, "250", nullptr);
    else if (code >= LINEUP_NUMBERED) {
        // The number is the code's offset from LINEUP_NUMBERED, so LINEUP_NUMBERED + 7 asks for
        // the roster entry numbered "7".
        snprintf(number, sizeof number, "%d", code - LINEUP_NUMBERED);
        entry = take_roster_entry(s, nullptr, number);
    }
    // A remote rider of an online race, as the server describes it: shown
    // from the states the server relays.
    if (code == LINEUP_REMOTE && q.remote) {
        const RiderDescription& d = q.remote[k];
        *plan = RiderPlan{KIND_OTHER, d.bike, d.number, d.name, nullptr, -1};
        return true;
    }
    // Codes 6 to 999 are made by nobody and are refused.
    if (entry < 0) return false;
    const RobotRosterEntry& e = robot_roster_entry(entry);
    *plan = RiderPlan{KIND_ROBOT, e.bike, e.number, ROBOT_NAME, nullptr, -1};
    // With --practice every robot gets the "tester" personality and ignores its roster
    // personality.
    plan->personality = s->ops.practice_robots ? "tester" : e.personality;
    return true;
}

static bool create_rider(RaceSession* s, int k, const RiderPlan& plan) {
    Race& race = s->race;
    // The plan's bike name is resolved to its current name before lookup. When no BikeInfo
    // matches, bike_info_for_rider supplies one.
    const std::string bike = bike_current_name(plan.bike.c_str());
    const BikeInfo* info = find_bike_info(bike.c_str());
    if (!info) info = bike_info_for_rider(bike.c_str());
    RiderSetup own;
    const RiderSetup* setup = plan.setup;
    // Riders without a given setup get defaults adjusted to their bike, kept in a local that
    // outlives its use below.
    if (!setup) {
        setup_init_defaults(&own);
        setup_select_bike(&own, info);
        setup = &own;
    }
    RiderParams params;
    rider_params_from_setup(&params, setup, info);
    const int status = plan.kind == KIND_LOCAL ? RIDER_LOCAL : plan.kind == KIND_OTHER ? RIDER_SHOWN : RIDER_ROBOT;
    // The asset table is passed only when it has at least one loader; otherwise rider_create
    // receives null.
    const bike_asset_ops* assets = s->ops.bike_assets.load_model || s->ops.bike_assets.load_shape ? &s->ops.bike_assets : nullptr;
    Rider* r = rider_create(s->scene->slots, k, status, &s->scene->world, info, &params, plan.kind != KIND_OTHER, assets);
    if (!r) return false;  // the slot stays empty
    contact_load_shapes(&s->scene->contacts, k, info);
    // The texture index is the bike texture's offset from the rider texture in the setup's texture
    // list.
    if (s->ops.load_engine_sound) s->ops.load_engine_sound(s->ops.self, k, r, setup->texture[SETUP_BIKE_TEXTURE - SETUP_RIDER_TEXTURE]);
    if (plan.kind == KIND_ROBOT) race_robots_add(&s->robots, k, plan.personality);
    float x, z, yaw;
    race_start_placement(&s->track.gates, s->track.terrain->size, k, &x, &z, &yaw);
    race_place_bike(s->scene, s->track.terrain, r, x, z, yaw);
    // Presence 0 lets a shown rider follow its recorded states instead of standing as a solid bike
    // at the start.
    if (plan.kind == KIND_OTHER) bike_body_set_presence(&r->bike, 0);  // placed from its states until bumped
    RaceEntrant& e = race.entrant[k];
    e.is_present = true;
    e.kind = plan.kind;
    timing_clear(&e.timing);
    e.number = plan.number;
    e.name = plan.name;
    e.bike = info->model;
    if (plan.kind == KIND_LOCAL) {
        race.local_slot = k;
        s->scene->slots->local_slot = k;
        const dReal* p = dBodyGetPosition(r->bike.body[BODY_FRAME]);
        // The start position is read from the frame body after placement, so it includes any
        // raising.
        for (int i = 0; i < 3; i++) race.start_position[i] = (float)p[i];
    }
    if (plan.ordinal >= 0) race_demo_map(s, plan.ordinal, k);
    return true;
}

bool race_add_replayed_rider(RaceSession* s, int slot, const RiderDescription& d) {
    // Rejects a slot out of range, a slot already taken, or a session without a scene.
    if (!s->scene || slot < 0 || slot >= RIDER_SLOTS || s->scene->slots->slot[slot].rider) return false;
    // create_rider reads the terrain's size, so a session without a loaded terrain cannot place
    // the rider.
    if (!find_bike_info(d.bike.c_str()) || !s->track.terrain) return false;
    return create_rider(s, slot, RiderPlan{KIND_OTHER, d.bike, d.number, d.name, nullptr, -1});
}

void race_remove_rider(RaceSession* s, int slot) {
    if (!s->scene || slot < 0 || slot >= RIDER_SLOTS || !s->scene->slots->slot[slot].rider) return;
    rider_destroy(s->scene->slots, slot);
    for (int b = 0; b < SHAPED_COUNT; b++) contact_set_shape(&s->scene->contacts, slot, b, nullptr);
    // Unlike free_riders, this also clears the slot's state history and its entrant, so standings
    // and replay no longer see the slot.
    state_history_reset(&s->scene->slots->history[slot]);
    s->race.entrant[slot] = RaceEntrant{};
}

// ---- the reset ----------------------------------------------------------------

static void set_lineup(Race* race, const int* lineup) {
    // In practice, slot 0 is the player and every other slot is empty, which leaves them for demo
    // riders.
    bool has_human = false;
    for (int k = 0; k < RIDER_SLOTS; k++) {
        int code = race->is_practice ? (k == 0 ? LINEUP_HUMAN : LINEUP_EMPTY) : lineup[k];
        if (code == LINEUP_HUMAN) {
            // For example, {HUMAN, ROBOT, HUMAN} becomes {HUMAN, ROBOT, EMPTY}.
            if (has_human) code = LINEUP_EMPTY;  // only the first Human rides
            has_human = true;
        }
        race->lineup[k] = code;
    }
}

static void apply_player_setup(RaceSession* s) {
    const int k = s->viewed_slot;
    // Only a viewed local rider is retuned; spectating another bike changes nothing.
    if (k < 0 || k >= RIDER_SLOTS || k != s->race.local_slot) return;
    Rider* r = s->scene->slots->slot[k].rider;
    if (!r) return;
    const dReal* v = dBodyGetLinearVel(r->bike.body[BODY_FRAME]);
    // The frame must be nearly still, at no more than 0.125 ft/s. A moving bike keeps its current
    // parameters.
    if (sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) > SETUP_SPEED_LIMIT) {
        const double now = platform_clock_seconds();
        // The refusal message appears at most once every 10 s; a negative time means it has never
        // been shown.
        if (s->setup_refused_at < 0 || now - s->setup_refused_at >= SETUP_MESSAGE_GAP) {
            show_message("Settings not applied.  Mechanic can't keep up error.");
            s->setup_refused_at = now;
        }
        return;
    }
    // The parameters are rebuilt from the player's current setup for the bike the entrant rides.
    const BikeInfo* info = find_bike_info(s->race.entrant[k].bike.c_str());
    if (!info) return;
    RiderParams params;
    rider_params_from_setup(&params, player_setup(), info);
    rider_set_params(r, &params);
}

bool race_reset(RaceSession* s, const RaceRequest& q, long long now_seconds) {
    // The loading hooks passed to track_load are wrapped, so their frames also feed the stall
    // measurement.
    Progress progress{s->ops.track.progress, platform_clock_seconds(), 0, "", ""};
    const TerrainProgressOps screen = {progress_show, progress_tick, progress_done, &progress};
    Race& race = s->race;

    progress_show(&progress, "Resetting...");
    log("Resetting\n");
    // The seed is whole seconds, so two resets within the same second draw the same roster order
    // and the same gate drop.
    s->random.seed((uint32_t)now_seconds);
    for (int i = 0; i < ROBOT_ROSTER_SIZE; i++) s->roster_order[i] = i;
    // Working down from the last position, each position n is swapped with one strictly below it,
    // chosen from the draw's upper 16 bits.
    for (int n = ROBOT_ROSTER_SIZE - 1; n >= 1; n--) {
        const uint32_t r = s->random();
        std::swap(s->roster_order[n], s->roster_order[(r / 65536) % (uint32_t)n]);
    }
    s->roster_used = 0;

    progress_show(&progress, "Remembering lines");
    race_robots_remember(&s->robots);  // the last race's lines are saved
    // Demos close while the riders still exist, before free_riders below.
    race_demo_close(s);  // playback closes, recording finishes, ghosts are forgotten
    progress_done(&progress, "Remembering lines");

    progress_show(&progress, "Cleaning up");
    race_scene_detach(&race);
    log("Deallocating bikes\n");
    free_riders(s);
    log("Finished deallocating bikes\n");
    progress_done(&progress, "Cleaning up");

    // The program's hooks and the server's knockout times outlive the race.
    const race_hooks hooks = race.hooks;
    // The hooks and crash delays are copied out and back because race_init would clear them.
    int crash_delays[16];
    memcpy(crash_delays, race.crash_delays, sizeof crash_delays);
    race_init(&race);
    race.hooks = hooks;
    memcpy(race.crash_delays, crash_delays, sizeof crash_delays);
    race.demo = &s->demo;
    // A request without a line-up is practice.
    race.is_practice = q.lineup == nullptr;
    // A negative tick limit is treated as 0, which means a race run by laps only.
    race.race_ticks = q.race_ticks > 0 ? q.race_ticks : 0;
    race.laps = q.laps;
    race.robot_skill = q.robot_skill;
    // The offline drop falls between 13 and 15 units of the measure TICK converts from, truncated
    // to a whole tick.
    race.gate_drop_tick = (int)((13 + 2 * race_uniform(&s->random)) / TICK);
    race.drop_offset = 0;
    race.is_online = q.is_online;
    if (q.is_online) {
        race.gate_drop_tick = q.gate_drop_tick;
        race.drop_offset = q.is_watching ? 127 : 0;
    }
    if (s->ops.clear_script) s->ops.clear_script(s->ops.self);

    // A demo played brings its own track.
    const std::string track = race_demo_open(s, q);
    // The request's description is used only when the track comes from the request; a demo's own
    // track gets none.
    const char* description = track == q.track ? q.description : nullptr;
    // The loaded track is reused only when its folder matches and neither a reload nor an online
    // race is asked for.
    const bool same_track = track_is_loaded(&s->track) && s->track.folder == track && !q.reload && !q.is_online;
    if (!same_track) {
        if (track_is_loaded(&s->track)) {
            log("Deallocating track\n");
            if (s->scene) scene_set_ground(s->scene, nullptr);
            track_free(&s->track);
        }
        track_load_ops load = s->ops.track;
        load.progress = &screen;
        load.roost = &s->deformation.roost;
        // When loading fails, the riders are already freed and the race re-initialised; the demo
        // is closed and nobody is viewed before returning false.
        if (!track_load(&s->track, track.c_str(), description, &load)) {
            race_demo_close(s);
            s->viewed_slot = NO_LOCAL_RIDER;
            return false;
        }
        // The scene gets the new ground before any bike is placed, because placement tests
        // contacts against it.
        if (s->scene) scene_set_ground(s->scene, s->track.terrain);
    }
    s->track.terrain->is_locked = q.is_online;  // online, nobody edits the ground
    race.track = s->track.folder;
    race.gates = &s->track.gates;
    race.statues = &s->track.statues;
    race.scene = s->scene;

    set_lineup(&race, q.lineup);
    if (race.is_practice) race.now = PRACTICE_START_TICKS;
    race_scene_attach(&race);  // the statues collide while bikes are placed
    progress_show(&progress, "Analyzing lines");
    // Lines load after the track, since the counted gates of the track's timing gates size the
    // database.
    race_robots_load(&s->robots, s->track.folder.c_str(), q.robot_skill, &s->track.gates, s->ops.track.verbose);
    race_robots_reset(&s->robots, race.gate_drop_tick);
    s->robots.ground = s->track.terrain;
    race.robots = &s->robots;
    progress_done(&progress, "Analyzing lines");

    // The gates stand up while the bikes are placed behind them.
    race.gate_openness.assign(s->track.gates.slots.size(), 1.0f);
    race.gate_falling_rate.assign(s->track.gates.slots.size(), 0.0f);
    race_scene_turn_gates(&race, 0.5890486f);
    progress_show(&progress, "Loading bikes");
    s->viewed_slot = NO_LOCAL_RIDER;
    for (int k = 0; k < RIDER_SLOTS; k++) {
        // The loading screen advances once per slot, even for slots that stay empty.
        progress_tick(&progress);
        if (!s->scene) break;
        RiderPlan plan;
        if (!plan_rider(s, q, k, race.lineup[k], &plan)) continue;
        create_rider(s, k, plan);
        // For now the first present rider is viewed; a local rider overrides this after the loop.
        if (s->viewed_slot == NO_LOCAL_RIDER && race.entrant[k].is_present) s->viewed_slot = k;
    }
    // The player rides the bike the camera follows: a local rider is viewed
    // even when riders start from gates before it (its controls reach only
    // the viewed bike).
    if (s->scene && s->scene->slots->local_slot != NO_LOCAL_RIDER) s->viewed_slot = s->scene->slots->local_slot;
    progress_done(&progress, "Loading bikes");
    if (s->scene)
        for (StateHistory& h : s->scene->slots->history) state_history_reset(&h);
    race_demo_start_recording(s, q);
    deformation_reset(&s->deformation, s->track.terrain);  // roost particles freed, the erosion queue emptied
    race.deformation = &s->deformation;
    if (s->ops.load_script) s->ops.load_script(s->ops.self, s->track.folder.c_str());

    char text[64];
    const unsigned long memory =
        s->ops.track.texture_memory ? s->ops.track.texture_memory(s->ops.track.self) : 0;
    // Bytes are converted to whole megabytes, truncated; for example, 150,000,000 bytes shows as
    // 143 MB.
    snprintf(text, sizeof text, "%d MB texture memory used", (int)(memory / (1024 * 1024)));
    progress_show(&progress, text);
    if (s->ops.release_unused) s->ops.release_unused(s->ops.self);

    // Practice loops over lap attempts: the laps setting never finishes it.
    race.target_laps = race.race_ticks > 0 || race.is_practice ? RACE_NO_LIMIT : race.laps;
    race.halfway_lap = race.race_ticks > 0 ? RACE_NO_LIMIT : (race.laps + 1) / 2;
    // A time trial starts long after the drop: its gates lie down.
    if (race.is_practice) std::fill(race.gate_openness.begin(), race.gate_openness.end(), 0.0f);
    // The gates are turned a second time so the lowered practice gates take effect.
    race_scene_turn_gates(&race, 0.5890486f);
    // The practice start is placed after the gates lie down, so the bike is raised over the
    // lowered gates.
    if (race.is_practice) race_practice_place(s);
    log("Max loading delay was %f (%s)\n", progress.longest, progress.longest_message.c_str());

    race_demo_first_step(s);  // the starting states are recorded and playback steps once
    race.is_results_final = false;
    race_update_standings(&race);
    // With no rider viewed yet, the camera falls back to the leader of the standings.
    if (s->viewed_slot == NO_LOCAL_RIDER && !race.standings.empty()) s->viewed_slot = race.standings[0].slot;
    if (s->scene) {
        // The world's contact joint group is emptied, so the first step starts with no contact
        // joints.
        dJointGroupEmpty(s->scene->world.contacts);
        // The scene's clock starts at race.now, which is PRACTICE_START_TICKS in practice.
        s->scene->tick = race.now;
        s->scene->env.gate_drop_tick = race.gate_drop_tick;
        // The player's setup is applied last, once the viewed slot is final.
        apply_player_setup(s);
    }
    // SEAM (drawing): the chase camera is put behind the viewed rider.
    return true;
}
