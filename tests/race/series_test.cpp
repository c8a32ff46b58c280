// Points series: the file readers, round ranks, line-ups, recording an
// event from the official results and the standings table's text.
#include "race/series.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/data_file.h"
#include "race/race.h"
#include "support/data_file_fixture.h"
#include "track/track_list.h"

namespace {

// Backyard sits at index 0 and rabbithill at 1. series_read turns each event's track folder into
// an index into this list, which is why ReadsEveryField expects tracks 0 and 1 and why a folder
// named nowhere makes the read fail.
TrackList two_tracks() {
    TrackList list;
    list.tracks = {{"backyard", "Backyard"}, {"rabbithill", "Rabbit Hill"}};
    list.selected = 0;
    return list;
}

// Builds one points line of exactly SERIES_POINTS numbers, padding with zeros past the end of
// head: points({1, 2}) gives "1 2 0 0 ... 0 \n", and points({}) gives a line of zeros.
std::string points(std::vector<int> head) {
    std::string out;
    for (int k = 0; k < SERIES_POINTS; k++) out += std::to_string(k < (int)head.size() ? head[k] : 0) + " ";
    return out + "\n";
}
// Moto points for places 1 to 20, from 25 down to 1; every later place scores 0 once points() pads
// the line.
const std::vector<int> MOTO = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

// A series text: robots `numbers`, then one event per entry of `closes`.
std::string series_text(const std::vector<int>& numbers, const std::vector<bool>& closes) {
    // The fields are separated by whitespace: quoted title, rider count and skill word, the robot
    // numbers, the event count, then for each event its title, track folder, minutes and laps
    // (here 0 and 1), a moto-points line and a round-points line. A true entry in closes gives
    // that event non-zero round points, which the tables treat as the event that closes a round.
    std::string out = "\"Test Cup\"\n" + std::to_string(numbers.size()) + " Amateur\n";
    for (int n : numbers) out += std::to_string(n) + " ";
    out += "\n" + std::to_string(closes.size()) + "\n";
    for (size_t k = 0; k < closes.size(); k++) {
        out += "\"Event " + std::to_string(k + 1) + "\" backyard 0 1\n" + points(MOTO);
        out += closes[k] ? points(MOTO) : points({});
    }
    return out;
}

class SeriesTest : public DataFilesTest {
protected:
    TrackList tracks = two_tracks();

    // Reads `text` as the game data file "t.series"; false when it fails.
    bool read(const std::string& text, PointsSeries* out) {
        // series_read is given the bare name, and ReadsEveryField shows that it builds
        // standings_name "@t.series_standings" from it.
        data_file("t.series", text);
        DataStream* s = open_data_file("@t.series", "rb");
        EXPECT_NE(s, nullptr);
        // Skips series_read when the open failed; the EXPECT above has already reported that
        // failure.
        const bool ok = s && series_read(out, s, "t.series", &tracks, false);
        close_data_file(s);
        return ok;
    }
    void standings(PointsSeries* p, const std::string& text) {
        // The standings go to the home folder, not the game data, and are opened through the name
        // series_read stored, so p must come from read() first.
        home_file("t.series_standings", text);
        DataStream* s = open_data_file(p->standings_name.c_str(), "rb");
        ASSERT_NE(s, nullptr);
        series_read_standings(p, s);
        close_data_file(s);
    }
};

// A series of `numbers` robots whose done events have `positions` (0-based, player last).
PointsSeries made(const std::vector<int>& numbers, const std::vector<bool>& closes,
                  const std::vector<std::vector<int>>& positions) {
    // Builds a series in memory without the reader, so the points, positions and events_done are
    // exactly the ones given.
    PointsSeries p{};
    p.file_name = "m.series";
    p.standings_name = "@m.series_standings";
    p.title = "Made";
    p.rider_count = (int)numbers.size();
    p.numbers = numbers;
    for (size_t k = 0; k < closes.size(); k++) {
        SeriesEvent e{};
        e.title = "E" + std::to_string(k + 1);
        e.track_folder = "backyard";
        e.laps = 1;
        for (int i = 0; i < SERIES_POINTS; i++) {
            e.moto_points[i] = i < (int)MOTO.size() ? MOTO[i] : 0;
            e.round_points[i] = closes[k] ? e.moto_points[i] : 0;
        }
        // Every rider, including the player at index N, starts at position N, which the line-up
        // treats as unplaced.
        e.positions.assign(numbers.size() + 1, (int)numbers.size());
        // Sized N + 1, so series_compute_ranks can fill one rank per rider, indexed like
        // positions.
        e.round_ranks.assign(numbers.size() + 1, 0);
        if (k < positions.size()) e.positions = positions[k];
        p.events.push_back(e);
    }
    // Only events that were given positions count as done, so made(..., {}) gives a series with
    // nothing run yet.
    p.events_done = (int)positions.size();
    // Ranks have to be computed after the events are filled, because tables and line-ups depend on
    // round_ranks; the tie test changes points and calls this again.
    series_compute_ranks(&p);
    return p;
}

std::string repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; i++) out += s;
    return out;
}

