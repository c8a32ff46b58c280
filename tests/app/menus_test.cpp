/*
 * Drives the menus through their public calls: single items taking key codes, selection stepping,
 * hit tests under the pointer, whole screens through menu_key, drawing every screen in a real GL
 * context, the console's commands, the message history, and starting a race from New Race. MenuRig
 * and ConsoleRig set default settings, start a session, build the menus or the console, and send
 * every shown message into a vector. A test can then compare the text shown. Their destructors
 * unhook that vector again. Several tests change global settings, messages or the session and
 * reset them before they end.
 */
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/console.h"
#include "app/menu_items.h"
#include "app/menus.h"
#include "app/race_session.h"
#include "app/session.h"
#include "app/session_run.h"
#include "base/data_index.h"
#include "render/font.h"
#include "render/gl_ext.h"
#include "support/gl_context.h"
#include "app/settings.h"
#include "base/messages.h"
#include "race/series.h"
#include "render/model.h"
#include "sim/scene.h"
#include "sim/shape.h"
#include "support/data_home.h"
#include "support/message_sink.h"
#include "track/track_list.h"

namespace {

// The key codes handed to menus_init. Tests refer to them only by field, such as KEYS.down or
// KEYS.enter.
const MenuKeys KEYS = {0x1148, 0x1150, 0x114B, 0x114D, 0x101C, 0x111C, 0x1149, 0x1151, 0x2000};

// Makes n plain actions labelled "x" with id 0.
std::vector<MenuItem> items(int n) {
    std::vector<MenuItem> v;
    for (int i = 0; i < n; i++) v.push_back(menu_action("x", 0));
    return v;
}

// Items 3 and 4 are empty entries. Stepping down from 2 skips them to 5, and stepping up from 5
// skips back to 2. At either end the selection stays where it is.
TEST(MenuSelection, ClampedAtBothEndsAndSkippingEmptyEntries) {
    std::vector<MenuItem> v = items(3);
    v.push_back(menu_list_entry("", 0, true));
    v.push_back(menu_list_entry("", 0, true));
    v.push_back(menu_action("Next Page", 0));
    struct Case {
        int from, direction, to;
    } cases[] = {{0, -1, 0}, {5, 1, 5}, {2, 1, 5}, {5, -1, 2}, {1, 1, 2}};
    for (const Case& c : cases) {
        // Labels a case as from * 10 + direction, so from 2 with +1 reads 21.
        SCOPED_TRACE(c.from * 10 + c.direction);
        EXPECT_EQ(menu_step_selection(v, c.from, c.direction), c.to);
    }
}

// Typed letters match the start of a choice regardless of case, so 'y' picks "Yes". A letter with
// no match leaves both the index and the typed text alone. In the tab case, 'r' picks "Robot", and
// the two tabs move to the next choices with that prefix, ending at "Robot (4 stroke)". Backspace
// clears the typed text but keeps the choice.
TEST(MenuChoice, TypeAheadTabAndSteps) {
    static const char* const NO_YES[] = {"No", "Yes"};
    static const char* const KINDS[] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};
    struct Case {
        const char* what;
        const char* const* choices;
        int count, start;
        std::vector<int> codes;
        int index;
        std::string typeahead;
    } cases[] = {
        {"y picks Yes", NO_YES, 2, 0, {'y'}, 1, "y"},
        {"x changes nothing", NO_YES, 2, 0, {'x'}, 0, ""},
        {"right wraps", NO_YES, 2, 1, {KEYS.right}, 0, ""},
        {"left wraps", NO_YES, 2, 0, {KEYS.left}, 1, ""},
        {"enter steps", KINDS, 5, 0, {KEYS.enter}, 1, ""},
        {"the typed text narrows", KINDS, 5, 0, {'r', 'o', 'b', 'o', 't', ' ', '(', '4'}, 4, "robot (4"},
        {"tab: the next match", KINDS, 5, 0, {'r', MENU_CODE_TAB, MENU_CODE_TAB}, 4, "r"},
        {"backspace clears", KINDS, 5, 0, {'h', MENU_CODE_BACKSPACE}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The setting's label, its choice list, the count and the starting index.
        ChoiceSetting setting{"Gate 1", c.choices, c.count, c.start};
        MenuItem item = menu_choice(&setting);
        MenuInput in{};
        for (int code : c.codes) (void)menu_item_key(&item, &in, KEYS, code);
        EXPECT_EQ(setting.index, c.index);
        EXPECT_EQ(in.typeahead, c.typeahead);
    }
}

// Laps starts at 5 with a step of 1 and a range of 0 to 50. The slider spans x 200 to 400, so x
// 300 gives 25, and x 303 gives 25.75, rounded to 26. The value carries from case to case. A click
// 14 past either end still counts and is clamped, but one 20 before the start is ignored.
TEST(MenuNumber, StepsAndSliderClicks) {
    NumberSetting n{"Laps", 5, 1, 0, 50};
    MenuItem item = menu_number(&n);
    item.rect = {100, 10, 500, 30};
    item.slider_x0 = 200;
    item.slider_x1 = 400;
    MenuInput in{};
    // Clicks on a number are taken only with the pointer's y inside the item's rectangle, which
    // here spans 10 to 30.
    in.pointer_y = 20;
    struct Case {
        const char* what;
        int code;
        float x;
        double value;
    } cases[] = {
        {"right adds a step", KEYS.right, 0, 6},
        {"middle of the slider", KEYS.cursor_left, 300, 25},
        {"rounded to a step", MENU_CODE_DRAG, 303, 26},
        {"within the margin past the end", KEYS.cursor_left, 414, 50},
        {"beyond the margin: nothing", KEYS.cursor_left, 180, 50},
        {"left clamps at the minimum", KEYS.cursor_left, 186, 0},
        {"left below the minimum", KEYS.left, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        in.pointer_x = c.x;
        (void)menu_item_key(&item, &in, KEYS, c.code);
        EXPECT_DOUBLE_EQ(n.value, c.value);
    }
    // A slider with equal ends divides by nothing.
    NumberSetting flat{"Flat", 3, 1, 3, 3};
    // Slider ends that are the same point must not be divided by. The click is ignored and the
    // value stays 3.
    MenuItem f = menu_number(&flat);
    f.rect = item.rect;
    f.slider_x0 = f.slider_x1 = 200;
    in.pointer_x = 200;
    EXPECT_EQ(menu_item_key(&f, &in, KEYS, KEYS.cursor_left), MENU_IGNORED);
    EXPECT_EQ(flat.value, 3);
}

TEST(MenuText, EditingAndAFullText) {
    // The text holds at most 3 characters, "12" to start. Cases run in insert mode with the cursor
    // at the end, and each case starts from the text the one before left.
    TextSetting t{"Number", 3, "12"};
    MenuItem item = menu_text(&t);
    MenuInput in{};
    in.insert = true;
    in.cursor = 2;
    struct Case {
        const char* what;
        int code;
        const char* text;
        int cursor;
    } cases[] = {
        {"append", '3', "123", 3},
        {"full: no more", '4', "123", 3},
        {"left", KEYS.left, "123", 2},
        {"full: no insert either", '9', "123", 2},
        {"backspace", MENU_CODE_BACKSPACE, "13", 1},
        {"insert", '7', "173", 2},
        {"delete at the cursor", MENU_CODE_DELETE, "17", 2},
        {"delete at the end", MENU_CODE_DELETE, "17", 2},
        {"right stops at the end", KEYS.right, "17", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)menu_item_key(&item, &in, KEYS, c.code);
        EXPECT_STREQ(t.text, c.text);
        EXPECT_EQ(in.cursor, c.cursor);
    }
    // In overwrite mode a character replaces the one at the cursor: '5' at 0 turns "17" into "57".
    in.insert = false;
    in.cursor = 0;
    (void)menu_item_key(&item, &in, KEYS, '5');
    EXPECT_STREQ(t.text, "57");
}

// Enter, keypad enter and space activate an action. A cursor_left click activates it only with the
// pointer strictly inside its rectangle.
TEST(MenuAction, EnterSpaceAndClicksInside) {
    MenuItem a = menu_action("Start", 1);
    a.rect = {10, 10, 20, 20};
    MenuInput in{};
    in.pointer_x = 15, in.pointer_y = 15;
    EXPECT_EQ(menu_item_key(&a, &in, KEYS, KEYS.enter), MENU_ACTIVATED);
    EXPECT_EQ(menu_item_key(&a, &in, KEYS, KEYS.keypad_enter), MENU_ACTIVATED);
    EXPECT_EQ(menu_item_key(&a, &in, KEYS, MENU_CODE_SPACE), MENU_ACTIVATED);
    EXPECT_EQ(menu_item_key(&a, &in, KEYS, KEYS.cursor_left), MENU_ACTIVATED);
    in.pointer_x = 10;  // on the edge: not strictly inside
    EXPECT_EQ(menu_item_key(&a, &in, KEYS, KEYS.cursor_left), MENU_IGNORED);
    EXPECT_EQ(menu_item_key(&a, &in, KEYS, 'q'), MENU_IGNORED);
}

// ---- screens ----------------------------------------------------------------------------

struct MenuRig {
    Settings settings;
    Session session;
    Menus menus;
    std::vector<std::string> said;
    // console_init runs after menus_init and sets up the console that lives inside the menus.
    MenuRig() {
        settings_set_defaults(&settings);
        session_init(&session, 0);
        menus_init(&menus, &session, &settings, nullptr, nullptr, nullptr, KEYS);
        console_init(&menus.console, &settings, &session, nullptr);
        set_message_sink(collect_message, &said);
    }
    // The sink holds the address of said, so it is unhooked before the rig and its vector go away.
    ~MenuRig() { set_message_sink(nullptr, nullptr); }
    void keys(std::initializer_list<int> codes) {
        for (int c : codes) menu_key(&menus, c);
    }
};

// Down three times and enter opens Time Trial at its first row, and enter on that row returns to
// the main menu. Ten downs stop at row 8, the last one, which opens the quit confirmation. There
// 'a' asks the program to close.
TEST(MenuScreens, MainMenuOpensItsScreensAtSelectionZero) {
    MenuRig rig;
    const int d = KEYS.down;
    rig.keys({d, d, d, KEYS.enter});
    EXPECT_EQ(rig.session.menu_screen, MENU_TIME_TRIAL);
    EXPECT_EQ(rig.session.menu_selection, 0);
    rig.keys({KEYS.enter});
    EXPECT_EQ(rig.session.menu_screen, MENU_MAIN);
    rig.keys({d, d, d, d, d, d, d, d, d, d});
    EXPECT_EQ(rig.session.menu_selection, 8);
    rig.keys({KEYS.enter});
    EXPECT_EQ(rig.session.menu_screen, MENU_QUIT_CONFIRM);
    rig.keys({'a'});
    EXPECT_TRUE(rig.session.close_requested);
}

// The default settings match Compatibility. Any value outside a preset, such as this roost
// density, shows as "Custom".
TEST(MenuScreens, PresetsShowTheirNameOrCustom) {
    Settings s;
    settings_set_defaults(&s);
    EXPECT_EQ(current_graphics_preset(&s), PRESET_COMPATIBILITY);
    apply_graphics_preset(&s, PRESET_HIGH_FPS);
    EXPECT_STREQ(graphics_preset_name(current_graphics_preset(&s)), "High FPS");
    apply_graphics_preset(&s, PRESET_NORMAL);
    EXPECT_STREQ(graphics_preset_name(current_graphics_preset(&s)), "Normal");
    s.roost_density.value = 990;
    EXPECT_STREQ(graphics_preset_name(current_graphics_preset(&s)), "Custom");

    MenuRig rig;
    rig.session.menu_screen = MENU_GRAPHICS;
    const int d = KEYS.down;
    rig.keys({d, d, d, KEYS.enter, d, KEYS.enter});  // High FPS, then Normal
    EXPECT_STREQ(graphics_preset_name(current_graphics_preset(&rig.settings)), "Normal");
}

// The bike chooser lists 23 rows: Cancel, Prev Page, 20 bikes and Next Page. Enter on Cancel goes
// back to Bike Setup.
TEST(MenuScreens, ChooserPagesAndCancel) {
    MenuRig rig;
    rig.session.menu_screen = MENU_BIKE_SETUP;
    const int d = KEYS.down;
    rig.keys({d, d, d, KEYS.enter});  // "Bike"
    EXPECT_EQ(rig.session.menu_screen, MENU_CHOOSER);
    EXPECT_EQ(menu_screen_title(&rig.menus, MENU_CHOOSER), "Choose Bike");
    std::vector<MenuItem> v = menu_screen_items(&rig.menus, MENU_CHOOSER);
    ASSERT_EQ(v.size(), 23u);
    EXPECT_EQ(v[0].label, "Cancel");
    EXPECT_EQ(v[1].label, "Prev Page");
    EXPECT_EQ(v[22].label, "Next Page");
    rig.keys({KEYS.enter});
    EXPECT_EQ(rig.session.menu_screen, MENU_BIKE_SETUP);
}

// Typed characters build the line and enter runs it. Up recalls the last line and down returns to
// an empty one. However often Page Up is pressed, the scroll stops at CONSOLE_SCROLL_MAX.
TEST(MenuScreens, ConsoleLinesRunAndGoIntoTheHistory) {
    MenuRig rig;
    rig.session.menu_screen = MENU_CONSOLE;
    for (char c : std::string("/togglefps")) rig.keys({c});
    rig.keys({KEYS.enter});
    EXPECT_EQ(rig.settings.draw_fps, 1);
    ASSERT_EQ(rig.said.size(), 1u);
    EXPECT_EQ(rig.said[0], "FPS display ON");
    rig.keys({KEYS.up});
    EXPECT_EQ(rig.menus.console_text, "/togglefps");
    rig.keys({KEYS.down});
    EXPECT_EQ(rig.menus.console_text, "");
    for (int i = 0; i < 100; i++) rig.keys({KEYS.page_up});
    EXPECT_EQ(rig.menus.console_scroll, CONSOLE_SCROLL_MAX);
}

TEST(MenuScreens, MultiplayerConnectKeepsTheServerHistory) {
    MenuRig rig;
    std::string connected;
    MenuHooks hooks{};
    hooks.self = &connected;
    // A lambda with no captures becomes a plain function pointer. The string reaches it through
    // self.
    hooks.connect = [](void* self, const char* server) { *(std::string*)self = server; };
    rig.menus.hooks = hooks;
    snprintf(rig.settings.server_name.text, sizeof rig.settings.server_name.text, "first.example");
    push_server_history(&rig.settings, "second.example");
    rig.session.menu_screen = MENU_MULTIPLAYER;
    const int d = KEYS.down;
    // Connecting calls the hook with the current server name, closes the menus, and puts that name
    // at the front of the history, ahead of the name already there.
    rig.keys({d, KEYS.enter});  // "Connect"
    EXPECT_EQ(connected, "first.example");
    EXPECT_EQ(rig.session.menu_screen, MENU_NONE);
    EXPECT_STREQ(rig.settings.server_name_hist[0].text, "first.example");
    EXPECT_STREQ(rig.settings.server_name_hist[1].text, "second.example");
    // Page Down and Page Up on "Server" step through the history.
    rig.session.menu_screen = MENU_MULTIPLAYER;
    rig.session.menu_selection = 0;
    rig.keys({d, d, d, KEYS.page_up});
    EXPECT_STREQ(rig.settings.server_name.text, "second.example");
    rig.keys({KEYS.page_up});
    EXPECT_STREQ(rig.settings.server_name.text, "second.example") << "the end of the history";
    rig.keys({KEYS.page_down});
    EXPECT_STREQ(rig.settings.server_name.text, "first.example");
}

// The series list opens the series' event screen: its standings title, the
// three actions on that series, and the menus close when an event starts.
TEST(MenuScreens, SeriesEventScreenActsOnTheSeriesPicked) {
    // Records each hook call in order. can_start decides what series_start returns.
    struct Calls {
        std::vector<std::string> said;
        bool can_start = true;
    } calls;
    MenuRig rig;
    MenuHooks hooks{};
    hooks.self = &calls;
    hooks.series_count = [](void*) { return 2; };
    hooks.series_name = [](void*, int i) { return std::string(i ? "Cup B" : "Cup A"); };
    // Fills a one-page table whose title carries the series index and the page, so the test can
    // see which series was opened.
    hooks.series_table = [](void*, int i, int page, SeriesTable* t) {
        *t = SeriesTable{};
        t->title = "Next Event: Moto " + std::to_string(i) + "/" + std::to_string(page);
        t->headings = {"No.", "Total", "Rd 1"};
        t->rows = {{"20", "25", "25 (1)"}, {"999", "22", "22 (2)"}};
        t->is_shaded = {false, true};
        t->pages = 1;
        return true;
    };
    // A false return means no event started, and the event screen then stays open.
    hooks.series_start = [](void* self, int i, bool enter) {
        Calls* c = (Calls*)self;
        c->said.push_back((enter ? "enter " : "practice ") + std::to_string(i));
        return c->can_start;
    };
    hooks.series_reset_points = [](void* self, int i) { ((Calls*)self)->said.push_back("reset " + std::to_string(i)); };
    rig.menus.hooks = hooks;
    const int d = KEYS.down;
    // A failing ASSERT here returns only from this lambda, not from the test.
    auto open_cup_b = [&] {
        rig.session.menu_screen = MENU_SERIES;
        rig.session.menu_selection = 0;
        rig.keys({d, d, d, KEYS.enter});  // past "Back to Main Menu" and "Prev Page" to "Cup B"
        ASSERT_EQ(rig.session.menu_screen, MENU_SERIES_EVENT);
    };
    open_cup_b();
    EXPECT_EQ(menu_screen_title(&rig.menus, MENU_SERIES_EVENT), "Next Event: Moto 1/0");
    const std::vector<MenuItem> v = menu_screen_items(&rig.menus, MENU_SERIES_EVENT);
    ASSERT_EQ(v.size(), 4u) << "one page of rounds: no page turning";
    EXPECT_EQ(v[0].label, "Back to Points Series List");
    EXPECT_EQ(v[1].label, "Enter Next Event");
    EXPECT_EQ(v[2].label, "Practice Next Event");
    EXPECT_EQ(v[3].label, "Reset Points");
    rig.keys({d, d, d, KEYS.enter});
    EXPECT_EQ(rig.session.menu_screen, MENU_SERIES_EVENT) << "Reset Points stays";
    rig.keys({KEYS.up, KEYS.enter});
    EXPECT_EQ(rig.session.menu_screen, MENU_NONE) << "a practice started";
    open_cup_b();
    rig.keys({d, KEYS.enter});
    EXPECT_EQ(rig.session.menu_screen, MENU_NONE);
    // Every event done: nothing starts and the screen stays.
    calls.can_start = false;
    open_cup_b();
    rig.keys({d, KEYS.enter});
    EXPECT_EQ(rig.session.menu_screen, MENU_SERIES_EVENT);
    // The last "enter 1" is the call that returned false.
    EXPECT_EQ(calls.said, (std::vector<std::string>{"reset 1", "practice 1", "enter 1", "enter 1"}));
}

// The pointer must be strictly inside a rectangle. A point on the shared border at y 10 picks
// nothing, and empty entries are never picked.
TEST(MenuPointer, TheItemUnderThePointer) {
    std::vector<MenuItem> v = items(3);
    v[0].rect = {0, 0, 100, 10};
    v[1].rect = {0, 10, 100, 20};
    v.push_back(menu_list_entry("", 0, true));
    v[3].rect = {0, 30, 100, 40};
    EXPECT_EQ(menu_item_at(v, 50, 15), 1);
    EXPECT_EQ(menu_item_at(v, 50, 10), -1) << "on the border between two rows";
    EXPECT_EQ(menu_item_at(v, 50, 35), -1) << "an empty entry";
    EXPECT_EQ(menu_item_at(v, 150, 5), -1);
}

// Every screen drawn in a real GL context: no GL error, and every item
// shown has a rectangle for the pointer.
TEST(MenuDrawing, EveryScreenDrawsAndRecordsItsRows) {
    // Needs a live GL context. The data home points at the build folder so that fonts and the file
    // list load.
    ASSERT_TRUE(test_gl_context()) << "no OpenGL context (run under xvfb-run)";
    detect_gl(test_gl_proc_address);
    TestDataHome home{RW_BINARY_DIR};
    file_list();
    load_fonts();
    ASSERT_GT(font(FONT_TEXT).texture, 0);
    MenuRig rig;
    rig.session.game_time = 3;
    set_message_sink(nullptr, nullptr);  // into the history the console shows
    // The ANSI colour codes make the console draw coloured spans as well as plain text.
    for (int i = 0; i < 60; i++) show_messagef("\033[1;32mline\033[0m %d", i);
    set_message_sink(collect_message, &rig.said);
    // Clears GL errors left from setup, so the check after each screen sees only that screen's
    // own.
    while (glGetError() != GL_NO_ERROR) {
    }
    for (int screen : {MENU_MAIN, MENU_NEW_RACE, MENU_CHOOSER, MENU_PLAYBACK, MENU_SERIES, MENU_SERIES_EVENT,
                       MENU_TIME_TRIAL, MENU_BIKE_SETUP, MENU_SUSPENSION, MENU_STABILITY, MENU_CONTROLS,
                       MENU_GRAPHICS, MENU_ADVANCED_GRAPHICS, MENU_MULTIPLAYER, MENU_CONSOLE, MENU_QUIT_CONFIRM}) {
        SCOPED_TRACE(screen);
        rig.session.menu_screen = screen;
        rig.session.menu_selection = 0;
        draw_menu(&rig.menus, 640, 480);
        draw_hud(&rig.menus, 640, 480);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        // The console draws its lines as quads and has no item rows to check.
        if (screen == MENU_CONSOLE) {
            EXPECT_GT(rig.menus.quads_drawn, 50);
            continue;
        }
        for (const MenuItem& it : rig.menus.items) {
            if (it.empty) continue;
            EXPECT_GT(it.rect.x1, it.rect.x0) << it.label;
        }
    }
    // A row's rectangle holds the row the pointer selects.
    rig.session.menu_screen = MENU_MAIN;
    draw_menu(&rig.menus, 640, 480);
    const MenuRect r = rig.menus.items[3].rect;
    EXPECT_EQ(menu_item_at(rig.menus.items, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2), 3);
    free_fonts();
}

// ---- the console ----------------------------------------------------------------------

struct ConsoleRig {
    Settings settings;
    Session session;
    Console console;
    std::vector<std::string> said;
    bool recording = false;
    std::string demo_name;
    ConsoleRig() {
        settings_set_defaults(&settings);
        session_init(&session, 0);
        ConsoleHooks hooks{};
        hooks.self = this;
        hooks.recording_demo = [](void* self) { return ((ConsoleRig*)self)->recording; };
        hooks.name_demo = [](void* self, const char* name) { ((ConsoleRig*)self)->demo_name = name; };
        console_init(&console, &settings, &session, &hooks);
        set_message_sink(collect_message, &said);
    }
    ~ConsoleRig() { set_message_sink(nullptr, nullptr); }
    // Returns only the last message the line showed, or "" when it showed none.
    std::string run(const char* line) {
        said.clear();
        console_line(&console, line);
        return said.empty() ? "" : said.back();
    }
};

// Cases run in order against one console. Over-long or unparsable values are clamped: message
// lines become 1000 or 0, and both map scales end at 8. A backslash starts a command as a slash
// does, and "/fov90" works without a space. Paths that climb out or start at a root are rejected.
// An unknown command shows nothing.
TEST(Console, CommandsAndTheirTexts) {
    ConsoleRig rig;
    struct Case {
        const char* line;
        const char* shown;
    } cases[] = {
        {"/fov90", "fov set"},
        {"/fovx 90", "Usage: fov <degrees>"},
        {"/mapscale 100", "Map scale set to 8.000000"},
        {"/mapscale junk", "Map scale set to 8.000000"},
        {"\\messagelines 5000", "Maximum showing messages is now 1000"},
        {"/messagelines -3", "Maximum showing messages is now 0"},
        {"/demobackups 3", "Now keeping 3 demo backups"},
        {"/bbopt12", "Billboard optimization window is now 12"},
        {"/toggletime", "Time display ON"},
        {"/toggletime", "Time display OFF"},
        {"/namedemo test", "Not currently recording a demo"},
        {"/camangle 10 20", "Usage: camangle <yaw> <pitch>"},
        {"/log e 4", "Logging 0x1, spacing 4.000000"},
        {"/log", "Logging 0x0, spacing 10.000000"},
        {"/reportstutter 0.5", "Stutter threshold set to 0.500000"},
        {"/sendfile ../x", "Filename may only contain alphanumeric characters, '_' or '.'"},
        {"/readkeys", "Error reading camera keys"},
        {"/writekeys ../../config", "Error saving camera keys"},
        {"/writesetup ../config", "Error writing setup"},
        {"/writesetup /etc/x", "Error writing setup"},
        {"/readsetup \\x", "Error reading setup"},
        {"/addkey", "Keyframe added"},
        {"/clearkeys", "Keyframes cleared"},
        {"/nosuchcommand", ""},
        {"/randdump", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(rig.run(c.line), c.shown);
    }
    EXPECT_EQ(rig.settings.fov.value, 90);
    EXPECT_EQ(rig.settings.map_scale, 8);
    EXPECT_EQ(rig.session.stutter_threshold, 0.5);
}

TEST(Console, FpsHistogramShowsAndClears) {
    ConsoleRig rig;
    // Bin i holds i + 1. The bins print in index order, labelled from 128 down to 1, and showing
    // them sets them all to 0.
    for (int i = 0; i < FRAME_HISTOGRAM_BINS; i++) rig.session.frame_time_histogram[i] = i + 1;
    EXPECT_EQ(rig.run("/fpshist"), "128=1 64=2 32=3 16=4 8=5 4=6 2=7 1=8 ");
    EXPECT_EQ(rig.run("/fpshist"), "128=0 64=0 32=0 16=0 8=0 4=0 2=0 1=0 ");
}

// A name without ".rwdemo" gets it added, and any words after the first are dropped. Names of 1017
// characters are too long. Slashes, backslashes, ".." and a bare extension are refused, and the
// name already set is kept.
TEST(Console, NamingTheDemoBeingRecorded) {
    ConsoleRig rig;
    rig.recording = true;
    EXPECT_EQ(rig.run("/namedemo test"), "Demo name updated");
    EXPECT_EQ(rig.demo_name, "test.rwdemo");
    EXPECT_EQ(rig.run("/namedemo test.rwdemo more"), "Demo name updated");
    EXPECT_EQ(rig.demo_name, "test.rwdemo");
    EXPECT_EQ(rig.run(("/namedemo " + std::string(1017, 'a')).c_str()), "Name too long");
    // The name stays inside the demos folder: "../config" would replace the settings.
    for (const char* bad : {"/namedemo ../config", "/namedemo sub/race", "/namedemo a\\b", "/namedemo .rwdemo"}) {
        rig.demo_name = "kept";
        EXPECT_EQ(rig.run(bad), "Bad demo name") << bad;
        EXPECT_EQ(rig.demo_name, "kept");
    }
}

TEST(Console, ChatTwiceWithinTwoSecondsIsSpam) {
    ConsoleRig rig;
    EXPECT_EQ(rig.run("hello"), "Not connected to server");
    rig.session.game_time = 1.5;
    EXPECT_EQ(rig.run("hello again"), "No one likes a spammer");
    rig.session.game_time = 4;
    EXPECT_EQ(rig.run("hello later"), "Not connected to server");
}

TEST(Console, KeyframesRoundTripAndABadFileKeepsTheOldOnes) {
    TestDataHome home;
    ConsoleRig rig;
    rig.console.camera_position[0] = 1;
    rig.run("/addkey");
    rig.run("/addkey");
    ASSERT_EQ(rig.console.keys.size(), 2u);
    EXPECT_EQ(rig.run("/writekeys path1"), "Camera keys saved");
    // The second line stops after two numbers, so the whole read fails and the list passed in is
    // left as it was.
    const std::string bad = home.write_home("keycam/bad", "1 2 3 0 0 0 1 90 10\n1 2 three\n");
    std::vector<CameraKey> kept = rig.console.keys;
    EXPECT_FALSE(read_camera_keys(bad.c_str(), &kept));
    EXPECT_EQ(kept.size(), 2u);
    // Blank lines are skipped. The last number on a line is the tick, so the key at tick 5 sorts
    // ahead of the one at 10.
    const std::string good = home.write_home("keycam/good", "1 2 3 0 0 0 1 90 10\n\n4 5 6 0 0 0 1 80 5\n");
    ASSERT_TRUE(read_camera_keys(good.c_str(), &kept));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].tick, 5) << "sorted by tick";
    rig.run("/clearkeys");
    EXPECT_EQ(rig.run("/readkeys path1"), "Camera keys updated");
    ASSERT_EQ(rig.console.keys.size(), 2u);
    EXPECT_FLOAT_EQ(rig.console.keys[0].position[0], 1);
    rig.said.clear();
    console_line(&rig.console, "/listkeys");
    ASSERT_EQ(rig.said.size(), 2u);
    EXPECT_EQ(rig.said[0].rfind("pos = { 1.00, 0.00, 0.00 }, rot = { 0.00, 0.00, -0.00, 1.00 }", 0), 0u) << rig.said[0];
    EXPECT_EQ(rig.run("/deletekey"), "Keyframe deleted");
    EXPECT_EQ(rig.console.keys.size(), 1u);
    rig.run("/rmkey");
    EXPECT_TRUE(rig.console.keys.empty());
}

// The history and the HUD's count, without a sink.
TEST(Messages, HistoryWrapsHideSpamAndExpiry) {
    clear_messages();
    set_message_lines(5);
    double clock = 0;
    set_message_clock([](void* self) { return *(double*)self; }, &clock);
    for (int i = 0; i < 1001; i++) show_messagef("line %d", i);
    EXPECT_STREQ(message_line(0), "line 1000");
    EXPECT_STREQ(message_line(999), "line 1");  // the 1001st replaced the first
    EXPECT_STREQ(message_line(1000), "");
    EXPECT_EQ(messages_on_screen(), 5);
    set_hide_spam(true);
    show_message("[SPAM] Setup change");
    EXPECT_STREQ(message_line(0), "line 1000");
    set_hide_spam(false);
    expire_messages(1.9);
    EXPECT_EQ(messages_on_screen(), 5);
    expire_messages(2.1);
    EXPECT_EQ(messages_on_screen(), 4);
    expire_messages(7.0);
    EXPECT_EQ(messages_on_screen(), 4);
    expire_messages(7.2);
    EXPECT_EQ(messages_on_screen(), 3);
    set_message_lines(2000);
    for (int i = 0; i < 1100; i++) show_message("x");
    EXPECT_EQ(messages_on_screen(), MESSAGE_LINES_MAX);
    set_message_lines(5);
    set_message_clock(nullptr, nullptr);
    clear_messages();
}

// New Race with gate 20 set to "Human": the player starts from gate 20.
TEST(NewRace, StartPutsTheHumanAtTheGateChosen) {
    TestDataHome home{RW_BINARY_DIR};
    TrackList tracks;
    ASSERT_TRUE(track_list_build(&tracks));
    physics_scene* scene = scene_create(nullptr);
    ASSERT_NE(scene, nullptr);
    AppRace race;
    app_race_init(&race, scene, &tracks, command_line_defaults());
    Settings& s = settings();
    settings_set_defaults(&s);
    // Only slot 19 is set, and slot n shows as gate n + 1.
    for (ChoiceSetting& g : s.slots) g.index = SLOT_EMPTY;
    s.slots[19].index = SLOT_HUMAN;  // "Gate 20"
    Session& ses = session();
    session_init(&ses, 0);
    Menus menus;
    menus_init(&menus, &ses, &s, &race, &tracks, nullptr, KEYS);
    // With rotation on, starting a race moves each slot's entry up one for the next race, so the
    // human goes from slot 19 to slot 20.
    menus.rotate_lineup = 1;
    ses.menu_screen = MENU_NEW_RACE;
    const int d = KEYS.down;
    // Track: the chooser's first entry ("Backyard"), then Start.
    for (int c : {d, d, KEYS.enter, d, d, KEYS.enter}) menu_key(&menus, c);
    EXPECT_EQ(tracks.tracks[tracks.selected].folder, "backyard");
    EXPECT_STREQ(s.track.text, "backyard");
    EXPECT_EQ(ses.menu_screen, MENU_NEW_RACE);
    for (int c : {d, KEYS.enter}) menu_key(&menus, c);
    EXPECT_EQ(ses.menu_screen, MENU_NONE);
    EXPECT_EQ(race.session.race.local_slot, 19);
    // viewed_bike counts gates from 1, so slot 19 is bike 20.
    EXPECT_EQ(ses.viewed_bike, 20);
    EXPECT_EQ(s.slots[20].index, SLOT_HUMAN) << "the next line-up is turned by one";
    EXPECT_EQ(s.slots[19].index, SLOT_EMPTY);
    // With the default line-up robots start from gates 18 and 19, before the
    // player's gate 20: the player's bike is still the one viewed and ridden.
    settings_set_defaults(&s);
    menus.rotate_lineup = 0;
    ses.menu_screen = MENU_NEW_RACE;
    ses.menu_selection = 0;
    for (int c : {d, KEYS.enter}) menu_key(&menus, c);
    EXPECT_EQ(race.session.race.local_slot, 19);
    EXPECT_TRUE(race.session.race.entrant[17].is_present);
    EXPECT_EQ(race.session.viewed_slot, 19);
    EXPECT_EQ(ses.viewed_bike, 20);
    // The race is freed before the scene it was built on. The global settings are reset last.
    app_race_free(&race);
    scene_destroy(scene);
    delete_unused_models(true);
    shape_cache_free();
    settings_set_defaults(&s);
}

}  // namespace
