// The natives of "rw". Every argument is checked here before the game's
// table sees it: slots and indices in range, finite numbers where a place or
// size is set, names that stay inside the game data. Numbers default to 0,
// strings to "", and a failure gives the native's failure value.
#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <duktape.h>

#include "base/messages.h"
#include "base/ticks.h"
#include "script/script_host.h"
#include "sim/slots.h"

// Finds the host from the heap's memory functions, so the Duktape heap must have been created with
// the ScriptHost as the udata of its allocator; every native below reaches the game through this
// pointer.
static ScriptHost* host_of(duk_context* ctx) {
    duk_memory_functions f;
    duk_get_memory_functions(ctx, &f);
    return (ScriptHost*)f.udata;
}

// An argument that is missing or not a number reads 0, and one that is not a string reads "", so
// the checks below never see undefined.
static double num(duk_context* ctx, int i) { return duk_get_number_default(ctx, i, 0); }
static const char* str(duk_context* ctx, int i) { return duk_get_string_default(ctx, i, ""); }

// A whole index 0 <= v < limit (fractions drop); false for anything else.
static bool index_arg(duk_context* ctx, int i, int limit, int* out) {
    // Any NaN fails both comparisons and is refused, and a limit of 0 or less refuses every value;
    // e.g. 2.7 with limit 3 gives 2, and 3.0 is refused.
    const double v = num(ctx, i);
    if (!(v >= 0 && v < limit)) return false;
    *out = (int)v;
    return true;
}

// Rider slots are 0 .. RIDER_SLOTS - 1; this checks only the range, while present_slot also asks
// the game whether the slot holds a rider.
static bool slot_arg(duk_context* ctx, int i, int* slot) { return index_arg(ctx, i, RIDER_SLOTS, slot); }

// One infinite or NaN element makes the whole vector fail, so a native never passes a part-checked
// place or rotation to the game.
static bool all_finite(const double* v, int n) {
    for (int i = 0; i < n; i++)
        if (!isfinite(v[i])) return false;
    return true;
}

// Array elements 0..n-1 as numbers; a missing element (or no array) reads 0.
static void read_array(duk_context* ctx, int i, double* out, int n) {
    // Every out element is set first, so the caller always gets n numbers; e.g. [1, "a"] read with
    // n = 3 gives 1, 0, 0.
    const bool is_object = duk_is_object(ctx, i);
    for (int k = 0; k < n; k++) {
        out[k] = 0;
        if (!is_object) continue;
        duk_get_prop_index(ctx, i, (duk_uarridx_t)k);
        out[k] = duk_get_number_default(ctx, -1, 0);
        duk_pop(ctx);
    }
}

// When the argument is not an object nothing is written, and callers still report success, so a
// script passing a number gets 1 back with no data.
static void write_array(duk_context* ctx, int i, const double* v, int n) {
    if (!duk_is_object(ctx, i)) return;
    for (int k = 0; k < n; k++) {
        duk_push_number(ctx, v[k]);
        duk_put_prop_index(ctx, i, (duk_uarridx_t)k);
    }
}

// A file name that stays inside the game data (a data name "@..." or one
// relative to the track): not empty, not absolute, no ".." part, no
// backslash or drive, not over 255 characters.
static bool is_data_name(const char* name) {
    // One leading '@' is dropped before the checks, so the length limit applies to the rest, and
    // "@@x" fails the second '@' test below.
    if (name[0] == '@') name++;
    const size_t n = strlen(name);
    if (n == 0 || n > 255 || name[0] == '/' || name[0] == '~' || name[0] == '@') return false;
    // A backslash or a colon anywhere is refused, which covers drive letters such as "c:x" as well
    // as Windows separators.
    if (strchr(name, '\\') || strchr(name, ':')) return false;
    // A ".." counts only as a whole path part: "a/../b" and "a/.." are refused, while "a..b" and
    // "x/..y" pass.
    for (const char* p = name; (p = strstr(p, "..")); p++)
        if ((p == name || p[-1] == '/') && (p[2] == 0 || p[2] == '/')) return false;
    return true;
}

// Pushes the native's one result; returning 1 tells Duktape that the value on top of the stack is
// the return value.
static duk_ret_t push_int(duk_context* ctx, double v) {
    duk_push_number(ctx, v);
    return 1;
}

#define GAME(h) (h)->game
// Each call into the game's table is guarded by HAS, so an entry the game leaves null makes the
// native return its failure value instead of calling through null.
#define HAS(h, entry) ((h)->game.entry != nullptr)

// Messages and online races.
static duk_ret_t n_message(duk_context* ctx) {
    // The text is passed on without a length check.
    show_message(str(ctx, 0));
    return 0;
}

static duk_ret_t n_broadcast_script_message(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    // Nothing is sent unless the host allows broadcasting and the game has a sender; the native
    // returns undefined either way.
    if (!script_host_may_broadcast(h) || !HAS(h, send_script_message)) return 0;
    // With no race_id entry the message carries race 0.
    const int race_id = HAS(h, race_id) ? GAME(h).race_id(GAME(h).self) : 0;
    char text[160];
    // At most 128 characters of the script's text are kept; with up to 11 characters for the id
    // and a space, the line fits the 160-byte buffer, e.g. "7 hello".
    snprintf(text, sizeof text, "%d %.128s", race_id, str(ctx, 0));
    GAME(h).send_script_message(GAME(h).self, text);
    return 0;
}

