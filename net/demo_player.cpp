/*
 * Plays back a demo file. Opening parses the text header and rider blocks and leaves the stream at
 * the first body byte. Each tick, a version-6 body is read record by record up to READ_AHEAD ticks
 * past the current tick; a version-5 body is read as one block of packed states per tick, one
 * state per shown slot. State entries reach per-slot histories through ordinal_slot, which
 * demo_player_map fills, and text, erode and deformation records go to the ops callbacks. An index
 * of complete records' start positions lets seek_before restart from an earlier record, and
 * skip_to then reads quietly up to the target.
 */
#include "net/demo_player.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "base/data_file.h"
#include "base/messages.h"
#include "platform/log.h"
#include "sim/slots.h"

static constexpr int READ_AHEAD = 64;        // version 6: ticks read ahead of the race
static constexpr int READ_AHEAD_V5 = 8;      // versions 4 and 5
// Bounds the records one tick_v6 call reads; skip_to calls it repeatedly until a call makes no
// progress.
static constexpr int MAX_RECORDS_PER_TICK = 128;
// Size of the stack buffer that payloads nobody keeps are read into and dropped.
static constexpr int SKIP_PIECE = 4096;
static constexpr int HISTORY_SPAN = 128;     // ticks of history a seek refills before its target

void demo_player_init(DemoPlayer* p) {
    *p = DemoPlayer{};
    // -1 marks an ordinal with no slot; add_entry ignores such entries.
    for (int& s : p->ordinal_slot) s = -1;
    for (float& v : p->visibility) v = 0;
}

bool demo_player_is_playing(const DemoPlayer* p) { return p->file != nullptr; }

