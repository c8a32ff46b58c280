// Demo files as the player reads them (a file chosen in the menu or given on
// the command line may be anything): opening, a few hundred ticks of both
// body versions, a rewind, a seek back and a skip. The histories must stay
// in tick order, nothing may be read past the file, and the player must
// never allocate from a length field.
#include <string.h>

#include "fuzz_support.h"
#include "net/demo_player.h"
#include "sim/crf250_fixture.h"
#include "sim/slots.h"

namespace {

void ignore_text(void*, const char*) {}
void ignore_level(void*, int) {}
void ignore_block(void*, const uint8_t* block, int bytes) { fuzz_check(bytes >= 0 && bytes <= DEMO_TEXT_MAX && block, "a block too long"); }
void ignore_script(void*, const char* text, int bytes) { fuzz_check(bytes >= 0 && bytes <= DEMO_TEXT_MAX && text, "a script message too long"); }
void passed(void*, int slot, int32_t, const PackedRiderState*) { fuzz_check(slot >= 0 && slot < RIDER_SLOTS, "an entry for no slot"); }

void check_order(const rider_slots* slots)
{
    for (const StateHistory& h : slots->history) {
        fuzz_check(h.pending >= 0 && h.pending <= STATE_HISTORY_LENGTH, "pending count out of range");
        fuzz_check(h.head >= 0 && h.head < STATE_HISTORY_LENGTH, "head out of range");
        // From the head back, used ticks fall until the ring wraps past the oldest.
        int newer = h.head;
        for (int n = 1; n < STATE_HISTORY_LENGTH; n++) {
            const int i = (h.head - n + STATE_HISTORY_LENGTH) % STATE_HISTORY_LENGTH;
            if (h.entry[i].tick < 0 || h.entry[i].tick >= h.entry[newer].tick) break;
            newer = i;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_home() + "/fuzz.rwdemo";
    if (!fuzz_write_file(path, data, size)) return 0;
    DemoPlayer p;
    demo_player_init(&p);
    if (!demo_player_open(&p, path.c_str())) {
        fuzz_check(!demo_player_is_playing(&p) && p.riders.empty(), "a refused file stayed open");
        return 0;
    }
    fuzz_check(p.header.rider_count >= 0 && p.header.rider_count <= DEMO_MAX_RIDERS, "rider count out of range");
    fuzz_check((int)p.riders.size() == p.header.rider_count, "rider blocks and count disagree");
    fuzz_check(p.header_bytes >= 0 && (size_t)p.header_bytes <= size, "header past the file");

    TestWorld tw;
    if (!tw.ok) {
        demo_player_close(&p);
        return 0;
    }
    BikeInfo info = crf250_2008();
    rider_slots* slots = rider_slots_create();
    fuzz_check(slots != nullptr, "no slot table");
    // Version 5 reads into the shown riders' slots; version 6 into the mapped ones.
    for (int k = 0; k < 2; k++) (void)rider_create(slots, 2 * k + 1, RIDER_SHOWN, &tw.w, &info, nullptr, false, nullptr);
    for (int ordinal = 0; ordinal < (int)p.riders.size(); ordinal++) demo_player_map(&p, ordinal, (ordinal * 7) % RIDER_SLOTS);

    const demo_playback_ops ops = {ignore_text, ignore_level, ignore_block, ignore_script, passed, nullptr};
    for (int32_t now = 0; now < 300; now++) {
        int32_t tick = now;
        demo_player_tick(&p, slots, &tick, &ops);
        fuzz_check(p.position >= 0 && (size_t)p.position <= size, "reader past the file");
        if (tick != now) now = tick < 0 || tick > 1000000 ? 300 : tick;
    }
    check_order(slots);
    (void)demo_player_seek_before(&p, 100, slots, &ops);
    demo_player_skip_to(&p, 250, slots, &ops);
    demo_player_rewind(&p);
    int32_t tick = 0;
    demo_player_tick(&p, slots, &tick, &ops);
    check_order(slots);
    demo_player_close(&p);
    rider_slots_free(slots);
    return 0;
}