// Textures.
static duk_ret_t n_read_texture(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    const char* name = str(ctx, 0);
    // A name outside the game data, or no reader, gives 0; otherwise the game's own result is
    // returned unchanged.
    if (!is_data_name(name) || !HAS(h, read_texture)) return push_int(ctx, 0);
    return push_int(ctx, GAME(h).read_texture(GAME(h).self, name));
}

static bool texture_id_arg(duk_context* ctx, int i, int* tid) {
    // Texture ids are 1 .. 1e9 with fractions dropped; 0, negatives and NaN are refused, so 0 is
    // free to mean failure.
    const double v = num(ctx, i);
    if (!(v >= 1 && v < 1e9)) return false;
    *tid = (int)v;
    return true;
}

static duk_ret_t n_begin_custom_frame(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    int tid;
    if (!texture_id_arg(ctx, 0, &tid) || !HAS(h, begin_custom_frame)) return push_int(ctx, 0);
    return push_int(ctx, GAME(h).begin_custom_frame(GAME(h).self, tid));
}

static duk_ret_t n_end_custom_frame(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    int tid;
    if (!texture_id_arg(ctx, 0, &tid) || !HAS(h, end_custom_frame)) return push_int(ctx, 0);
    return push_int(ctx, GAME(h).end_custom_frame(GAME(h).self, tid));
}

static double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Both rectangles are kept inside the texture: corners clamp to 0..1 and
// the size shrinks to what fits at both places.
static duk_ret_t n_paste_custom_frame(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    int tid, frame;
    double r[6];
    // All six numbers are read before any check, so a non-finite one fails the call even when the
    // texture id is bad too.
    for (int i = 0; i < 6; i++) r[i] = num(ctx, 2 + i);
    if (!texture_id_arg(ctx, 0, &tid) || !index_arg(ctx, 1, 1 << 20, &frame) || !all_finite(r, 6) ||
        !HAS(h, paste_custom_frame))
        return push_int(ctx, 0);
    // From the clamping below, r[0], r[1] and r[2], r[3] are two corners and r[4], r[5] the width
    // and height shared by both rectangles.
    for (int i = 0; i < 4; i++) r[i] = clamp01(r[i]);
    // The width may not run past 1 from either corner: e.g. r[0] = 0.8, r[2] = 0.5, r[4] = 0.6
    // gives min(0.6, min(0.2, 0.5)) = 0.2.
    r[4] = fmin(clamp01(r[4]), fmin(1 - r[0], 1 - r[2]));
    r[5] = fmin(clamp01(r[5]), fmin(1 - r[1], 1 - r[3]));
    return push_int(ctx, GAME(h).paste_custom_frame(GAME(h).self, tid, frame, r));
}

// The race.
static duk_ret_t n_get_max_slots(duk_context* ctx) { return push_int(ctx, RIDER_SLOTS); }

// Needs both entries, so a zero count keeps running_entry from calling a missing entry; a count
// from the game outside 0 .. RIDER_SLOTS is clamped, e.g. -3 reads 0.
static int running_count(ScriptHost* h) {
    if (!HAS(h, running_count) || !HAS(h, running_entry)) return 0;
    const int n = GAME(h).running_count(GAME(h).self);
    // The clamp also bounds the indices scripts may pass to running_entry.
    return n < 0 ? 0 : n > RIDER_SLOTS ? RIDER_SLOTS : n;
}

static duk_ret_t n_get_running_count(duk_context* ctx) { return push_int(ctx, running_count(host_of(ctx))); }

// Which of slot, position and standings tick.
static bool running_entry(duk_context* ctx, int* slot, int* position, int* tick) {
    ScriptHost* h = host_of(ctx);
    int i;
    // Index i is bounded by running_count, which is 0 whenever running_entry is missing, so the
    // call below only happens when the entry exists.
    if (!index_arg(ctx, 0, running_count(h), &i)) return false;
    GAME(h).running_entry(GAME(h).self, i, slot, position, tick);
    return true;
}

// Outside the running order there is no rider: -1, never a real slot.
static duk_ret_t n_get_running_order_slot(duk_context* ctx) {
    int slot, position, tick;
    // A failed lookup leaves slot unset, so the ternary reads it only after success.
    return push_int(ctx, running_entry(ctx, &slot, &position, &tick) ? slot : -1);
}

static duk_ret_t n_get_running_order_position(duk_context* ctx) {
    int slot, position, tick;
    // Position and time give 0 outside the running order, where slot gives -1.
    return push_int(ctx, running_entry(ctx, &slot, &position, &tick) ? position : 0);
}

static duk_ret_t n_get_running_order_time(duk_context* ctx) {
    int slot, position, tick;
    return push_int(ctx, running_entry(ctx, &slot, &position, &tick) ? tick : 0);
}

