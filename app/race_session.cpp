/*
 * Builds the program's race around one AppRace. app_race_init fills a race_reset_ops table with
 * loaders for the loading screen, statues, sprites, map, bikes and engine sounds, then sets up the
 * race session, online client and track script, all with the AppRace as their self pointer.
 * app_race_reset and online_reset both turn a RaceRequest into race_reset and then set the global
 * session's 1-based viewed bike from the session's viewed slot. app_race_hooks hands the frame
 * loop callbacks that read the same AppRace and session(), turning viewed_bike into a 0-based slot
 * by subtracting one. The three progress callbacks share one file-level LoadingDots.
 */
#include "app/race_session.h"

#include <GL/gl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "app/command_line.h"
#include "app/editor_view.h"
#include "app/loading_frame.h"
#include "app/program_sound.h"
#include "app/race_view.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/track_script.h"
#include "base/data_index.h"
#include "base/render_options.h"
#include "platform/log.h"
#include "render/model.h"
#include "render/shader.h"
#include "render/terrain_render.h"
#include "track/terrain_lod.h"
#include "render/texture.h"
#include "sim/bike_body.h"
#include "sim/rider_input.h"
#include "sim/scene.h"
#include "sim/setup.h"
#include "track/track_list.h"

static constexpr int STARTUP_LAPS = 1000;
static constexpr double PROGRESS_INTERVAL = 0.125;  // s between progress dots

// ---- the loading screen -------------------------------------------------------

// A step's text, then "", ".", ".." or "..." at most every 1/8 s, then "...done".
struct LoadingDots {
    // A copy of the step's text, so the ticks can redraw it after the caller's string is gone.
    char message[128];
    // Index into the trail, cycling 0 to 3.
    int dots;
    double last;
};
static LoadingDots dots;

// Resetting the count and time means the first dot appears only one interval after the step
// begins.
static void show_step(void*, const char* text) {
    snprintf(dots.message, sizeof dots.message, "%s", text);
    dots.dots = 0;
    dots.last = platform_clock_seconds();
    loading_status(text);
}

static void tick_step(void*) {
    const double now = platform_clock_seconds();
    // Within the interval the screen is only kept alive, so ticks faster than 1/8 s do not speed
    // up the dots.
    if (now - dots.last < PROGRESS_INTERVAL) {
        loading_keep_alive();
        return;
    }
    dots.last = now;
    // After "..." the trail wraps back to "": at 0.125, 0.25, 0.375 and 0.5 s it shows ".", "..",
    // "..." and then nothing.
    dots.dots = (dots.dots + 1) % 4;
    static const char* const TRAIL[4] = {"", ".", "..", "..."};
    char text[160];
    // The message is cut to 64 characters, so with the longest trail the text always fits the
    // buffer.
    snprintf(text, sizeof text, "%.64s%s", dots.message, TRAIL[dots.dots]);
    loading_text(text);
}

static void done_step(void*, const char* text) {
    char shown[160];
    snprintf(shown, sizeof shown, "%.64s...done", text);
    loading_status(shown);
}

static const TerrainProgressOps LOADING_SCREEN = {show_step, tick_step, done_step, nullptr};

// ---- assets of the floors above the race --------------------------------------

static void* statue_model(void*, const char* name) { return load_model(name); }
// Any non-positive id becomes 0, which callers take as no texture; this loader also serves sprite
// images and the map below.
static unsigned statue_texture(void*, const char* name) {
    const int tid = load_texture(name);
    return tid > 0 ? (unsigned)tid : 0u;
}
// Normal and specular maps beside a statue's texture, when the shaders draw them.
static unsigned statue_companion(void*, const char* texture, const char* model, const char* kind) {
    // Without active shaders the companion maps are not loaded at all.
    if (!shaders_active()) return 0;
    const int tid = load_companion_texture(texture, model, kind);
    return tid > 0 ? (unsigned)tid : 0u;
}
static bool bike_model(void*, const char* name) { return load_model(name) != nullptr; }
static unsigned long texture_bytes(void*) { return (unsigned long)texture_memory_total(); }
// app_race_init leaves sound null, so these two hooks forward nothing until the field is set.
static void load_engine_sound(void* self, int slot, const Rider* r, const char* bike_texture) {
    AppRace* a = (AppRace*)self;
    if (a->sound) program_sound_load_engine(a->sound, slot, r, bike_texture);
}
static void free_engine_sound(void* self, int slot) {
    AppRace* a = (AppRace*)self;
    if (a->sound) program_sound_free_engine(a->sound, slot);
}
static void release_unused(void*) {
    delete_unused_textures(false);
    delete_unused_models(false);
}

