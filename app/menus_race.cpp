// The menus and the console on the program's race: what the console asks of
// the loaded track and the viewed bike, the GL driver's strings for the
// graphics screen, and the command line's say over the HUD.
#include "app/menus_race.h"
#include "app/race_view.h"

#include <GL/gl.h>
#include <string.h>

#include <cmath>

#include "app/command_line.h"
#include "app/frame_loop.h"
#include "app/program_sound.h"
#include "app/race_session.h"
#include "app/session.h"
#include "app/series_menu.h"
#include "app/settings.h"
#include "app/startup.h"
#include "base/messages.h"
#include "base/ticks.h"
#include "net/demo_recorder.h"
#include "net/race_client.h"
#include "race/demo.h"
#include "platform/platform.h"
#include "render/gl_ext.h"
#include "sim/scene.h"
#include "sim/setup_params.h"
#include "sim/slots.h"
#include "track/terrain.h"
#include "track/track_list.h"

// Binds the menus and the console to the running race: menus_attach fills a MenuHooks table and a
// ConsoleHooks table with the adapters below, both with the AppRace as their self pointer, then
// starts the menus and the console and hands the console to the race view. State that some
// adapters need but cannot reach through self (the demo list, the series list and its tracks, the
// window, the menus) is kept in file-level statics set by menus_attach. menus_attach must
// therefore run before any adapter is called. Most adapters answer false, zero or an empty string
// when the track, scene, sound, client or list they read is absent.
static AppRace* as_race(void* self) { return (AppRace*)self; }

static int current_tick(void* self) { return as_race(self)->session.race.now; }

// Returns false with every output untouched when no track is loaded. The long name is the folder
// unless a track list is present and lists that folder, in which case it is that entry's
// description.
static bool track_info(void* self, std::string* folder, std::string* long_name, int* first_lap, int* normal_lap,
                       int* gate_count, unsigned char hash[20]) {
    const AppRace* a = as_race(self);
    const LoadedTrack& t = a->session.track;
    if (!track_is_loaded(&t)) return false;
    *folder = t.folder;
    *long_name = t.folder;
    if (a->tracks) {
        const int i = track_list_find(a->tracks, t.folder.c_str());
        if (i >= 0) *long_name = a->tracks->tracks[i].description;
    }
    *first_lap = t.gates.counted_first;
    *normal_lap = t.gates.counted_normal;
    *gate_count = (int)t.gates.checkpoints.size();
    // The assert ties the fixed 20-byte copy below to the digest's real size, so a change of
    // digest length fails to build rather than copying too little or too much.
    static_assert(TRACK_DIGEST_BYTES == 20, "the track hash is 20 bytes");
    memcpy(hash, t.digest, 20);
    return true;
}

static bool height_sum(void* self, double* sum) {
    const LoadedTrack& t = as_race(self)->session.track;
    if (!track_is_loaded(&t)) return false;
    const Terrain* g = t.terrain;
    double s = 0;
    // The heights form a dim by dim grid; the first factor is cast to long before multiplying, so
    // the count is computed in long.
    for (long i = 0; i < (long)g->dim * g->dim; i++) s += g->heights[i];
    *sum = s;
    return true;
}

static void force_reload(void* self) { as_race(self)->force_reload = true; }

static bool viewed_bike(void* self) {
    const AppRace* a = as_race(self);
    // viewed_bike counts from 1, with 0 meaning no bike viewed; that gives k = -1, which the range
    // test rejects.
    const int k = session().viewed_bike - 1;
    return a->scene && k >= 0 && k < RIDER_SLOTS && a->scene->slots->slot[k].rider;
}

static double game_clock(void*) { return session().game_time; }

// The console's apply_setup hook gets the race as self, not the menus, so it reaches the menus
// through this pointer, which menus_attach sets before console_init.
static Menus* attached;
static void setup_read(void*) { menus_setup_changed(attached); }

static const char* driver_info(void*) {
    // One static buffer serves every call, so each call overwrites the last text. Each driver
    // string is cut to 150 characters, so three of them and two spaces fit in 512.
    static char text[512];
    snprintf(text, sizeof text, "%.150s %.150s %.150s", gl_string(GL_VENDOR), gl_string(GL_RENDERER),
             gl_string(GL_VERSION));
    return text;
}

static PlatformWindow* mode_window;
static void switch_video_mode(void*, int width, int height, bool fullscreen) {
    if (mode_window) request_video_mode(mode_window, width, height, fullscreen);
}