static bool present_slot(duk_context* ctx, int i, int* slot) {
    ScriptHost* h = host_of(ctx);
    // Short-circuit order matters: the game's presence test only ever sees a slot already known to
    // be in range.
    return slot_arg(ctx, i, slot) && HAS(h, is_rider_present) && GAME(h).is_rider_present(GAME(h).self, *slot);
}

static duk_ret_t n_get_rider_down(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    int slot;
    if (!present_slot(ctx, 0, &slot) || !HAS(h, is_rider_down)) return push_int(ctx, 0);
    // The game's answer is turned into 0 or 1 for the script.
    return push_int(ctx, GAME(h).is_rider_down(GAME(h).self, slot) ? 1 : 0);
}

// TICK is the length of one tick in seconds, the same factor get_timing and get_gate_drop_time
// multiply ticks by.
static duk_ret_t n_get_seconds_per_tic(duk_context* ctx) { return push_int(ctx, TICK); }

static void lap_lengths(ScriptHost* h, int* first, int* normal) {
    *first = *normal = 0;
    if (HAS(h, lap_lengths)) GAME(h).lap_lengths(GAME(h).self, first, normal);
}

static duk_ret_t n_get_first_lap_length(duk_context* ctx) {
    int first, normal;
    lap_lengths(host_of(ctx), &first, &normal);
    return push_int(ctx, first);
}

static duk_ret_t n_get_normal_lap_length(duk_context* ctx) {
    int first, normal;
    lap_lengths(host_of(ctx), &first, &normal);
    return push_int(ctx, normal);
}

static int timing_position(ScriptHost* h, int slot) {
    // -1 when the game has no timing entry, the same value get_timing_position gives for an absent
    // rider.
    return HAS(h, timing_position) ? GAME(h).timing_position(GAME(h).self, slot) : -1;
}

static duk_ret_t n_get_timing_position(duk_context* ctx) {
    int slot;
    if (!present_slot(ctx, 0, &slot)) return push_int(ctx, -1);
    return push_int(ctx, timing_position(host_of(ctx), slot));
}

static duk_ret_t n_get_timing(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    int slot, index;
    if (!present_slot(ctx, 0, &slot)) return push_int(ctx, -1);
    // The timing position is used as the count of passages recorded for the slot, so index must
    // lie in 0 .. made - 1.
    const int made = timing_position(h, slot);
    // Failure gives -TICK, i.e. tick -1 in seconds, so a script can tell it from any real passage
    // time of 0 or more.
    if (made <= 0 || !index_arg(ctx, 1, made, &index) || !HAS(h, passage_tick)) return push_int(ctx, -TICK);
    // The passage is stored in ticks and returned in seconds.
    return push_int(ctx, GAME(h).passage_tick(GAME(h).self, slot, index) * TICK);
}

static duk_ret_t n_gate_from_timing_position(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    int first, normal, index;
    lap_lengths(h, &first, &normal);
    // Any whole index up to 1e9 is accepted here; the lap mapping below brings it back into the
    // lap's steps.
    if (!index_arg(ctx, 0, 1000000000, &index) || !HAS(h, lap_step) || !HAS(h, lap_step_count))
        return push_int(ctx, -1);
    int at = 0;
    // The first lap is taken as is and later laps wrap on the normal lap length: with first 12 and
    // normal 10, index 27 gives 12 + 15 % 10 = 17; with no normal lap every index maps to step 0.
    if (normal > 0) at = index < first ? index : first + (index - first) % normal;
    // A mapped step past the game's step list gives -1.
    if (at >= GAME(h).lap_step_count(GAME(h).self)) return push_int(ctx, -1);
    int gate = GAME(h).lap_step(GAME(h).self, at);
    // A step value above 99999 has 100000 taken off before it is returned.
    if (gate > 99999) gate -= 100000;
    return push_int(ctx, gate);
}

static duk_ret_t rider_text(duk_context* ctx, int which) {
    ScriptHost* h = host_of(ctx);
    int slot;
    const char* text = nullptr;
    if (present_slot(ctx, 0, &slot) && HAS(h, rider_text)) text = GAME(h).rider_text(GAME(h).self, slot, which);
    // A null text from the game, or no rider, becomes "" so scripts always get a string.
    duk_push_string(ctx, text ? text : "");
    return 1;
}

static duk_ret_t n_get_rider_number(duk_context* ctx) { return rider_text(ctx, SCRIPT_RIDER_NUMBER); }
static duk_ret_t n_get_rider_name(duk_context* ctx) { return rider_text(ctx, SCRIPT_RIDER_NAME); }
static duk_ret_t n_get_bike_model(duk_context* ctx) { return rider_text(ctx, SCRIPT_RIDER_BIKE); }

static duk_ret_t n_get_elevation(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    const double x = num(ctx, 0), z = num(ctx, 1);
    // Both coordinates must be finite; otherwise, or with no entry, the result is 0.
    if (!isfinite(x) || !isfinite(z) || !HAS(h, elevation)) return push_int(ctx, 0);
    return push_int(ctx, GAME(h).elevation(GAME(h).self, x, z));
}

static duk_ret_t n_get_tile_number(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    const double x = num(ctx, 0), z = num(ctx, 1);
    if (!isfinite(x) || !isfinite(z) || !HAS(h, tile_number)) return push_int(ctx, 0);
    return push_int(ctx, GAME(h).tile_number(GAME(h).self, x, z));
}