// Collects cell c of every row in row order, so one column of the sorted table can be compared at
// once.
std::vector<std::string> column(const SeriesTable& t, int c) {
    std::vector<std::string> out;
    for (const auto& row : t.rows) out.push_back(row[c]);
    return out;
}

}  // namespace

// Since every field is separated by whitespace, the header, the numbers and the events may share a
// line. A quoted title keeps its inner double space, an unquoted title is a single word, and
// Novice reads as skill 0.
TEST_F(SeriesTest, ReadsEveryField) {
    PointsSeries p;
    ASSERT_TRUE(read("\"Spring  Cup\" 2 Novice 7 99 2\n"
                     "\"Opening Moto\" backyard 3 2 " + points(MOTO) + points({}) +
                     "Closing rabbithill 0 1 " + points({1, 2}) + points({50, 40, 30}),
                     &p));
    EXPECT_EQ(p.title, "Spring  Cup");
    EXPECT_EQ(p.rider_count, 2);
    EXPECT_EQ(p.skill, 0);
    EXPECT_EQ(p.numbers, (std::vector<int>{7, 99}));
    EXPECT_EQ(p.standings_name, "@t.series_standings");
    ASSERT_EQ(p.events.size(), 2u);
    EXPECT_EQ(p.events[0].title, "Opening Moto");
    EXPECT_EQ(p.events[0].track, 0);
    EXPECT_EQ(p.events[0].minutes, 3);
    EXPECT_EQ(p.events[0].laps, 2);
    EXPECT_EQ(p.events[0].moto_points[19], 1);
    EXPECT_EQ(p.events[0].round_points[0], 0);
    EXPECT_EQ(p.events[1].title, "Closing");
    EXPECT_EQ(p.events[1].track, 1);
    EXPECT_EQ(p.events[1].moto_points[1], 2);
    EXPECT_EQ(p.events[1].round_points[2], 30);
    // With no standings read, both robots and the player sit at position 2, that is N.
    EXPECT_EQ(p.events[1].positions, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(p.events_done, 0);

    // Amateur reads as skill 1; Expert and any word not listed read as 2.
    for (auto [word, skill] : {std::pair{"Amateur", 1}, {"Expert", 2}, {"anything", 2}}) {
        SCOPED_TRACE(word);
        // Zero riders and zero events still form a valid series, so only the skill word varies
        // between these reads.
        ASSERT_TRUE(read(std::string("T 0 ") + word + " 0", &p));
        EXPECT_EQ(p.skill, skill);
    }
}

TEST_F(SeriesTest, BadFilesFail) {
    // One well-formed event, so each bad case fails on its own fault rather than on a short file.
    const std::string event = "E backyard 0 1 " + points(MOTO) + points(MOTO);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"negative riders", "T -1 Novice 0"},
        {"160 riders", "T 160 Novice " + repeat("1 ", 160) + " 0"},
        {"missing rider number", "T 2 Novice 5"},
        {"missing skill", "T 0"},
        {"negative events", "T 0 Novice -1"},
        {"absurd events", "T 0 Novice 2000000000 " + event},
        {"fewer events than said", "T 0 Novice 2 " + event},
        {"unclosed quote", "\"T 0 Novice 1 " + event},
        {"unclosed event title", "T 0 Novice 1 \"E backyard 0 1 " + points(MOTO) + points(MOTO)},
        {"unknown track", "T 0 Novice 1 E nowhere 0 1 " + points(MOTO) + points(MOTO)},
        {"39 round points", "T 0 Novice 1 E backyard 0 1 " + points(MOTO) + repeat("5 ", 39)},
        {"not a number", "T 0 Novice 1 E backyard x 1 " + points(MOTO) + points(MOTO)},
        {"number out of range", "T 1 Novice 99999999999 0"},
        {"title too long", "\"" + std::string(1024, 'a') + "\" 0 Novice 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PointsSeries p;
        EXPECT_FALSE(read(c.text, &p));
    }
    PointsSeries p;
    // This is the title limit: 1023 characters pass, while the 1024 in the cases above fail.
    EXPECT_TRUE(read("\"" + std::string(1023, 'a') + "\" 0 Novice 1 " + event, &p)) << "1023 characters are allowed";
}

