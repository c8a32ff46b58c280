/*
 * Runs the menu screens, the console and the heads-up display over the frame loop. Each screen's
 * items are rebuilt from the settings on every key and every draw, and keep the rectangles drawn
 * the frame before so pointer tests still work. menu_key sends a key through the controller
 * mapping, the console or the selected item, and activate and changed turn the outcome into screen
 * changes, race starts, setup updates or hook calls. The bike setup is edited through shadow
 * settings copied from and back to the player's setup. menus_add_hooks wraps the loop's scene and
 * title drawing so the HUD is drawn after them, keeping the single Menus instance in file statics.
 */
#include "app/menus.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>

#include "app/editor_view.h"
#include "app/frame_loop.h"
#include "app/race_session.h"
#include "app/session.h"
#include "app/session_run.h"
#include "app/startup.h"
#include "base/data_index.h"
#include "base/messages.h"
#include "base/num.h"
#include "net/race_client.h"
#include "platform/platform.h"
#include "render/font.h"
#include "render/texture.h"
#include "race/series.h"
#include "race/timing_gates.h"
#include "sim/bike_body.h"
#include "sim/setup_params.h"
#include "sim/slots.h"
#include "sim/suspension.h"
#include "sim/scene.h"
#include "track/terrain_lod.h"
#include "track/track_list.h"

// Actions of items: going to a screen is GOTO + screen; the rest are below.
constexpr int A_GOTO = 1000;  // + screen
// Single actions stay below A_GOTO; the ranged actions start at 1000, 2000, 3000 and 4000 plus an
// offset, and activate tests the ranges before the single values, so a new single action must not
// fall inside any range.
constexpr int A_START_RACE = 1;
constexpr int A_START_TIME_TRIAL = 2;
constexpr int A_CHOOSER_CANCEL = 10;
constexpr int A_PREV_PAGE = 11;
constexpr int A_NEXT_PAGE = 12;
constexpr int A_CHOOSER_ENTRY = 13;  // a list entry; its index follows from the selection
// The range runs up to A_PRESET + PRESET_COUNT - 1 and must stay below A_SWITCH_MODE, or activate
// would read a preset as a mode switch.
constexpr int A_PRESET = 20;         // + preset
constexpr int A_SWITCH_MODE = 30;
constexpr int A_CONNECT = 31;
constexpr int A_DISCONNECT = 32;
constexpr int A_REQUEST_RESTART = 33;
constexpr int A_DEMO_ENTRY = 34;
constexpr int A_SERIES_ENTRY = 35;
constexpr int A_SERIES_ENTER = 36;
constexpr int A_SERIES_PRACTICE = 37;
constexpr int A_SERIES_RESET = 38;
constexpr int A_SERIES_PREV_PAGE = 39;
constexpr int A_SERIES_NEXT_PAGE = 40;
// changed() treats any action from A_SETUP up to A_SETUP + SETUP_KEY_COUNT as a setup edit and
// copies every shadow back, not just this one key's.
constexpr int A_SETUP = 2000;        // + SetupKey: a setup item
// Both volume numbers carry this one action, so changing either calls the same volumes_changed
// hook.
constexpr int A_VOLUME = 3000;
// activate stores the offset as chooser_kind, and chooser_count, chooser_label and chooser_pick
// all switch on it.
constexpr int A_OPEN_CHOOSER = 4000; // + ChooserKind

// Indexed by chooser_kind; menu_screen_title falls back to the first title when the kind is out of
// range.
static const char* const CHOOSER_TITLES[CHOOSER_KINDS] = {
    "Choose Track", "Choose Bike", "Choose Riding Gear", "Choose Helmet", "Choose Bike Graphics",
    "Choose Wheel Graphics"};

// The order in which the setup keys appear on the bike setup screen; each key becomes a number or
// a choice item according to its setting's kind, and keys with no setting are left out.
static const SetupKey BIKE_SETUP_KEYS[] = {
    SETUP_STABILITY,  SETUP_AUTO_CLUTCH_RPMS, SETUP_BRAKE_TORQUE, SETUP_REAR_BRAKE_TORQUE, SETUP_MAX_DAB_SPEED,
    SETUP_ARCADE,     SETUP_FRONT_BRAKE,      SETUP_REAR_BRAKE,   SETUP_STOP_WHEELIES,     SETUP_AUTO_SHIFT,
    SETUP_AUTO_DAB,   SETUP_STICKY_DAB,       SETUP_AUTO_ALIGN,   SETUP_REVERSE_STEERING,  SETUP_LEAN_INDICATOR};

// ---- graphics presets ------------------------------------------------------------------

struct Preset {
    // texture_levels sets both the ground and the model texture detail, and
    // current_graphics_preset needs both to match it.
    double ground_detail, texture_levels;
    int resolution;  // index: 1 = "64x64", 2 = "128x128", 3 = "256x256"
    // compress and features are choice indexes; features switches the shader, lens flare and
    // reflections together.
    int compress, method, features;
    double model_detail, roost, reshade;
};
// The rows follow the order of PRESET_NAMES, which graphics_preset_name indexes with the same
// preset number.
static const Preset PRESETS[PRESET_COUNT] = {
    {70, 9, 1, CHOICE_NO, RENDER_SOFTWARE, CHOICE_YES, 50, 1000, 8},
    {50, 7, 1, CHOICE_YES, RENDER_HARDWARE_DIRECT, CHOICE_NO, 25, 0, 10},
    {70, 9, 2, CHOICE_YES, RENDER_SHADERS_DIRECT, CHOICE_YES, 50, 1000, 8},
    {90, 10, 3, CHOICE_NO, RENDER_SHADERS_DIRECT, CHOICE_YES, 75, 1000, 0},
};
static const char* const PRESET_NAMES[PRESET_COUNT] = {"Compatibility", "High FPS", "Normal", "High Detail"};

// An out-of-range preset changes nothing; every preset turns ground mipmaps on.
void apply_graphics_preset(Settings* s, int preset) {
    if (preset < 0 || preset >= PRESET_COUNT) return;
    const Preset& p = PRESETS[preset];
    s->ground_detail.value = p.ground_detail;
    s->ground_texture_detail.value = p.texture_levels;
    s->model_texture_detail.value = p.texture_levels;
    s->ground_texture_dim.index = p.resolution;
    s->ground_mipmaps.index = CHOICE_YES;
    s->texture_compress.index = p.compress;
    s->render_texture.index = p.method;
    // One value is written to all three choices, which is why current_graphics_preset compares
    // each of them with `features`.
    s->use_shader.index = s->lens_flare.index = s->reflections.index = p.features;
    s->model_detail.value = p.model_detail;
    s->roost_density.value = p.roost;
    s->reshade_delay.value = p.reshade;
}

// Compares with exact equality and returns the first preset that matches, so a single changed
// field, even a slider nudged and moved back to a slightly different value, gives -1 and shows as
// "Custom".
int current_graphics_preset(const Settings* s) {
    for (int i = 0; i < PRESET_COUNT; i++) {
        const Preset& p = PRESETS[i];
        if (s->ground_detail.value == p.ground_detail && s->ground_texture_detail.value == p.texture_levels &&
            s->model_texture_detail.value == p.texture_levels && s->ground_texture_dim.index == p.resolution &&
            s->ground_mipmaps.index == CHOICE_YES && s->texture_compress.index == p.compress &&
            s->render_texture.index == p.method && s->use_shader.index == p.features &&
            s->lens_flare.index == p.features && s->reflections.index == p.features &&
            s->model_detail.value == p.model_detail && s->roost_density.value == p.roost &&
            s->reshade_delay.value == p.reshade)
            return i;
    }
    return -1;
}

const char* graphics_preset_name(int preset) {
    // Anything out of range, including -1 from current_graphics_preset, is named "Custom".
    return preset >= 0 && preset < PRESET_COUNT ? PRESET_NAMES[preset] : "Custom";
}

// ---- set-up ------------------------------------------------------------------------------

MenuKeys menu_keys_by_name(const InputOps* input) {
    // A missing input table or an unknown name gives code 0, which the item and key tests treat as
    // no key, so an unbound key never matches a real code.
    auto code = [&](const char* name) {
        int c = 0;
        return input && input->key_code(input->self, name, &c) ? c : 0;
    };
    // The brace list fills MenuKeys in field order, so the names must stay in the order of its
    // fields.
    return MenuKeys{code("up"),          code("down"),    code("left"),      code("right"),      code("enter"),
                    code("keypad enter"), code("page up"), code("page down"), code("cursor-left")};
}

// The setup's numbers and choices as menu settings, and back.
static void setup_shadows_from(Menus* m) {
    // Reads the player's setup and refills the shadow settings that the setup screens edit.
    const RiderSetup* s = player_setup();
    for (int k = 0; k < SETUP_KEY_COUNT; k++) {
        const SetupSetting* d = setup_setting((SetupKey)k);
        // Keys with no setting description keep whatever their shadow already held.
        if (!d) continue;
        if (d->kind == SETUP_KIND_NUMBER)
            m->setup_number[k] = NumberSetting{d->label, s->value[k], d->step, d->min, d->max};
        else if (d->kind == SETUP_KIND_CHOICE)
            m->setup_choice[k] = ChoiceSetting{d->label, d->options, d->option_count, s->choice[k]};
    }
    // The name and number texts are rebuilt with their length limits, then the setup's strings are
    // copied in and cut short to fit the buffer.
    m->setup_name = TextSetting{"Name", SETUP_NAME_CHARS, {}};
    snprintf(m->setup_name.text, sizeof m->setup_name.text, "%s", s->name);
    m->setup_rider_number = TextSetting{"Number", SETUP_NUMBER_CHARS, {}};
    snprintf(m->setup_rider_number.text, sizeof m->setup_rider_number.text, "%s", s->number);
}

static void setup_shadows_to(Menus* m) {
    RiderSetup* s = player_setup();
    for (int k = 0; k < SETUP_KEY_COUNT; k++) {
        const SetupSetting* d = setup_setting((SetupKey)k);
        if (!d) continue;
        // Shadow numbers are doubles and the setup stores floats, so the value is narrowed on the
        // way back.
        if (d->kind == SETUP_KIND_NUMBER) s->value[k] = (float)m->setup_number[k].value;
        if (d->kind == SETUP_KIND_CHOICE) s->choice[k] = m->setup_choice[k].index;
    }
    // %.*s copies at most the setting's character limit, even when the text buffer holds more.
    snprintf(s->name, sizeof s->name, "%.*s", SETUP_NAME_CHARS, m->setup_name.text);
    snprintf(s->number, sizeof s->number, "%.*s", SETUP_NUMBER_CHARS, m->setup_rider_number.text);
}

