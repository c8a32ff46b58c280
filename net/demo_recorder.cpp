/*
 * Writes a demo file while a race runs. Start picks the file name, rotates the numbered backups of
 * the default demo, and writes the header line followed by one rider block per described slot.
 * Each tick encodes the states of the local and robot riders into the slots' histories, and
 * periodically turns the pending entries of the described riders into one states record. Stop
 * writes what is still pending, puts the true gate value back into a disguised header, closes the
 * file and applies a pending rename. Every record write, including those from
 * demo_recorder_write_record, threads the recorder's previous_length, so the calls must run start,
 * then ticks and records, then stop.
 */
#include "net/demo_recorder.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "base/data_file.h"
#include "base/messages.h"
#include "sim/replay.h"
#include "sim/slots.h"

// Stop also compares the recorded name with this one: only a recording to the default demo takes a
// pending name.
static const char DEFAULT_DEMO[] = "@demos/default.rwdemo";
static const char SUFFIX[] = ".rwdemo";
static constexpr int MAX_BACKUPS = 100;
static constexpr int CAPTURE_PERIOD = 4;   // ticks between captured states
static constexpr int RECORD_PERIOD = 16;   // ticks between states records
static constexpr int DISGUISE_RIDERS = 16; // more described riders than this hide the gate drop
static constexpr int DISGUISE_MAX_GATE = 9999;
static constexpr size_t MAX_NAME = 1024;   // a name's length plus 8 may not exceed it

void demo_recorder_init(DemoRecorder* r) { *r = DemoRecorder{}; }

// Any kind other than the two named ones falls to the riding rule. For example, a RIDER_SHOWN slot
// is not described offline, but it is described when riding online.
bool demo_slot_is_described(int kind, int status) {
    switch (kind) {
    case DEMO_OFFLINE: return status == RIDER_LOCAL || status == RIDER_ROBOT;
    case DEMO_ONLINE_WATCHING: return status == RIDER_SHOWN || status == RIDER_ROBOT;
    default: return status == RIDER_LOCAL || status == RIDER_SHOWN || status == RIDER_ROBOT;
    }
}

// A slot without a rider is never described, whatever its status. Start and write_pending both
// count with this test, so the state ordinals line up with the rider blocks in the header.
static bool is_described(int kind, const rider_slot& s) { return s.rider && demo_slot_is_described(kind, s.status); }

std::string demo_recording_name(bool is_practice, const char* track) {
    if (is_practice) return std::string("@") + track + "/lastlap.rwdemo";
    return DEFAULT_DEMO;
}

// For example, k = 3 gives "@demos/default03.rwdemo". Two digits cover every k up to 99.
static std::string backup_name(int k) {
    char name[64];
    snprintf(name, sizeof name, "@demos/default%02d.rwdemo", k);
    return name;
}

void demo_rotate_backups(int demo_backups) {
    // The renames run from the highest number down, so each file moves before its old name is
    // reused. For example, with 3 the loop renames 01 to 02, then 00 to 01, and the default
    // becomes 00. With 1 only the default moves. With 0 nothing moves, and the new recording opens
    // the default with "wb".
    const int n = std::clamp(demo_backups, 0, MAX_BACKUPS);
    // A missing source is no fault: the rename simply fails.
    for (int k = n - 2; k >= 0; k--) (void)rename_data_file(backup_name(k).c_str(), backup_name(k + 1).c_str());
    if (n > 0) (void)rename_data_file(DEFAULT_DEMO, backup_name(0).c_str());
}

int demo_disguised_gate(int gate_drop_tick, double clock_seconds) {
    double whole;
    double fraction = modf(clock_seconds, &whole);
    if (!(fraction >= 0 && fraction < 1)) fraction = 0;
    const uint32_t s = (uint32_t)(65536 * fraction);
    const uint32_t r = ((s * 1103515245u + 12345u) >> 24) & 63;
    return gate_drop_tick - 32 - (int)r;
}