static duk_ret_t bike_frame(duk_context* ctx, bool is_velocity) {
    ScriptHost* h = host_of(ctx);
    int slot;
    double position[3], velocity[3];
    // The game fills both vectors in one call and may refuse, e.g. for a rider it has no frame
    // for; only then does the native return 0.
    if (!present_slot(ctx, 0, &slot) || !HAS(h, bike_frame) ||
        !GAME(h).bike_frame(GAME(h).self, slot, position, velocity))
        return push_int(ctx, 0);
    // Only one vector goes to the script's array, chosen by the caller's flag.
    write_array(ctx, 1, is_velocity ? velocity : position, 3);
    return push_int(ctx, 1);
}

static duk_ret_t n_get_position_(duk_context* ctx) { return bike_frame(ctx, false); }
static duk_ret_t n_get_velocity_(duk_context* ctx) { return bike_frame(ctx, true); }

static duk_ret_t n_get_finish_laps(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    return push_int(ctx, HAS(h, finish_laps) ? GAME(h).finish_laps(GAME(h).self) : 0);
}

static duk_ret_t n_get_finish_time(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    return push_int(ctx, HAS(h, finish_seconds) ? GAME(h).finish_seconds(GAME(h).self) : 0);
}

static duk_ret_t n_get_gate_drop_time(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    // -1 when the game cannot tell the time or the drop.
    if (!HAS(h, now_tick) || !HAS(h, gate_drop_tick)) return push_int(ctx, -1);
    const int drop = GAME(h).gate_drop_tick(GAME(h).self);
    // Before the gate drops the drop time is not given away: the result stays -1 until now reaches
    // the drop tick.
    if (GAME(h).now_tick(GAME(h).self) < drop) return push_int(ctx, -1);
    return push_int(ctx, drop * TICK);
}

static duk_ret_t n_get_player_slot(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    return push_int(ctx, HAS(h, player_slot) ? GAME(h).player_slot(GAME(h).self) : -1);
}

// Statues.
static bool statue_arg(duk_context* ctx, int i, int* statue) {
    ScriptHost* h = host_of(ctx);
    // The statue count is asked on each call, so indices follow statues added while loading.
    return HAS(h, statue_count) && index_arg(ctx, i, GAME(h).statue_count(GAME(h).self), statue);
}

static bool billboard_arg(duk_context* ctx, int i, int* billboard) {
    ScriptHost* h = host_of(ctx);
    return HAS(h, billboard_count) && index_arg(ctx, i, GAME(h).billboard_count(GAME(h).self), billboard);
}

static duk_ret_t n_pose_statue(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    int statue, bones;
    if (!statue_arg(ctx, 0, &statue) || !HAS(h, pose_statue)) return push_int(ctx, 0);
    const double b = num(ctx, 1);
    // A bone count of 1 .. POSE_MAX_BONES (fractions drop) keeps every read below inside the
    // fixed-size local arrays.
    if (!(b >= 1 && b <= (double)POSE_MAX_BONES)) return push_int(ctx, 0);
    bones = (int)b;
    double rest[POSE_MAX_BONES * 3], centres[POSE_MAX_BONES * 3], rotations[POSE_MAX_BONES * 9];
    // Each bone has a 3-vector rest point and centre and a 9-element rotation; missing elements
    // read 0 and then pass the finite check.
    read_array(ctx, 2, rest, bones * 3);
    read_array(ctx, 3, centres, bones * 3);
    read_array(ctx, 4, rotations, bones * 9);
    if (!all_finite(rest, bones * 3) || !all_finite(centres, bones * 3) || !all_finite(rotations, bones * 9))
        return push_int(ctx, 0);
    float r[POSE_MAX_BONES * 3], c[POSE_MAX_BONES * 3], m[POSE_MAX_BONES * 9];
    // Values are checked as doubles, then narrowed to the floats the game takes.
    for (int i = 0; i < bones * 3; i++) r[i] = (float)rest[i], c[i] = (float)centres[i];
    for (int i = 0; i < bones * 9; i++) m[i] = (float)rotations[i];
    return push_int(ctx, GAME(h).pose_statue(GAME(h).self, statue, bones, r, c, m));
}

static duk_ret_t n_create_pose_sequence(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    int frames, bones;
    // Frames and bones are each 0 .. POSE_MAX_CELLS, and the number of sequences is capped at
    // POSE_MAX_SEQUENCES.
    if (h->sequences.size() >= POSE_MAX_SEQUENCES || !index_arg(ctx, 0, POSE_MAX_CELLS + 1, &frames) ||
        !index_arg(ctx, 1, POSE_MAX_CELLS + 1, &bones))
        return push_int(ctx, -1);
    size_t cells = 0;
    // Cells are counted over every existing sequence on each call, so the total cap covers all
    // sequences together.
    for (const PoseSequence& s : h->sequences) cells += (size_t)s.frames * s.bones;
    // Sequences are only added when they fit, so cells never exceeds POSE_MAX_TOTAL_CELLS and the
    // subtraction cannot wrap; e.g. 40 frames of 20 bones need 800 free cells.
    if ((size_t)frames * bones > POSE_MAX_TOTAL_CELLS - cells) return push_int(ctx, -1);
    PoseSequence seq;
    if (!pose_sequence_make(&seq, frames, bones)) return push_int(ctx, -1);
    h->sequences.push_back(std::move(seq));
    // The new sequence's index is its place in the host's list, which the shown code only ever
    // appends to.
    return push_int(ctx, (double)h->sequences.size() - 1);
}