void menus_init(Menus* m, Session* session, Settings* settings, AppRace* race, TrackList* tracks,
                const MenuHooks* hooks, const MenuKeys& keys) {
    m->session = session;
    m->settings = settings;
    m->race = race;
    m->tracks = tracks;
    // A null hooks table becomes all-null entries, which is why every hook use below checks for
    // null first.
    m->hooks = hooks ? *hooks : MenuHooks{};
    m->keys = keys;
    m->input = MenuInput{};
    // Text entry starts in insert mode rather than overwrite.
    m->input.insert = true;
    m->items.clear();
    // -2 matches no screen, so the first refresh_items keeps none of the zeroed rectangles as if
    // they had been drawn.
    m->items_screen = -2;
    // -1 differs from any clamped selection, so the first refresh clears the type-ahead and places
    // the text cursor.
    m->last_selection = -1;
    m->chooser_kind = CHOOSE_TRACK;
    m->chooser_page = 0;
    m->chooser_return = MENU_MAIN;
    m->console_text.clear();
    m->console_cursor = 0;
    m->history.clear();
    m->history_at = -1;
    m->console_scroll = 0;
    m->rotate_lineup = 0;
    m->hidden_hud = m->hidden_pause = false;
    m->input_ops = nullptr;
    m->cursor_axis[0] = m->cursor_axis[1] = nullptr;
    // A negative pointer marks that nothing has been read yet; pointer_step takes the first
    // reading as a position, not as a move.
    m->last_pointer[0] = m->last_pointer[1] = -1;
    m->fps_seen = false;
    memset(m->render_max, 0, sizeof m->render_max);
    m->quads_drawn = 0;
    memset(m->graph, 0, sizeof m->graph);
    m->graph_at = 0;
    // The shadows are filled before any setup screen is built, because the items point at them.
    setup_shadows_from(m);
    set_message_lines(settings->message_lines);
    console_init(&m->console, settings, session, nullptr);
}

void menus_free(Menus* m) {
    // Axes are closed only through the input table that opened them; the pointers are cleared in
    // either case so a later pointer_step opens them again.
    for (Axis*& a : m->cursor_axis) {
        if (a && m->input_ops) m->input_ops->close_axis(m->input_ops->self, a);
        a = nullptr;
    }
}

// ---- the screens' items -------------------------------------------------------------------

static int chooser_count(const Menus* m, int kind) {
    switch (kind) {
    // With no track list the chooser shows only empty entries.
    case CHOOSE_TRACK: return m->tracks ? (int)m->tracks->tracks.size() : 0;
    case CHOOSE_BIKE: {
        // Bikes are counted up to the first missing catalogue row or the table's row limit,
        // whichever comes first.
        int n = 0;
        while (n < BIKE_CATALOGUE_ROWS && bike_catalogue_row(n)) n++;
        return n;
    }
    // The remaining kinds map onto the appearance lists by their distance from CHOOSE_GEAR,
    // matching the order in which build_appearance_lists fills them.
    default: return (int)m->appearance[kind - CHOOSE_GEAR].size();
    }
}

static std::string chooser_label(const Menus* m, int kind, int index) {
    switch (kind) {
    // Only reached with an index below chooser_count, because paged_list asks for labels of real
    // entries only.
    case CHOOSE_TRACK: return m->tracks->tracks[index].description;
    case CHOOSE_BIKE: return bike_catalogue_row(index)->model;
    default: {
        // "@rider_body-alt1.png" shows as "rider_body-alt1".
        std::string name = m->appearance[kind - CHOOSE_GEAR][index];
        // Removes a leading '@' and everything from the last dot on; a name with no dot keeps all
        // of its text after the '@'.
        if (!name.empty() && name[0] == '@') name.erase(0, 1);
        const size_t dot = name.rfind('.');
        return dot == std::string::npos ? name : name.substr(0, dot);
    }
    }
}

// A paged list: "Prev Page", 20 entries (empty past the end), "Next Page".
static void paged_list(std::vector<MenuItem>* items, int page, int count, int action,
                       const std::function<std::string(int)>& label) {
    // Each page is always the same length: navigation, CHOOSER_PAGE entries and the two page
    // buttons; entries past the end are empty, so they are never selected and are skipped by the
    // pointer.
    items->push_back(menu_action("Prev Page", A_PREV_PAGE));
    for (int i = 0; i < CHOOSER_PAGE; i++) {
        // If CHOOSER_PAGE is 20, page 2 holds indexes 40 to 59, and with 45 entries only 40 to 44
        // get labels.
        const int index = page * CHOOSER_PAGE + i;
        items->push_back(index < count ? menu_list_entry(label(index), action, false)
                                       : menu_list_entry("", action, true));
    }
    items->push_back(menu_action("Next Page", A_NEXT_PAGE));
}

std::vector<MenuItem> menu_screen_items(Menus* m, int screen) {
    Settings* s = m->settings;
    std::vector<MenuItem> v;
    // A "go" item's action is A_GOTO plus the target screen, which activate turns back into a
    // screen number.
    auto go = [&](const char* label, int to) { v.push_back(menu_action(label, A_GOTO + to)); };
    switch (screen) {
    case MENU_MAIN:
        go("New Race", MENU_NEW_RACE);
        go("Playback Race", MENU_PLAYBACK);
        go("Points Series", MENU_SERIES);
        go("Time Trial", MENU_TIME_TRIAL);
        go("Multiplayer", MENU_MULTIPLAYER);
        go("Bike Setup", MENU_BIKE_SETUP);
        go("Graphics/Sound Setup", MENU_GRAPHICS);
        go("Customize Controls", MENU_CONTROLS);
        go("Quit", MENU_QUIT_CONFIRM);
        break;
    case MENU_NEW_RACE:
        go("Back to Main Menu", MENU_MAIN);
        v.push_back(menu_action("Start", A_START_RACE));
        v.push_back(menu_action("Track", A_OPEN_CHOOSER + CHOOSE_TRACK));
        v.push_back(menu_choice(&s->record));
        v.push_back(menu_choice(&s->skill));
        v.push_back(menu_number(&s->minutes));
        v.push_back(menu_number(&s->laps));
        // One choice item per start gate setting, in the order of s->slots, which start_race reads
        // back the same way.
        for (ChoiceSetting& gate : s->slots) v.push_back(menu_choice(&gate));
        break;
    case MENU_CHOOSER: {
        v.push_back(menu_action("Cancel", A_CHOOSER_CANCEL));
        const int kind = m->chooser_kind;
        paged_list(&v, m->chooser_page, chooser_count(m, kind), A_CHOOSER_ENTRY,
                   [&](int i) { return chooser_label(m, kind, i); });
        break;
    }
    case MENU_PLAYBACK: {
        go("Back to Main Menu", MENU_MAIN);
        v.push_back(menu_choice(&s->playback_mode));
        // With no demo_count hook the playback list is empty but still shows its page buttons.
        const int n = m->hooks.demo_count ? m->hooks.demo_count(m->hooks.self) : 0;
        paged_list(&v, m->chooser_page, n, A_DEMO_ENTRY,
                   [&](int i) { return m->hooks.demo_name ? m->hooks.demo_name(m->hooks.self, i) : std::string(); });
        break;
    }
    case MENU_SERIES: {
        go("Back to Main Menu", MENU_MAIN);
        const int n = m->hooks.series_count ? m->hooks.series_count(m->hooks.self) : 0;
        paged_list(&v, m->chooser_page, n, A_SERIES_ENTRY, [&](int i) {
            return m->hooks.series_name ? m->hooks.series_name(m->hooks.self, i) : std::string();
        });
        break;
    }
    case MENU_SERIES_EVENT: {
        go("Back to Points Series List", MENU_SERIES);
        v.push_back(menu_action("Enter Next Event", A_SERIES_ENTER));
        v.push_back(menu_action("Practice Next Event", A_SERIES_PRACTICE));
        v.push_back(menu_action("Reset Points", A_SERIES_RESET));
        // More than eight rounds: the table turns a page of rounds at a time.
        SeriesTable table;
        // Page 0 of the table is asked for only to learn how many pages there are; the page
        // buttons are added only when there is more than one.
        if (m->hooks.series_table && m->hooks.series_table(m->hooks.self, m->series_index, 0, &table) &&
            table.pages > 1) {
            v.push_back(menu_action("Prev Page", A_SERIES_PREV_PAGE));
            v.push_back(menu_action("Next Page", A_SERIES_NEXT_PAGE));
        }
        break;
    }
    case MENU_TIME_TRIAL:
        go("Back to Main Menu", MENU_MAIN);
        v.push_back(menu_action("Start", A_START_TIME_TRIAL));
        v.push_back(menu_action("Track", A_OPEN_CHOOSER + CHOOSE_TRACK));
        v.push_back(menu_number(&s->ghost_fade_distance));
        v.push_back(menu_choice(&s->time_trial_abort));
        break;
    case MENU_BIKE_SETUP:
        go("Back to Main Menu", MENU_MAIN);
        go("Suspension and Gearing", MENU_SUSPENSION);
        go("Advanced Stability Setup", MENU_STABILITY);
        v.push_back(menu_action("Bike", A_OPEN_CHOOSER + CHOOSE_BIKE));
        v.push_back(menu_text(&m->setup_name, A_SETUP + SETUP_NAME));
        v.push_back(menu_text(&m->setup_rider_number, A_SETUP + SETUP_NUMBER));
        v.push_back(menu_action("Riding Gear", A_OPEN_CHOOSER + CHOOSE_GEAR));
        v.push_back(menu_action("Helmet", A_OPEN_CHOOSER + CHOOSE_HELMET));
        v.push_back(menu_action("Bike Graphics", A_OPEN_CHOOSER + CHOOSE_BIKE_GRAPHICS));
        v.push_back(menu_action("Wheel Graphics", A_OPEN_CHOOSER + CHOOSE_WHEEL_GRAPHICS));
        for (SetupKey k : BIKE_SETUP_KEYS) {
            const SetupSetting* d = setup_setting(k);
            // Each key appears as a number or a choice item according to its description; the
            // setup action lets changed() copy the shadows back.
            if (d && d->kind == SETUP_KIND_NUMBER) v.push_back(menu_number(&m->setup_number[k], A_SETUP + k));
            if (d && d->kind == SETUP_KIND_CHOICE) v.push_back(menu_choice(&m->setup_choice[k], A_SETUP + k));
        }
        break;
    case MENU_SUSPENSION:
    case MENU_STABILITY: {
        go(screen == MENU_SUSPENSION ? "Back" : "Back to Bike Setup Menu", MENU_BIKE_SETUP);
        // The two screens each list a contiguous run of SetupKey values, both ends included.
        const int first = screen == MENU_SUSPENSION ? SETUP_FRONT_SPROCKET : SETUP_LEVELING;
        const int last = screen == MENU_SUSPENSION ? SETUP_RIDER_MASS_DISTRIBUTION : SETUP_RESTRICTED_LOCK;
        for (int k = first; k <= last; k++) {
            const SetupSetting* d = setup_setting((SetupKey)k);
            if (d && d->kind == SETUP_KIND_NUMBER) v.push_back(menu_number(&m->setup_number[k], A_SETUP + k));
            if (d && d->kind == SETUP_KIND_CHOICE) v.push_back(menu_choice(&m->setup_choice[k], A_SETUP + k));
        }
        break;
    }
    case MENU_CONTROLS:
        go("Back to Main Menu", MENU_MAIN);
        // One binding item per binding, with action 0, so activate recognises them by their kind.
        for (Binding& b : s->bindings) v.push_back(menu_binding(&b));
        break;
    case MENU_GRAPHICS:
        go("Back to Main Menu", MENU_MAIN);
        go("Advanced Graphics Setup", MENU_ADVANCED_GRAPHICS);
        v.push_back(menu_action("Use Compatibility Settings", A_PRESET + PRESET_COMPATIBILITY));
        v.push_back(menu_action("Use High FPS Settings", A_PRESET + PRESET_HIGH_FPS));
        v.push_back(menu_action("Use Normal Settings", A_PRESET + PRESET_NORMAL));
        v.push_back(menu_action("Use High Detail Settings", A_PRESET + PRESET_HIGH_DETAIL));
        v.push_back(menu_choice(&s->video_mode));
        v.push_back(menu_action("Switch To Selected Mode Now", A_SWITCH_MODE));
        v.push_back(menu_choice(&s->hide_rider));
        v.push_back(menu_choice(&s->rigid_camera));
        v.push_back(menu_number(&s->fov));
        v.push_back(menu_number(&s->first_person_height));
        v.push_back(menu_number(&s->first_person_angle));
        v.push_back(menu_number(&s->first_person_gimbal));
        v.push_back(menu_number(&s->third_person_height));
        v.push_back(menu_number(&s->third_person_distance));
        // Both volume sliders carry A_VOLUME so that changed() tells the sound side about either.
        v.push_back(menu_number(&s->volume, A_VOLUME));
        v.push_back(menu_number(&s->comp_volume, A_VOLUME));
        break;
    case MENU_ADVANCED_GRAPHICS:
        go("Back to Graphics/Sound Menu", MENU_GRAPHICS);
        v.push_back(menu_number(&s->ground_detail));
        v.push_back(menu_number(&s->ground_texture_detail));
        v.push_back(menu_choice(&s->ground_texture_dim));
        v.push_back(menu_choice(&s->ground_mipmaps));
        v.push_back(menu_choice(&s->texture_compress));
        v.push_back(menu_choice(&s->render_texture));
        v.push_back(menu_choice(&s->use_shader));
        v.push_back(menu_choice(&s->lens_flare));
        v.push_back(menu_choice(&s->reflections));
        v.push_back(menu_number(&s->model_detail));
        v.push_back(menu_number(&s->model_texture_detail));
        v.push_back(menu_number(&s->roost_density));
        v.push_back(menu_number(&s->reshade_delay));
        break;
    case MENU_MULTIPLAYER: {
        go("Back to Main Menu", MENU_MAIN);
        const bool on = m->hooks.online && m->hooks.online(m->hooks.self);
        // Connect or Disconnect is chosen when the items are built, and since they are rebuilt on
        // every key and draw, the item follows the connection state.
        v.push_back(on ? menu_action("Disconnect", A_DISCONNECT) : menu_action("Connect", A_CONNECT));
        v.push_back(menu_action("Request Restart", A_REQUEST_RESTART));
        v.push_back(menu_text(&s->server_name));
        break;
    }
    default: break;
    }
    return v;
}