// True only when every byte was written.
static bool write_text(DataStream* s, const std::string& text) {
    return data_write(s, text.data(), (int)text.size()) == (int)text.size();
}

bool demo_recorder_start(DemoRecorder* r, const rider_slots* slots, const DemoRecordingRequest* q) {
    // The previous recording stops with null slots, so demo_recorder_tick returns at once and
    // nothing more is captured for it.
    if (r->file) demo_recorder_stop(r, nullptr, 0);
    const std::string name = demo_recording_name(q->is_practice, q->track);
    // Rotating before the open keeps the old default demo as backup 00 instead of truncating it.
    if (!q->is_practice) demo_rotate_backups(q->demo_backups);
    DataStream* file = open_data_file(name.c_str(), "wb");
    if (!file) return false;
    r->file = file;
    r->name = name;
    r->kind = q->kind;
    r->race_ticks = q->race_ticks;
    r->laps = q->laps;
    r->gate_drop_tick = q->gate_drop_tick;
    r->side_length = q->side_length;
    r->base_height = q->base_height;
    r->previous_length = 0;
    r->stopped_name.clear();
    r->rider_count = 0;
    // The header's rider count must equal the number of rider blocks written below, so both use
    // the same predicate.
    for (const rider_slot& s : slots->slot) r->rider_count += is_described(q->kind, s);
    // The limit of 9999 keeps both the disguised and the true value within the four-digit width
    // that the rewrite in stop relies on.
    r->is_disguised = r->rider_count > DISGUISE_RIDERS && q->gate_drop_tick <= DISGUISE_MAX_GATE;
    const int gate = r->is_disguised ? demo_disguised_gate(q->gate_drop_tick, q->clock_seconds) : q->gate_drop_tick;
    std::string head = demo_header_line(r->rider_count, q->race_ticks, q->laps, gate) + q->track + "\n";
    for (int k = 0; k < RIDER_SLOTS; k++)
        if (is_described(q->kind, slots->slot[k])) head += demo_rider_lines(q->descriptions[k]) + "\n";
    (void)write_text(file, head);
    data_flush(file);
    return true;
}

bool demo_recorder_is_recording(const DemoRecorder* r) { return r->file != nullptr; }

// Only local and robot slots are encoded here. A shown slot's history is never touched by capture,
// even when it is described.
static void capture(DemoRecorder* r, rider_slots* slots, int32_t now) {
    for (int k = 0; k < RIDER_SLOTS; k++) {
        const rider_slot& s = slots->slot[k];
        if (!s.rider || (s.status != RIDER_LOCAL && s.status != RIDER_ROBOT)) continue;
        const rider_state_values v = rider_state_of(s.rider);
        const packed_state_ranges ranges = rider_state_ranges(s.rider, r->side_length, r->base_height);
        const PackedRiderState state = packed_state_encode(&v, &ranges, nullptr);
        add_state_to_history(slots->history, RIDER_SLOTS, k, &state, now);
    }
}

// Little-endian: the low byte comes first.
static void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// Each entry is DEMO_ENTRY_SIZE bytes: the ordinal byte, the tick at bytes 1 to 4, then the packed
// state. The ordinal is the slot's position among the described slots, the same order as the
// header's rider blocks. When no described slot has pending entries, no record is written.
static void write_pending(DemoRecorder* r, rider_slots* slots, int32_t now) {
    uint32_t total = 0;
    for (int k = 0; k < RIDER_SLOTS; k++)
        if (is_described(r->kind, slots->slot[k])) total += (uint32_t)slots->history[k].pending;
    if (total == 0) return;
    std::vector<uint8_t> payload(total * DEMO_ENTRY_SIZE);
    uint8_t* at = payload.data();
    int ordinal = 0;
    for (int k = 0; k < RIDER_SLOTS; k++) {
        if (!is_described(r->kind, slots->slot[k])) continue;
        StateHistory& h = slots->history[k];
        // Pending entries are walked oldest first, ending at head. For example, head 5 with 3
        // pending reads ring positions 3, 4 and 5; the added STATE_HISTORY_LENGTH keeps the index
        // non-negative when head is small.
        for (int n = h.pending - 1; n >= 0; n--) {
            const state_history_entry& e = h.entry[(h.head - n + STATE_HISTORY_LENGTH) % STATE_HISTORY_LENGTH];
            at[0] = (uint8_t)ordinal;
            put32(at + 1, (uint32_t)e.tick);
            memcpy(at + 5, e.state.bytes, PACKED_STATE_SIZE);
            at += DEMO_ENTRY_SIZE;
        }
        h.pending = 0;
        ordinal++;
    }
    (void)demo_write_record(r->file, &r->previous_length, DEMO_RECORD_STATES, now, payload.data(), total * DEMO_ENTRY_SIZE);
}

