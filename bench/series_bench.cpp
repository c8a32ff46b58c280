// Points series: the round ranks of a full field over a long series, and the
// start-up's reading of many series files with their standings.
#include <benchmark/benchmark.h>

#include <string>

#include "base/data_index.h"
#include "race/series.h"
#include "support/data_home.h"
#include "track/track_list.h"

namespace {

std::string points_line() {
    std::string out;
    for (int k = 0; k < SERIES_POINTS; k++) out += std::to_string(k < 20 ? 25 - k : 0) + " ";
    return out + "\n";
}

// 159 robots and the player over 40 done events, every second one closing a round.
void BM_SeriesRoundRanks(benchmark::State& state) {
    PointsSeries p{};
    p.rider_count = SERIES_MAX_RIDERS;
    for (int i = 0; i < p.rider_count; i++) p.numbers.push_back(20 + i);
    for (int k = 0; k < 40; k++) {
        SeriesEvent e{};
        for (int i = 0; i < SERIES_POINTS; i++) {
            e.moto_points[i] = i < 20 ? 25 - i : 0;
            e.round_points[i] = k % 2 ? e.moto_points[i] : 0;
        }
        for (int i = 0; i <= p.rider_count; i++) e.positions.push_back((i * 37 + k * 11) % (p.rider_count + 1));
        e.round_ranks.assign(p.rider_count + 1, 0);
        p.events.push_back(e);
    }
    p.events_done = 40;
    for (auto _ : state) {
        series_compute_ranks(&p);
        benchmark::DoNotOptimize(p.events[39].round_ranks.data());
    }
}
BENCHMARK(BM_SeriesRoundRanks)->Unit(benchmark::kMicrosecond);

// 100 series files of 20 robots and 4 or 8 events (the example has 4), each
// with four standings lines.
void BM_SeriesReadHundredFiles(benchmark::State& state) {
    TestDataHome home;
    home.write_game("backyard/terrain.hf", "");
    std::string text = "\"Bench Cup\" 20 Expert";
    for (int i = 0; i < 20; i++) text += " " + std::to_string(20 + i);
    const int events = (int)state.range(0);
    text += "\n" + std::to_string(events) + "\n";
    for (int k = 0; k < events; k++) text += "\"Moto\" backyard 0 2\n" + points_line() + points_line();
    std::string line;
    for (int i = 0; i <= 20; i++) line += std::to_string(i + 1) + " ";
    for (int n = 0; n < 100; n++) {
        home.write_game("s" + std::to_string(n) + ".series", text);
        home.write_home("s" + std::to_string(n) + ".series_standings", line + "\n" + line + "\n" + line + "\n" + line + "\n");
    }
    (void)file_list();
    TrackList tracks;
    tracks.tracks = {{"backyard", "Backyard"}};
    tracks.selected = 0;
    SeriesList list;
    for (auto _ : state) {
        series_list_load(&list, &tracks, false);
        if (list.series.size() != 100 || list.series[0].events_done != 4) state.SkipWithError("the files did not read");
    }
}
BENCHMARK(BM_SeriesReadHundredFiles)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
