/*
 * Builds menu items and turns one key code at a time into edits of the setting each item points
 * at. The constructors fill a zeroed MenuItem whose setting pointer matches its kind.
 * menu_item_key sends the key to the action, choice, number or text handling by kind, and reports
 * whether the item was activated, changed or left alone. The shared MenuInput carries the
 * type-ahead, text cursor and pointer across calls, and the pointer tests use the rectangles and
 * slider ends that drawing stores in each item.
 */
#include "app/menu_items.h"

#include <math.h>
#include <string.h>
#include <strings.h>

#include "app/settings.h"
#include "base/num.h"

static MenuItem item(MenuItemKind kind, const char* label, int action) {
    // Value-initialised, so every setting pointer starts null and the rectangle is all zero; a
    // zero rectangle contains no point, because the test is strict.
    MenuItem m{};
    m.kind = kind;
    // A null label becomes an empty string, since building a std::string from a null pointer is
    // undefined.
    m.label = label ? label : "";
    m.action = action;
    return m;
}

MenuItem menu_action(const char* label, int action) { return item(ITEM_ACTION, label, action); }

MenuItem menu_choice(ChoiceSetting* c, int action) {
    MenuItem m = item(ITEM_CHOICE, c->label, action);
    m.choice = c;
    return m;
}

MenuItem menu_number(NumberSetting* n, int action) {
    MenuItem m = item(ITEM_NUMBER, n->label, action);
    m.number = n;
    return m;
}

MenuItem menu_text(TextSetting* t, int action) {
    MenuItem m = item(ITEM_TEXT, t->label, action);
    m.text = t;
    return m;
}

MenuItem menu_binding(Binding* b, int action) {
    MenuItem m = item(ITEM_BINDING, b->label, action);
    m.binding = b;
    return m;
}

MenuItem menu_list_entry(const std::string& label, int action, bool empty) {
    MenuItem m = item(ITEM_LIST_ENTRY, label.c_str(), action);
    m.empty = empty;
    return m;
}

// Edges are outside, so touching rectangles never both claim a point.
static bool inside(const MenuRect& r, float x, float y) { return x > r.x0 && x < r.x1 && y > r.y0 && y < r.y1; }

int menu_item_at(const std::vector<MenuItem>& items, float x, float y) {
    // The first non-empty item that holds the point wins.
    for (int i = 0; i < (int)items.size(); i++)
        if (!items[i].empty && inside(items[i].rect, x, y)) return i;
    return -1;
}

int menu_step_selection(const std::vector<MenuItem>& items, int selection, int direction) {
    const int n = (int)items.size();
    // An empty list always gives 0.
    if (n == 0) return 0;
    // Scans in the given direction, skipping empty entries, until one is found or the list ends.
    for (int i = selection + direction; i >= 0 && i < n; i += direction)
        if (!items[i].empty) return i;
    // With nothing found the selection stays, clamped into the list: 5 items, selection 4,
    // stepping down gives 4.
    return selection < 0 ? 0 : selection >= n ? n - 1 : selection;
}

int menu_choice_matching(const ChoiceSetting& c, int from, const std::string& text) {
    // A choice with no options matches nothing.
    if (c.count <= 0) return -1;
    for (int k = 0; k < c.count; k++) {
        // The double modulo keeps the index in range for a negative start: with 3 options, from =
        // -1 gives (-1 % 3 + 3) % 3 = 2.
        const int i = ((from + k) % c.count + c.count) % c.count;
        const char* label = c.choices[i] ? c.choices[i] : "";
        // A prefix match ignoring case; an empty text matches the first option tried, index `from`
        // itself.
        if (strncasecmp(label, text.c_str(), text.size()) == 0) return i;
    }
    return -1;
}

bool menu_slider_value(const MenuItem& m, float x, double* value) {
    const NumberSetting* n = m.number;
    // A slider that hasn't been drawn yet has zero width and takes no pointer.
    if (!n || !(m.slider_x1 > m.slider_x0)) return false;
    const float margin = (float)MENU_SLIDER_MARGIN;
    // The pointer may be up to MENU_SLIDER_MARGIN pixels beyond either end, and is clamped to the
    // end there.
    if (x < m.slider_x0 - margin || x > m.slider_x1 + margin) return false;
    // Range 0 to 100 on a slider from 100 to 300 px: x = 200 gives 50.
    double v = (n->maximum - n->minimum) * (x - m.slider_x0) / (m.slider_x1 - m.slider_x0);
    // Rounding is to whole steps measured from the minimum.
    if (n->step > 0) v = round(v / n->step) * n->step;
    *value = clamp_keep_nan(n->minimum + v, n->minimum, n->maximum);
    return true;
}

static bool is_click(const MenuItem& m, const MenuInput& in, const MenuKeys& keys, int code) {
    // Counts as a click only when the cursor-left code is bound (nonzero) and the pointer is
    // inside the item.
    return code != 0 && code == keys.cursor_left && inside(m.rect, in.pointer_x, in.pointer_y);
}

static bool is_enter(const MenuKeys& keys, int code) {
    return code != 0 && (code == keys.enter || code == keys.keypad_enter);
}

static bool printable(int code) { return code >= 32 && code < 127; }