static PoseSequence* sequence_arg(duk_context* ctx, int i) {
    ScriptHost* h = host_of(ctx);
    int seq;
    // Null when the index is outside the host's current list.
    return index_arg(ctx, i, (int)h->sequences.size(), &seq) ? &h->sequences[(size_t)seq] : nullptr;
}

static duk_ret_t n_set_pose_sequence_rest(duk_context* ctx) {
    PoseSequence* seq = sequence_arg(ctx, 0);
    int bone;
    if (!seq || !index_arg(ctx, 1, seq->bones, &bone)) return push_int(ctx, 0);
    double c[3];
    read_array(ctx, 2, c, 3);
    if (!all_finite(c, 3)) return push_int(ctx, 0);
    // Rest points are stored three floats per bone, independent of frame.
    for (int i = 0; i < 3; i++) seq->rest[(size_t)bone * 3 + i] = (float)c[i];
    return push_int(ctx, 1);
}

static duk_ret_t n_set_pose_sequence_frame(duk_context* ctx) {
    PoseSequence* seq = sequence_arg(ctx, 0);
    int frame, bone;
    if (!seq || !index_arg(ctx, 1, seq->frames, &frame) || !index_arg(ctx, 2, seq->bones, &bone))
        return push_int(ctx, 0);
    double c[3], r[9];
    read_array(ctx, 3, c, 3);
    read_array(ctx, 4, r, 9);
    if (!all_finite(c, 3) || !all_finite(r, 9)) return push_int(ctx, 0);
    // Cells run frame by frame, bones within a frame: frame 2, bone 1 of 4 bones is cell 9, its
    // centre at floats 27..29 and rotation at 81..89.
    const size_t cell = (size_t)frame * seq->bones + bone;
    for (int i = 0; i < 3; i++) seq->centres[cell * 3 + i] = (float)c[i];
    for (int i = 0; i < 9; i++) seq->rotations[cell * 9 + i] = (float)r[i];
    return push_int(ctx, 1);
}

static duk_ret_t n_pose_statue_from_sequence(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    int statue;
    const PoseSequence* seq = sequence_arg(ctx, 1);
    // A sequence may hold more bones than a statue pose takes; such a sequence is refused here
    // because the local arrays hold at most POSE_MAX_BONES.
    if (!statue_arg(ctx, 0, &statue) || !seq || seq->bones > POSE_MAX_BONES || !HAS(h, pose_statue))
        return push_int(ctx, 0);
    float centres[POSE_MAX_BONES * 3], rotations[POSE_MAX_BONES * 9];
    // Argument 2 is handed to pose_sequence_at unchecked, including a missing one read as 0.
    pose_sequence_at(seq, num(ctx, 2), centres, rotations);
    return push_int(ctx, GAME(h).pose_statue(GAME(h).self, statue, seq->bones, seq->rest.data(), centres, rotations));
}

static duk_ret_t n_move_statue(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    int statue;
    double v[4];
    for (int i = 0; i < 4; i++) v[i] = num(ctx, 1 + i);
    // The statue index and four numbers are all checked before the game is asked.
    if (!statue_arg(ctx, 0, &statue) || !all_finite(v, 4) || !HAS(h, move_statue)) return push_int(ctx, 0);
    return push_int(ctx, GAME(h).move_statue(GAME(h).self, statue, v[0], v[1], v[2], v[3]));
}

static duk_ret_t n_move_statue_absolute(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    int statue;
    double p[3], r[9];
    for (int i = 0; i < 3; i++) p[i] = num(ctx, 1 + i);
    // The 3 x 3 rotation comes from the array in argument 4, its missing elements reading 0.
    read_array(ctx, 4, r, 9);
    if (!statue_arg(ctx, 0, &statue) || !all_finite(p, 3) || !all_finite(r, 9) || !HAS(h, move_statue_absolute))
        return push_int(ctx, 0);
    return push_int(ctx, GAME(h).move_statue_absolute(GAME(h).self, statue, p, r));
}

// Billboards.
static duk_ret_t move_billboard(duk_context* ctx, bool is_above_ground) {
    ScriptHost* h = host_of(ctx);
    int billboard;
    double v[3];
    // Three numbers follow the billboard index; the flag alone separates the two natives that
    // share this body.
    for (int i = 0; i < 3; i++) v[i] = num(ctx, 1 + i);
    if (!billboard_arg(ctx, 0, &billboard) || !all_finite(v, 3) || !HAS(h, move_billboard))
        return push_int(ctx, 0);
    return push_int(ctx, GAME(h).move_billboard(GAME(h).self, billboard, v[0], v[1], v[2], is_above_ground));
}