static const std::vector<DemoEntry>* demo_list;
static int demo_count(void*) { return demo_list ? (int)demo_list->size() : 0; }
static std::string demo_name(void*, int index) {
    return demo_list && index >= 0 && index < (int)demo_list->size() ? (*demo_list)[index].display : std::string();
}

// "Playback Race": the chosen demo in the menu's mode. Racing against it puts
// the player at its New Race gate and records as "Record Demo" says.
static void play_demo(void* self, int index, int mode) {
    if (!demo_list || index < 0 || index >= (int)demo_list->size()) return;
    AppRace* a = as_race(self);
    const Settings& s = settings();
    // The player's gate is the first lineup slot set to the human rider; it stays -1 when no slot
    // is.
    int gate = -1;
    for (int k = 0; k < GATE_COUNT && gate < 0; k++)
        if (s.slots[k].index == LINEUP_HUMAN) gate = k;
    // Mode 1 races against the demo; any other mode only plays it back. Recording is turned on
    // only when racing against it and "Record Demo" is yes, and is turned off otherwise.
    const bool is_against = mode == 1;
    a->record_demo = is_against && s.record.index == CHOICE_YES;
    (void)app_race_play_demo(a, ("@" + (*demo_list)[index].file).c_str(),
                             is_against ? DEMO_MODE_RACE_AGAINST : DEMO_MODE_PLAYBACK_ONLY, gate);
}

// The points series screens over the series offered.
static SeriesList* series_list;
static TrackList* series_tracks;
static int series_count(void*) { return series_list ? (int)series_list->series.size() : 0; }
static std::string series_name(void*, int index) {
    if (!series_list || index < 0 || index >= (int)series_list->series.size()) return std::string();
    // The titles come a page at a time: the index picks page index / SERIES_LIST_PAGE and the
    // remainder picks the row, so with a page of 10 titles, index 23 reads row 3 of page 2. A row
    // past the page's titles gives an empty name.
    int pages = 0;
    const std::vector<std::string> titles = series_list_page(series_list, index / SERIES_LIST_PAGE, &pages);
    const int i = index % SERIES_LIST_PAGE;
    return i < (int)titles.size() ? titles[i] : std::string();
}
static bool series_start(void* self, int index, bool enter) {
    if (!series_list || !series_tracks || index < 0 || index >= (int)series_list->series.size()) return false;
    return app_series_start(as_race(self), series_tracks, series_list, index, enter);
}
static void series_reset(void*, int index) {
    if (series_list && index >= 0 && index < (int)series_list->series.size())
        series_reset_points(&series_list->series[index]);
}
static bool series_standings(void*, int index, int page, SeriesTable* out) {
    if (!series_list || index < 0 || index >= (int)series_list->series.size()) return false;
    *out = series_table(&series_list->series[index], page);
    return true;
}

// "pipe": the viewed bike's pipe taps as a "pipe" line of its definition
// sets them; values not given take the defaults of its engine class.
static bool set_pipe(void* self, const float values[3], const int taps[2], bool given[5]) {
    AppRace* a = as_race(self);
    const int k = session().viewed_bike - 1;
    // k indexes both the scene slots and the engine sounds, so it is checked against SOUND_SLOTS
    // and the slot must have an engine sound.
    if (!a->sound || !a->scene || k < 0 || k >= SOUND_SLOTS || !a->sound->sounds.engine[k]) return false;
    const Rider* r = a->scene->slots->slot[k].rider;
    if (!r || !r->bike.info) return false;
    const std::string klass = r->bike.info->bike_class;
    // Only the "250f" and "450f" classes take the four-stroke defaults; every other class takes
    // the two-stroke ones. The last two defaults, 0 and 15, are the two taps.
    const bool is_four_stroke = klass == "250f" || klass == "450f";
    const double fallback[5] = {is_four_stroke ? 5 : 1.75, is_four_stroke ? 0.91820717 : 0.3,
                                is_four_stroke ? -0.85 : -0.75, 0, 15};
    double v[5];
    for (int i = 0; i < 5; i++) v[i] = fallback[i];
    for (int i = 0; i < 3; i++)
        if (given[i]) v[i] = values[i];
    // The taps take whole sample delays: a length that is not a number sets nothing.
    for (int i = 0; i < 3; i++)
        if (!std::isfinite(v[i])) return false;
    // Taps are whole numbers already; only the three lengths go through the finiteness test above,
    // and v[3] and v[4] are truncated to int when passed on.
    for (int i = 0; i < 2; i++)
        if (given[3 + i]) v[3 + i] = taps[i];
    sound_pipe_line(a->sound->sounds.engine[k]->def.pipe, v[0], v[1], v[2], (int)v[3], (int)v[4]);
    return true;
}