static void app_online_init(AppRace* a, const CommandLine& line);

void app_race_init(AppRace* a, physics_scene* scene, const TrackList* tracks, const CommandLine& line) {
    a->scene = scene;
    a->tracks = tracks;
    a->warp = line.warp;
    a->was_backing_up = false;
    a->sound = nullptr;
    a->force_reload = false;
    // The remembered line-up starts zeroed until the first reset with a line-up copies one in.
    memset(a->lineup, 0, sizeof a->lineup);
    race_reset_ops ops{};
    ops.track.progress = &LOADING_SCREEN;
    ops.track.statue_assets.load_model = statue_model;
    ops.track.statue_assets.load_texture = statue_texture;
    ops.track.statue_assets.load_companion = statue_companion;
    // A lambda without captures converts to the plain function pointer the table holds.
    ops.track.statue_assets.model_bones = [](void*, const void* m) { return model_bone_count((const Model*)m); };
    ops.track.sprite_images.load_texture = statue_texture;
    ops.track.load_map = statue_texture;
    ops.track.texture_memory = texture_bytes;
    ops.track.verbose = render_options().debug_level >= 1;
    // The ground's build method; normal mapping as far as the setting and the
    // context allow (the track load drops it when the track's lighting has
    // no dynamic lighting).
    TerrainRenderChoice ground = terrain_render_choose(settings().render_texture.index, true);
    ground.mipmaps = settings().ground_mipmaps.index == CHOICE_YES;
    ops.track.terrain = terrain_render_load_params(ground);
    ops.bike_assets.load_model = bike_model;
    ops.release_unused = release_unused;
    ops.load_engine_sound = load_engine_sound;
    ops.free_engine_sound = free_engine_sound;
    track_script_init(a, &ops);
    ops.self = a;
    ops.practice_robots = line.practice;
    ops.learn_lines = line.learn;
    ops.editor = line.editor;
    // The editor start is hooked only with --editor; otherwise the field stays null from the
    // value-initialised table.
    if (line.editor) ops.track.start_editor = editor_view_start;
    race_session_init(&a->session, scene, &ops);
    a->session.deformation.level = line.erode_strength;  // --erode
    a->session.demo.demo_backups = settings().demo_backups;
    a->session.demo.is_accurate_skip = line.accurate_skip;
    a->demo_file = line.demo_file;
    // A demo named on the command line makes every reset a playback until app_race_start clears
    // it.
    a->demo_mode = a->demo_file.empty() ? DEMO_MODE_NONE : DEMO_MODE_PLAYBACK_ONLY;
    a->record_demo = false;
    // Online set-up needs the session initialised above, since it binds to a->session and takes
    // over the race hooks' self.
    app_online_init(a, line);
    track_script_hook(a);
    race_view_init(line);
}

void app_race_free(AppRace* a) {
    online_race_leave(&a->online);  // the server hears at once that we left
    online_race_free(&a->online);
    track_script_free(a);
    editor_view_free();  // before the track it edits
    race_session_free(&a->session);
}

bool app_race_reset(AppRace* a, const int* lineup, int race_ticks, int laps, int robot_skill) {
    // With no tracks nothing is touched and the reset fails.
    if (!a->tracks || a->tracks->tracks.empty()) return false;
    const TrackEntry& track = a->tracks->tracks[a->tracks->selected];
    // A null line-up keeps the remembered one but still passes null in the request, which the
    // header documents as practice.
    if (lineup) memcpy(a->lineup, lineup, sizeof a->lineup);
    const bool has_demo = a->demo_mode != DEMO_MODE_NONE && !a->demo_file.empty();
    const RaceRequest request = {lineup ? a->lineup : nullptr, track.folder.c_str(), track.description.c_str(),
                                 race_ticks, laps, robot_skill, a->force_reload,
                                 has_demo ? a->demo_file.c_str() : nullptr, a->demo_mode, a->record_demo};
    // The reload request is consumed by this reset whether or not it succeeds.
    a->force_reload = false;
    // Every track load is a new generation of textures and models: what the
    // last track used and this one does not is released after the bikes.
    if (!track_is_loaded(&a->session.track) || a->session.track.folder != track.folder) begin_texture_generation();
    a->session.deformation.roost.density = render_options().roost_frequency;
    const bool ok = race_reset(&a->session, request, (long long)time(nullptr));
    // The viewed bike is 1-based: slot 2 becomes bike 3, and no local rider shows bike 1.
    session().viewed_bike = a->session.viewed_slot == NO_LOCAL_RIDER ? 1 : a->session.viewed_slot + 1;
    tune_working_set();
    return ok;
}