std::string menu_screen_title(const Menus* m, int screen) {
    switch (screen) {
    case MENU_NEW_RACE: return "New Race";
    // An out-of-range chooser kind falls back to the first title.
    case MENU_CHOOSER: return CHOOSER_TITLES[m->chooser_kind >= 0 && m->chooser_kind < CHOOSER_KINDS ? m->chooser_kind : 0];
    case MENU_PLAYBACK: return "Playback Race";
    case MENU_SERIES: return "Points Series";
    case MENU_SERIES_EVENT: {
        SeriesTable table;
        // The event screen is titled from the series table; without the hook or a table it reads
        // "Points Series".
        if (m->hooks.series_table &&
            m->hooks.series_table(m->hooks.self, m->series_index, m->series_page, &table))
            return table.title;
        return "Points Series";
    }
    case MENU_TIME_TRIAL: return "Time Trial";
    case MENU_BIKE_SETUP: return "Bike Setup";
    case MENU_SUSPENSION: return "Suspension and Gearing";
    case MENU_STABILITY: return "Advanced Stability Setup";
    case MENU_CONTROLS: return "Customize Controls";
    case MENU_GRAPHICS: return "Graphics/Sound Setup";
    case MENU_ADVANCED_GRAPHICS: return "Advanced Graphics Setup";
    case MENU_MULTIPLAYER: return "Multiplayer";
    case MENU_QUIT_CONFIRM: return "Press any key to quit";
    default: return "";
    }
}

// The screen's items, keeping the rectangles of the ones drawn last frame.
static void refresh_items(Menus* m) {
    // Rebuilds the item list from the current screen and settings each time it is called.
    const int screen = m->session->menu_screen;
    std::vector<MenuItem> fresh = menu_screen_items(m, screen);
    // Rectangles and slider ends carry over only when the screen and the number of items are
    // unchanged; otherwise they stay zero and the pointer hits nothing until the next draw.
    if (m->items_screen == screen && fresh.size() == m->items.size())
        for (size_t i = 0; i < fresh.size(); i++) {
            fresh[i].rect = m->items[i].rect;
            fresh[i].slider_x0 = m->items[i].slider_x0;
            fresh[i].slider_x1 = m->items[i].slider_x1;
        }
    m->items.swap(fresh);
    m->items_screen = screen;
    int& sel = m->session->menu_selection;
    // The selection is clamped into the new list, to 0 when the list is empty.
    if (sel >= (int)m->items.size()) sel = m->items.empty() ? 0 : (int)m->items.size() - 1;
    if (sel < 0) sel = 0;
    // A new selection clears the type-ahead and moves the text cursor to the end of the newly
    // selected text item.
    if (sel != m->last_selection) {
        m->input.typeahead.clear();
        if (sel < (int)m->items.size() && m->items[sel].text) m->input.cursor = (int)strlen(m->items[sel].text->text);
        m->last_selection = sel;
    }
}

// ---- actions -----------------------------------------------------------------------------

static void open_screen(Menus* m, int screen) {
    m->session->menu_screen = screen;
    m->session->menu_selection = 0;
    m->last_selection = -1;
    m->input.typeahead.clear();
    // Playback and series restart at their first page; the chooser's page is reset by activate
    // before it opens the chooser.
    if (screen == MENU_PLAYBACK || screen == MENU_SERIES) m->chooser_page = 0;
    // Entering any setup screen reloads the shadows, so changes made to the setup elsewhere
    // appear.
    if (screen == MENU_BIKE_SETUP || screen == MENU_SUSPENSION || screen == MENU_STABILITY) setup_shadows_from(m);
}

static bool online(const Menus* m) { return m->hooks.online && m->hooks.online(m->hooks.self); }

static void start_race(Menus* m) {
    Settings* s = m->settings;
    // The line-up is sized for every rider slot; only the first GATE_COUNT entries come from the
    // gate choices, and the rest stay zero.
    int lineup[RIDER_SLOTS] = {};
    for (int k = 0; k < GATE_COUNT; k++) lineup[k] = s->slots[k].index;
    // An online session is dropped before a local race starts.
    if (online(m) && m->hooks.disconnect) m->hooks.disconnect(m->hooks.self);
    if (m->race) m->race->record_demo = s->record.index == CHOICE_YES;
    // The minutes become a tick budget: 60 × minutes × TICKS_PER_SECOND, so 10 minutes give 600
    // seconds' worth of ticks.
    if (m->race)
        (void)app_race_reset(m->race, lineup, (int)(60 * s->minutes.value * TICKS_PER_SECOND), (int)s->laps.value,
                             s->skill.index);
    // The next race starts with the line-up turned by --rotate-lineup slots.
    const int r = ((m->rotate_lineup % GATE_COUNT) + GATE_COUNT) % GATE_COUNT;
    // r is brought into 0 to GATE_COUNT - 1, even when --rotate-lineup is negative; with r = 1 the
    // rider at gate 0 moves to gate 1 and the last gate's rider to gate 0.
    if (r) {
        int turned[GATE_COUNT];
        for (int k = 0; k < GATE_COUNT; k++) turned[(k + r) % GATE_COUNT] = lineup[k];
        // The rotation is written into the settings after the reset, so it affects the next race,
        // not this one.
        for (int k = 0; k < GATE_COUNT; k++) s->slots[k].index = turned[k];
    }
    m->session->menu_screen = MENU_NONE;
}

static void start_time_trial(Menus* m) {
    if (online(m) && m->hooks.disconnect) m->hooks.disconnect(m->hooks.self);
    // A time trial passes no line-up, a time of 0 and 1000 laps.
    if (m->race) (void)app_race_reset(m->race, nullptr, 0, 1000, m->settings->skill.index);
    m->session->menu_screen = MENU_NONE;
}

// A changed setup value reaches the viewed bike when it is ridden from here
// and (nearly) still; otherwise it waits, with the mechanic's message at
// most every 10 s.
static void apply_setup(Menus* m) {
    if (!m->race || !m->race->scene) return;
    const Race& race = m->race->session.race;
    const int k = race.local_slot;
    // Only the locally driven rider, and only when it is the viewed bike (viewed_bike is 1-based),
    // takes setup changes.
    if (k == NO_LOCAL_RIDER || k != m->session->viewed_bike - 1) return;
    Rider* r = m->race->scene->slots->slot[k].rider;
    if (!r) return;
    const dReal* v = dBodyGetLinearVel(r->bike.body[BODY_FRAME]);
    // Moving faster than 0.125 means the change is refused for now; it is applied by a later setup
    // change made while the bike is nearly still.
    if (sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) > 0.125) {
        double& at = m->race->session.setup_refused_at;
        const double now = m->session->game_time;
        // A negative stamp means no refusal yet, so the first refusal always shows the message;
        // after that it repeats at most every 10 s of game time.
        if (at < 0 || now - at >= 10) {
            show_message("Settings not applied.  Mechanic can't keep up error.");
            at = now;
        }
        return;
    }
    // Parameters are built for the bike the entrant rides; if that bike is not found the change is
    // dropped.
    const BikeInfo* info = find_bike_info(race.entrant[k].bike.c_str());
    if (!info) return;
    RiderParams params;
    rider_params_from_setup(&params, player_setup(), info);
    rider_set_params(r, &params);
}

