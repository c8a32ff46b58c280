/*
 * Turns a rider's history of packed states into the state shown at a display tick.
 * replay_display_tick picks that tick, 127 ticks behind when watching online without a rider here.
 * replay_shown_state finds the history entries on either side of it and blends them field by field
 * with packed_state_interpolate, reaching at most 64 ticks past the newer entry. replay_show_rider
 * then hands the blend and both entries to the rider. Packed fields are little-endian unsigned
 * integers scaled from 0..1.
 */
#include "net/replayed_rider.h"

#include <math.h>

#include <algorithm>

#include "sim/replay.h"
#include "sim/state_history.h"

static constexpr int MAX_EXTRAPOLATION = 64;  // ticks past the newest entry
static constexpr int WATCHING_DELAY = 127;    // ticks behind an online race without a rider here
static constexpr double MAX24 = 16777215.0;

static uint32_t get16(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8; }
static uint32_t get24(const uint8_t* p) { return get16(p) | (uint32_t)p[2] << 16; }
static void put16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
static void put24(uint8_t* p, uint32_t v) {
    put16(p, v);
    p[2] = (uint8_t)(v >> 16);
}

// Adds 0.5 and rounds down a value of 0..1 scaled to 0..max.
static uint32_t quantise_unit(double unit, double max) {
    // Negatives and NaN give 0, and 1 and above give max, so the cast never overflows; for example
    // 0.5 with max 255 gives floor(128.0) = 128.
    if (!(unit > 0)) return 0;  // NaN too
    if (unit >= 1) return (uint32_t)max;
    return (uint32_t)std::min(floor(unit * max + 0.5), max);
}
static double mix(double a, double b, double f) { return a + f * (b - a); }

// Each 16-bit component maps 0..65535 to -1..1. A negative dot product flips the older quaternion
// so the blend takes the short way round. The result is renormalised, and a zero-length blend
// falls back to 1,0,0,0.
static void interpolate_quaternion(const uint8_t* older, const uint8_t* newer, double f, uint8_t* out) {
    double a[4], b[4], q[4], dot = 0;
    for (int i = 0; i < 4; i++) {
        a[i] = get16(older + 2 * i) / 65535.0 * 2 - 1;
        b[i] = get16(newer + 2 * i) / 65535.0 * 2 - 1;
        dot += a[i] * b[i];
    }
    double length = 0;
    for (int i = 0; i < 4; i++) {
        q[i] = mix(dot < 0 ? -a[i] : a[i], b[i], f);
        length += q[i] * q[i];
    }
    length = sqrt(length);
    for (int i = 0; i < 4; i++) {
        const double unit = length > 0 ? q[i] / length : (i == 0 ? 1 : 0);
        put16(out + 2 * i, quantise_unit((unit + 1) / 2, 65535));
    }
}

PackedRiderState packed_state_interpolate(const PackedRiderState* older, const PackedRiderState* newer, double f) {
    const uint8_t* a = older->bytes;
    const uint8_t* b = newer->bytes;
    PackedRiderState s;
    uint8_t* out = s.bytes;
    // Positions and the other fields may extrapolate with f above 1, but rotations stop at the
    // newer entry.
    const double turn = std::min(f, 1.0);
    for (int i = 0; i < 3; i++) {
        const int at = PACKED_FRAME_POSITION + 3 * i;
        put24(out + at, quantise_unit(mix(get24(a + at) / MAX24, get24(b + at) / MAX24, f), MAX24));
    }
    interpolate_quaternion(a + PACKED_FRAME_QUATERNION, b + PACKED_FRAME_QUATERNION, turn, out + PACKED_FRAME_QUATERNION);
    interpolate_quaternion(a + PACKED_RIDER_QUATERNION, b + PACKED_RIDER_QUATERNION, turn, out + PACKED_RIDER_QUATERNION);
    for (int at : {(int)PACKED_STEERING, (int)PACKED_SWINGARM, (int)PACKED_FORK})
        out[at] = (uint8_t)quantise_unit(mix(a[at] / 255.0, b[at] / 255.0, f), 255);
    for (int at : {(int)PACKED_RIDER_OFFSET, PACKED_RIDER_OFFSET + 2, PACKED_RIDER_OFFSET + 4, (int)PACKED_ENGINE_SPEED})
        put16(out + at, quantise_unit(mix(get16(a + at) / 65535.0, get16(b + at) / 65535.0, f), 65535));
    for (int i = 0; i < 2; i++) {
        // The wheels turn the short way round through the wrap.
        const int at = PACKED_WHEEL_ANGLES + i;
        double x = a[at] / 255.0, y = b[at] / 255.0;
        // For example, x 0.9 and y 0.05 make x -0.1; halfway gives -0.025, which wraps to 0.975.
        if (x - 0.125 > y) x -= 1;
        else if (y > x + 0.875) y -= 1;
        double w = mix(x, y, f);
        if (w < 0) w += 1;
        out[at] = (uint8_t)quantise_unit(w, 255);
    }
    // Controls are not blended; the older entry's byte is kept.
    out[PACKED_CONTROLS] = a[PACKED_CONTROLS];
    out[PACKED_SWINGARM] &= 0xfe;  // an interpolated state carries no integrity bit
    return s;
}

int32_t replay_display_tick(int32_t now, bool is_watching_online) {
    const int32_t delay = is_watching_online ? WATCHING_DELAY : 0;
    // Clamped at 0 so early ticks never go negative: watching with now 100 gives 0, and now 300
    // gives 173.
    return now > delay ? now - delay : 0;
}

bool replay_shown_state(const StateHistory* h, int32_t display_tick, bool is_version4, PackedRiderState* shown,
                        int* older, int* newer) {
    if (!bracket(h, display_tick, older, newer)) return false;
    const state_history_entry& a = h->entry[*older];
    const state_history_entry& b = h->entry[*newer];
    *shown = a.state;
    // The older state is shown unchanged when both entries share a tick, when the older one
    // already reaches the display tick, or in version-4 mode.
    if (a.tick == b.tick || a.tick >= display_tick || is_version4) return true;
    // With older tick 100, newer 104 and display 110, until is 110 and f is 2.5. With display 200,
    // until is capped at 168 and f is 17.
    const int64_t until = std::min<int64_t>(display_tick, (int64_t)b.tick + MAX_EXTRAPOLATION);
    const double f = (double)(until - a.tick) / ((double)b.tick - a.tick);
    if (f != 0) *shown = packed_state_interpolate(&a.state, &b.state, f);
    return true;
}

bool replay_show_rider(Rider* r, const StateHistory* h, int32_t display_tick, const packed_state_ranges* ranges,
                       const ground_ops* ground, bool is_version4) {
    PackedRiderState shown;
    int older, newer;
    if (!replay_shown_state(h, display_tick, is_version4, &shown, &older, &newer)) return false;
    // The tick gap between the entries goes into the snapshot clamped to 1..2^20, so a zero or
    // huge gap stays in range.
    const int64_t distance = (int64_t)h->entry[newer].tick - h->entry[older].tick;
    const rider_snapshot snapshot = {&shown, &h->entry[older].state, &h->entry[newer].state,
                                     (int)std::clamp<int64_t>(distance, 1, 1 << 20)};
    rider_apply_snapshot(r, &snapshot, ranges, ground);
    return true;
}
