// A track script and the texts its handlers get, on the in-memory game: the
// source runs under the host's limits, then the tick, frame and message
// handlers with each fuzzed text. Whatever the script does, the heap stays
// under its cap, the error text stays in its buffer and nothing crashes.
#include <string.h>

#include "fuzz_support.h"
#include "script/script_host.h"
#include "script/script_memory_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The script, then the texts: parts cut at "\n//--\n".
    const std::vector<std::string> parts = fuzz_split(data, size, "\n//--\n");
    static MemoryGame game;
    memory_game_init(&game);
    game.first_lap = 3;
    game.normal_lap = 4;
    game.lap_steps = {0, 1, 2, 3, 4, 5, 6};
    game.running = {{0, 2, 300}, {159, 1, 200}};
    game.riders[0].is_present = game.riders[159].is_present = true;
    game.riders[0].passages = {100, 300};
    game.riders[0].contact_depth[0] = 0.1;
    game.is_connected = true;
    MemoryStatue statue = {};
    statue.model = "a.jm";
    game.statues.push_back(statue);
    MemoryBillboard board = {};
    board.texture = "b.png";
    game.billboards.push_back(board);
    const script_game_ops ops = script_memory_game_ops(&game);
    ScriptHost host;
    script_host_init(&host, &ops);
    // Short budgets keep a runaway input quick; the heap keeps the track's cap.
    host.load_budget_ms = 200;
    host.handler_budget_ms = 20;
    script_host_load(&host, "nofrills.js", parts[0].data(), parts[0].size());
    for (size_t i = 1; i < parts.size() && i < 8; i++) {
        script_host_tick(&host, (int)i);
        script_host_frame(&host, (int)i);
        script_host_message(&host, parts[i].c_str());
    }
    if (parts.size() == 1) script_host_tick(&host, 1);
    fuzz_check(host.heap_bytes <= host.heap_limit, "the script heap passed its cap");
    fuzz_check(memchr(host.error, 0, sizeof host.error) != nullptr, "the error text left its buffer");
    fuzz_check(host.sequences.size() <= POSE_MAX_SEQUENCES, "too many pose sequences");
    fuzz_check(host.sounds.size() <= SCRIPT_MAX_SOUNDS, "too many track sounds");
    script_host_free(&host);
    return 0;
}
