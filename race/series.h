// Points series: championships of robot riders and the player over a
// sequence of events on the installed tracks. Reads the ".series" files and
// their standings files, ranks the riders round by round, builds the line-up
// of the next event, records an entered event's official results and gives
// the series screens their rows as text. No drawing here. Main thread only.
#pragma once
#include <string>
#include <vector>

#include "sim/slots.h"

struct DataStream;
struct Race;
struct TrackList;

enum {
    SERIES_MAX_RIDERS = 159,     // robots; the player is rider N
    SERIES_MAX_EVENTS = 1000,    // a larger event count fails the file
    SERIES_POINTS = 40,          // values in each points table
    SERIES_TEXT_MAX = 1023,      // characters of a text field
    SERIES_LIST_PAGE = 20,       // series a page of the list
    SERIES_TABLE_ROUNDS = 8,     // round columns a page of the table
    SERIES_PLAYER_NUMBER = 999,  // the player's "No."
    SERIES_MAX_NUMBER = 1000000, // a larger or negative robot number rides unnumbered
};

struct SeriesEvent {
    std::string title;
    std::string track_folder;
    int track;                        // index into the track list
    int minutes, laps;
    int moto_points[SERIES_POINTS];   // by finishing position 0..39
    int round_points[SERIES_POINTS];  // by round rank 0..39; [0] == 0: the event closes no round
    std::vector<int> positions;       // per rider 0..N: 0-based position, N when not placed
    std::vector<int> round_ranks;     // per rider 0..N: 0-based rank in the round this event closes
};

struct PointsSeries {
    std::string file_name;       // data name of the series file
    std::string title;
    int rider_count;             // N robots
    int skill;                   // 0 Novice, 1 Amateur, 2 Expert
    std::vector<int> numbers;    // N robot number plates
    std::vector<SeriesEvent> events;
    int events_done;             // events with results, never more than events.size()
    std::string standings_name;  // "@" + file name + "_standings"
};

struct SeriesList {
    std::vector<PointsSeries> series;  // in data-index order
    int entered_series = -1;           // -1: no event entered
    int entered_event = -1;
};

// ---- files ----

// Reads a series file's text. False (and `out` unusable) on a missing field,
// an unclosed quote, a rider count outside 0..159, an absurd event count or
// a track folder that `tracks` does not hold. `verbose` logs the title and events.
[[nodiscard]] bool series_read(PointsSeries* out, DataStream* s, const char* file_name, const TrackList* tracks,
                               bool verbose);
// Reads standings lines into the events (N + 1 one-based positions each,
// the player last); a short line or a value outside 1..N + 1 ends the
// reading; lines past the last event are ignored. Sets events done and ranks.
void series_read_standings(PointsSeries* p, DataStream* s);
// The standings file's text for the done events: "%d " per rider, then "\n".
std::string series_standings_text(const PointsSeries* p);
// Writes the standings file safely; false (with "Can't write '%s'\n" in the
// log) when it cannot, keeping the old file.
bool series_write_standings(const PointsSeries* p);

// Every indexed name ending in ".series", read with its standings; the
// files that fail to read are skipped.
void series_list_load(SeriesList* list, const TrackList* tracks, bool verbose);
void series_list_free(SeriesList* list);

// ---- points ----

// Ranks of every round closed by a done event, from the moto points.
void series_compute_ranks(PointsSeries* p);
// "Reset Points": no events done; the file is rewritten at the next record.
void series_reset_points(PointsSeries* p);

// ---- events ----

// What starts the next event of a series.
struct SeriesStart {
    int lineup[RIDER_SLOTS];  // LineupCode per gate: robots 1000 + number, the player 1
    int track;                // index into the track list
    int race_ticks;           // minutes · 60 s
    int laps;
    int robot_skill;
};
// The line-up of event `events_done`: the first in file order with the player
// on gate N, later ones worst-first by the last event's positions.
void series_next_lineup(const PointsSeries* p, int lineup[RIDER_SLOTS]);
// "Enter Next Event" (`enter`) or "Practice Next Event": false when every
// event is done. Entering marks the event so that its results are recorded.
bool series_next_event(SeriesList* list, int index, bool enter, SeriesStart* start);
// Records the entered event from the race's official results once they are
// final and the series still waits for that event; rewrites the standings
// file. Called when the results become final and at shutdown.
void series_record(SeriesList* list, const Race* race);

// ---- what the screens show ----

// The series list: the titles of page `page` (20 a page) and the page count (at least 1).
std::vector<std::string> series_list_page(const SeriesList* list, int page, int* pages);

struct SeriesTable {
    std::string title;                     // "Next Event: %.900s" or "%.900s Final Standings"
    std::vector<std::string> headings;     // "No.", "Total", "Rd %d" ...
    std::vector<std::vector<std::string>> rows;  // one per rider, best first; cells as the headings
    std::vector<bool> is_shaded;           // every other row
    int pages;                             // of eight rounds, at least 1
};
// The standings table's page `page` (rounds 8·page + 1 ...).
SeriesTable series_table(const PointsSeries* p, int page);