// The Multiplayer screen and the console's chat over the race client.
static bool is_online(void* self) { return race_client_online(&as_race(self)->online.client); }
static void connect(void* self, const char* server) { app_race_connect(as_race(self), server); }
static void disconnect(void* self) { race_client_disconnect(&as_race(self)->online.client); }
static void request_restart(void* self) { race_client_request_restart(&as_race(self)->online.client); }
static void send_chat(void* self, const char* text) { race_client_chat(&as_race(self)->online.client, text); }
// The index-th rider the server has described.
static bool server_rider(void* self, int index, int* slot, int* ping, std::string* bike, std::string* name) {
    const RaceClient& c = as_race(self)->online.client;
    if (!race_client_online(&c)) return false;
    // Slots whose bike and name are both empty are skipped. index is counted down only on
    // described slots, so index 0 is the first described rider, 1 the second, and so on; past the
    // last one the loop ends and false is returned.
    for (int k = 0; k < NET_NO_SLOT; k++) {
        const RiderDescription& d = c.description[k];
        if (d.bike.empty() && d.name.empty()) continue;
        // Ping is held in ticks and given in milliseconds, with integer division truncating: 7
        // ticks at 100 ticks a second gives 70.
        if (index-- > 0) continue;
        *slot = k;
        *ping = c.ping[k] * 1000 / TICKS_PER_SECOND;
        *bike = d.bike;
        *name = d.name;
        return true;
    }
    return false;
}

static bool recording_demo(void* self) { return demo_recorder_is_recording(&as_race(self)->session.demo.recorder); }
// The console has cut and checked the name.
static void name_demo(void* self, const char* file_name) { as_race(self)->session.demo.recorder.pending_name = file_name; }

void menus_attach(Menus* m, AppRace* race, TrackList* tracks, const CommandLine& line, const InputOps* input,
                  PlatformWindow* window, const std::vector<DemoEntry>* demos, SeriesList* series,
                  FrameLoopHooks* hooks) {
    // Value-initialising the table leaves every entry not set here null, among them
    // volumes_changed and feature_available, so the items using them do nothing.
    MenuHooks mh{};
    mh.self = race;
    mh.driver_info = driver_info;
    // The statics are set before menus_init so the adapters already read the right window, demos
    // and series if the menus call them while starting.
    mode_window = window;
    mh.switch_video_mode = switch_video_mode;
    demo_list = demos;
    mh.demo_count = demo_count;
    mh.demo_name = demo_name;
    mh.play_demo = play_demo;
    mh.online = is_online;
    mh.connect = connect;
    mh.disconnect = disconnect;
    mh.request_restart = request_restart;
    mh.server_rider = server_rider;
    series_list = series;
    series_tracks = tracks;
    mh.series_count = series_count;
    mh.series_name = series_name;
    mh.series_start = series_start;
    mh.series_reset_points = series_reset;
    mh.series_table = series_standings;
    menus_init(m, &session(), &settings(), race, tracks, &mh, menu_keys_by_name(input));
    // These fields are written after menus_init, so they hold the command line's values whatever
    // menus_init put there.
    m->input_ops = input;
    m->rotate_lineup = line.rotate_lineup;
    m->hidden_hud = line.hidden_hud;
    m->hidden_pause = line.hidden_pause;
    ConsoleHooks ch{};
    ch.self = race;
    ch.current_tick = current_tick;
    ch.track_info = track_info;
    ch.height_sum = height_sum;
    ch.force_reload = force_reload;
    ch.viewed_bike = viewed_bike;
    ch.recording_demo = recording_demo;
    ch.set_pipe = set_pipe;
    ch.online = is_online;
    ch.send_chat = send_chat;
    ch.name_demo = name_demo;
    ch.apply_setup = setup_read;
    attached = m;
    console_init(&m->console, &settings(), &session(), &ch);
    race_view_set_camera_keys(&m->console.keycam, &m->console.keys);
    race_view_set_labels(&m->console.labels);
    race_view_set_console(&m->console);
    if (line.draw_render_stats > 0) m->console.render_stats = true;
    build_appearance_lists(m);
    // Messages are timed on the session's game clock.
    set_message_clock(game_clock, nullptr);
    menus_add_hooks(m, hooks);
}