// Each standings line holds one 1-based position per rider, robots first and then the player, and
// every good line counts as one done event.
TEST_F(SeriesTest, StandingsReadingStopsAtTheFirstBadLine) {
    const struct {
        const char* what;
        std::string text;
        int done;
    } cases[] = {
        {"none", "", 0},
        {"two lines", "1 2 3 \n3 2 1 \n", 2},
        {"no last line feed", "1 2 3 \n3 2 1", 2},
        {"short line ends it", "1 2 3 \n3 2\n1 2 3 \n", 1},
        {"zero ends it", "1 2 3 \n0 2 1 \n", 1},
        {"past N + 1 ends it", "1 2 3 \n4 2 1 \n", 1},
        {"lines past the last event are ignored", "1 2 3 \n3 2 1 \n2 1 3 \n1 2 3 \n", 3},
    };
    // With three events and two robots, a line needs three positions, each between 1 and 3 (N +
    // 1).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PointsSeries p;
        ASSERT_TRUE(read(series_text({20, 21}, {false, true, true}), &p));
        standings(&p, c.text);
        EXPECT_EQ(p.events_done, c.done);
    }
    PointsSeries p;
    ASSERT_TRUE(read(series_text({20, 21}, {false, true, true}), &p));
    standings(&p, "1 2 3 \n3 2 1 \n");
    // Positions are stored 0-based, so the second line "3 2 1" becomes {2, 1, 0}.
    EXPECT_EQ(p.events[1].positions, (std::vector<int>{2, 1, 0}));
    // Writing the standings back gives the same text that was read, one line per done event.
    EXPECT_EQ(series_standings_text(&p), "1 2 3 \n3 2 1 \n");
}

TEST(SeriesPoints, OneEventRoundsShowPointsAndPosition) {
    // Robots 20, 21 and the player; two one-moto rounds.
    const PointsSeries p = made({20, 21}, {true, true, true}, {{0, 1, 2}, {2, 0, 1}});
    const SeriesTable t = series_table(&p, 0);
    // Two of the three events are done, so the title names the third.
    EXPECT_EQ(t.title, "Next Event: E3");
    EXPECT_EQ(t.headings, (std::vector<std::string>{"No.", "Total", "Rd 1", "Rd 2"}));
    // Worked: round 1 gives 20 25 points, 21 22 and the player 20; round 2 gives 21 25, the player
    // 22 and 20 20. The totals 47, 45 and 42 sort the rows, and the player's row carries 999.
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"21", "20", "999"}));
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"47", "45", "42"}));
    // Each round cell shows the round's points, then the 1-based moto positions in brackets.
    EXPECT_EQ(column(t, 2), (std::vector<std::string>{"22 (2)", "25 (1)", "20 (3)"}));
    EXPECT_EQ(column(t, 3), (std::vector<std::string>{"25 (1)", "20 (3)", "22 (2)"}));
    EXPECT_EQ(t.is_shaded, (std::vector<bool>{false, true, false}));
}

TEST(SeriesPoints, RoundsOfSeveralMotosAndAnOpenRound) {
    const PointsSeries p = made({20, 21}, {false, false, true, false, true}, {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {1, 2, 0}});
    const SeriesTable t = series_table(&p, 0);
    EXPECT_EQ(t.headings.size(), 4u);
    // Round 1: 21 has 22 + 25 + 25, 20 has 25 + 22 + 20, the player 20 + 20 + 22.
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"21", "20", "999"}));
    // Round points come from the rank in the round, not from the moto sum: 21 leads round 1 and
    // gets 25, not 72.
    EXPECT_EQ(column(t, 2), (std::vector<std::string>{"25 (2-1-1)", "22 (1-2-3)", "20 (3-3-2)"}));
    // Round 2 has only its first event run and gives no points yet, so each cell shows "-" and the
    // positions so far followed by a dash.
    EXPECT_EQ(column(t, 3), (std::vector<std::string>{"- (3-)", "- (2-)", "- (1-)"}));
}