// The four texture lists of the bike setup screen: the default file of the
// player's bike row and every "-" variant of it in the data index ("_norm"
// and "_spec" companions left out).
void build_appearance_lists(Menus* m) {
    // With no bike info found for the player's bike, all four lists end up empty.
    const BikeInfo* bike = find_bike_info(player_setup()->bike);
    // The list order is gear, helmet, bike graphics, wheel graphics, which is the order of the
    // chooser kinds from CHOOSE_GEAR on.
    static const int FILES[4] = {BIKE_FILE_RIDER_BODY_TEXTURE, BIKE_FILE_RIDER_HEAD_TEXTURE, BIKE_FILE_BIKE_TEXTURE,
                                 BIKE_FILE_WHEEL_TEXTURE};
    const char* const* names = file_list();
    for (int list = 0; list < 4; list++) {
        std::vector<std::string>& out = m->appearance[list];
        out.clear();
        if (!bike) continue;
        // A bike row with no file for this texture leaves its list empty; otherwise the default
        // file comes first, stored as it is in the row.
        std::string base = bike->files[FILES[list]];
        if (base.empty()) continue;
        out.push_back(base);
        if (base[0] == '@') base.erase(0, 1);
        const size_t dot = base.rfind('.');
        // For "@rider_body.png" the stem is "rider_body-", which matches "rider_body-alt1.png";
        // with no dot in the name, the whole name is used as the stem.
        const std::string stem = base.substr(0, dot) + "-";
        for (const char* const* n = names; n && *n; n++) {
            const std::string name = *n;
            if (name.compare(0, stem.size(), stem) != 0) continue;
            // Any name containing "_norm" or "_spec" is left out, wherever it appears in the name.
            if (name.find("_norm") != std::string::npos || name.find("_spec") != std::string::npos) continue;
            // Only .png files are taken, and each is stored with a leading '@' like the default.
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
            out.push_back("@" + name);
        }
    }
}

// The shadows come first, then the lists for the possibly new bike, then the setup reaches the
// viewed bike if it is nearly still.
void menus_setup_changed(Menus* m) {
    setup_shadows_from(m);
    build_appearance_lists(m);
    apply_setup(m);
}

static void chooser_pick(Menus* m, int index) {
    switch (m->chooser_kind) {
    case CHOOSE_TRACK:
        // Past the end of the list nothing is picked; otherwise the track is selected and its
        // folder is written into the track setting.
        if (m->tracks && index < (int)m->tracks->tracks.size()) {
            m->tracks->selected = index;
            snprintf(m->settings->track.text, sizeof m->settings->track.text, "%s",
                     m->tracks->tracks[index].folder.c_str());
        }
        break;
    case CHOOSE_BIKE:
        // SEAM (online races): the server hears of the new bike with the next setup change.
        if (const BikeInfo* b = bike_catalogue_row(index)) setup_select_bike(player_setup(), b);
        // The lists are rebuilt even when the row is missing, so they always follow the current
        // bike.
        build_appearance_lists(m);
        break;
    default: {
        const int list = m->chooser_kind - CHOOSE_GEAR;
        // The chosen texture is stored in the form kept in the list, with its leading '@'.
        if (index < (int)m->appearance[list].size())
            snprintf(player_setup()->texture[list], sizeof player_setup()->texture[list], "%s",
                     m->appearance[list][index].c_str());
        break;
    }
    }
}

static void activate(Menus* m, const MenuItem& item) {
    const int a = item.action;
    Session* ses = m->session;
    // Any action from A_GOTO up to A_GOTO + 99 is read as a screen number.
    if (a >= A_GOTO && a < A_GOTO + 100) {
        open_screen(m, a - A_GOTO);
    } else if (a >= A_OPEN_CHOOSER && a < A_OPEN_CHOOSER + CHOOSER_KINDS) {
        m->chooser_kind = a - A_OPEN_CHOOSER;
        // The calling screen is remembered, so both Cancel and a pick return there.
        m->chooser_return = ses->menu_screen;
        m->chooser_page = 0;
        open_screen(m, MENU_CHOOSER);
    } else if (a == A_START_RACE) {
        start_race(m);
    } else if (a == A_START_TIME_TRIAL) {
        start_time_trial(m);
    } else if (a == A_CHOOSER_CANCEL) {
        open_screen(m, m->chooser_return);
    } else if (a == A_PREV_PAGE || a == A_NEXT_PAGE) {
        int count = 0;
        if (ses->menu_screen == MENU_CHOOSER) count = chooser_count(m, m->chooser_kind);
        if (ses->menu_screen == MENU_PLAYBACK && m->hooks.demo_count) count = m->hooks.demo_count(m->hooks.self);
        if (ses->menu_screen == MENU_SERIES && m->hooks.series_count) count = m->hooks.series_count(m->hooks.self);
        // The page count is rounded up: 45 entries with 20 per page give 3 pages, so the page
        // stays within 0 to 2; with no entries it stays at 0.
        const int pages = (count + CHOOSER_PAGE - 1) / CHOOSER_PAGE;
        m->chooser_page = std::clamp(m->chooser_page + (a == A_NEXT_PAGE ? 1 : -1), 0, pages > 0 ? pages - 1 : 0);
    } else if (a == A_CHOOSER_ENTRY || a == A_DEMO_ENTRY || a == A_SERIES_ENTRY) {
        // The entry's position on the page: the items before the list are
        // the screen's navigation, then "Prev Page".
        int first = 0;
        while (first < (int)m->items.size() && m->items[first].kind != ITEM_LIST_ENTRY) first++;
        // The entry's index is its position after the first list entry plus the page's start; on
        // the chooser, Cancel and "Prev Page" come first, so with 20 per page, selection 5 on page
        // 1 is entry 20 + 3 = 23.
        const int index = m->chooser_page * CHOOSER_PAGE + (ses->menu_selection - first);
        if (a == A_CHOOSER_ENTRY) {
            chooser_pick(m, index);
            open_screen(m, m->chooser_return);
        } else if (a == A_DEMO_ENTRY) {
            // Without a play_demo hook the menu stays open and nothing plays.
            if (m->hooks.play_demo) {
                m->hooks.play_demo(m->hooks.self, index, m->settings->playback_mode.index);
                ses->menu_screen = MENU_NONE;
            }
        } else {
            m->series_index = index;
            m->series_page = 0;
            open_screen(m, MENU_SERIES_EVENT);
        }
    } else if (a == A_SERIES_ENTER || a == A_SERIES_PRACTICE) {
        // The menu closes only when series_start reports success; the flag tells entering the
        // event from practising it.
        if (m->hooks.series_start && m->hooks.series_start(m->hooks.self, m->series_index, a == A_SERIES_ENTER))
            ses->menu_screen = MENU_NONE;
    } else if (a == A_SERIES_RESET) {
        if (m->hooks.series_reset_points) m->hooks.series_reset_points(m->hooks.self, m->series_index);
    } else if (a == A_SERIES_PREV_PAGE || a == A_SERIES_NEXT_PAGE) {
        SeriesTable table;
        // Page 0 is asked for only to learn the page count, and the series page is clamped below
        // it.
        if (m->hooks.series_table && m->hooks.series_table(m->hooks.self, m->series_index, 0, &table))
            m->series_page = std::clamp(m->series_page + (a == A_SERIES_NEXT_PAGE ? 1 : -1), 0, table.pages - 1);
    } else if (a >= A_PRESET && a < A_PRESET + PRESET_COUNT) {
        apply_graphics_preset(m->settings, a - A_PRESET);
    } else if (a == A_SWITCH_MODE) {
        const Settings* s = m->settings;
        int w = 0, h = 0;
        // Windowed mode uses the stored window size; a full-screen mode takes its size from a
        // "WxH" label, and a label that fails to parse, or an index out of range, leaves 0 × 0.
        const bool windowed = s->video_mode.index == VIDEO_MODE_WINDOWED;
        if (windowed) w = s->xres, h = s->yres;
        else if (s->video_mode.index > VIDEO_MODE_WINDOWED && s->video_mode.index < s->video_mode.count &&
                 sscanf(s->video_mode.choices[s->video_mode.index], "%dx%d", &w, &h) != 2)
            w = h = 0;
        // The last argument asks for full screen whenever the mode is not windowed.
        if (m->hooks.switch_video_mode) m->hooks.switch_video_mode(m->hooks.self, w, h, !windowed);
    } else if (a == A_CONNECT) {
        // The server name goes into the history even when there is no connect hook.
        push_server_history(m->settings, m->settings->server_name.text);
        if (m->hooks.connect) {
            m->hooks.connect(m->hooks.self, m->settings->server_name.text);
            ses->menu_screen = MENU_NONE;
        }
    } else if (a == A_DISCONNECT) {
        if (m->hooks.disconnect) m->hooks.disconnect(m->hooks.self);
    } else if (a == A_REQUEST_RESTART) {
        // A restart is asked for only while online; otherwise the item does nothing and the menu
        // stays open.
        if (online(m) && m->hooks.request_restart) {
            m->hooks.request_restart(m->hooks.self);
            ses->menu_screen = MENU_NONE;
        }
    } else if (item.kind == ITEM_BINDING && item.binding) {
        // A binding item starts a key capture in the running loop, stamped with the game time;
        // with no loop running it does nothing.
        FrameLoop* loop = running_frame_loop();
        if (loop) start_capture(&loop->capture, item.binding, ses->game_time, loop->input);
    }
}

static void changed(Menus* m, const MenuItem& item) {
    const int a = item.action;
    // Any setup edit copies every shadow back into the player's setup, then tries to apply it to
    // the viewed bike.
    if (a >= A_SETUP && a < A_SETUP + SETUP_KEY_COUNT) {
        setup_shadows_to(m);
        apply_setup(m);
    } else if (a == A_VOLUME && m->hooks.volumes_changed) {
        // Either volume slider calls this one hook.
        m->hooks.volumes_changed(m->hooks.self);
    }
}

// ---- keys --------------------------------------------------------------------------------