void demo_recorder_tick(DemoRecorder* r, rider_slots* slots, int32_t now, bool is_final) {
    if (!r->file || !slots) return;
    // For example, now = 20 captures (20 % 4 == 0) but writes nothing (20 % 16 != 0), while now =
    // 32 does both. is_final skips both tests.
    if (!is_final && now % CAPTURE_PERIOD != 0) return;
    capture(r, slots, now);
    if (!is_final && now % RECORD_PERIOD != 0) return;
    write_pending(r, slots, now);
    data_flush(r->file);
}

void demo_recorder_write_record(DemoRecorder* r, int type, const void* payload, uint32_t length, int32_t now) {
    if (!r->file) return;
    (void)demo_write_record(r->file, &r->previous_length, type, now, payload, length);
}

// With null slots, the final tick captures and writes nothing.
void demo_recorder_stop(DemoRecorder* r, rider_slots* slots, int32_t now) {
    if (!r->file) return;
    demo_recorder_tick(r, slots, now, true);
    if (r->is_disguised) {
        // The disguised and the true value take the same width ("%4d" of a
        // value below 10000), so the rewrite leaves the rest of the file in place.
        const std::string head = demo_header_line(r->rider_count, r->race_ticks, r->laps, r->gate_drop_tick);
        // The header is rewritten only when both the flush and the seek to the start succeed;
        // otherwise the disguised gate stays in the file.
        if (data_flush(r->file) && data_seek(r->file, 0)) (void)write_text(r->file, head);
    }
    close_data_file(r->file);
    r->file = nullptr;
    // stopped_name is set before any rename, so it keeps the default name even when the file is
    // renamed below.
    r->stopped_name = r->name;
    if (!r->pending_name.empty()) {
        // A pending name set during a practice recording is dropped without renaming anything.
        if (r->name == DEFAULT_DEMO) (void)rename_data_file(DEFAULT_DEMO, ("@demos/" + r->pending_name).c_str());
        r->pending_name.clear();
    }
}

// The name lands in the demos folder: no way out of it, and no empty name.
bool demo_name_is_safe(const std::string& name) {
    return name != SUFFIX && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

// The name is read only at stop, so it can be set at any time while recording. For example, "race1
// extra" becomes "race1.rwdemo", and "a.rwdemo" stays as it is. An empty name, or one that starts
// with white space, becomes the bare suffix, which the safety check refuses.
bool demo_recorder_set_pending_name(DemoRecorder* r, const char* name) {
    if (!r->file) {
        show_message("Not currently recording a demo");
        return false;
    }
    std::string cut;
    for (const char* c = name; *c && !isspace((unsigned char)*c); c++) cut += *c;
    const size_t suffix = sizeof SUFFIX - 1;
    if (cut.size() < suffix || cut.compare(cut.size() - suffix, suffix, SUFFIX) != 0) cut += SUFFIX;
    // The limit leaves 8 more bytes within MAX_NAME beyond the cut name's length.
    if (cut.size() + 8 > MAX_NAME) {
        show_message("Name too long");
        return false;
    }
    if (!demo_name_is_safe(cut)) {
        show_message("Bad demo name");
        return false;
    }
    r->pending_name = cut;
    show_message("Demo name updated");
    return true;
}