TEST(SeriesPoints, TiesGoToTheBetterPositionThenTheLowerIndex) {
    // Equal moto points: 20 and 21 both score 20 from positions 3 in the
    // first moto; the closing moto decides, and where it cannot, the index.
    PointsSeries p = made({20, 21, 22}, {false, true}, {{2, 0, 1, 3}, {0, 2, 3, 1}});
    // 20: 20 + 25 = 45, 21: 25 + 20 = 45, 22: 22 + 18 = 40, player: 18 + 22 = 40.
    EXPECT_EQ(p.events[1].round_ranks, (std::vector<int>{0, 1, 3, 2}));
    for (SeriesEvent& e : p.events)
        for (int& v : e.moto_points) v = 0;  // every score equal: positions in the closing event decide
    series_compute_ranks(&p);
    // round_ranks is indexed by rider, player last, and holds that rider's rank; with every score
    // equal, the closing positions 0, 2, 3, 1 carry over directly.
    EXPECT_EQ(p.events[1].round_ranks, (std::vector<int>{0, 2, 3, 1}));
    for (int& position : p.events[1].positions) position = 3;  // all unplaced: the lower index wins
    series_compute_ranks(&p);
    EXPECT_EQ(p.events[1].round_ranks, (std::vector<int>{0, 1, 2, 3}));
}

// 44 robots and the player, placed 0 to 44 in index order. With every points entry set to 1,
// places 1 to 40 score 1 and places from 41 on score nothing, because the lines hold only
// SERIES_POINTS entries.
TEST(SeriesPoints, PositionsAndRanksPastFortyScoreNothing) {
    std::vector<int> numbers;
    for (int n = 0; n < 44; n++) numbers.push_back(100 + n);
    std::vector<int> positions;
    for (int i = 0; i <= 44; i++) positions.push_back(i);
    PointsSeries p = made(numbers, {true}, {positions});
    // The points change after made(), so the ranks must be computed again.
    for (int i = 0; i < SERIES_POINTS; i++) p.events[0].moto_points[i] = p.events[0].round_points[i] = 1;
    series_compute_ranks(&p);
    const SeriesTable t = series_table(&p, 0);
    ASSERT_EQ(t.rows.size(), 45u);
    EXPECT_EQ(t.rows[39][2], "1 (40)");
    EXPECT_EQ(t.rows[40][2], "0 (41)");
    // The player, at position 45, scores 0 and sorts to the bottom row.
    EXPECT_EQ(t.rows[44][0], "999");
    EXPECT_EQ(t.rows[44][2], "0 (45)");
}

// One robot wins all nine one-moto rounds: 9 × 25 = 225. The first page holds No., Total and eight
// rounds, so round 9 moves to page 1.
TEST(SeriesPoints, NineRoundsMakeTwoPagesAndTheLastEventEndsTheSeries) {
    std::vector<std::vector<int>> done(9, {0, 1});
    const PointsSeries p = made({20}, std::vector<bool>(9, true), done);
    EXPECT_EQ(series_table(&p, 0).pages, 2);
    EXPECT_EQ(series_table(&p, 0).headings.size(), 10u);
    EXPECT_EQ(series_table(&p, 1).headings, (std::vector<std::string>{"No.", "Total", "Rd 9"}));
    EXPECT_EQ(series_table(&p, 1).rows[0], (std::vector<std::string>{"20", "225", "25 (1)"}));
    // All nine events are done, so the title reads Final Standings instead of Next Event.
    EXPECT_EQ(series_table(&p, 0).title, "Made Final Standings");
}

TEST(SeriesLineup, FirstEventInFileOrderThenWorstFirst) {
    PointsSeries p = made({20, 21, 22}, {true, true}, {});
    int lineup[RIDER_SLOTS];
    series_next_lineup(&p, lineup);
    // With no event done, the robots fill slots 0 to 2 in file order with the value 1000 + number,
    // the player follows, and the remaining slots stay 0.
    EXPECT_EQ(std::vector<int>(lineup, lineup + 5), (std::vector<int>{1020, 1021, 1022, LINEUP_HUMAN, 0}));
    // Worst first on every second gate from 6; an unplaced rider (position N) picks first.
    p = made({20, 21, 22}, {true, true}, {{1, 3, 0, 2}});
    series_next_lineup(&p, lineup);
    std::vector<int> want(RIDER_SLOTS, 0);
    // Worked: 21 is unplaced (3), the player is at 2, 20 at 1 and 22 won at 0, so they take gates
    // 6, 8, 10 and 12 in that order.
    want[6] = 1021, want[8] = LINEUP_HUMAN, want[10] = 1020, want[12] = 1022;
    EXPECT_EQ(std::vector<int>(lineup, lineup + RIDER_SLOTS), want);
}