static void server_history_step(Menus* m, int direction) {
    Settings* s = m->settings;
    // The last history entry equal to the current name is the starting point; -1 when none is
    // equal, so stepping +1 begins at the first entry.
    int at = -1;
    for (int i = 0; i < SERVER_HISTORY_COUNT; i++)
        if (strcmp(s->server_name_hist[i].text, s->server_name.text) == 0) at = i;
    // Steps past empty entries in the given direction; leaving the history returns with the name
    // unchanged.
    for (int i = 0; i < SERVER_HISTORY_COUNT; i++) {
        at += direction;
        if (at < 0 || at >= SERVER_HISTORY_COUNT) return;
        if (s->server_name_hist[at].text[0]) break;
    }
    // Reached with an empty entry only when the loop ran out of steps, and then nothing is copied.
    if (at < 0 || at >= SERVER_HISTORY_COUNT || !s->server_name_hist[at].text[0]) return;
    snprintf(s->server_name.text, sizeof s->server_name.text, "%s", s->server_name_hist[at].text);
    // The text cursor goes to the end of the recalled name.
    m->input.cursor = (int)strlen(s->server_name.text);
}

static void console_key(Menus* m, int code) {
    const MenuKeys& k = m->keys;
    std::string& t = m->console_text;
    int& cur = m->console_cursor;
    // The cursor is clamped first because the text may have been replaced by a history recall or
    // cleared by Enter.
    cur = std::clamp(cur, 0, (int)t.size());
    // Enter sends the line, even an empty one, to the console; only a non-empty line is added to
    // the history.
    if (code == k.enter || code == k.keypad_enter) {
        const std::string line = t;
        t.clear();
        cur = 0;
        m->history_at = -1;
        m->console_scroll = 0;
        if (!line.empty()) {
            // The history is newest first, each line cut to CONSOLE_HISTORY_CHARS and the list
            // trimmed to CONSOLE_HISTORY lines.
            m->history.insert(m->history.begin(), line.substr(0, CONSOLE_HISTORY_CHARS));
            if ((int)m->history.size() > CONSOLE_HISTORY) m->history.resize(CONSOLE_HISTORY);
        }
        console_line(&m->console, line.c_str());
        // The message line count is applied again so that a console command that set it takes
        // effect at once.
        set_message_lines(m->settings->message_lines);
    } else if (code == k.up || code == k.down) {
        // history_at -1 is the blank line being typed; up goes one entry further into the history,
        // down comes back, clamped to both ends.
        const int at = std::clamp(m->history_at + (code == k.up ? 1 : -1), -1, (int)m->history.size() - 1);
        m->history_at = at;
        t = at >= 0 ? m->history[at] : std::string();
        cur = (int)t.size();
    } else if (code == k.page_up || code == k.page_down) {
        // Page keys scroll by half the shown lines, between 0 and CONSOLE_SCROLL_MAX.
        m->console_scroll = std::clamp(m->console_scroll + (code == k.page_up ? 1 : -1) * (CONSOLE_SHOWN_LINES / 2), 0,
                                       (int)CONSOLE_SCROLL_MAX);
    } else if (code == k.left) {
        if (cur > 0) cur--;
    } else if (code == k.right) {
        if (cur < (int)t.size()) cur++;
    } else if (code == MENU_CODE_BACKSPACE) {
        if (cur > 0) t.erase((size_t)--cur, 1);
    } else if (code == MENU_CODE_DELETE) {
        if (cur < (int)t.size()) t.erase((size_t)cur, 1);
    } else if (code >= 32 && code < 256 && code != 127 && (int)t.size() < CONSOLE_TEXT_MAX) {
        // Codes 32 to 255 except 127 are typed into the console while it is below
        // CONSOLE_TEXT_MAX, a wider range than the below-127 that menu text items take.
        t.insert(t.begin() + cur++, (char)code);
    }
}

// A game controller's d-pad and A button act as the arrows and Enter, its B
// and Start buttons as Esc (device codes: id + button, in the controller
// button order: A 0, B 1, Start 6, d-pad up 11, down 12, left 13, right 14).
static int controller_key(Menus* m, int code) {
    // Codes without the device bits are keyboard keys and pass through unchanged.
    if (!(code & KEY_DEVICE_MASK)) return code;
    // The low 16 bits hold the controller button number.
    switch (code & 0xFFFF) {
    case 0: return m->keys.enter;
    case 1:
    // -1 is a code of its own: menu_key reads it as Esc and closes the menu.
    case 6: return -1;
    case 11: return m->keys.up;
    case 12: return m->keys.down;
    case 13: return m->keys.left;
    case 14: return m->keys.right;
    default: return code;
    }
}

void menu_key(Menus* m, int code) {
    Session* s = m->session;
    code = controller_key(m, code);
    // The controller's Esc closes the menu from every screen, the console included.
    if (code == -1) {  // the controller's Esc
        s->menu_screen = MENU_NONE;
        return;
    }
    if (s->menu_screen == MENU_CONSOLE) {
        console_key(m, code);
        return;
    }
    // On the quit screen any key asks to close the program.
    if (s->menu_screen == MENU_QUIT_CONFIRM) {
        s->close_requested = true;
        return;
    }
    // The items are refreshed before the selection is used, so they match the current screen and
    // the selection is in range.
    refresh_items(m);
    if (m->items.empty()) return;
    int& sel = s->menu_selection;
    // Up and down move past empty entries, and the second refresh applies the new selection's
    // type-ahead and cursor reset.
    if (code != 0 && (code == m->keys.up || code == m->keys.down)) {
        sel = menu_step_selection(m->items, sel, code == m->keys.up ? -1 : 1);
        refresh_items(m);
        return;
    }
    MenuItem& item = m->items[sel];
    // Page keys on the server name step through its history instead of reaching the text item.
    if (item.text && code != 0 && (code == m->keys.page_up || code == m->keys.page_down) &&
        item.text == &m->settings->server_name) {
        server_history_step(m, code == m->keys.page_up ? 1 : -1);
        return;
    }
    // activate receives a copy made before the key, while changed receives the item as the key
    // left it.
    const MenuItem copy = item;
    switch (menu_item_key(&item, &m->input, m->keys, code)) {
    case MENU_ACTIVATED: activate(m, copy); break;
    case MENU_CHANGED: changed(m, item); break;
    case MENU_IGNORED: break;
    }
}

// ---- drawing -----------------------------------------------------------------------------

static const float NORMAL[4] = {0.85f, 0.85f, 0.85f, 1};
static const float SELECTED[4] = {1, 0.8f, 0.2f, 1};

static std::string item_value(const Menus* m, const MenuItem& it, bool selected) {
    char text[160];
    switch (it.kind) {
    case ITEM_CHOICE:
        // An index out of range shows no value.
        return it.choice && it.choice->index >= 0 && it.choice->index < it.choice->count
                   ? it.choice->choices[it.choice->index]
                   : "";
    case ITEM_NUMBER: {
        const double v = it.number->value;
        // Whole values of items stepping by 1 or more print with no decimals; others use three
        // significant digits, so 12.345 prints as "12.3".
        if (it.number->step >= 1 && v == floor(v)) snprintf(text, sizeof text, "%.0f", v);
        else snprintf(text, sizeof text, "%.3g", v);
        return text;
    }
    case ITEM_TEXT: return it.text->text;
    case ITEM_BINDING: {
        const FrameLoop* loop = running_frame_loop();
        // While this binding is being captured it reads "Watching..." instead of its name.
        if (loop && loop->capture.binding == it.binding) return "Watching...";
        const Binding* b = it.binding;
        // An axis name is shown before a key name; with neither the value is empty.
        return b->axis_name ? b->axis_name : b->key_name ? b->key_name : "";
    }
    default: (void)m, (void)selected; return "";
    }
}

// One row at line `y`: label and value about the centre line, the item's
// rectangle and slider recorded in pixels.
static void draw_row(Menus* m, MenuItem* it, float y, bool selected) {
    // Rows span 14 overlay units either side of the centre line.
    const float cx = overlay_width() / 2;
    const float* c = selected ? SELECTED : NORMAL;
    const float x0 = cx - 14, x1 = cx + 14;
    if (selected) draw_box(0.25f, 0.25f, 0.3f, 0.7f, x0, y, x1, y + 1);
    float px0, py0, px1, py1;
    // The rectangle is stored in window pixels, the units of the pointer that menu_item_at is
    // given.
    overlay_to_pixels(x0, y, &px0, &py0);
    overlay_to_pixels(x1, y + 1, &px1, &py1);
    it->rect = MenuRect{px0, py0, px1, py1};
    if (it->kind == ITEM_ACTION || it->kind == ITEM_LIST_ENTRY) {
        m->quads_drawn += draw_text(c[0], c[1], c[2], c[3], cx, y, it->label.c_str(), TEXT_CENTRE);
        return;
    }
    // The label ends half a unit left of centre and the value begins half a unit right of it.
    m->quads_drawn += draw_text(c[0], c[1], c[2], c[3], cx - 0.5f, y, it->label.c_str(), TEXT_RIGHT);
    const std::string value = item_value(m, *it, selected);
    float vx = cx + 0.5f;
    // Only a number with a real range gets a slider, 8 units wide; with a range of 0 to 10 and a
    // value of 2.5, the knob sits a quarter of the way along, 2 units in.
    if (it->kind == ITEM_NUMBER && it->number->maximum > it->number->minimum) {
        const NumberSetting* n = it->number;
        const float sx0 = vx, sx1 = vx + 8;
        const float f = (float)clamp_keep_nan((n->value - n->minimum) / (n->maximum - n->minimum), 0, 1);
        draw_box(0.4f, 0.4f, 0.4f, 0.8f, sx0, y + 0.4f, sx1, y + 0.6f);
        draw_box(c[0], c[1], c[2], 1, sx0 + f * (sx1 - sx0) - 0.1f, y + 0.15f, sx0 + f * (sx1 - sx0) + 0.1f, y + 0.85f);
        float a, b;
        // Only the x ends are kept, in pixels, for menu_slider_value; the y results are discarded.
        overlay_to_pixels(sx0, y, &it->slider_x0, &a);
        overlay_to_pixels(sx1, y, &it->slider_x1, &b);
        vx = sx1 + 0.5f;
    }
    m->quads_drawn += draw_text(c[0], c[1], c[2], c[3], vx, y, value.c_str());
    if (it->kind == ITEM_TEXT && selected && fmod(m->session->game_time, 1.0) < 0.6) {
        // The cursor is shown 60% of each second of game time, placed after the text before it,
        // with the position clamped into the shown value.
        const std::string before = value.substr(0, (size_t)std::clamp(m->input.cursor, 0, (int)value.size()));
        m->quads_drawn += draw_text(c[0], c[1], c[2], c[3], vx + text_width(before.c_str()).width, y + 0.1f, "_");
    }
}