static duk_ret_t n_move_billboard(duk_context* ctx) { return move_billboard(ctx, true); }
static duk_ret_t n_move_billboard_absolute(duk_context* ctx) { return move_billboard(ctx, false); }

static duk_ret_t n_size_billboard(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    int billboard;
    const double size = num(ctx, 1);
    // The size must be finite; its range is left to the game.
    if (!billboard_arg(ctx, 0, &billboard) || !isfinite(size) || !HAS(h, size_billboard)) return push_int(ctx, 0);
    return push_int(ctx, GAME(h).size_billboard(GAME(h).self, billboard, size));
}

// Each channel clamps to 0..1 (NaN reads 0) and becomes round(255 x value).
static duk_ret_t n_color_billboard(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    int billboard;
    if (!billboard_arg(ctx, 0, &billboard) || !HAS(h, color_billboard)) return push_int(ctx, 0);
    unsigned char rgba[4];
    for (int i = 0; i < 4; i++) {
        const double v = num(ctx, 1 + i);
        // E.g. 0.5 gives lround(127.5) = 128, and 2 gives 255.
        rgba[i] = (unsigned char)lround(255 * (v > 0 ? (v < 1 ? v : 1) : 0));
    }
    return push_int(ctx, GAME(h).color_billboard(GAME(h).self, billboard, rgba));
}

static duk_ret_t n_find_statue(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    const char* model = str(ctx, 0);
    const char* texture = str(ctx, 1);
    const double first = num(ctx, 2);
    // An empty model or texture skips the name check, so it can be left out of the search; the
    // first index must be below 1e9 and NaN is refused.
    if ((model[0] && !is_data_name(model)) || (texture[0] && !is_data_name(texture)) || !(first < 1e9) ||
        !HAS(h, find_statue))
        return push_int(ctx, -1);
    // A zero, negative or fractional start is brought down to a whole index of 0 or more.
    return push_int(ctx, GAME(h).find_statue(GAME(h).self, model, texture, first > 0 ? (int)first : 0));
}

static duk_ret_t n_add_statue(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    double v[4];
    for (int i = 0; i < 4; i++) v[i] = num(ctx, i);
    const char* model = str(ctx, 4);
    const char* texture = str(ctx, 5);
    // Statues can only be added while the host is loading, and both names must be present and stay
    // inside the game data.
    if (!h->is_loading || !all_finite(v, 4) || !is_data_name(model) || !is_data_name(texture) ||
        !HAS(h, add_statue))
        return push_int(ctx, -1);
    return push_int(ctx, GAME(h).add_statue(GAME(h).self, v[0], v[1], v[2], v[3], model, texture));
}

static duk_ret_t n_find_billboard(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    const char* texture = str(ctx, 0);
    const double first = num(ctx, 1);
    if ((texture[0] && !is_data_name(texture)) || !(first < 1e9) || !HAS(h, find_billboard))
        return push_int(ctx, -1);
    return push_int(ctx, GAME(h).find_billboard(GAME(h).self, texture, first > 0 ? (int)first : 0));
}

// "#rrggbb#name": a colour prefix before the texture's name.
static const char* billboard_texture_name(const char* texture) {
    // A name without the prefix is returned as it stands; with one, six hex digits and a second
    // '#' must follow, e.g. "#ff8800#sign" gives "sign".
    if (texture[0] != '#') return texture;
    for (int i = 1; i <= 6; i++)
        if (!isxdigit((unsigned char)texture[i])) return nullptr;
    // Null marks a malformed prefix, which add_billboard treats as failure.
    return texture[7] == '#' ? texture + 8 : nullptr;
}

static duk_ret_t n_add_billboard(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    double v[5];
    for (int i = 0; i < 5; i++) v[i] = num(ctx, i);
    const char* texture = str(ctx, 5);
    const char* name = billboard_texture_name(texture);
    // Only the name after any colour prefix is checked, while the full text with its prefix goes
    // to the game.
    if (!h->is_loading || !all_finite(v, 5) || !name || !is_data_name(name) || !HAS(h, add_billboard))
        return push_int(ctx, -1);
    return push_int(ctx, GAME(h).add_billboard(GAME(h).self, v[0], v[1], v[2], v[3], v[4], texture));
}

// Track sounds.
static duk_ret_t n_add_sound(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    const char* name = str(ctx, 0);
    // At most SCRIPT_MAX_SOUNDS sounds, each from a data name; a negative result from the loader
    // is failure.
    if (h->sounds.size() >= SCRIPT_MAX_SOUNDS || !is_data_name(name) || !HAS(h, load_sound))
        return push_int(ctx, -1);
    const int data = GAME(h).load_sound(GAME(h).self, name);
    if (data < 0) return push_int(ctx, -1);
    // Zero-initialised, so a new sound is neither playing nor looping and sits at the origin at
    // rest, with frequency and volume 1.
    ScriptSound s = {};
    s.data = data;
    s.frequency = 1;
    s.volume = 1;
    h->sounds.push_back(s);
    // The returned index is the sound's handle for every later sound native.
    return push_int(ctx, (double)h->sounds.size() - 1);
}

static ScriptSound* sound_arg(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    int i;
    // The handle is always argument 0 of the sound natives.
    return index_arg(ctx, 0, (int)h->sounds.size(), &i) ? &h->sounds[(size_t)i] : nullptr;
}

