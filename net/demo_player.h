// The demo player: one demo file read while a race runs. Opening parses the
// header and the rider blocks; each tick reads ahead of the race's tick and
// feeds the histories of the slots that play the file's riders (version 6:
// self-delimiting records; version 5: one state per rider and tick). Records
// read once are indexed, so playback can seek back and forth. Messages,
// erosion levels, terrain blocks and script messages go out through a table
// the race fills. Times are ticks. Main thread only.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "net/demo_file.h"
#include "sim/packed_state.h"

struct DataStream;
struct rider_slots;

// Where the non-state records go. Any entry may be null.
struct demo_playback_ops {
    void (*message)(void* self, const char* text);             // shown as a message line
    void (*erode_level)(void* self, int level);                // "erode %d"
    void (*deformation)(void* self, const uint8_t* block, int bytes);
    void (*script_message)(void* self, const char* text, int bytes);
    // While skipping: each state entry read, after it went into the history
    // of `slot` at `tick` (offset applied).
    void (*entry_passed)(void* self, int slot, int32_t tick, const PackedRiderState* state);
    void* self;
};

// A version-6 record seen by the reader: where it starts and what it needs.
struct demo_index_entry {
    int32_t tick;             // as written
    long position;            // byte offset of the record's head
    uint32_t previous_length; // the payload length of the record before it
};

struct DemoPlayer {
    DataStream* file;          // owned; null: idle
    std::string name;          // data name or path as opened
    DemoHeader header;
    std::vector<RiderDescription> riders;  // header.rider_count of them
    long header_bytes;
    bool is_ghost;             // a fast-lap ghost: the first record sets the offset
    // Reader state.
    uint32_t previous_length;
    int32_t next_record_tick;
    int32_t first_tick;        // -1: no usable states record yet
    int32_t offset;            // added to every entry tick
    long position;             // byte offset of the next record
    long highest_applied;      // terrain blocks at or before this position were applied
    int ordinal_slot[DEMO_MAX_RIDERS];  // the slot that plays each ordinal; -1 unmapped
    float visibility[DEMO_MAX_RIDERS];  // versions 4 and 5, per slot: 1 shown, 0 hidden
    std::vector<demo_index_entry> index;  // version 6: every record read, in file order
    bool is_quiet;             // seeking: messages are not shown
    bool is_ended;             // a compressed file ended inside a record: nothing more to read
    bool is_end_logged;        // the end of the records was told in the log
    int32_t last_record_tick;  // of the last record read; -1 before any
};

void demo_player_init(DemoPlayer* p);
// Opens and parses; false (closed, with a log line for a refused version)
// when the file is missing or its header or a rider block is bad.
[[nodiscard]] bool demo_player_open(DemoPlayer* p, const char* name);
void demo_player_close(DemoPlayer* p);
bool demo_player_is_playing(const DemoPlayer* p);
// The slot that plays rider `ordinal` (0-based, file order).
void demo_player_map(DemoPlayer* p, int ordinal, int slot);
// Back to the start of the body, every ordinal kept; the terrain blocks
// already applied stay applied.
void demo_player_rewind(DemoPlayer* p);

// One tick: reads the records due by `*now` (version 6 up to 64 ticks ahead,
// at most 128 records; the first states record may move `*now` to its tick)
// into `slots`' histories.
void demo_player_tick(DemoPlayer* p, rider_slots* slots, int32_t* now, const demo_playback_ops* ops);

// Reads forward quietly (no messages or script messages; terrain records
// applied) until the records due by `tick` are read, telling `ops` of every
// entry passed.
void demo_player_skip_to(DemoPlayer* p, int32_t tick, rider_slots* slots, const demo_playback_ops* ops);
// Version 6: puts the reader at the last indexed record written before
// `tick`, reading forward to index it when needed. False when the file
// cannot seek there (a compressed file).
bool demo_player_seek_before(DemoPlayer* p, int32_t tick, rider_slots* slots, const demo_playback_ops* ops);