// The pointer: the item under it becomes the selection when it moves; with
// the left button held a move is a drag (code 16) for the item.
static void pointer_step(Menus* m) {
    FrameLoop* loop = running_frame_loop();
    // The input table is taken from the running loop the first time it is there.
    if (!m->input_ops && loop) m->input_ops = loop->input;
    const InputOps* in = m->input_ops;
    if (!in) return;
    // Each axis is opened once and kept until menus_free closes it.
    if (!m->cursor_axis[0]) m->cursor_axis[0] = in->open_axis(in->self, "cursor-x");
    if (!m->cursor_axis[1]) m->cursor_axis[1] = in->open_axis(in->self, "cursor-y");
    if (!m->cursor_axis[0] || !m->cursor_axis[1]) return;
    const float x = (float)in->read_axis(in->self, m->cursor_axis[0]);
    const float y = (float)in->read_axis(in->self, m->cursor_axis[1]);
    const bool moved = x != m->last_pointer[0] || y != m->last_pointer[1];
    // The first reading only records the pointer and selects nothing.
    const bool first = m->last_pointer[0] < 0;
    m->last_pointer[0] = m->input.pointer_x = x;
    m->last_pointer[1] = m->input.pointer_y = y;
    // While a binding capture runs, pointer moves neither drag nor change the selection.
    if (!moved || first || (loop && capture_running(&loop->capture))) return;
    if (loop && loop->mouse_left_held) {
        // A move with the left button held is sent as a drag key to the selected item, which
        // number sliders follow.
        menu_key(m, MENU_CODE_DRAG);
        return;
    }
    // The test uses the rectangles from the last draw; a pointer over no item leaves the selection
    // as it is.
    const int at = menu_item_at(m->items, x, y);
    if (at >= 0) m->session->menu_selection = at;
}

static void draw_console(Menus* m, int width, int height) {
    const float lines = CONSOLE_SHOWN_LINES + 4;
    begin_overlay(width, height, lines);
    draw_box(0, 0, 0, 0.75f, 0, 0, overlay_width(), lines);
    for (int i = 0; i < CONSOLE_SHOWN_LINES; i++) {
        // Row i shows the message that far back; with scroll 0 the bottom row shows message 0 and,
        // if 10 lines are shown, the top row shows message 9.
        const int back = m->console_scroll + CONSOLE_SHOWN_LINES - 1 - i;
        m->quads_drawn += draw_text(0.9f, 0.9f, 0.9f, 1, 0.5f, 1 + (float)i, message_line(back));
    }
    const std::string shown = "> " + m->console_text;
    m->quads_drawn += draw_text(1, 1, 1, 1, 0.5f, lines - 2, shown.c_str());
    if (fmod(m->session->game_time, 1.0) < 0.6) {
        const std::string before = "> " + m->console_text.substr(0, (size_t)m->console_cursor);
        m->quads_drawn += draw_text(1, 1, 1, 1, 0.5f + text_width(before.c_str()).width, lines - 1.9f, "_");
    }
    end_overlay();
}

static void draw_screen_extras(Menus* m, int screen, float y) {
    const float cx = overlay_width() / 2;
    const Settings* s = m->settings;
    if (screen == MENU_GRAPHICS) {
        char text[128];
        // Names the matching preset, or "Custom" when the settings match none.
        snprintf(text, sizeof text, "Current Settings: %s", graphics_preset_name(current_graphics_preset(s)));
        draw_text(1, 1, 1, 1, cx, y + 0.5f, text, TEXT_CENTRE);
        draw_text(0.8f, 0.8f, 0.8f, 1, cx, y + 1.5f, "Some settings will not take effect until next restart",
                  TEXT_CENTRE);
        // A missing hook or a null answer shows as an empty driver string.
        const char* info = m->hooks.driver_info ? m->hooks.driver_info(m->hooks.self) : "";
        std::string line = std::string("Driver info: ") + (info ? info : "");
        draw_text(0.7f, 0.7f, 0.7f, 1, cx, y + 2.5f, line.c_str(), TEXT_CENTRE);
    } else if (screen == MENU_SERIES_EVENT) {
        SeriesTable table;
        if (!m->hooks.series_table || !m->hooks.series_table(m->hooks.self, m->series_index, m->series_page, &table))
            return;
        // "No.", "Total", then up to eight rounds, every other row shaded.
        const int columns = (int)table.headings.size();
        // Columns are 7 units wide and centred as a block; at most 40 rows are drawn.
        const float width = 7, x0 = cx - width * columns / 2;
        for (int c = 0; c < columns; c++) draw_text(1, 0.8f, 0.2f, 1, x0 + width * c, y + 0.5f, table.headings[c].c_str());
        for (size_t r = 0; r < table.rows.size() && r < 40; r++) {
            const float ry = y + 1.5f + (float)r;
            // A row is shaded only when is_shaded has an entry for it that is true.
            if (r < table.is_shaded.size() && table.is_shaded[r])
                draw_box(1, 1, 1, 0.12f, x0 - 0.5f, ry, x0 + width * columns, ry + 1);
            for (int c = 0; c < columns && c < (int)table.rows[r].size(); c++)
                draw_text(1, 1, 1, 1, x0 + width * c, ry, table.rows[r][c].c_str());
        }
    } else if (screen == MENU_QUIT_CONFIRM && editor_view_modified()) {
        // Blinks at 1 Hz.
        if (fmod(2 * m->session->game_time, 1.0) > 0.5)
            draw_text(1, 0.3f, 0.3f, 1, cx, y + 0.5f, "Track has been modified since last save!  Think about it!!!",
                      TEXT_CENTRE);
    } else if (screen == MENU_MULTIPLAYER) {
        // Up to 16 server riders are listed, stopping at the first row server_rider does not fill.
        const float cols[4] = {cx - 12, cx - 8, cx - 4, cx + 2};
        const char* heads[4] = {"Slot", "Ping", "Bike", "Name"};
        for (int i = 0; i < 4; i++) draw_text(1, 1, 1, 1, cols[i], y + 0.5f, heads[i]);
        int slot, ping;
        std::string bike, name;
        for (int r = 0; m->hooks.server_rider && r < 16 && m->hooks.server_rider(m->hooks.self, r, &slot, &ping, &bike, &name); r++) {
            char a[16], b[16];
            snprintf(a, sizeof a, "%d", slot);
            snprintf(b, sizeof b, "%d", ping);
            const float ry = y + 1.5f + r;
            draw_text(0.8f, 0.8f, 0.8f, 1, cols[0], ry, a);
            draw_text(0.8f, 0.8f, 0.8f, 1, cols[1], ry, b);
            draw_text(0.8f, 0.8f, 0.8f, 1, cols[2], ry, bike.c_str());
            draw_text(0.8f, 0.8f, 0.8f, 1, cols[3], ry, name.c_str());
        }
    }
}

void draw_menu(Menus* m, int width, int height) {
    // The quad count is reset on every call, so it is 0 whenever no menu is drawn.
    m->quads_drawn = 0;
    const int screen = m->session->menu_screen;
    // A closed menu or an empty drawable draws nothing.
    if (screen == MENU_NONE || width <= 0 || height <= 0) return;
    if (screen == MENU_CONSOLE) {
        draw_console(m, width, height);
        return;
    }
    // Items are refreshed before pointer_step so the pointer is tested against the current
    // screen's items with last frame's rectangles.
    refresh_items(m);
    pointer_step(m);
    const int rows = (int)m->items.size();
    // The overlay is at least 30 lines tall and grows to rows + 6 for long screens, so every row
    // fits.
    const float lines = (float)std::max(30, rows + 6);
    begin_overlay(width, height, lines);
    draw_box(0, 0, 0, 0.55f, 0, 0, overlay_width(), lines);
    const float cx = overlay_width() / 2;
    const std::string title = menu_screen_title(m, screen);
    float y = 1;
    if (!title.empty()) {
        m->quads_drawn += draw_text(1, 0.62f, 0.12f, 1, cx, y, title.c_str(), TEXT_CENTRE, 1.5f);
        y += 2.5f;
    } else {
        // Untitled screens have their rows centred vertically.
        y = (lines - rows) / 2;
    }
    for (int i = 0; i < rows; i++) {
        MenuItem& it = m->items[i];
        if (it.empty) {
            // Empty entries get a zero rectangle, which no point is strictly inside.
            it.rect = MenuRect{};
            continue;
        }
        const float ry = y + i;
        draw_row(m, &it, ry, i == m->session->menu_selection);
        // Every advanced graphics item after the first is marked available or not by its label;
        // with no hook, everything counts as available.
        if (screen == MENU_ADVANCED_GRAPHICS && i > 0) {
            const bool ok = !m->hooks.feature_available || m->hooks.feature_available(m->hooks.self, it.label.c_str());
            draw_text(0.6f, 0.6f, 0.6f, 1, cx + 14.5f, ry, ok ? "Available" : "Not Available");
        }
    }
    // The screen's extra lines start below the last row.
    draw_screen_extras(m, screen, y + rows);
    end_overlay();
    if (screen == MENU_MAIN) {
        begin_overlay(width, height, 40);
        draw_text(0.7f, 0.7f, 0.7f, 1, overlay_width() - 0.5f, 38.8f, BUILD_NAME, TEXT_RIGHT);
        end_overlay();
        // The notice is fully shown until game time 9 and fades out by 10: at 9.5 the alpha is
        // 0.5.
        const float a = (float)clamp_keep_nan(10 - m->session->game_time, 0, 1);
        if (a > 0) {
            begin_overlay(width, height, 40);
            const float c = overlay_width() / 2;
            draw_text(1, 1, 1, a, c, 36, "Although this software depicts real objects and places, it is not",
                      TEXT_CENTRE);
            draw_text(1, 1, 1, a, c, 37, "endorsed by or affiliated with any of the subjects depicted.", TEXT_CENTRE);
            end_overlay();
        }
    }
}

// ---- the HUD -----------------------------------------------------------------------------

static const Rider* viewed_rider(const Menus* m) {
    // viewed_bike is 1-based; 0 or a value past the slots gives no rider.
    if (!m->race || !m->race->scene) return nullptr;
    const int k = m->session->viewed_bike - 1;
    if (k < 0 || k >= RIDER_SLOTS) return nullptr;
    return m->race->scene->slots->slot[k].rider;
}

