/*
 * Formats and parses the demo file's text header and rider lines, and writes body records. A
 * record head is 9 bytes, little-endian: the payload length XORed with the previous record's
 * length, the tick, then the type byte. The writer keeps the previous length in the caller's
 * variable between calls, and a reader must undo the XOR in the same order.
 */
#include "net/demo_file.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "base/data_file.h"

static constexpr int MAX_TICKS = DEMO_MAX_TICK;
static constexpr int MAX_LAPS = 1000000;

std::string demo_rider_lines(const RiderDescription& d) {
    return d.bike + "|" + d.gear + "|" + d.bike_graphics + "|" + d.wheel_graphics + "|" + d.helmet + "\n" +
           d.number + "\n" + d.name + "\n";
}

void rider_description_parse_models(const char* line, RiderDescription* d) {
    std::string* field[5] = {&d->bike, &d->gear, &d->bike_graphics, &d->wheel_graphics, &d->helmet};
    for (std::string* f : field) f->clear();
    const char* end = line + strcspn(line, "\r\n");
    const char* at = line;
    // `at <= end` lets an empty last field be assigned. Once no '|' remains, at passes end and the
    // loop stops.
    for (int i = 0; i < 5 && at <= end; i++) {
        const char* bar = std::find(at, end, '|');
        field[i]->assign(at, bar);
        at = bar + 1;
    }
}

std::string demo_header_line(int riders, int race_ticks, int laps, int gate_drop_tick) {
    char text[96];
    snprintf(text, sizeof text, "RW06 %d %d %d %4d\n", riders, race_ticks, laps, gate_drop_tick);
    return text;
}

bool demo_parse_first_line(const char* line, DemoHeader* h) {
    int version = 0, riders = 0, ticks = 0, laps = 0, gate = DEMO_DEFAULT_GATE_DROP;
    // n counts the fields read, so omitted trailing values keep their defaults.
    const int n = sscanf(line, "RW%d %d %d %d %d", &version, &riders, &ticks, &laps, &gate);
    if (n < 3 || version < 4 || version > 6 || riders < 0 || riders > DEMO_MAX_RIDERS) return false;
    h->version = version;
    h->rider_count = riders;
    h->race_ticks = std::clamp(ticks, 0, MAX_TICKS);
    h->laps = n >= 4 ? std::clamp(laps, 0, MAX_LAPS) : 0;
    h->gate_drop_tick = n >= 5 ? std::clamp(gate, 0, MAX_TICKS) : DEMO_DEFAULT_GATE_DROP;
    return true;
}

static void put32(uint8_t* p, uint32_t v) {
    // Least significant byte first.
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

bool demo_write_record(DataStream* s, uint32_t* previous_length, int type, int32_t tick, const void* payload,
                       uint32_t length) {
    uint8_t head[DEMO_RECORD_HEAD_SIZE];
    // Lengths 44 then 88 store 116 in the second head, and 116 ^ 44 gives back 88.
    put32(head, length ^ *previous_length);
    put32(head + 4, (uint32_t)tick);
    head[8] = (uint8_t)type;
    bool ok = data_write(s, head, sizeof head) == (int)sizeof head;
    // previous_length advances even when a write fails.
    if (length > 0) ok = data_write(s, payload, (int)length) == (int)length && ok;
    *previous_length = length;
    return ok;
}