TEST(SeriesLineup, NumbersNoPlateCanCarryRideUnnumbered) {
    const PointsSeries p = made({-5, 2147483647, 1000000}, {true}, {});
    int lineup[RIDER_SLOTS];
    series_next_lineup(&p, lineup);
    // -5 and 2147483647 ride as robots with no number, while 1000000 still gets LINEUP_NUMBERED
    // added.
    EXPECT_EQ(std::vector<int>(lineup, lineup + 4),
              (std::vector<int>{LINEUP_ROBOT, LINEUP_ROBOT, LINEUP_NUMBERED + 1000000, LINEUP_HUMAN}));
}

TEST(SeriesLineup, TwentyRobotsPickFromTheMiddleGates) {
    std::vector<int> numbers, positions;
    for (int i = 0; i < 20; i++) numbers.push_back(20 + i), positions.push_back(i);
    positions.push_back(20);  // the player last
    // Robot 20 ends up at position 20, which is N and so unplaced, while the player gets 0.
    std::swap(positions[0], positions[20]);  // robot 20 last, the player the winner
    // Two events, so the second event's line-up is built from the first event's results.
    const PointsSeries p = made(numbers, {true, true}, {positions});
    int lineup[RIDER_SLOTS];
    series_next_lineup(&p, lineup);
    EXPECT_EQ(lineup[10], 1020);          // the last-placed picks first
    EXPECT_EQ(lineup[9], 1039);           // then position 19
    EXPECT_EQ(lineup[20], LINEUP_HUMAN);  // the winner picks 21st
    EXPECT_EQ(lineup[0], 1021);           // the runner-up 20th
}

TEST(SeriesLineup, FortyFiveRidersGetFortyFiveGates) {
    std::vector<int> numbers, positions;
    // Robot i (number 20 + i) is placed 43 - i, so robot 63 wins and the player, at 44, is
    // unplaced; each of the 45 riders must get a gate of its own below 45.
    for (int i = 0; i < 44; i++) numbers.push_back(20 + i), positions.push_back(43 - i);
    positions.push_back(44);
    const PointsSeries p = made(numbers, {true, true}, {positions});
    int lineup[RIDER_SLOTS];
    series_next_lineup(&p, lineup);
    std::set<int> riders;
    for (int k = 0; k < RIDER_SLOTS; k++) {
        if (lineup[k] == 0) continue;
        EXPECT_LT(k, 45);
        riders.insert(lineup[k]);
    }
    EXPECT_EQ(riders.size(), 45u);
    EXPECT_EQ(lineup[44], 1063);  // the winner, 45th to pick, takes the gate after the table
}

// ---- recording -------------------------------------------------------------------

namespace {

// A final race on backyard: `order` lists the finishing slots; slot 3 is
// the player, slots 0..2 robots numbered 20, 21, 22.
struct FinalRace {
    Race race;
    // Every entrant is present and finished, and every result carries the same values except the
    // player's penalty, so only the order and that penalty decide the recorded positions.
    explicit FinalRace(const std::vector<int>& order, double player_penalty = 0) {
        race_init(&race);
        race.track = "backyard";
        race.local_slot = 3;
        // Marked final because series_record skips races whose results are not final, as the early
        // case below shows.
        race.is_results_final = true;
        for (int k = 0; k < 4; k++) {
            RaceEntrant& e = race.entrant[k];
            e.is_present = true;
            e.kind = k == 3 ? KIND_LOCAL : KIND_ROBOT;
            e.number = k == 3 ? "7" : std::to_string(20 + k);
            e.timing.is_finished = true;
        }
        for (int slot : order)
            race.results.push_back(StandingsEntry{slot, 10, 100.0, slot == 3 ? player_penalty : 0, 0});
    }
    const Race* get() const { return &race; }
};

// Records `f` as the race of the next event of the list's first series.
void record(SeriesList* list, FinalRace f) {
    // The race must carry the series' own next line-up; new_race below, with another line-up, is
    // not recorded.
    series_next_lineup(&list->series[0], f.race.lineup);
    series_record(list, f.get());
}

}  // namespace