static MenuOutcome choice_key(MenuItem* m, MenuInput* in, const MenuKeys& keys, int code) {
    ChoiceSetting* c = m->choice;
    if (!c || c->count <= 0) return MENU_IGNORED;
    // Right, Enter, a click and Left all move the choice by one, wrapping at both ends.
    if (code == keys.right || is_enter(keys, code) || is_click(*m, *in, keys, code) || code == keys.left) {
        // Only Left steps back; every other code here steps forward.
        const int step = code == keys.left ? -1 : 1;
        c->index = ((c->index + step) % c->count + c->count) % c->count;
        in->typeahead.clear();
        return MENU_CHANGED;
    }
    // Backspace only throws the type-ahead away.
    if (code == MENU_CODE_BACKSPACE) {
        in->typeahead.clear();
        return MENU_IGNORED;
    }
    if (code == MENU_CODE_TAB) {
        // Tab looks for the next option after the current one that matches the same type-ahead.
        const int i = menu_choice_matching(*c, c->index + 1, in->typeahead);
        // No other match leaves the choice as it is.
        if (i < 0 || i == c->index) return MENU_IGNORED;
        c->index = i;
        return MENU_CHANGED;
    }
    // Type-ahead takes printable ASCII up to MENU_TYPEAHEAD_MAX characters.
    if (!printable(code) || (int)in->typeahead.size() >= MENU_TYPEAHEAD_MAX) return MENU_IGNORED;
    in->typeahead.push_back((char)code);
    // The search starts at the current option, so an option that still matches the longer prefix
    // is kept.
    const int i = menu_choice_matching(*c, c->index, in->typeahead);
    if (i < 0) {
        // A character that leaves no match is not kept in the type-ahead.
        in->typeahead.pop_back();  // matches nothing: dropped
        return MENU_IGNORED;
    }
    if (i == c->index) return MENU_IGNORED;
    c->index = i;
    return MENU_CHANGED;
}

static MenuOutcome number_key(MenuItem* m, MenuInput* in, const MenuKeys& keys, int code) {
    NumberSetting* n = m->number;
    if (!n) return MENU_IGNORED;
    double v = n->value;
    // Left and right step by `step` and stay within the range.
    if (code == keys.left || code == keys.right) {
        v += code == keys.left ? -n->step : n->step;
        v = clamp_keep_nan(v, n->minimum, n->maximum);
    } else if ((code == keys.cursor_left || code == MENU_CODE_DRAG) && code != 0 &&
               in->pointer_y > m->rect.y0 && in->pointer_y < m->rect.y1) {
        // A click or drag within the row's height sets the value from the pointer; outside the
        // slider's margin the key is ignored.
        if (!menu_slider_value(*m, in->pointer_x, &v)) return MENU_IGNORED;
    } else {
        return MENU_IGNORED;
    }
    // A value that doesn't change reports no change.
    if (v == n->value) return MENU_IGNORED;
    n->value = v;
    return MENU_CHANGED;
}

static MenuOutcome text_key(MenuItem* m, MenuInput* in, const MenuKeys& keys, int code) {
    TextSetting* t = m->text;
    if (!t) return MENU_IGNORED;
    const int length = (int)strlen(t->text);
    // The setting's limit is capped at the buffer's SETTING_TEXT_MAX.
    const int max = t->max_length < SETTING_TEXT_MAX ? t->max_length : SETTING_TEXT_MAX;
    // The cursor is shared by every text item, so it is clamped into this item's text first.
    if (in->cursor > length) in->cursor = length;
    if (in->cursor < 0) in->cursor = 0;
    char* s = t->text;
    // Cursor moves are not edits, so they report no change.
    if (code == keys.left) {
        if (in->cursor > 0) in->cursor--;
        return MENU_IGNORED;
    }
    if (code == keys.right) {
        if (in->cursor < length) in->cursor++;
        return MENU_IGNORED;
    }
    if (code == MENU_CODE_BACKSPACE) {
        if (in->cursor == 0) return MENU_IGNORED;
        // Moves the tail, terminator included (+1), one place left over the deleted character.
        memmove(s + in->cursor - 1, s + in->cursor, (size_t)(length - in->cursor + 1));
        in->cursor--;
        return MENU_CHANGED;
    }
    if (code == MENU_CODE_DELETE) {
        if (in->cursor >= length) return MENU_IGNORED;
        // length - cursor bytes covers the rest of the text and its terminator.
        memmove(s + in->cursor, s + in->cursor + 1, (size_t)(length - in->cursor));
        return MENU_CHANGED;
    }
    // A cursor at the limit takes no characters, in either mode.
    if (!printable(code) || in->cursor >= max) return MENU_IGNORED;
    // Insert mode, or typing at the end, makes room; overwrite in the middle replaces the
    // character under the cursor and keeps the length.
    if (in->insert || in->cursor == length) {
        if (length >= max) return MENU_IGNORED;  // a full text takes no more
        // Shifts the tail and its terminator one place right.
        memmove(s + in->cursor + 1, s + in->cursor, (size_t)(length - in->cursor + 1));
    }
    s[in->cursor++] = (char)code;
    return MENU_CHANGED;
}

MenuOutcome menu_item_key(MenuItem* m, MenuInput* in, const MenuKeys& keys, int code) {
    // Code 0, as unbound key names give, is ignored, as are empty entries and a null item.
    if (!m || m->empty || code == 0) return MENU_IGNORED;
    switch (m->kind) {
    case ITEM_ACTION:
    case ITEM_LIST_ENTRY:
        // Actions and list entries also activate on Space; bindings do not.
        return is_enter(keys, code) || code == MENU_CODE_SPACE || is_click(*m, *in, keys, code) ? MENU_ACTIVATED
                                                                                                : MENU_IGNORED;
    case ITEM_BINDING:
        return is_enter(keys, code) || is_click(*m, *in, keys, code) ? MENU_ACTIVATED : MENU_IGNORED;
    case ITEM_CHOICE: return choice_key(m, in, keys, code);
    case ITEM_NUMBER: return number_key(m, in, keys, code);
    case ITEM_TEXT: return text_key(m, in, keys, code);
    }
    return MENU_IGNORED;
}