// The server's line-up: a new texture generation, the reset, the viewed bike.
static bool online_reset(void* self, const RaceRequest& q) {
    // Unlike app_race_reset this always begins a new generation and does not tune the working set.
    AppRace* a = (AppRace*)self;
    begin_texture_generation();
    a->session.deformation.roost.density = render_options().roost_frequency;
    const bool ok = race_reset(&a->session, q, (long long)time(nullptr));
    session().viewed_bike = a->session.viewed_slot == NO_LOCAL_RIDER ? 1 : a->session.viewed_slot + 1;
    return ok;
}

// Called at init and on every network step, so setup changes reach the client.
static RiderDescription own_description() {
    const RiderSetup* s = player_setup();
    RiderDescription d;
    d.bike = s->bike;
    d.number = s->number;
    d.name = s->name;
    return d;
}

static void app_online_init(AppRace* a, const CommandLine& line) {
    online_race_init(&a->online, &a->session);
    a->online.reset = online_reset;
    a->online.tracks = a->tracks;
    a->online.setup_self = a;
    a->online.client.password = line.password;
    a->online.client.fake_lag = line.fake_lag;
    a->online.client.fake_loss = line.fake_loss;
    a->online.client.own = own_description();
    // A mismatch is only logged; connecting proceeds.
    if (!check_fixed_files(&a->online.client)) log("Fixed files do not match: online races are refused\n");
    // Online, the results do not wait for a rider silent for 1 s. (The race's
    // hooks all have the program's race as their self.)
    a->session.race.hooks.self = a;
    // Offline no slot is ever stale, whatever the online state holds.
    a->session.race.hooks.is_stale = [](void* self, int slot) {
        const AppRace* app = (const AppRace*)self;
        return race_client_online(&app->online.client) && online_race_is_stale(&app->online, slot);
    };
}

void app_race_connect(AppRace* a, const std::string& address) { race_client_connect(&a->online.client, address); }

bool app_race_start(AppRace* a) {
    a->record_demo = false;
    if (!a->demo_file.empty()) {
        // The copy keeps the argument from pointing into a->demo_file, which app_race_play_demo
        // reassigns.
        const std::string file = a->demo_file;
        if (app_race_play_demo(a, file.c_str(), DEMO_MODE_PLAYBACK_ONLY, 0)) return true;
        // A demo that cannot play is dropped so later resets do not try it again.
        a->demo_file.clear();
        a->demo_mode = DEMO_MODE_NONE;
    }
    int lineup[RIDER_SLOTS] = {};
    lineup[0] = LINEUP_ROBOT;  // a robot rides behind the open menu
    return app_race_reset(a, lineup, 0, STARTUP_LAPS, settings().skill.index);
}

bool app_race_play_demo(AppRace* a, const char* file, int mode, int gate) {
    // The file is read once here for its track; the reset opens it again to play.
    DemoPlayer probe;
    demo_player_init(&probe);
    if (!demo_player_open(&probe, file)) {
        log("Demo '%s' cannot be played\n", file);
        return false;
    }
    // The track name is copied before the probe closes, since the header belongs to the probe.
    const std::string track = probe.header.track;
    demo_player_close(&probe);
    if (!a->tracks || track_list_find(a->tracks, track.c_str()) < 0) {
        log("Demo '%s' is of the track '%s', which is not installed\n", file, track.c_str());
        return false;
    }
    a->demo_file = file;
    a->demo_mode = mode;
    int lineup[RIDER_SLOTS] = {};
    // Only Race Against with a gate inside the slots seats the player; any other gate leaves an
    // empty line-up. For example gate 3 puts LINEUP_HUMAN in lineup[3] and leaves every other
    // entry zero.
    if (mode == DEMO_MODE_RACE_AGAINST && gate >= 0 && gate < RIDER_SLOTS) lineup[gate] = LINEUP_HUMAN;
    return app_race_reset(a, lineup, 0, STARTUP_LAPS, settings().skill.index);
}

// ---- the loop's hooks ---------------------------------------------------------

static AppRace* as_app(void* self) { return (AppRace*)self; }

// viewed_bike 0 gives index -1, so no slot is returned.
static const rider_slot* viewed_slot(void* self) {
    const AppRace* a = as_app(self);
    const int index = session().viewed_bike - 1;
    if (!a->scene || index < 0 || index >= RIDER_SLOTS) return nullptr;
    return &a->scene->slots->slot[index];
}
static bool viewed_bike_local(void* self) {
    const rider_slot* s = viewed_slot(self);
    // A slot counts as local only with a rider and RIDER_LOCAL status.
    return s && s->rider && s->status == RIDER_LOCAL;
}
static bool viewed_slot_empty(void* self) {
    const rider_slot* s = viewed_slot(self);
    return !s || !s->rider;
}
static bool track_loaded(void* self) { return track_is_loaded(&as_app(self)->session.track); }

