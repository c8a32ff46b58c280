// The demo file: its text header and rider blocks, and the records of a
// version-6 body (masked length, tick, type, payload). Pure formatting and
// parsing over a DataStream; the recorder and the player (net/demo_recorder.h,
// net/demo_player.h) decide what goes in. Times are ticks. No race includes:
// the race hands in what it describes.
#pragma once
#include <stdint.h>

#include <string>

#include "net/rider_description.h"

struct DataStream;

enum {
    DEMO_MAX_RIDERS = 160,
    DEMO_ENTRY_SIZE = 44,       // ordinal byte, tick (4), packed state (39)
    DEMO_RECORD_HEAD_SIZE = 9,  // masked length (4), tick (4), type (1)
    DEMO_TEXT_MAX = 1023,       // message, erosion and script payloads are cut to this
    DEMO_LINE_MAX = 1023,       // header lines are read up to this
    DEMO_DEFAULT_GATE_DROP = 1792,  // ticks (14 s): a header without one
    DEMO_MAX_TICK = 1 << 28,    // 24 days: header times and a jump of the race's tick stay below
};

enum DemoRecordType {
    DEMO_RECORD_STATES = 1,       // entries of DEMO_ENTRY_SIZE bytes
    DEMO_RECORD_MESSAGE = 2,      // a chat or server text
    DEMO_RECORD_ERODE_LEVEL = 3,  // "erode %d"
    DEMO_RECORD_DEFORMATION = 5,  // a terrain-deformation block as the server sent it
    DEMO_RECORD_SCRIPT = 6,       // a message for the track script
};

// Lines 1 to 3 of a rider block: "bike|gear|graphics|wheels|helmet\nnumber\nname\n"
// (always the full form: a demo file has no length limit on it).
std::string demo_rider_lines(const RiderDescription& d);
// Splits a models line at "|" into at most five fields (missing trailing
// fields stay empty; a sixth "|" and what follows are ignored). A trailing
// line feed is dropped.
void rider_description_parse_models(const char* line, RiderDescription* d);

struct DemoHeader {
    int version;         // 4, 5 or 6
    int rider_count;     // 0..DEMO_MAX_RIDERS
    int race_ticks;      // timed length; 0: laps only
    int laps;
    int gate_drop_tick;
    std::string track;   // folder name
};

// "RW06 %d %d %d %4d\n".
std::string demo_header_line(int riders, int race_ticks, int laps, int gate_drop_tick);
// Parses the first line: at least three numbers, a version of 4, 5 or 6 and a
// rider count of 0..160; a missing laps value is 0 and a missing gate drop
// 1792; times, laps and the gate tick are clamped to sane ranges.
[[nodiscard]] bool demo_parse_first_line(const char* line, DemoHeader* h);

// Appends one record; `previous_length` is the last record's payload length
// (0 before the first) and becomes this one's. False when a write failed.
bool demo_write_record(DataStream* s, uint32_t* previous_length, int type, int32_t tick, const void* payload,
                       uint32_t length);
