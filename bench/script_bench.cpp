// Track scripts: the tick handler of a small script reading every rider's
// position (40 riders; goal: 5 % of a tick, 0.39 ms), and how long a runaway
// handler runs before the host stops it (goal: 100 ms), for a plain loop and
// for a loop of slow built-ins (100k-element joins) that the check between
// instructions can only catch after a whole join.
#include <benchmark/benchmark.h>

#include <string.h>

#include <chrono>

#include "base/messages.h"
#include "script/script_host.h"
#include "script/script_memory_game.h"

namespace {

void quiet(const char*, void*) {}

struct BenchScript {
    MemoryGame game;
    ScriptHost host;
    explicit BenchScript(const char* source) {
        set_message_sink(quiet, nullptr);
        memory_game_init(&game);
        for (int k = 0; k < 40; k++) {
            game.riders[k].is_present = true;
            game.riders[k].position[0] = k;
            game.running.push_back({k, 40 - k, 100 * k});
        }
        const script_game_ops ops = script_memory_game_ops(&game);
        script_host_init(&host, &ops);
        load(source);
    }
    void load(const char* source) { script_host_load(&host, "bench.js", source, strlen(source)); }
    ~BenchScript() {
        script_host_free(&host);
        set_message_sink(nullptr, nullptr);
    }
};

void BM_ScriptTickFortyRiders(benchmark::State& state) {
    BenchScript b("var sum = 0;\n"
                  "rw.tic_handler = function (s) {\n"
                  "  var order = rw.get_running_order();\n"
                  "  for (var i = 0; i < order.length; i++) {\n"
                  "    var p = rw.get_position(order[i].slot);\n"
                  "    if (p) sum += p[0] + p[1] + p[2];\n"
                  "  }\n"
                  "};\n");
    int tick = 0;
    for (auto _ : state) script_host_tick(&b.host, tick++);
    state.counters["errors"] = (double)b.host.handler_errors.size();
}
BENCHMARK(BM_ScriptTickFortyRiders)->Unit(benchmark::kMicrosecond);

// Start of a runaway handler to the host's stop, wall time; the script is
// loaded again (outside the timing) for every stop.
void runaway(benchmark::State& state, const char* source) {
    BenchScript b(source);
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.load(source);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        script_host_tick(&b.host, 1);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ms > worst) worst = ms;
        if (!b.host.is_off) state.SkipWithError("the runaway was not stopped");
    }
    state.counters["worst_ms"] = worst;
}

void BM_ScriptRunawayLoopStop(benchmark::State& state) {
    runaway(state, "rw.tic_handler = function () { for (;;) {} };");
}
BENCHMARK(BM_ScriptRunawayLoopStop)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ScriptRunawayJoinsStop(benchmark::State& state) {
    runaway(state, "var a = new Array(100000);\n"
                   "rw.tic_handler = function () { for (;;) a.join('x'); };");
}
BENCHMARK(BM_ScriptRunawayJoinsStop)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