static void race_step(void* self) {
    AppRace* a = as_app(self);
    // Online, the race waits for the server's first time.
    if (track_is_loaded(&a->session.track) && online_race_may_step(&a->online)) race_tick(&a->session.race);
}

static void sounds(void* self, float factor) {
    AppRace* a = as_app(self);
    // Slot -1 when no bike is viewed; program_sound_frame then leaves the listener where it was
    // last placed.
    if (a->sound) program_sound_frame(a->sound, factor, a->scene ? a->scene->slots : nullptr, session().viewed_bike - 1);
}
static void race_stepped(void* self) {
    AppRace* a = as_app(self);
    if (a->sound) program_sound_tick(a->sound, a->scene ? a->scene->slots : nullptr, session().viewed_bike - 1);
}
static bool online(void* self) { return race_client_online(&as_app(self)->online.client); }
static void network_step(void* self) {
    AppRace* a = as_app(self);
    a->online.client.own = own_description();
    online_race_tick(&a->online);
}
static void send_chat(void* self, const char* text) { race_client_chat(&as_app(self)->online.client, text); }
static bool server_clock(void* self, int* server_ticks, int* local_ticks, int* last_state_tick) {
    const AppRace* a = as_app(self);
    const RaceClient& c = a->online.client;
    // An estimate of 0 means the server's time is not known yet: false, and the outputs are left
    // untouched.
    if (c.estimated_server_tick == 0) return false;
    *server_ticks = (int)c.estimated_server_tick;
    *local_ticks = a->session.race.now;
    *last_state_tick = c.newest_entry_tick;
    return true;
}
static bool server_warmup(void*) { return false; }  // our server has no warm-up session

// Erosion around the local player, whose ground is dug only once the
// points near it have waited their time.
static void erode(void* self) {
    AppRace* a = as_app(self);
    if (!track_is_loaded(&a->session.track)) return;
    const Race& race = a->session.race;
    // Only the local rider's surroundings are eroded; without one the frame still runs with a null
    // position.
    const Rider* r = a->scene && race.local_slot != NO_LOCAL_RIDER ? a->scene->slots->slot[race.local_slot].rider : nullptr;
    float player[2];
    if (r) {
        const dReal* p = dBodyGetPosition(r->bike.body[BODY_FRAME]);
        // The ground is addressed by x and z; the height p[1] is dropped.
        player[0] = (float)p[0], player[1] = (float)p[2];
    }
    (void)deformation_frame(&a->session.deformation, r ? player : nullptr, race.now);
}

static void ground_tick(void* self, int interval) {
    AppRace* a = as_app(self);
    if (track_is_loaded(&a->session.track)) terrain_tick(a->session.track.terrain, interval);
}

static void ground_refresh(void* self) {
    AppRace* a = as_app(self);
    if (track_is_loaded(&a->session.track)) terrain_refresh(a->session.track.terrain);
}

static void apply_rider_channels(void* self, const float channels[CHANNEL_COUNT]) {
    AppRace* a = as_app(self);
    Race& race = a->session.race;
    // Without a local rider or scene the channels are dropped and was_backing_up keeps its last
    // value.
    if (race.local_slot == NO_LOCAL_RIDER || !a->scene) return;
    Rider* r = a->scene->slots->slot[race.local_slot].rider;
    if (!r) return;
    const rider_input_settings input = rider_input_settings_from_setup(player_setup());
    rider_apply_channels(r, channels, &input);
    race_apply_local_controls(&race, r);
    // A time trial: pressing the back-up control starts the attempt again
    // when "Backing Up Aborts Attempt" is on.
    const bool backing = channels[CHANNEL_BACK_UP] > 0;
    // Only the press, not holding, restarts: was_backing_up turns a held control into one restart.
    if (race.is_practice && backing && !a->was_backing_up && settings().time_trial_abort.index == CHOICE_YES)
        race_practice_place(&a->session);
    a->was_backing_up = backing;
}