static uint32_t get32(const uint8_t* b) {
    return b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

// Clamps 64-bit sums of file ticks and offsets into int32 instead of letting them wrap.
static int32_t saturate(int64_t v) { return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

// A line of at most DEMO_LINE_MAX characters (the rest of a longer line is
// dropped); false at the end of the file with nothing read.
static bool read_line(DataStream* s, std::string* line, bool* has_newline, long* bytes) {
    line->clear();
    *has_newline = false;
    int c;
    bool any = false;
    while ((c = data_getc(s)) >= 0) {
        any = true;
        (*bytes)++;
        if (c == '\n') {
            *has_newline = true;
            break;
        }
        // Characters past the limit are still consumed and counted in bytes, so header_bytes stays
        // the exact offset of the body.
        if ((int)line->size() < DEMO_LINE_MAX) *line += (char)c;
    }
    return any;
}

// The track name becomes a folder name, so an empty name or one holding '/', '\\' or ".." is
// refused.
static bool is_safe_track(const std::string& track) {
    return !track.empty() && track.find('/') == std::string::npos && track.find('\\') == std::string::npos &&
           track.find("..") == std::string::npos;
}

static bool parse_head(DemoPlayer* p, DataStream* s) {
    std::string line;
    bool newline = false;
    long bytes = 0;
    if (!read_line(s, &line, &newline, &bytes) || !demo_parse_first_line(line.c_str(), &p->header)) return false;
    if (p->header.version == 4) {
        // The older state layout depends on each bike model, and no layout
        // of it is known here: such demos are refused rather than misread.
        log("Demo '%s' is version 4, which cannot be played\n", p->name.c_str());
        return false;
    }
    // The track line must end in a line feed; a file ending right after it is refused.
    if (!read_line(s, &line, &newline, &bytes) || !newline) return false;
    if (!is_safe_track(line)) {
        log("Demo '%s' names the track '%.64s', which cannot be a track folder\n", p->name.c_str(), line.c_str());
        return false;
    }
    p->header.track = line;
    p->riders.clear();
    for (int i = 0; i < p->header.rider_count; i++) {
        RiderDescription d;
        if (!read_line(s, &line, &newline, &bytes)) return false;
        rider_description_parse_models(line.c_str(), &d);
        if (!read_line(s, &line, &newline, &bytes)) return false;
        // Only the first three characters of the number line are kept.
        d.number = line.substr(0, 3);
        if (p->header.version == 6) {
            if (!read_line(s, &line, &newline, &bytes)) return false;
            d.name = line;
            // A version-6 rider block goes on past its name until an empty, line-feed-terminated
            // line; those extra lines are read and dropped. Version-5 blocks stop after the number
            // line.
            do {
                if (!read_line(s, &line, &newline, &bytes)) return false;
            } while (!(line.empty() && newline));
        }
        p->riders.push_back(d);
    }
    // The body starts here; reset_reader and seeks to the start come back to this offset.
    p->header_bytes = bytes;
    return true;
}

// Puts the reader at the first body byte with no states record seen (first_tick -1).
// next_record_tick 1 keeps reading open: with READ_AHEAD 64 the first record is read whenever now
// >= -63.
static void reset_reader(DemoPlayer* p) {
    p->previous_length = 0;
    p->next_record_tick = 1;
    p->first_tick = -1;
    p->offset = 0;
    p->position = p->header_bytes;
    p->highest_applied = 0;
    p->is_ended = false;
    p->is_end_logged = false;
    p->last_record_tick = -1;
}

bool demo_player_open(DemoPlayer* p, const char* name) {
    demo_player_close(p);
    DataStream* s = open_data_file(name, "rb");
    if (!s) return false;
    p->name = name;
    // A failed header leaves no file and no riders behind.
    if (!parse_head(p, s)) {
        close_data_file(s);
        p->riders.clear();
        return false;
    }
    p->file = s;
    reset_reader(p);
    p->index.clear();
    for (int& slot : p->ordinal_slot) slot = -1;
    for (float& v : p->visibility) v = 0;
    return true;
}

void demo_player_close(DemoPlayer* p) {
    if (p->file) close_data_file(p->file);
    p->file = nullptr;
    p->index.clear();
    p->riders.clear();
    for (int& slot : p->ordinal_slot) slot = -1;
}

void demo_player_map(DemoPlayer* p, int ordinal, int slot) {
    // Ordinals past the table are ignored; the slot is range-checked only when an entry is added.
    if (ordinal >= 0 && ordinal < DEMO_MAX_RIDERS) p->ordinal_slot[ordinal] = slot;
}

// ---- reading records ----------------------------------------------------------

// Reads `count` bytes into `out` (null: dropped); the bytes read.
static uint32_t read_or_skip(DataStream* s, uint8_t* out, uint32_t count) {
    uint8_t piece[SKIP_PIECE];
    uint32_t done = 0;
    // Stops at the first short or failed read, so a result below `count` means the data ran out.
    while (done < count) {
        const int want = (int)std::min<uint32_t>(count - done, SKIP_PIECE);
        const int got = data_read(s, out ? out + done : piece, want);
        if (got <= 0) break;
        done += (uint32_t)got;
        if (got < want) break;
    }
    return done;
}

// Puts the stream back at `position` (the start of an incomplete record).
// A compressed stream cannot go back: it is opened again and read forward.
static bool stream_to(DemoPlayer* p, long position) {
    // Falls back to reopening the file and discarding `position` bytes when the stream cannot
    // seek.
    if (data_seek(p->file, position)) return true;
    DataStream* again = open_data_file(p->name.c_str(), "rb");
    if (!again) return false;
    if (read_or_skip(again, nullptr, (uint32_t)position) != (uint32_t)position) {
        close_data_file(again);
        return false;
    }
    close_data_file(p->file);
    p->file = again;
    return true;
}

// The first time the records run out (a file still being written may grow).
static void log_end(DemoPlayer* p) {
    if (p->is_end_logged || p->is_quiet) return;
    p->is_end_logged = true;
    log("Demo '%s' ends after its record of tick %d\n", p->name.c_str(), (int)p->last_record_tick);
}

// After a short read: back to the record's start for the next tick. A
// stream that cannot seek (compressed) does not grow either: it has ended.
static void back_to(DemoPlayer* p, long start) {
    if (!data_seek(p->file, start)) p->is_ended = true;
}

static void add_entry(DemoPlayer* p, rider_slots* slots, const uint8_t* e, const demo_playback_ops* ops) {
    // The modulo keeps the table read in range before the check; ordinal 200 reads
    // ordinal_slot[40] but is then dropped by e[0] >= DEMO_MAX_RIDERS.
    const int slot = p->ordinal_slot[e[0] % DEMO_MAX_RIDERS];
    if (e[0] >= DEMO_MAX_RIDERS || slot < 0 || slot >= RIDER_SLOTS) return;  // unmapped ordinals are ignored
    PackedRiderState state;
    memcpy(state.bytes, e + 5, PACKED_STATE_SIZE);
    // Bytes 1 to 4 hold the entry's signed tick; the ghost offset shifts it onto the race's clock.
    const int32_t tick = saturate((int64_t)(int32_t)get32(e + 1) + p->offset);
    add_state_to_history(slots->history, RIDER_SLOTS, slot, &state, tick);
    // The callback fires only while skip_to reads quietly.
    if (p->is_quiet && ops && ops->entry_passed) ops->entry_passed(ops->self, slot, tick, &state);
}

static void note_in_index(DemoPlayer* p, int32_t tick, long position) {
    // Keeps the index in increasing position order, so rereading records after a rewind or seek
    // adds no duplicates.
    if (!p->index.empty() && p->index.back().position >= position) return;
    // The previous length is stored because the next head's length is masked with it; reading can
    // resume at this entry.
    p->index.push_back({tick, position, p->previous_length});
}

static void apply_text(DemoPlayer* p, int type, const uint8_t* text, uint32_t bytes, const demo_playback_ops* ops) {
    char line[DEMO_TEXT_MAX + 1];
    // Callers pass at most DEMO_TEXT_MAX bytes, as read_record caps `kept`, so the terminator
    // fits.
    memcpy(line, text, bytes);
    line[bytes] = 0;
    // Messages and script texts are dropped while skipping quietly, but erode levels are applied
    // anyway, so the erosion matches after a skip.
    if (type == DEMO_RECORD_MESSAGE && !p->is_quiet) {
        if (ops && ops->message) ops->message(ops->self, line);
        else show_message(line);
    } else if (type == DEMO_RECORD_ERODE_LEVEL) {
        int level = 0;
        if (sscanf(line, "erode %d", &level) == 1 && ops && ops->erode_level) ops->erode_level(ops->self, level);
    } else if (type == DEMO_RECORD_SCRIPT && !p->is_quiet) {
        if (ops && ops->script_message) ops->script_message(ops->self, line, (int)bytes);
    }
}

// One version-6 record; false on a short read, which leaves the reader at
// the record's start.
static bool read_record(DemoPlayer* p, rider_slots* slots, int32_t* now, const demo_playback_ops* ops) {
    const long start = p->position;
    uint8_t head[DEMO_RECORD_HEAD_SIZE];
    const int got = data_read(p->file, head, sizeof head);
    if (got != (int)sizeof head) {
        if (got > 0) back_to(p, start);
        log_end(p);
        return false;
    }
    // Unmasks the length with the previous record's payload length, as demo_write_record masked
    // it.
    const uint32_t length = get32(head) ^ p->previous_length;
    const int32_t tick = (int32_t)get32(head + 4);
    const int type = head[8];

    std::vector<uint8_t> entries;  // grown as bytes arrive: never sized from the length
    uint8_t text[DEMO_TEXT_MAX];
    uint32_t kept = 0, done = 0;
    // A states record whose length is not a multiple of the entry size is skipped like an unknown
    // type.
    const bool is_states = type == DEMO_RECORD_STATES && length % DEMO_ENTRY_SIZE == 0;
    const bool is_text = type == DEMO_RECORD_MESSAGE || type == DEMO_RECORD_ERODE_LEVEL ||
                         type == DEMO_RECORD_DEFORMATION || type == DEMO_RECORD_SCRIPT;
    if (is_states) {
        uint8_t e[DEMO_ENTRY_SIZE];
        while (done < length && read_or_skip(p->file, e, DEMO_ENTRY_SIZE) == DEMO_ENTRY_SIZE) {
            entries.insert(entries.end(), e, e + DEMO_ENTRY_SIZE);
            done += DEMO_ENTRY_SIZE;
        }
    } else {
        // Text payloads keep up to DEMO_TEXT_MAX bytes and the rest is skipped. A 1500-byte
        // message keeps 1023 bytes and skips 477. A short text read skips nothing further, so done
        // < length.
        if (is_text) done = kept = read_or_skip(p->file, text, std::min<uint32_t>(length, DEMO_TEXT_MAX));
        if (done == kept && done < length) done += read_or_skip(p->file, nullptr, length - done);
    }
    // An incomplete record changes nothing: position and previous_length stay put and the next
    // tick tries again from its start.
    if (done < length) {
        back_to(p, start);
        log_end(p);
        return false;
    }

    // Only complete records are indexed.
    note_in_index(p, tick, start);
    if (is_states) {
        // The first states record fixes the timing. A ghost keeps the caller's clock and shifts
        // the file's ticks onto it; otherwise the caller's tick jumps to the record's tick.
        if (p->first_tick < 0) {
            p->first_tick = tick;
            if (p->is_ghost) p->offset = saturate((int64_t)*now - tick);
            else *now = std::clamp<int32_t>(tick, 0, DEMO_MAX_TICK);
        }
        for (size_t i = 0; i < entries.size(); i += DEMO_ENTRY_SIZE) add_entry(p, slots, &entries[i], ops);
    } else if (type == DEMO_RECORD_DEFORMATION) {
        // A deformation is applied only when its whole payload was kept and it lies past every one
        // applied before. Rereading after a rewind or seek then never applies it twice.
        if (kept == length && start > p->highest_applied) {
            if (ops && ops->deformation) ops->deformation(ops->self, text, (int)kept);
            p->highest_applied = start;
        }
    } else if (is_text) {
        apply_text(p, type, text, kept, ops);
    }
    p->previous_length = length;
    p->last_record_tick = tick;
    // The next head follows exactly `length` payload bytes after this head.
    p->position = start + DEMO_RECORD_HEAD_SIZE + (long)length;
    // Until a states record has been seen, next_record_tick keeps its reset value and records keep
    // being read.
    if (p->first_tick >= 0) p->next_record_tick = saturate((int64_t)tick + p->offset);
    return true;
}

static void tick_v6(DemoPlayer* p, rider_slots* slots, int32_t* now, const demo_playback_ops* ops) {
    if (p->is_ended) return;
    // With now 100, a record tick of 164 is still read (164 - 64 <= 100); one of 165 waits.
    for (int n = 0; n < MAX_RECORDS_PER_TICK && (int64_t)p->next_record_tick - READ_AHEAD <= *now; n++)
        if (!read_record(p, slots, now, ops)) return;
}

static void tick_v5(DemoPlayer* p, rider_slots* slots, int32_t now) {
    // Reads one block per tick up to READ_AHEAD_V5 ahead. Each state is stamped with
    // next_record_tick.
    while ((int64_t)p->next_record_tick - READ_AHEAD_V5 <= now) {
        // The first block is stamped with the current tick.
        if (p->first_tick < 0) p->first_tick = p->next_record_tick = now;
        int read = 0;
        for (int k = 0; k < RIDER_SLOTS && read < p->header.rider_count; k++) {
            if (!slots->slot[k].rider || slots->slot[k].status != RIDER_SHOWN) continue;
            read++;
            PackedRiderState state;
            if (data_read(p->file, state.bytes, PACKED_STATE_SIZE) == PACKED_STATE_SIZE) {
                add_state_to_history(slots->history, RIDER_SLOTS, k, &state, p->next_record_tick);
                p->visibility[k] = 1;
            } else {
                p->visibility[k] = 0;
            }
        }
        // Block entries for riders not shown are discarded, so the next block starts at its own
        // first byte.
        if (read < p->header.rider_count)
            (void)read_or_skip(p->file, nullptr, (uint32_t)(p->header.rider_count - read) * PACKED_STATE_SIZE);
        // Stops before the tick would overflow.
        if (p->next_record_tick == INT32_MAX) return;
        p->next_record_tick++;
    }
}

void demo_player_tick(DemoPlayer* p, rider_slots* slots, int32_t* now, const demo_playback_ops* ops) {
    if (!p->file || !slots) return;
    if (p->header.version == 6) tick_v6(p, slots, now, ops);
    else tick_v5(p, slots, *now);
}

// The index and highest_applied survive the reset, so seeks still have their index and
// deformations already applied are not applied again.
void demo_player_rewind(DemoPlayer* p) {
    if (!p->file) return;
    const long applied = p->highest_applied;
    const std::vector<demo_index_entry> index = std::move(p->index);
    reset_reader(p);
    p->highest_applied = applied;
    p->index = index;
    // A stream that cannot be put back at the body start is marked ended.
    p->is_ended = !stream_to(p, p->position);
}

// ---- seeking --------------------------------------------------------------------

// Reads record heads past the last indexed record, skipping their payloads,
// until one is written after `tick` or the file ends.
static void index_forward(DemoPlayer* p, int32_t tick) {
    // Needs an indexed record to start from.
    if (p->index.empty()) return;
    demo_index_entry last = p->index.back();
    // Where the last indexed record ends; its payload length comes from the
    // record after it, or from its head.
    uint8_t head[DEMO_RECORD_HEAD_SIZE];
    if (!stream_to(p, last.position) || data_read(p->file, head, sizeof head) != (int)sizeof head) return;
    // The last indexed record's own length comes from its head, unmasked with the length stored
    // beside it.
    uint32_t length = get32(head) ^ last.previous_length;
    long at = last.position;
    // Keeps indexing heads until one with a tick past the target is indexed. Each new entry stores
    // the length of the record before it as its previous_length.
    while (last.tick <= tick) {
        if (read_or_skip(p->file, nullptr, length) != length) return;
        at += DEMO_RECORD_HEAD_SIZE + (long)length;
        if (data_read(p->file, head, sizeof head) != (int)sizeof head) return;
        last = {(int32_t)get32(head + 4), at, length};
        // Unmasks the newly read head's length with the length just skipped, ready for the next
        // pass.
        length = get32(head) ^ length;
        p->index.push_back(last);
    }
}

bool demo_player_seek_before(DemoPlayer* p, int32_t tick, rider_slots* slots, const demo_playback_ops* ops) {
    if (!p->file || p->header.version != 6 || p->first_tick < 0) return false;
    // File tick before which no history is needed: for tick 1000 and offset 0, from = 1000 - 64 -
    // 128 = 808.
    const int64_t from = (int64_t)tick - p->offset - READ_AHEAD - HISTORY_SPAN;
    index_forward(p, saturate((int64_t)tick - p->offset));
    // The last record written before the span the histories must hold.
    size_t i = 0;
    while (i + 1 < p->index.size() && p->index[i + 1].tick < from) i++;
    // An empty index restarts at the body's start with no previous length.
    const demo_index_entry e = p->index.empty() ? demo_index_entry{0, p->header_bytes, 0} : p->index[i];
    if (!stream_to(p, e.position)) return false;
    p->is_ended = false;
    p->is_end_logged = false;
    p->position = e.position;
    p->previous_length = e.previous_length;
    p->next_record_tick = saturate((int64_t)e.tick + p->offset);
    // Histories of mapped slots are cleared, then refilled from the chosen record onward.
    for (int ordinal = 0; ordinal < DEMO_MAX_RIDERS; ordinal++) {
        const int slot = p->ordinal_slot[ordinal];
        if (slot >= 0 && slot < RIDER_SLOTS) state_history_reset(&slots->history[slot]);
    }
    demo_player_skip_to(p, tick, slots, ops);
    return true;
}

void demo_player_skip_to(DemoPlayer* p, int32_t tick, rider_slots* slots, const demo_playback_ops* ops) {
    if (!p->file || !slots) return;
    // Quiet reading silences messages, script texts and the end-of-records log, and reports each
    // entry through entry_passed.
    p->is_quiet = true;
    // A local copy: a first states record may move it, and the caller's tick is left as it is.
    int32_t now = tick;
    if (p->header.version != 6) {
        tick_v5(p, slots, now);
    } else {
        for (;;) {
            const int32_t before = p->next_record_tick;
            const long at = p->position;
            tick_v6(p, slots, &now, ops);
            // Stops once the next record lies beyond the read-ahead of the target, or when a call
            // moved neither the position nor the next record tick.
            if ((int64_t)p->next_record_tick - READ_AHEAD > tick || (p->position == at && p->next_record_tick == before)) break;
        }
    }
    p->is_quiet = false;
}