static std::string lap_time(int ticks) {
    // Ticks become whole tenths, and 754 tenths print as "1:15.4 ", with the trailing space kept.
    const int tenths = (int)(ticks * TICK * 10);
    char t[48];
    snprintf(t, sizeof t, "%d:%02d.%d ", tenths / 600, tenths / 10 % 60, tenths % 10);
    return t;
}

// A textured quad in overlay units (the HUD pictures).
static void draw_picture(int tex, float x0, float y0, float x1, float y1) {
    // A texture id of zero or less means there is no picture, and nothing is drawn.
    if (tex <= 0) return;
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, (GLuint)tex);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    // Texture row 0 sits at y0, the top of the quad in the y-down overlay.
    glTexCoord2f(0, 0), glVertex2f(x0, y0);
    glTexCoord2f(0, 1), glVertex2f(x0, y1);
    glTexCoord2f(1, 1), glVertex2f(x1, y1);
    glTexCoord2f(1, 0), glVertex2f(x1, y0);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopAttrib();
}

static void draw_pitboard(Menus* m, int width, int height) {
    if (!m->race || !track_is_loaded(&m->race->session.track)) return;
    const Race& race = m->race->session.race;
    const int k = m->session->viewed_bike - 1;
    // The pitboard is shown only for a present entrant in a valid slot.
    if (k < 0 || k >= RIDER_SLOTS || !race.entrant[k].is_present) return;
    begin_overlay(width, height, 30);
    const float x0 = 0.5f, y0 = 21.5f, x1 = 8.5f, y1 = 29.5f;
    const int tex = hud_textures().pitboard;
    // Without a pitboard texture a dark box stands in.
    if (tex > 0) {
        draw_picture(tex, x0, y0, x1, y1);
    } else {
        draw_box(0.1f, 0.1f, 0.1f, 0.8f, x0, y0, x1, y1);
    }
    float y = y0 + 0.6f;
    const float cx = (x0 + x1) / 2;
    draw_text(1, 1, 1, 1, cx, y, race.entrant[k].number.c_str(), TEXT_CENTRE, 1.4f);
    y += 1.5f;
    int position = 0;
    // Position is the viewed slot's row in the standings, 0 if the slot is not found.
    for (int i = 0; i < (int)race.standings.size(); i++)
        if (race.standings[i].slot == k) position = i;
    char text[96];
    // The "L" figure is the lap being ridden, one more than the laps completed; practice shows
    // position only.
    const int laps = race.gates ? timing_laps_completed(race.gates, race.entrant[k].timing.steps) : 0;
    if (race.is_practice) snprintf(text, sizeof text, "P%d", position + 1);
    else snprintf(text, sizeof text, "L%d P%d", laps + 1, position + 1);
    draw_text(1, 1, 1, 1, cx, y, text, TEXT_CENTRE);
    y += 1;
    if (!race.standings.empty()) {
        // The viewed rider's gap is left out when there are no standings.
        snprintf(text, sizeof text, "%+.1f ", race_gap(&race, race.standings, position));
        draw_text(1, 1, 1, 1, cx, y, text, TEXT_CENTRE);
        y += 1;
    }
    if (race.last_lap_ticks > 0) {
        draw_text(1, 1, 1, 1, cx, y, ("Last - " + lap_time(race.last_lap_ticks)).c_str(), TEXT_CENTRE, 0.8f);
        y += 0.8f;
    }
    if (race.best_lap_ticks > 0) {
        draw_text(1, 1, 1, 1, cx, y, ("Best - " + lap_time(race.best_lap_ticks)).c_str(), TEXT_CENTRE, 0.8f);
        y += 0.8f;
    }
    // The riders either side.
    for (int d = -1; d <= 1; d += 2) {
        // d = -1 is the rider ahead and +1 the one behind; names are cut to five characters.
        const int row = position + d;
        if (row < 0 || row >= (int)race.standings.size()) continue;
        const int slot = race.standings[row].slot;
        // Both use the gap at the later of the two rows: the viewed row for the rider ahead, and
        // the follower's own row for the rider behind.
        snprintf(text, sizeof text, "%.5s (%.1f)", race.entrant[slot].name.c_str(),
                 race_gap(&race, race.standings, d < 0 ? position : row));
        draw_text(0.9f, 0.9f, 0.9f, 1, cx, y, text, TEXT_CENTRE, 0.8f);
        y += 0.8f;
    }
    end_overlay();
}

static void draw_results(Menus* m, int width, int height) {
    if (!m->race) return;
    const Race& race = m->race->session.race;
    // Results appear only in a race, not in practice, once leader_last_tick has been set.
    if (race.is_practice || race.leader_last_tick < 0) return;
    const ResultsScreen r = race_results_screen(&race);
    if (r.rows.empty()) return;
    begin_overlay(width, height, 40);
    const float cx = overlay_width() / 2;
    // The backing box grows with the number of rows.
    draw_box(0, 0, 0, 0.5f, cx - 15, 2, cx + 15, 6 + (float)r.rows.size());
    draw_text(1, 1, 1, 1, cx, 2.5f, r.title.c_str(), TEXT_CENTRE);
    const float cols[RESULTS_COLUMNS] = {cx - 14, cx - 10, cx - 6, cx - 2, cx + 3, cx + 10};
    for (int c = 0; c < RESULTS_COLUMNS; c++) draw_text(1, 0.8f, 0.2f, 1, cols[c], 3.5f, r.headings[c].c_str());
    for (size_t i = 0; i < r.rows.size() && i < 30; i++) {
        // The local rider's row is drawn with its blue lowered, to pick it out.
        const bool mine = r.row_slots[i] == race.local_slot;
        for (int c = 0; c < RESULTS_COLUMNS && c < (int)r.rows[i].size(); c++)
            draw_text(1, 1, mine ? 0.4f : 1, 1, cols[c], 4.5f + i, r.rows[i][c].c_str());
    }
    // The total goes under the rows, placed as if there were at most 30.
    if (!r.total.empty()) draw_text(1, 1, 1, 1, cx, 5 + std::min<float>(30, r.rows.size()), r.total.c_str(), TEXT_CENTRE);
    end_overlay();
}


static void draw_line(float r, float g, float b, float x0, float y0, float x1, float y1, float width) {
    // Line width, texturing and colour are saved and restored around the single line.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glDisable(GL_TEXTURE_2D);
    glLineWidth(width);
    glColor4f(r, g, b, 1);
    glBegin(GL_LINES);
    glVertex2f(x0, y0);
    glVertex2f(x1, y1);
    glEnd();
    glPopAttrib();
}

// The tach (0 to 14000 rpm over 270 degrees from the lower left), the gear
// in the number font beside it and the shifter picture with the gear marked;
// with "Lean Indicator" on, a bar of the lean control under them.
static void draw_gauges(Menus* m, const Rider* r, int width, int height) {
    begin_overlay(width, height, 30);
    const float w = overlay_width();
    const float cx = w - 4.5f, cy = 25.5f, radius = 4;
    draw_picture(hud_textures().tach, cx - radius, cy - radius, cx + radius, cy + radius);
    // Radians per second become rpm by × 60 / 2π, so 1000 rad/s is about 9549 rpm.
    const float rpm = r->engine_speed * (float)(60 / (2 * PI));
    // 0 rpm points at 135° (lower left, with y down) and 14000 at 405°; 7000 rpm gives 270°,
    // straight up.
    const float a = (float)PI * (0.75f + 1.5f * std::clamp(rpm / 14000.0f, 0.0f, 1.0f));
    draw_line(1, 0.2f, 0.1f, cx, cy, cx + cosf(a) * radius * 0.8f, cy + sinf(a) * radius * 0.8f, 3);
    const int gear = r->controls.gear;
    char text[16];
    // Gears are shown 1-based.
    snprintf(text, sizeof text, "%d", gear + 1);
    draw_font_text(font(FONT_NUMBERS), 1, 1, 1, 1, cx - radius - 0.5f, cy - 1, text, TEXT_RIGHT, 2);
    const float sx0 = cx - radius - 3.5f, sy0 = cy + 0.5f;
    draw_picture(hud_textures().shifter, sx0, sy0, sx0 + 3, sy0 + 3);
    // The picture reads "1 N 2 3 4 5" from the bottom, so gear 0 marks row 0 and gear g above 0
    // marks row g + 1, skipping N; rows from 6 up get no mark.
    const int row = gear == 0 ? 0 : gear + 1;  // "1 N 2 3 4 5" from the bottom
    if (row < 6) {
        // Rows are 19 texels apart in a 128-texel-high picture drawn 3 units tall; row 0 sits (116
        // - 7) / 128 × 3, about 2.55 units below the top.
        const float y = sy0 + (116 - row * 19 - 7) / 128.0f * 3;
        draw_box(0.2f, 0.9f, 0.3f, 0.8f, sx0 + 0.6f, y - 0.08f, sx0 + 1.2f, y + 0.08f);
    }
    if (player_setup()->choice[SETUP_LEAN_INDICATOR] == SETUP_YES) {
        const float lx = w / 2, ly = 28.5f, half = 3;
        draw_box(0.1f, 0.1f, 0.1f, 0.6f, lx - half, ly, lx + half, ly + 0.4f);
        // The lean, clamped to -1 to 1, moves the marker across the bar's 3-unit half-width.
        const float at = lx + std::clamp(r->controls.lean, -1.0f, 1.0f) * half;
        draw_box(1, 0.8f, 0.2f, 1, at - 0.1f, ly - 0.1f, at + 0.1f, ly + 0.5f);
    }
    (void)m;
    end_overlay();
}

