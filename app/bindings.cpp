// Control bindings, their file form, the control channels they feed and the
// control capture.
#include "app/bindings.h"

#include <assert.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "platform/log.h"
#include "base/render_options.h"

// Row i of BINDING_DEFAULTS gives binding i its settings-file key, menu label and default key
// name, so the rows must stay in the order of the binding indices (BIND_THROTTLE and the rest)
// that index the bindings array.
struct BindingDefault {
    const char* key;
    const char* label;
    const char* default_name;
};

static const BindingDefault BINDING_DEFAULTS[BINDING_COUNT] = {
    {"throttle_key", "Throttle", "x"},
    {"front_brake_key", "Front Brake", "c"},
    {"rear_brake_key", "Rear Brake", "v"},
    {"left_key", "Left", "left"},
    {"right_key", "Right", "right"},
    {"clutch_key", "Clutch", "z"},
    {"upshift_key", "Upshift", "up"},
    {"downshift_key", "Downshift", "down"},
    {"dab_key", "Sit/Dab", "right ctrl"},
    {"back_up_key", "Back up", "b"},
    {"lean_forward_key", "Lean Forward", "n"},
    {"lean_backward_key", "Lean Backward", "m"},
    {"pause_key", "Pause", "pause"},
    {"step_key", "Step", "."},
    {"rewind_key", "Rewind", "\\"},
    {"skip_key", "Skip", "/"},
    {"prev_key", "Previous Bike", "["},
    {"next_key", "Next Bike", "]"},
    {"console_key", "Chat", "t"},
    {"screenshot_key", "Screenshot", "s"},
};

// A capture binds once the input has been still this long (game-clock s).
static const double CAPTURE_SETTLE_TIME = 0.25;
// Turns a raw axis reading into roughly -1..1: 32767 becomes about 0.99997 and -32768 becomes -1.
// Both capture and axis_to_value use this one scale.
static const float AXIS_SCALE = 1.0f / 32768.0f;

// Unbinds the binding but leaves key, label and default_name alone. It drops the axis pointer
// without closing it, so capture_tick calls release_binding first. low 0 and high 1 map the scaled
// readings 0..1 straight onto the control.
void binding_clear(Binding* b) {
    b->key_name = nullptr;
    b->key_code = 0;
    b->axis_name = nullptr;
    b->axis = nullptr;
    b->low = 0;
    b->high = 1;
}

const char* binding_key(int index) {
    assert(index >= 0 && index < BINDING_COUNT);
    return BINDING_DEFAULTS[index].key;
}

// Every binding gets its default key name. key_code stays 0, and so matches no key event, until
// resolve_binding looks the name up.
void bindings_set_defaults(Binding bindings[BINDING_COUNT]) {
    for (int i = 0; i < BINDING_COUNT; i++) {
        Binding* b = &bindings[i];
        binding_clear(b);
        b->key = BINDING_DEFAULTS[i].key;
        b->label = BINDING_DEFAULTS[i].label;
        b->default_name = BINDING_DEFAULTS[i].default_name;
        b->key_name = intern(b->default_name);
    }
}

// Key and axis names are short ("Right Ctrl", "Joystick 1 Axis 2"); a longer
// one is cut, so that every binding written fits one line of the settings
// file and reads back as it was.
enum { BINDING_NAME_MAX = 255 };
// snprintf keeps at most BINDING_NAME_MAX bytes plus the terminator, and the cut text is what gets
// interned.
static const char* binding_name(const char* text) {
    char cut[BINDING_NAME_MAX + 1];
    snprintf(cut, sizeof cut, "%s", text);
    return intern(cut);
}

// Reads one settings value. "(low,high)name" is an axis, "(k)name" is a key, and any other text is
// taken whole as a key name. For example "(0.1,0.9)Joystick 1 Axis 2" gives low 0.1, high 0.9 and
// axis "Joystick 1 Axis 2". Leading white space is skipped; the text after ")" or "(k)" is kept as
// it stands.
void binding_parse(Binding* b, const char* value) {
    binding_clear(b);
    while (*value == ' ' || *value == '\t' || *value == '\n' || *value == '\r' || *value == '\v' ||
           *value == '\f')
        value++;
    float low, high;
    int name_at = -1;
    // sscanf returns 2 even when the ")" fails to match. %n only stores the offset once ")"
    // matched, so name_at > 0 is what proves the whole "(low,high)" form is there.
    if (sscanf(value, "(%f,%f)%n", &low, &high, &name_at) == 2 && name_at > 0) {
        b->axis_name = binding_name(value + name_at);
        b->low = low;
        b->high = high;
    } else if (strncmp(value, "(k)", 3) == 0) {
        b->key_name = binding_name(value + 3);
    } else {
        b->key_name = binding_name(value);
    }
}