static duk_ret_t sound_changed(duk_context* ctx, const ScriptSound* s) {
    ScriptHost* h = host_of(ctx);
    // The host's copy is already changed when this runs, and the result is 1 even when the game
    // has no update entry.
    if (HAS(h, update_sound)) GAME(h).update_sound(GAME(h).self, s->data, s);
    return push_int(ctx, 1);
}

static duk_ret_t n_start_sound(duk_context* ctx) {
    ScriptSound* s = sound_arg(ctx);
    if (!s) return push_int(ctx, 0);
    s->is_playing = true;
    return sound_changed(ctx, s);
}

static duk_ret_t n_stop_sound(duk_context* ctx) {
    ScriptSound* s = sound_arg(ctx);
    if (!s) return push_int(ctx, 0);
    s->is_playing = false;
    return sound_changed(ctx, s);
}

static duk_ret_t n_set_sound_loop(duk_context* ctx) {
    ScriptSound* s = sound_arg(ctx);
    if (!s) return push_int(ctx, 0);
    // Any non-zero number turns looping on; a missing argument turns it off.
    s->is_looping = num(ctx, 1) != 0;
    return sound_changed(ctx, s);
}

static duk_ret_t n_set_sound_freq(duk_context* ctx) {
    ScriptSound* s = sound_arg(ctx);
    const double v = num(ctx, 1);
    // The frequency must be finite and 0 .. 1e6, else nothing changes and 0 is returned.
    if (!s || !isfinite(v) || v < 0 || v > 1e6) return push_int(ctx, 0);
    s->frequency = (float)v;
    return sound_changed(ctx, s);
}

static duk_ret_t n_set_sound_vol(duk_context* ctx) {
    ScriptSound* s = sound_arg(ctx);
    const double v = num(ctx, 1);
    if (!s || !isfinite(v)) return push_int(ctx, 0);
    // Volume is clamped to 0..1 rather than refused.
    s->volume = (float)clamp01(v);
    return sound_changed(ctx, s);
}

static duk_ret_t sound_vector(duk_context* ctx, bool is_velocity) {
    ScriptSound* s = sound_arg(ctx);
    double v[3];
    for (int i = 0; i < 3; i++) v[i] = num(ctx, 1 + i);
    // Each component must be finite and at most 1e9 in size before the stored vector changes.
    if (!s || !all_finite(v, 3) || fabs(v[0]) > 1e9 || fabs(v[1]) > 1e9 || fabs(v[2]) > 1e9) return push_int(ctx, 0);
    float* out = is_velocity ? s->velocity : s->position;
    for (int i = 0; i < 3; i++) out[i] = (float)v[i];
    return sound_changed(ctx, s);
}

static duk_ret_t n_set_sound_pos(duk_context* ctx) { return sound_vector(ctx, false); }
static duk_ret_t n_set_sound_vel(duk_context* ctx) { return sound_vector(ctx, true); }

// The camera and the tires.
static duk_ret_t n_get_camera_location(duk_context* ctx) {
    ScriptHost* h = host_of(ctx);
    double position[3], rotation[9];
    // 0 when the game has no camera or reports none, e.g. while no frame has a camera.
    if (!HAS(h, camera) || !GAME(h).camera(GAME(h).self, position, rotation)) return push_int(ctx, 0);
    write_array(ctx, 0, position, 3);
    // The position goes into argument 0 and the 3 x 3 rotation into argument 1.
    write_array(ctx, 1, rotation, 9);
    return push_int(ctx, 1);
}

static duk_ret_t contact_depth(duk_context* ctx, int wheel) {
    ScriptHost* h = host_of(ctx);
    int slot;
    if (!present_slot(ctx, 0, &slot) || !HAS(h, wheel_contact)) return push_int(ctx, 0);
    // The depth is the entry's own return value for the position reading, asked with no output
    // vector.
    return push_int(ctx, GAME(h).wheel_contact(GAME(h).self, slot, wheel, SCRIPT_CONTACT_POSITION, nullptr));
}

static duk_ret_t contact_reading(duk_context* ctx, int wheel, int reading) {
    ScriptHost* h = host_of(ctx);
    int slot;
    double out[3] = {0, 0, 0};
    if (!present_slot(ctx, 0, &slot) || !HAS(h, wheel_contact)) return push_int(ctx, 0);
    // Only a result above 0 counts as a contact; otherwise the array is left untouched and 0 is
    // returned.
    if (!(GAME(h).wheel_contact(GAME(h).self, slot, wheel, reading, out) > 0)) return push_int(ctx, 0);
    write_array(ctx, 1, out, 3);
    return push_int(ctx, 1);
}

