// A points series played through the real race reset and race tick on the
// generated backyard track, headless: three numbered robots and the player,
// two events. The test carries each rider through the timing gates in a
// chosen order; the series records each entered event from the official
// results, writes its standings file, and after a fresh load puts the field
// behind the gates worst-first. Also: the example series the content ships.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/data_file.h"
#include "base/data_index.h"
#include "base/alloc.h"
#include "base/messages.h"
#include "race/reset.h"
#include "race/series.h"
#include "sim/scene.h"
#include "support/data_home.h"
#include "support/message_sink.h"
#include "track/track_list.h"

namespace {

std::string points(const std::vector<int>& head) {
    std::string out;
    for (int k = 0; k < SERIES_POINTS; k++) out += std::to_string(k < (int)head.size() ? head[k] : 0) + " ";
    return out + "\n";
}

const std::vector<int> MOTO = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

struct SeriesRun {
    TestDataHome home{RW_BINARY_DIR};  // the generated content is the game data
    physics_scene* scene = nullptr;
    RaceSession session;
    TrackList tracks;
    SeriesList series;
    std::vector<std::string> messages;

    SeriesRun() {
        // The series file sits in the home folder, beside the example in the archive.
        home.write_home("acceptance.series", "\"Acceptance Cup\"\n3 Novice\n20 21 22\n2\n"
                                             "\"Moto 1\" backyard 0 1\n" + points(MOTO) + points({}) +
                                             "\"Moto 2\" backyard 0 1\n" + points(MOTO) + points(MOTO));
        file_list();
        set_message_sink(collect_message, &messages);
        scene = scene_create(nullptr);
        race_session_init(&session, scene, nullptr);
        session.race.hooks.results_final = [](void* self, const Race* race) { series_record((SeriesList*)self, race); };
        session.race.hooks.results_self = &series;
        EXPECT_TRUE(track_list_build(&tracks));
        load();
    }
    ~SeriesRun() {
        race_session_free(&session);
        scene_destroy(scene);
        set_message_sink(nullptr, nullptr);
    }
    // Start-up's series list, as after a restart.
    void load() { series_list_load(&series, &tracks, false); }
    int find(const char* file) {
        for (int i = 0; i < (int)series.series.size(); i++)
            if (series.series[i].file_name == file) return i;
        return -1;
    }
    Race& race() { return session.race; }
    int slot_of(const char* number) {
        for (int k = 0; k < RIDER_SLOTS; k++)
            if (race().entrant[k].is_present && race().entrant[k].kind == KIND_ROBOT && race().entrant[k].number == number)
                return k;
        return -1;
    }

    // "Enter Next Event", then the riders through every gate of the lap in
    // `order` ("P" the player, else robot numbers), one crossing a tick.
    void run_event(int index, const std::vector<const char*>& order) {
        SeriesStart start;
        ASSERT_TRUE(series_next_event(&series, index, true, &start));
        const TrackEntry& track = tracks.tracks[start.track];
        const RaceRequest request = {start.lineup, track.folder.c_str(), track.description.c_str(), start.race_ticks,
                                     start.laps, start.robot_skill, false};
        ASSERT_TRUE(race_reset(&session, request, 1700000000));
        std::vector<int> slots;
        for (const char* who : order) slots.push_back(std::string(who) == "P" ? race().local_slot : slot_of(who));
        for (int slot : slots) ASSERT_GE(slot, 0);
        while (race().now <= race().gate_drop_tick + 128) race_tick(&race());
        const TimingGates* g = race().gates;
        ASSERT_TRUE(g->is_valid);
        const int steps = (int)g->first_lap.size() + (int)g->normal_lap.size() * (start.laps - 1);
        for (int step = 0; step < steps; step++) {
            for (int slot : slots) {
                const RiderTiming& t = race().entrant[slot].timing;
                ASSERT_EQ(t.steps, step) << "slot " << slot;
                const Checkpoint& c = g->checkpoints[timing_step_gate(g, step)];
                race_advance_timing(&race(), slot, c.centre[0] + 0.5f * c.direction[0], c.centre[2] + 0.5f * c.direction[2]);
                race_tick(&race());
            }
        }
        ASSERT_TRUE(race().is_results_final);
    }
};

std::string file_text(const char* name) {
    size_t size = 0;
    char* bytes = file_to_buffer(name, &size);
    std::string out = bytes ? std::string(bytes, size) : "<none>";
    mem_free(bytes);
    return out;
}

}  // namespace