// Writes the form that binding_parse reads back. Key names always get "(k)", so a key name that
// starts with "(" is not read back as an axis. A key wins if both names are set. %f rounds low and
// high to six decimals. Unbound returns false and leaves out untouched.
bool binding_format(const Binding* b, char* out, int size) {
    if (b->key_name) {
        snprintf(out, size, "(k)%s", b->key_name);
        return true;
    }
    if (b->axis_name) {
        snprintf(out, size, "(%f,%f)%s", b->low, b->high, b->axis_name);
        return true;
    }
    return false;
}

// key_code is cleared first, so an unknown key name ends at 0 and matches no key. An axis is
// opened only when none is open yet, so calling this again does not open a second one.
void resolve_binding(Binding* b, const InputOps* input) {
    b->key_code = 0;
    if (b->key_name) {
        int code = 0;
        if (input->key_code(input->self, b->key_name, &code)) b->key_code = code;
    } else if (b->axis_name && !b->axis) {
        b->axis = input->open_axis(input->self, b->axis_name);
    }
}

// Only the open axis is closed; the names stay, so resolve_binding can open it again.
void release_binding(Binding* b, const InputOps* input) {
    if (b->axis) input->close_axis(input->self, b->axis);
    b->axis = nullptr;
}

// Puts the reading on the calibrated travel and clamps it to 0..1. With low 0.1, high 0.9 and
// reading 16384: 0.5 scaled, then (0.5-0.1)/0.8 = 0.5. If low > high the span is negative, so a
// reversed axis still rises from 0 at low to 1 at high.
float axis_to_value(int reading, float low, float high) {
    float span = high - low;
    if (span == 0) return 0;  // a degenerate calibration never drives the control
    float v = (reading * AXIS_SCALE - low) / span;
    if (!(v > 0)) return 0;  // also catches NaN from a damaged file
    return v < 1 ? v : 1;
}

// Without an open axis this gives 0; a key binding's value comes from HeldKeys instead.
float binding_value(const Binding* b, const InputOps* input) {
    if (!b->axis) return 0;
    return axis_to_value(input->read_axis(input->self, b->axis), b->low, b->high);
}

// ---- held keys and control channels ------------------------------------------

void held_keys_event(HeldKeys* held, const Binding bindings[BINDING_COUNT], int code, bool pressed) {
    // Every binding with this code follows the key, so a key bound to two controls drives both.
    // Code 0 never matches because unresolved bindings hold 0.
    for (int i = 0; i < BINDING_COUNT; i++)
        if (bindings[i].key_code != 0 && bindings[i].key_code == code) held->value[i] = pressed ? 1 : 0;
}

// One binding's part in a channel: its value times scale is added to that channel.
struct ChannelFeed {
    int binding;
    int channel;
    float scale;
};
// Channel 0 is positive to the left: the orbit camera turns with it as it
// stands; the bike takes it through the player's steering preference.
static const ChannelFeed CHANNEL_FEEDS[RIDING_BINDING_COUNT] = {
    {BIND_LEFT, CHANNEL_STEER, +1},           {BIND_RIGHT, CHANNEL_STEER, -1},
    {BIND_THROTTLE, CHANNEL_THROTTLE, +1},    {BIND_FRONT_BRAKE, CHANNEL_FRONT_BRAKE, +1},
    {BIND_REAR_BRAKE, CHANNEL_REAR_BRAKE, +1}, {BIND_UPSHIFT, CHANNEL_SHIFT, +1},
    {BIND_DOWNSHIFT, CHANNEL_SHIFT, -1},      {BIND_CLUTCH, CHANNEL_CLUTCH, +1},
    {BIND_DAB, CHANNEL_DAB, +1},              {BIND_BACK_UP, CHANNEL_BACK_UP, +1},
    {BIND_LEAN_FORWARD, CHANNEL_LEAN, -1},    {BIND_LEAN_BACKWARD, CHANNEL_LEAN, +1},
};

// Channels start at 0 and each feed adds to one, so paired bindings cancel. Left and Right both
// held give steer +1-1 = 0; Lean Forward alone gives lean -1. A binding with an open axis uses the
// axis value and ignores its held key. Sums are not clamped.
void fill_controls(const Binding bindings[BINDING_COUNT], const HeldKeys* held, const InputOps* input,
                   float controls[CHANNEL_COUNT]) {
    for (int c = 0; c < CHANNEL_COUNT; c++) controls[c] = 0;
    for (const ChannelFeed& f : CHANNEL_FEEDS) {
        const Binding* b = &bindings[f.binding];
        float value = b->axis ? binding_value(b, input) : held->value[f.binding];
        controls[f.channel] += value * f.scale;
    }
}

// ---- control capture ------------------------------------------------------

bool capture_running(const ControlCapture* c) { return c->binding != nullptr; }