static duk_ret_t n_get_front_contact_depth(duk_context* ctx) { return contact_depth(ctx, SCRIPT_FRONT_WHEEL); }
static duk_ret_t n_get_rear_contact_depth(duk_context* ctx) { return contact_depth(ctx, SCRIPT_REAR_WHEEL); }
static duk_ret_t n_get_front_contact_position(duk_context* ctx) {
    return contact_reading(ctx, SCRIPT_FRONT_WHEEL, SCRIPT_CONTACT_POSITION);
}
static duk_ret_t n_get_rear_contact_position(duk_context* ctx) {
    return contact_reading(ctx, SCRIPT_REAR_WHEEL, SCRIPT_CONTACT_POSITION);
}
static duk_ret_t n_get_front_contact_velocity(duk_context* ctx) {
    return contact_reading(ctx, SCRIPT_FRONT_WHEEL, SCRIPT_CONTACT_VELOCITY);
}
static duk_ret_t n_get_rear_contact_velocity(duk_context* ctx) {
    return contact_reading(ctx, SCRIPT_REAR_WHEEL, SCRIPT_CONTACT_VELOCITY);
}
static duk_ret_t n_get_front_contact_slip(duk_context* ctx) {
    return contact_reading(ctx, SCRIPT_FRONT_WHEEL, SCRIPT_CONTACT_SLIP);
}
static duk_ret_t n_get_rear_contact_slip(duk_context* ctx) {
    return contact_reading(ctx, SCRIPT_REAR_WHEEL, SCRIPT_CONTACT_SLIP);
}

// One native for the script: its name in the script, its C body and the fixed number of arguments
// Duktape passes.
struct native_entry {
    const char* name;
    duk_c_function fn;
    int args;
};

// Each name maps to the function n_ plus that name, so the table's names and the functions must
// match.
#define NATIVE(name, args) {#name, n_##name, args}
// With a fixed argument count Duktape pads missing arguments with undefined and drops extra ones,
// which is why num and str can read any index up to the count.
static const native_entry NATIVES[] = {
    NATIVE(message, 1),
    NATIVE(broadcast_script_message, 1),
    NATIVE(read_texture, 1),
    NATIVE(begin_custom_frame, 1),
    NATIVE(end_custom_frame, 1),
    NATIVE(paste_custom_frame, 8),
    NATIVE(get_max_slots, 0),
    NATIVE(get_running_count, 0),
    NATIVE(get_running_order_slot, 1),
    NATIVE(get_running_order_position, 1),
    NATIVE(get_running_order_time, 1),
    NATIVE(get_rider_down, 1),
    NATIVE(get_seconds_per_tic, 0),
    NATIVE(get_first_lap_length, 0),
    NATIVE(get_normal_lap_length, 0),
    NATIVE(get_timing_position, 1),
    NATIVE(get_timing, 2),
    NATIVE(gate_from_timing_position, 1),
    NATIVE(get_rider_number, 1),
    NATIVE(get_rider_name, 1),
    NATIVE(get_bike_model, 1),
    NATIVE(get_elevation, 2),
    NATIVE(get_tile_number, 2),
    NATIVE(get_position_, 2),
    NATIVE(get_velocity_, 2),
    NATIVE(get_finish_laps, 0),
    NATIVE(get_finish_time, 0),
    NATIVE(get_gate_drop_time, 0),
    NATIVE(get_player_slot, 0),
    NATIVE(pose_statue, 5),
    NATIVE(create_pose_sequence, 2),
    NATIVE(set_pose_sequence_rest, 3),
    NATIVE(set_pose_sequence_frame, 5),
    NATIVE(pose_statue_from_sequence, 3),
    NATIVE(move_statue, 5),
    NATIVE(move_statue_absolute, 5),
    NATIVE(move_billboard, 4),
    NATIVE(move_billboard_absolute, 4),
    NATIVE(size_billboard, 2),
    NATIVE(color_billboard, 5),
    NATIVE(add_sound, 1),
    NATIVE(start_sound, 1),
    NATIVE(stop_sound, 1),
    NATIVE(set_sound_loop, 2),
    NATIVE(set_sound_freq, 2),
    NATIVE(set_sound_vol, 2),
    NATIVE(set_sound_pos, 4),
    NATIVE(set_sound_vel, 4),
    NATIVE(get_camera_location, 2),
    NATIVE(get_front_contact_depth, 1),
    NATIVE(get_rear_contact_depth, 1),
    NATIVE(get_front_contact_position, 2),
    NATIVE(get_rear_contact_position, 2),
    NATIVE(get_front_contact_velocity, 2),
    NATIVE(get_rear_contact_velocity, 2),
    NATIVE(get_front_contact_slip, 2),
    NATIVE(get_rear_contact_slip, 2),
    NATIVE(find_statue, 3),
    NATIVE(add_statue, 6),
    NATIVE(find_billboard, 2),
    NATIVE(add_billboard, 6),
};
#undef NATIVE

// The table's length, worked out when compiled.
int script_native_count() { return (int)(sizeof NATIVES / sizeof NATIVES[0]); }

// An index out of range gives "" rather than null.
const char* script_native_name(int i) { return i >= 0 && i < script_native_count() ? NATIVES[i].name : ""; }

// Onto the object at the top of the stack.
void script_register_natives(duk_context* ctx) {
    // Each native is pushed and then put onto the object just below it at -2, so the stack ends as
    // it began.
    for (const native_entry& n : NATIVES) {
        duk_push_c_function(ctx, n.fn, n.args);
        duk_put_prop_string(ctx, -2, n.name);
    }
}
