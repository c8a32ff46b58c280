// A ".series" file and its standings file, cut apart at "\n====\n": a series
// that reads holds at most 159 robots, its done events never exceed its
// events, every position lies in 0..N, the line-up seats every rider once
// on a gate, the table has a row per rider, and the standings text reads
// back as the same events.
#include <set>

#include "base/data_file.h"
#include "fuzz_support.h"
#include "race/race.h"
#include "race/series.h"
#include "track/track_list.h"

namespace {

DataStream* open_text(const std::string& name, const std::string& text) {
    const std::string path = fuzz_home() + "/" + name;
    if (!fuzz_write_file(path, text)) return nullptr;
    return open_data_file(path.c_str(), "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = fuzz_split(data, size, "\n====\n");
    TrackList tracks;
    tracks.tracks = {{"backyard", "Backyard"}, {"rabbithill", "Rabbit Hill"}};
    tracks.selected = 0;
    DataStream* s = open_text("f.series", parts[0]);
    if (!s) return 0;
    PointsSeries p;
    const bool ok = series_read(&p, s, "f.series", &tracks, false);
    close_data_file(s);
    if (!ok) return 0;
    const int n = p.rider_count;
    fuzz_check(n >= 0 && n <= SERIES_MAX_RIDERS && (int)p.numbers.size() == n, "a rider count past its limit");
    fuzz_check(p.events.size() <= SERIES_MAX_EVENTS, "too many events");
    DataStream* standings = parts.size() > 1 ? open_text("f.standings", parts[1]) : nullptr;
    series_read_standings(&p, standings);
    close_data_file(standings);
    fuzz_check(p.events_done >= 0 && p.events_done <= (int)p.events.size(), "more events done than there are");
    for (const SeriesEvent& e : p.events) {
        fuzz_check(e.track >= 0 && e.track < 2, "an event on a track not installed");
        for (int i = 0; i <= n; i++)
            fuzz_check(e.positions[i] >= 0 && e.positions[i] <= n && e.round_ranks[i] >= 0 && e.round_ranks[i] <= n,
                       "a position or rank past the field");
    }
    int lineup[RIDER_SLOTS];
    series_next_lineup(&p, lineup);
    int seated = 0, humans = 0;
    for (int code : lineup) {
        seated += code != 0, humans += code == LINEUP_HUMAN;
        fuzz_check(code == 0 || code == LINEUP_HUMAN || code == LINEUP_ROBOT || code >= LINEUP_NUMBERED, "an unknown code");
    }
    fuzz_check(seated == n + 1 && humans == 1, "a rider without a gate");
    for (int page = 0; page < 3; page++) {
        const SeriesTable t = series_table(&p, page);
        fuzz_check((int)t.rows.size() == n + 1, "a table without a row per rider");
        for (const auto& row : t.rows) fuzz_check(row.size() == t.headings.size(), "a row unlike its headings");
    }
    const int done = p.events_done;
    DataStream* again = open_text("f.again", series_standings_text(&p));
    if (!again) return 0;
    series_read_standings(&p, again);
    close_data_file(again);
    fuzz_check(p.events_done == done, "the standings text reads back differently");
    return 0;
}