// Moves the viewed bike one place through the standings and returns the new 1-based bike. With
// standings on slots 4, 1 and 7 and bike 2 viewed (slot 1, second place), direction +1 gives place
// three, bike 8. The ends clamp, and a bike not in the standings is treated as first place.
static int running_order_step(void* self, int viewed_bike, int direction) {
    const Race& race = as_app(self)->session.race;
    const std::vector<StandingsEntry>& order = race.standings;
    // No standings: the view stays on the bike it had.
    if (order.empty()) return viewed_bike;
    int at = 0;
    for (int i = 0; i < (int)order.size(); i++)
        if (order[i].slot == viewed_bike - 1) at = i;
    at = std::clamp(at + (direction < 0 ? -1 : 1), 0, (int)order.size() - 1);
    return order[at].slot + 1;
}

static void draw_title(void*, int width, int height) {
    // The title view draws no world, so the buffers are cleared first.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_title_picture(width, height);
}

// --warp: once the leader has done the race's laps, the line-up turns by one
// slot and the race starts again with the New Race settings.
static void warp_check(void* self) {
    AppRace* a = as_app(self);
    const Race& race = a->session.race;
    // Without --warp, standings or valid gates there is no leader lap count to test.
    if (!a->warp || race.standings.empty() || !race.gates || !race.gates->is_valid) return;
    // The leader is the first entry in the standings.
    if (timing_laps_completed(race.gates, race.standings[0].steps) < race.target_laps) return;
    int lineup[RIDER_SLOTS];
    // Each slot takes the previous slot's entry, wrapping: lineup[0] gets the last slot's rider
    // and lineup[1] gets slot 0's.
    for (int k = 0; k < RIDER_SLOTS; k++) lineup[k] = a->lineup[(k + RIDER_SLOTS - 1) % RIDER_SLOTS];
    const Settings& s = settings();
    // The restart records when Record Demo is on. The time limit is in ticks: 2 minutes gives 120
    // * TICKS_PER_SECOND.
    a->record_demo = s.record.index == CHOICE_YES;
    (void)app_race_reset(a, lineup, (int)(60 * s.minutes.value * TICKS_PER_SECOND), (int)s.laps.value,
                         s.skill.index);
}

// Rewind and skip while a demo plays with nobody riding here.
static void demo_seek(void* self, double seconds) {
    AppRace* a = as_app(self);
    // The seek's result is ignored; without a loaded track nothing happens.
    if (track_is_loaded(&a->session.track)) (void)race_demo_seek(&a->session, seconds);
}

static int track_camera_count(void* self) {
    const AppRace* a = (const AppRace*)self;
    return (int)a->session.track.cameras.cameras.size();
}

// The camera showing the viewed bike's next gate; -1 when none does.
static int viewed_gate_camera(void* self) {
    const AppRace* a = (const AppRace*)self;
    const Race& race = a->session.race;
    const int slot = session().viewed_bike - 1;
    // No valid gates or no viewed bike: no camera is named.
    if (!race.gates || !race.gates->is_valid || slot < 0 || slot >= RIDER_SLOTS) return -1;
    const int gate = timing_step_gate(race.gates, race.entrant[slot].timing.steps);
    return track_camera_for_gate(&a->session.track.cameras, gate);
}
static void fly_free_camera(void* self, float distance) { race_view_fly_free_camera(as_app(self), distance); }
static void leave_editor(void* self) { race_lift_bikes(&as_app(self)->session); }

FrameLoopHooks app_race_hooks(AppRace* a) {
    // Value-initialised, so every hook not set here or by editor_view_hooks stays null.
    FrameLoopHooks hooks{};
    hooks.self = a;
    hooks.draw_title = draw_title;
    hooks.draw_scene = race_view_draw;
    hooks.track_loaded = track_loaded;
    hooks.viewed_bike_local = viewed_bike_local;
    hooks.viewed_slot_empty = viewed_slot_empty;
    hooks.race_step = race_step;
    hooks.sounds = sounds;
    hooks.race_stepped = race_stepped;
    hooks.apply_rider_channels = apply_rider_channels;
    hooks.running_order_step = running_order_step;
    hooks.track_camera_count = track_camera_count;
    hooks.viewed_gate_camera = viewed_gate_camera;
    hooks.fly_free_camera = fly_free_camera;
    hooks.warp_check = warp_check;
    hooks.erode = erode;
    hooks.demo_seek = demo_seek;
    hooks.terrain_tick = ground_tick;
    hooks.terrain_refresh = ground_refresh;
    hooks.online = online;
    hooks.network_step = network_step;
    hooks.send_chat = send_chat;
    hooks.server_clock = server_clock;
    hooks.server_warmup = server_warmup;
    editor_view_hooks(&hooks);
    // Set after editor_view_hooks, so this lift of the bikes replaces any leave_editor hook set
    // there.
    hooks.leave_editor = leave_editor;
    return hooks;
}