TEST_F(SeriesTest, EnteredEventsAreRecordedAndWrittenSafely) {
    SeriesList list;
    list.series.push_back(made({20, 21, 22}, {false, true, true}, {}));
    list.series[0].standings_name = "@t.series_standings";
    SeriesStart start;
    // Practice records nothing.
    ASSERT_TRUE(series_next_event(&list, 0, false, &start));
    // The event was started with false (practice), so this result is ignored and no standings file
    // appears.
    record(&list, FinalRace({1, 3, 0, 2}));
    EXPECT_EQ(list.series[0].events_done, 0);
    EXPECT_EQ(read_all("@t.series_standings"), "<none>");

    // Now the event is entered, and its laps come from the event: 1.
    ASSERT_TRUE(series_next_event(&list, 0, true, &start));
    EXPECT_EQ(start.laps, 1);
    // Results not final yet, or another track's race: nothing.
    FinalRace early({1, 3, 0, 2});
    early.race.is_results_final = false;
    record(&list, early);
    FinalRace elsewhere({1, 3, 0, 2});
    elsewhere.race.track = "rabbithill";
    record(&list, elsewhere);
    FinalRace new_race({1, 3, 0, 2});  // the same track with another line-up
    series_record(&list, new_race.get());
    EXPECT_EQ(list.series[0].events_done, 0);

    // Worked: the order 1, 3, 0, 2 puts 21 first, the player second, 20 third and 22 fourth, which
    // is written per rider as 3 1 4 2.
    record(&list, FinalRace({1, 3, 0, 2}));
    EXPECT_EQ(list.series[0].events_done, 1);
    // Recording clears the entered series, so another result needs another series_next_event.
    EXPECT_EQ(list.entered_series, -1);
    EXPECT_EQ(read_all("@t.series_standings"), "3 1 4 2 \n");
    // Recording again without entering does nothing.
    record(&list, FinalRace({0, 1, 2, 3}));
    EXPECT_EQ(list.series[0].events_done, 1);

    // A player who cut the track is recorded last (N), the robots close up.
    ASSERT_TRUE(series_next_event(&list, 0, true, &start));
    // The player's 12.5 penalty drops it from first to 4th, and the robots, finishing 22, 21, 20,
    // move up to 1, 2 and 3.
    record(&list, FinalRace({3, 2, 1, 0}, 12.5));
    EXPECT_EQ(read_all("@t.series_standings"), "3 1 4 2 \n3 2 1 4 \n");

    // Reset Points: the table shows no rounds, and the next record writes one
    // line, also when the event was entered before the reset.
    ASSERT_TRUE(series_next_event(&list, 0, true, &start));
    // This clears points in memory only; the file keeps both lines until the next record rewrites
    // it with a single line.
    series_reset_points(&list.series[0]);
    EXPECT_EQ(series_table(&list.series[0], 0).headings, (std::vector<std::string>{"No.", "Total"}));
    EXPECT_EQ(read_all("@t.series_standings"), "3 1 4 2 \n3 2 1 4 \n");
    ASSERT_TRUE(series_next_event(&list, 0, true, &start));
    record(&list, FinalRace({0, 1, 2, 3}));
    EXPECT_EQ(read_all("@t.series_standings"), "1 2 3 4 \n");
}

TEST_F(SeriesTest, AStandingsFileThatCannotBeWrittenKeepsProgressInMemory) {
    SeriesList list;
    list.series.push_back(made({20, 21, 22}, {true}, {}));
    list.series[0].standings_name = "@blocked_standings";
    // A directory at the standings path makes every write there fail.
    ASSERT_TRUE(std::filesystem::create_directories(home_dir() + "blocked_standings"));
    SeriesStart start;
    ASSERT_TRUE(series_next_event(&list, 0, true, &start));
    record(&list, FinalRace({0, 1, 2, 3}));
    // The event still counts in memory even though the file could not be written.
    EXPECT_EQ(list.series[0].events_done, 1);
    EXPECT_EQ(series_table(&list.series[0], 0).rows[0][0], "20");
    EXPECT_FALSE(series_write_standings(&list.series[0]));
    EXPECT_FALSE(series_next_event(&list, 0, true, &start)) << "every event is done";
}