static bool debug_output() { return render_options().debug_level >= 1; }

// Watches every axis the input reports so the next control the player moves can be bound to b. A
// capture already running is cancelled first. Axes with no name or that fail to open are skipped,
// and ones past CAPTURE_MAX_AXES are closed again. last_change_time starts at now, so nothing
// binds before the settle time has passed.
void start_capture(ControlCapture* c, Binding* b, double game_time, const InputOps* input) {
    assert(b);
    if (capture_running(c)) cancel_capture(c, input);
    c->binding = b;
    c->pending_code = 0;
    c->pending_time = 0;
    c->last_change_time = game_time;
    c->axis_count = 0;
    if (debug_output()) log("Watching pots\n");
    int n = input->axis_count(input->self);
    for (int i = 0; i < n; i++) {
        const char* name = input->axis_name(input->self, i);
        Axis* axis = name ? input->open_axis(input->self, name) : nullptr;
        if (debug_output()) log("\t%s %s\n", name ? name : "", axis ? "Ok" : "Failed");
        if (!axis) continue;
        if (c->axis_count == CAPTURE_MAX_AXES) {  // more than any real desk holds
            input->close_axis(input->self, axis);
            continue;
        }
        CaptureAxis* a = &c->axes[c->axis_count++];
        a->name = name;
        a->axis = axis;
        // The reading at the start is taken as the axis's rest; extreme then records the farthest
        // point reached from it.
        a->rest = input->read_axis(input->self, axis) * AXIS_SCALE;
        a->extreme = a->rest;
    }
}

// Only the first nonzero key of a capture is kept; later keys are ignored until it binds or the
// capture ends.
void capture_key(ControlCapture* c, int code, double game_time) {
    if (!capture_running(c) || c->pending_code != 0 || code == 0) return;
    c->pending_code = code;
    c->pending_time = game_time;
}

// Closes the watched axes except `keep` (handed to the binding).
static void end_capture(ControlCapture* c, const InputOps* input, Axis* keep) {
    for (int i = 0; i < c->axis_count; i++)
        if (c->axes[i].axis != keep) input->close_axis(input->self, c->axes[i].axis);
    // Clearing binding is what makes capture_running false.
    c->axis_count = 0;
    c->binding = nullptr;
    c->pending_code = 0;
    if (debug_output()) log("Done watching pots\n");
}

// Each tick moves an axis's extreme when its reading goes farther from rest, and that restarts the
// settle timer. Once no axis has gone farther for CAPTURE_SETTLE_TIME, the first watched axis with
// travel over 0.5 binds. It takes a calibration 1/16 in from each end: rest 0 and extreme 0.8 give
// low 0.05 and high 0.75. An axis is checked before the pending key. Returns true on the tick that
// binds.
bool capture_tick(ControlCapture* c, double game_time, const InputOps* input) {
    if (!capture_running(c)) return false;
    for (int i = 0; i < c->axis_count; i++) {
        CaptureAxis* a = &c->axes[i];
        float v = input->read_axis(input->self, a->axis) * AXIS_SCALE;
        if (fabsf(a->rest - v) > fabsf(a->rest - a->extreme)) {
            a->extreme = v;
            c->last_change_time = game_time;
        }
    }
    Binding* b = c->binding;
    if (game_time - c->last_change_time > CAPTURE_SETTLE_TIME) {
        for (int i = 0; i < c->axis_count; i++) {
            CaptureAxis* a = &c->axes[i];
            float travel = a->extreme - a->rest;
            // Travel of half the scaled range or less is not counted, so small drift or a brushed
            // stick does not bind.
            if (fabsf(travel) <= 0.5f) continue;
            // The old axis is closed before binding_clear drops its pointer.
            release_binding(b, input);
            binding_clear(b);
            b->axis_name = a->name;
            b->axis = a->axis;
            b->low = a->rest + travel / 16;
            b->high = a->rest + 15 * travel / 16;
            // The winning axis stays open because the binding now owns it; the other watched axes
            // are closed.
            end_capture(c, input, a->axis);
            return true;
        }
    }
    // A key binds CAPTURE_SETTLE_TIME after it was pressed, whatever the axes are doing, unless an
    // axis bound first.
    if (c->pending_code != 0 && game_time - c->pending_time > CAPTURE_SETTLE_TIME) {
        release_binding(b, input);
        binding_clear(b);
        b->key_code = c->pending_code;
        // key_code is set straight from the captured code, so the binding needs no resolve_binding
        // call to work.
        b->key_name = input->key_name(input->self, c->pending_code);
        end_capture(c, input, nullptr);
        return true;
    }
    return false;
}

void cancel_capture(ControlCapture* c, const InputOps* input) {
    if (!capture_running(c)) return;
    end_capture(c, input, nullptr);
}
