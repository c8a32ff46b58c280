// Menu items and their keys: actions, choice lists with type-ahead, number
// sliders, text entries, control bindings and the entries of paged lists.
// Items edit the setting records (app/settings.h) in place and record the
// window rectangle they were last drawn in, for the pointer. Pure logic: the
// drawing is app/menus.cpp's. Main thread only.
#pragma once
#include <string>
#include <vector>

struct ChoiceSetting;
struct NumberSetting;
struct TextSetting;
struct Binding;

enum MenuItemKind { ITEM_ACTION, ITEM_CHOICE, ITEM_NUMBER, ITEM_TEXT, ITEM_BINDING, ITEM_LIST_ENTRY };

// Window pixels, y down; empty until drawn.
struct MenuRect {
    float x0, y0, x1, y1;
};

struct MenuItem {
    MenuItemKind kind;
    std::string label;
    int action;  // what activating it does, the screen's own number
    ChoiceSetting* choice;
    NumberSetting* number;
    TextSetting* text;
    Binding* binding;
    bool empty;        // a list entry with nothing in it: never selected
    MenuRect rect;     // where it was last drawn
    float slider_x0, slider_x1;  // a number item's slider ends, pixels
};

MenuItem menu_action(const char* label, int action);
MenuItem menu_choice(ChoiceSetting* c, int action = 0);
MenuItem menu_number(NumberSetting* n, int action = 0);
MenuItem menu_text(TextSetting* t, int action = 0);
MenuItem menu_binding(Binding* b, int action = 0);
MenuItem menu_list_entry(const std::string& label, int action, bool empty);

// Key codes the items react to, looked up by name once ("up", "enter", ...).
struct MenuKeys {
    int up, down, left, right, enter, keypad_enter, page_up, page_down, cursor_left;
};
// Typed characters and the loop's own codes.
enum {
    MENU_CODE_BACKSPACE = 8,
    MENU_CODE_TAB = 9,
    MENU_CODE_DRAG = 16,  // the pointer moved with the left button held
    MENU_CODE_SPACE = 32,
    MENU_CODE_DELETE = 127,
    MENU_TYPEAHEAD_MAX = 255,
    MENU_SLIDER_MARGIN = 15,  // pixels the pointer may be beyond a slider's ends
};

// What the items share: the type-ahead text, the text cursor, the pointer.
struct MenuInput {
    std::string typeahead;
    int cursor;     // in the selected text item
    bool insert;    // insert (true) or overwrite
    float pointer_x, pointer_y;  // window pixels
};

enum MenuOutcome { MENU_IGNORED, MENU_ACTIVATED, MENU_CHANGED };

// One key for the selected item.
MenuOutcome menu_item_key(MenuItem* item, MenuInput* in, const MenuKeys& keys, int code);
// "up" (-1) or "down" (+1) from `selection`, clamped, skipping empty entries.
int menu_step_selection(const std::vector<MenuItem>& items, int selection, int direction);
// The item whose rectangle holds the point strictly inside, or -1.
int menu_item_at(const std::vector<MenuItem>& items, float x, float y);
// A number item's value for a pointer at `x` along its slider; false when
// the pointer is more than the margin beyond either end.
bool menu_slider_value(const MenuItem& item, float x, double* value);
// The choice (from `from` on, wrapping) whose label begins with `text`
// (ignoring case), or -1.
int menu_choice_matching(const ChoiceSetting& c, int from, const std::string& text);