// Scrolling traces of the viewed bike's suspension, newest at the right.
static void draw_suspension_graph(Menus* m, const Rider* r, int width, int height) {
    const suspension_readout s = suspension_read(&r->bike);
    // Speeds are scaled by a tenth and shifted by 0.5 so that zero sits mid-graph; every trace is
    // then clamped to 0 to 1.
    const float now[SUSPENSION_TRACES] = {s.fork_position, s.fork_speed / 10 + 0.5f, s.fork_low_share,
                                          s.swingarm_position, s.shock_speed / 10 + 0.5f, s.shock_low_share};
    for (int t = 0; t < SUSPENSION_TRACES; t++) m->graph[t][m->graph_at] = std::clamp(now[t], 0.0f, 1.0f);
    // A ring buffer: after the write, graph_at points at the oldest sample.
    m->graph_at = (m->graph_at + 1) % SUSPENSION_SAMPLES;
    static const char* const NAMES[SUSPENSION_TRACES] = {"Fork Position",     "Fork Speed (High)",  "Fork Speed (Low)",
                                                         "Swingarm Position", "Shock Speed (High)", "Shock Speed (Low)"};
    static const float COLOURS[SUSPENSION_TRACES][3] = {{1, 0.3f, 0.3f}, {1, 0.8f, 0.2f}, {0.9f, 0.9f, 0.5f},
                                                        {0.3f, 0.6f, 1}, {0.3f, 1, 0.5f}, {0.6f, 1, 0.8f}};
    begin_overlay(width, height, 40);
    const float x0 = overlay_width() - 22, x1 = overlay_width() - 1, y0 = 4, y1 = 16;
    draw_box(0, 0, 0, 0.5f, x0, y0, x1, y1 + (float)SUSPENSION_TRACES + 1);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    for (int t = 0; t < SUSPENSION_TRACES; t++) {
        glColor4f(COLOURS[t][0], COLOURS[t][1], COLOURS[t][2], 1);
        glBegin(GL_LINE_STRIP);
        for (int i = 0; i < SUSPENSION_SAMPLES; i++) {
            // Reading from graph_at plots oldest to newest from left to right.
            const float v = m->graph[t][(m->graph_at + i) % SUSPENSION_SAMPLES];
            // 1 plots at the top of the graph and 0 at the bottom.
            glVertex2f(x0 + (x1 - x0) * (float)i / (float)(SUSPENSION_SAMPLES - 1), y1 - v * (y1 - y0));
        }
        glEnd();
    }
    glPopAttrib();
    for (int t = 0; t < SUSPENSION_TRACES; t++)
        draw_text(COLOURS[t][0], COLOURS[t][1], COLOURS[t][2], 1, x0 + 0.5f, y1 + 0.5f + t, NAMES[t]);
    if (m->race) {
        const std::string length = race_length_text(&m->race->session.race);
        draw_text(1, 1, 1, 1, x0 + 0.5f, y0 - 1.2f, length.c_str());
    }
    end_overlay();
}

// The track cameras' view: whose camera and which rider it follows.
static void draw_track_camera_overlay(Menus* m, int width, int height) {
    if (!m->race) return;
    const Race& race = m->race->session.race;
    const int k = m->session->viewed_bike - 1;
    begin_overlay(width, height, 30);
    char text[160];
    // A negative camera means automatic; cameras are shown 1-based.
    if (m->session->track_camera < 0) snprintf(text, sizeof text, "Automatic camera");
    else snprintf(text, sizeof text, "Camera %d", m->session->track_camera + 1);
    draw_text(1, 1, 1, 1, overlay_width() - 0.5f, 0.5f, text, TEXT_RIGHT);
    if (k >= 0 && k < RIDER_SLOTS && race.entrant[k].is_present) {
        // The number is cut to 8 characters and the name to 60.
        snprintf(text, sizeof text, "%.8s %.60s", race.entrant[k].number.c_str(), race.entrant[k].name.c_str());
        draw_text(1, 1, 1, 1, overlay_width() - 0.5f, 1.5f, text, TEXT_RIGHT);
    }
    end_overlay();
}

void draw_hud(Menus* m, int width, int height) {
    Session* s = m->session;
    const Settings* set = m->settings;
    Console& con = m->console;
    if (width <= 0 || height <= 0) return;
    if (!m->hidden_hud) {
        // The console's reset flag clears the running maxima once and is then cleared itself.
        if (con.render_stats_reset) {
            memset(m->render_max, 0, sizeof m->render_max);
            con.render_stats_reset = false;
        }
        begin_overlay(width, height, 36);
        std::vector<std::string> lines;
        char text[160];
        if (set->draw_fps) {
            const double longest = s->max_frame_step;
            // FPS comes from the longest frame step since the last HUD draw, so 0.02 s shows 50;
            // the extremes reset only while FPS is shown.
            snprintf(text, sizeof text, "FPS - %d", longest > 0 ? (int)(1 / longest) : 0);
            lines.push_back(text);
            s->max_frame_step = 0;
            s->min_frame_step = 1e9;
        }
        const Race* race = m->race && track_is_loaded(&m->race->session.track) ? &m->race->session.race : nullptr;
        if (set->draw_time && race) {
            // Time counts from the gate drop and stays at 0 before it.
            const int ticks = std::max(0, race->now - race->gate_drop_tick);
            const int tenths = (int)(ticks * TICK * 10);
            snprintf(text, sizeof text, "Time - %d:%02d.%d ", tenths / 600, tenths / 10 % 60, tenths % 10);
            lines.push_back(text);
        }
        if (set->draw_ping && m->race && race_client_online(&m->race->online.client))
            lines.push_back(race_client_ping_text(&m->race->online.client));
        if (set->draw_speed) {
            const Rider* r = viewed_rider(m);
            double speed = 0;
            if (r) {
                const dReal* v = dBodyGetLinearVel(r->bike.body[BODY_FRAME]);
                speed = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            }
            // The frame body's speed, scaled before printing; 0 when no rider is viewed.
            snprintf(text, sizeof text, "Speed - %.2f", speed * 0.6818182);
            lines.push_back(text);
        }
        if (con.render_stats) {
            // The ground's counts of the last frame; the model, billboard,
            // texture and shader counts are zero until the frame renderer
            // counts them (SEAM: drawing).
            static const char* const NAMES[6] = {"Ground polygons", "Model polygons", "Billboards", "Decals",
                                                 "Texture Changes", "Shader Changes"};
            // Ground statistics are asked for even without a loaded track, with a null ground.
            const Terrain* ground =
                m->race && track_is_loaded(&m->race->session.track) ? m->race->session.track.terrain : nullptr;
            const TerrainStatistics ground_stats = terrain_statistics(ground);
            int counts[6] = {};
            // Only the ground's polygon and texture-work counts are filled in; the other four stay
            // 0.
            counts[0] = ground_stats.polygons;
            counts[3] = ground_stats.texture_work;  // the ground's decal and texture work
            for (int i = 0; i < 6; i++) {
                // Maxima persist across frames until the console resets them.
                m->render_max[i] = std::max(m->render_max[i], counts[i]);
                snprintf(text, sizeof text, "%s - %d max=%d", NAMES[i], counts[i], m->render_max[i]);
                lines.push_back(text);
            }
            snprintf(text, sizeof text, "Terrain texture age - %d", ground_stats.texture_age);
            lines.push_back(text);
            snprintf(text, sizeof text, "Reshades pending - %d", ground_stats.reshades_pending);
            lines.push_back(text);
            snprintf(text, sizeof text, "Erode buffered - %d",
                     m->race ? m->race->session.deformation.queue.count : 0);
            lines.push_back(text);
        }
        const Rider* r = viewed_rider(m);
        if (r && r->aid.is_dab_latched) lines.push_back("Dabbing!");
        const int shown = messages_on_screen();
        // The newest shown messages are listed last, so message 0 is the bottom line.
        for (int i = shown - 1; i >= 0; i--) lines.push_back(message_line(i));
        for (size_t i = 0; i < lines.size(); i++)
            draw_text(1, 1, 1, 1, 0.5f, 0.2f + (float)i, lines[i].c_str());
        end_overlay();
        // With no track, none of the riding overlays are drawn.
        if (s->view_mode != VIEW_NO_TRACK) {
            const Rider* rider = viewed_rider(m);
            // The suspension graph needs both the console flag and the rider or orbit view.
            if (rider && con.suspension_graph && (s->view_mode == VIEW_RIDER || s->view_mode == VIEW_ORBIT))
                draw_suspension_graph(m, rider, width, height);
            if (s->view_mode == VIEW_TRACK_CAMERAS) draw_track_camera_overlay(m, width, height);
            if (rider) draw_gauges(m, rider, width, height);
            draw_pitboard(m, width, height);
            draw_results(m, width, height);
        }
    }
    // The pause notice is shown even with the HUD hidden, unless the pause notice itself is
    // hidden.
    if (s->paused && !m->hidden_pause) {
        begin_overlay(width, height, 30);
        draw_text(1, 1, 1, 1, overlay_width() / 2, 16, "Paused", TEXT_CENTRE);
        end_overlay();
    }
    // Online in the server's warm-up, riding one's own bike: collisions are off.
    const FrameLoop* loop = running_frame_loop();
    // Every one of these hooks must be present and true for the warm-up notice to show.
    if (loop && loop->hooks.online && loop->hooks.online(loop->hooks.self) && loop->hooks.server_warmup &&
        loop->hooks.server_warmup(loop->hooks.self) && loop->hooks.viewed_bike_local &&
        loop->hooks.viewed_bike_local(loop->hooks.self)) {
        begin_overlay(width, height, 28);
        draw_text(1, 1, 0.4f, 1, overlay_width() / 2, 15, "Warmup mode - collisions disabled",
                  TEXT_CENTRE);
        end_overlay();
    }
}

// ---- the loop's hooks ------------------------------------------------------------------------

// The loop's hooks share one `self` (the race's); the menus of the program
// are one instance, and the scene and title hooks they wrap are kept here.
static Menus* hooked_menus;
// The loop's own scene and title drawers, saved so the wrappers can call them before the HUD.
static void (*scene_below)(void*, int, int);
static void (*title_below)(void*, int, int);

static void hook_menu_key(void*, int code) { menu_key(hooked_menus, code); }
static void hook_draw_menu(void*, int w, int h) { draw_menu(hooked_menus, w, h); }
static void hook_expire(void*, double t) { expire_messages(t); }
// The scene is drawn first and the HUD over it.
static void hook_draw_scene(void* self, int w, int h) {
    if (scene_below) scene_below(self, w, h);
    draw_hud(hooked_menus, w, h);
}
static void hook_draw_title(void* self, int w, int h) {
    if (title_below) title_below(self, w, h);
    Menus* m = hooked_menus;
    begin_overlay(w, h, 40);
    draw_text(0.7f, 0.7f, 0.7f, 1, overlay_width() - 0.5f, 38.8f, BUILD_NAME, TEXT_RIGHT);
    end_overlay();
    // The title screen forces the HUD off for this call and then restores the flag, so only the
    // pause and warm-up notices can appear there.
    const bool hud = m->hidden_hud;
    m->hidden_hud = true;  // the title screen shows no HUD
    draw_hud(m, w, h);
    m->hidden_hud = hud;
}

// Wraps whatever draw_scene and draw_title hold at the time of the call, so those must be set
// before it.
void menus_add_hooks(Menus* m, FrameLoopHooks* hooks) {
    hooked_menus = m;
    scene_below = hooks->draw_scene;
    title_below = hooks->draw_title;
    hooks->menu_key = hook_menu_key;
    hooks->draw_menu = hook_draw_menu;
    hooks->expire_messages = hook_expire;
    hooks->draw_scene = hook_draw_scene;
    hooks->draw_title = hook_draw_title;
}
