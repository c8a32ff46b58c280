// The menu screens and the HUD: every screen's items, titles and actions,
// the graphics presets, the console screen with its command history, the
// quit confirmation, and what is drawn over the scene while riding (status
// lines, "Dabbing!", messages, the pitboard, the results, "Paused").
// The frame loop reaches it through its `menu_key` and `draw_menu` hooks;
// the race through AppRace; the parts other engineers build (demo playback,
// the server connection, robots, sound, the 3D frame) through MenuHooks,
// whose null entries leave their items doing nothing. Main thread only.
#pragma once
#include <string>
#include <vector>

#include "app/console.h"
#include "app/menu_items.h"
#include "app/settings.h"
#include "sim/setup.h"

struct AppRace;
struct Session;
struct TrackList;
struct FrameLoop;
struct InputOps;
struct SeriesTable;

enum { CHOOSER_PAGE = 20, CONSOLE_SHOWN_LINES = 50, CONSOLE_HISTORY = 100, CONSOLE_HISTORY_CHARS = 120,
       CONSOLE_SCROLL_MAX = 950, CONSOLE_TEXT_MAX = 255 };

enum { SUSPENSION_TRACES = 6, SUSPENSION_SAMPLES = 256 };

enum GraphicsPreset { PRESET_COMPATIBILITY, PRESET_HIGH_FPS, PRESET_NORMAL, PRESET_HIGH_DETAIL, PRESET_COUNT };

// What the menus need from parts built elsewhere. Every entry may be null.
struct MenuHooks {
    void* self;
    bool (*online)(void* self);
    // SEAM (online races): connect to the server name, disconnect, restart.
    void (*connect)(void* self, const char* server);
    void (*disconnect)(void* self);
    void (*request_restart)(void* self);
    // Riders on the server: "Slot", "Ping", "Bike", "Name" rows; false past the end.
    bool (*server_rider)(void* self, int index, int* slot, int* ping, std::string* bike, std::string* name);
    // SEAM (demos): the demo list and starting a playback with the mode.
    int (*demo_count)(void* self);
    std::string (*demo_name)(void* self, int index);
    void (*play_demo)(void* self, int index, int mode);
    // The points series: the list; starting series `index`'s next event,
    // entered or practised (false when every event is done or it cannot
    // start); clearing its progress; its standings table, page `page`.
    int (*series_count)(void* self);
    std::string (*series_name)(void* self, int index);
    bool (*series_start)(void* self, int index, bool enter);
    void (*series_reset_points)(void* self, int index);
    bool (*series_table)(void* self, int index, int page, SeriesTable* out);
    // SEAM (platform): switch to a mode (0 x 0 windowed sizes come from xres/yres).
    void (*switch_video_mode)(void* self, int width, int height, bool fullscreen);
    // SEAM (sound): the volumes changed.
    void (*volumes_changed)(void* self);
    // The GL driver's strings and what it offers (advanced graphics).
    const char* (*driver_info)(void* self);
    bool (*feature_available)(void* self, const char* label);
};

enum ChooserKind { CHOOSE_TRACK, CHOOSE_BIKE, CHOOSE_GEAR, CHOOSE_HELMET, CHOOSE_BIKE_GRAPHICS,
                   CHOOSE_WHEEL_GRAPHICS, CHOOSER_KINDS };

struct Menus {
    Session* session;
    Settings* settings;
    AppRace* race;               // null: no race (tests)
    TrackList* tracks;           // null: no tracks
    Console console;
    MenuHooks hooks;
    MenuKeys keys;
    MenuInput input;
    std::vector<MenuItem> items;  // of the screen shown
    int items_screen;             // the screen `items` were built for
    int last_selection;
    // The chooser: what it lists, its page, the screen that opened it.
    int chooser_kind;
    int chooser_page;
    // The series event screen: which series, which page of its rounds.
    int series_index;
    int series_page;
    int chooser_return;
    // Rider appearance lists (data names), for the gear, helmet and graphics choosers.
    std::vector<std::string> appearance[4];
    // The console screen.
    std::string console_text;
    int console_cursor;
    std::vector<std::string> history;  // newest first
    int history_at;                    // -1: the line being typed
    int console_scroll;
    // Shadows of the player's setup that the setup screens edit.
    NumberSetting setup_number[SETUP_KEY_COUNT];
    ChoiceSetting setup_choice[SETUP_KEY_COUNT];
    TextSetting setup_name, setup_rider_number;
    int rotate_lineup;  // --rotate-lineup
    bool hidden_hud, hidden_pause;
    // The pointer, read once a frame from the cursor axes.
    const InputOps* input_ops;
    struct Axis* cursor_axis[2];
    float last_pointer[2];
    // HUD statistics.
    bool fps_seen;
    int render_max[6];
    // The suspension graph's traces (0..1), a ring of samples.
    float graph[SUSPENSION_TRACES][SUSPENSION_SAMPLES];
    int graph_at;
    // Draw calls of the last menu drawn (benchmarks).
    int quads_drawn;
};

// The player-facing menus over `race` (may be null) and the frame loop's session.
void menus_init(Menus* m, Session* session, Settings* settings, AppRace* race, TrackList* tracks,
                const MenuHooks* hooks, const MenuKeys& keys);
void menus_free(Menus* m);
// The loop's hooks, bound to `m`, added to `hooks`.
void menus_add_hooks(Menus* m, struct FrameLoopHooks* hooks);

// One pressed key on the screen shown (session->menu_screen).
void menu_key(Menus* m, int code);
// Draws the screen shown over a window of the size given.
void draw_menu(Menus* m, int width, int height);
// The HUD over the riding views; "Paused" when paused.
void draw_hud(Menus* m, int width, int height);
// The items of a screen as they are now.
std::vector<MenuItem> menu_screen_items(Menus* m, int screen);
// The title of a screen ("New Race", the chooser's "Choose Track", ...).
std::string menu_screen_title(const Menus* m, int screen);

// The player's setup changed elsewhere (a setup file read): the setup
// screens show it and the viewed bike takes it when it may.
void menus_setup_changed(Menus* m);
// The rider appearance lists of the player's bike row (start-up, bike chosen).
void build_appearance_lists(Menus* m);

void apply_graphics_preset(Settings* s, int preset);
// The preset the current values equal, or -1 ("Custom").
int current_graphics_preset(const Settings* s);
const char* graphics_preset_name(int preset);  // "Custom" for -1

// The key codes of the menus, by name through the platform.
MenuKeys menu_keys_by_name(const InputOps* input);