TEST(SeriesAcceptance, TwoEventsOnBackyardRecordedAndReloaded) {
    SeriesRun run;
    int index = run.find("acceptance.series");
    ASSERT_GE(index, 0);
    ASSERT_GE(run.find("example.series"), 0) << "the example series is offered too";
    EXPECT_EQ(run.series.series[index].events_done, 0);

    ASSERT_NO_FATAL_FAILURE(run.run_event(index, {"21", "P", "20", "22"}));
    EXPECT_EQ(file_text("@acceptance.series_standings"), "3 1 4 2 \n");

    // Quit and start again: the standings come back, and the field lines up
    // worst-first on every second gate from 6.
    run.load();
    index = run.find("acceptance.series");
    ASSERT_GE(index, 0);
    EXPECT_EQ(run.series.series[index].events_done, 1);
    SeriesTable table = series_table(&run.series.series[index], 0);
    EXPECT_EQ(table.title, "Next Event: Moto 2");
    ASSERT_EQ(table.headings.size(), 3u);
    EXPECT_EQ(table.rows[0][2], "- (3-)");
    int lineup[RIDER_SLOTS];
    series_next_lineup(&run.series.series[index], lineup);
    EXPECT_EQ(lineup[6], 1022);
    EXPECT_EQ(lineup[8], 1020);
    EXPECT_EQ(lineup[10], LINEUP_HUMAN);
    EXPECT_EQ(lineup[12], 1021);

    ASSERT_NO_FATAL_FAILURE(run.run_event(index, {"P", "22", "21", "20"}));
    EXPECT_EQ(file_text("@acceptance.series_standings"), "3 1 4 2 \n4 3 2 1 \n");

    run.load();
    index = run.find("acceptance.series");
    ASSERT_GE(index, 0);
    table = series_table(&run.series.series[index], 0);
    EXPECT_EQ(table.title, "Acceptance Cup Final Standings");
    EXPECT_EQ(table.headings, (std::vector<std::string>{"No.", "Total", "Rd 1"}));
    const std::vector<std::vector<std::string>> want = {
        {"999", "25", "25 (2-1)"}, {"21", "22", "22 (1-3)"}, {"22", "20", "20 (4-2)"}, {"20", "18", "18 (3-4)"}};
    EXPECT_EQ(table.rows, want);
    SeriesStart start;
    EXPECT_FALSE(series_next_event(&run.series, index, true, &start)) << "every event is done";
}

TEST(SeriesAcceptance, ExampleSeriesStartsItsSecondEventFromOneLine) {
    SeriesRun run;
    run.home.write_home("example.series_standings", "1 2 3 4 5 6 7 \n");
    run.load();
    const int index = run.find("example.series");
    ASSERT_GE(index, 0);
    const PointsSeries& p = run.series.series[index];
    EXPECT_EQ(p.events_done, 1);
    SeriesStart start;
    ASSERT_TRUE(series_next_event(&run.series, index, false, &start));  // "Practice Next Event"
    const TrackEntry& track = run.tracks.tracks[start.track];
    EXPECT_EQ(track.folder, p.events[1].track_folder);
    const RaceRequest request = {start.lineup, track.folder.c_str(), track.description.c_str(), start.race_ticks,
                                 start.laps, start.robot_skill, false};
    ASSERT_TRUE(race_reset(&run.session, request, 1700000000));
    EXPECT_EQ(run.race().laps, p.events[1].laps);
    int robots = 0;
    for (int k = 0; k < RIDER_SLOTS; k++) robots += run.race().entrant[k].is_present && run.race().entrant[k].kind == KIND_ROBOT;
    EXPECT_EQ(robots, p.rider_count);
    EXPECT_EQ(run.race().local_slot, 6) << "the player came last: first pick, gate 6";
    EXPECT_EQ(file_text("@example.series_standings"), "1 2 3 4 5 6 7 \n") << "practice changes nothing";
}

// The example series over both tracks: its first round of two motos, on
// backyard (2 laps) and rabbithill (1 lap), seven riders; equal points in the
// round go to the better place in its closing moto.
TEST(SeriesAcceptance, ExampleSeriesFirstRoundOverBothTracks) {
    SeriesRun run;
    int index = run.find("example.series");
    ASSERT_GE(index, 0);
    ASSERT_EQ(run.series.series[index].numbers, (std::vector<int>{20, 27, 33, 41, 58, 76}));
    ASSERT_NO_FATAL_FAILURE(run.run_event(index, {"27", "P", "20", "76", "33", "58", "41"}));
    EXPECT_EQ(run.race().track, "backyard");
    EXPECT_EQ(file_text("@example.series_standings"), "3 1 5 7 6 4 2 \n");

    run.load();
    index = run.find("example.series");
    int lineup[RIDER_SLOTS];
    series_next_lineup(&run.series.series[index], lineup);
    const std::vector<int> gates = {6, 8, 10, 12, 14, 16, 18};
    const std::vector<int> worst_first = {1041, 1058, 1033, 1076, 1020, LINEUP_HUMAN, 1027};
    for (size_t k = 0; k < gates.size(); k++) EXPECT_EQ(lineup[gates[k]], worst_first[k]) << "gate " << gates[k];

    ASSERT_NO_FATAL_FAILURE(run.run_event(index, {"P", "41", "20", "27", "33", "58", "76"}));
    EXPECT_EQ(run.race().track, "rabbithill");
    EXPECT_EQ(file_text("@example.series_standings"), "3 1 5 7 6 4 2 \n3 4 5 2 6 7 1 \n");
    run.load();
    index = run.find("example.series");
    const SeriesTable table = series_table(&run.series.series[index], 0);
    EXPECT_EQ(table.title, "Next Event: Round 2");
    const std::vector<std::vector<std::string>> want = {
        {"999", "25", "25 (2-1)"}, {"27", "22", "22 (1-4)"}, {"20", "20", "20 (3-3)"}, {"41", "18", "18 (7-2)"},
        {"33", "16", "16 (5-5)"},  {"76", "15", "15 (4-7)"}, {"58", "14", "14 (6-6)"}};
    EXPECT_EQ(table.rows, want);
}
