// The race props of a frame: the gates marked for fallen riders and the
// pictures the starter, the lap board and the course flaggers show.
#include "race/race_props.h"

#include <gtest/gtest.h>

#include "base/ticks.h"
#include "race/race.h"
#include "race/track.h"
#include "sim/slots.h"

namespace {

// Four checkpoints, laps 0 1 2 3; rider slot 3 in the standings at step 6
// (its next gate 2), fallen.
struct PropsFixture : ::testing::Test {
    TimingGates gates;
    Race race;
    // The fixture owns the slots and the rider, which are created at construction and released in
    // TearDown.
    rider_slots* slots = rider_slots_create();
    Rider* rider = new Rider{};
    LoadedTrack track;

    void SetUp() override {
        gates.checkpoints.resize(4);
        // The first lap and later laps both pass checkpoints 0 to 3, so each lap is four steps.
        gates.first_lap = {0, 1, 2, 3};
        gates.normal_lap = {0, 1, 2, 3};
        gates.is_valid = true;
        race_init(&race);
        race.gates = &gates;
        race.laps = 3;
        race.target_laps = 3;
        race.halfway_lap = 2;
        slots->slot[3].rider = rider;
        slots->slot[3].status = RIDER_ROBOT;
        race.entrant[3].is_present = true;
        race.entrant[3].kind = KIND_ROBOT;
        // Six steps with four per lap is one lap done plus two gates, 6 mod 4 = 2, which gives
        // next gate 2.
        race.entrant[3].timing.steps = 6;
        race.standings.push_back(StandingsEntry{3, 6, 0, 0, 0});
        // This mark is what makes the rider count as fallen.
        rider->aid.has_fall_mark = true;
        track_init(&track);
    }
    void TearDown() override {
        // The slot's pointer is cleared before the slots are freed; the rider is the fixture's own
        // and is deleted on the next line.
        slots->slot[3].rider = nullptr;
        rider_slots_free(slots);
        delete rider;
        track_free(&track);
    }
};

// Builds the expected four-gate result with only `gate` set, or with none set when gate is
// negative.
std::vector<bool> only(int gate) {
    std::vector<bool> v(4, false);
    if (gate >= 0) v[gate] = true;
    return v;
}

}  // namespace

TEST_F(PropsFixture, FallenRidersMarkTheirNextGate) {
    EXPECT_EQ(race_rider_down_gates(&race, slots, nullptr), only(2));
    // A slot flagged in the hidden array marks no gate, even though its rider is fallen.
    bool hidden[RIDER_SLOTS] = {};
    hidden[3] = true;
    EXPECT_EQ(race_rider_down_gates(&race, slots, hidden), only(-1)) << "hidden";
    // Online, the robot still marks its gate because it is simulated here; the next case shows
    // that a rider of another kind online does not.
    race.is_online = true;
    EXPECT_EQ(race_rider_down_gates(&race, slots, nullptr), only(2)) << "a robot simulated here";
    race.entrant[3].kind = KIND_OTHER;
    EXPECT_EQ(race_rider_down_gates(&race, slots, nullptr), only(-1)) << "a remote rider";
    race.is_online = false;
    EXPECT_EQ(race_rider_down_gates(&race, slots, nullptr), only(2)) << "a replayed rider offline";
    // A finished rider marks nothing; the flag is cleared again so that the last case tests the
    // fall mark alone.
    race.entrant[3].timing.is_finished = true;
    EXPECT_EQ(race_rider_down_gates(&race, slots, nullptr), only(-1)) << "finished";
    race.entrant[3].timing.is_finished = false;
    rider->aid.has_fall_mark = false;
    EXPECT_EQ(race_rider_down_gates(&race, slots, nullptr), only(-1)) << "riding";
}

TEST_F(PropsFixture, PicturesFollowTheRaceAndReportTheirSwitches) {
    // Pictures numbered by texture: starter 11..15, lap board 21..24, flagger 31, 32.
    TrackSprites& sprites = track.sprites;
    TrackFlaggers& f = track.flaggers;
    // The sprites are created in this order, so list[0] is the starter, list[1] the lap board and
    // list[2] the flagger.
    f.starter.sprite = sprite_create(&sprites, nullptr, 0, 0, 0, 6, 0.5f, "");
    f.starter.walk = 2;
    // At 7 s the expected x is 5, half of this end, with the starter showing texture 14; at 5.2 s
    // it shows texture 12 at x 0.
    f.starter.end[0] = 10;
    for (int i = 0; i < 5; i++) f.starter.pictures[i].texture = 11 + i;
    f.lap_board.sprite = sprite_create(&sprites, nullptr, 0, 0, 0, 6, 0.5f, "");
    for (int i = 0; i < 4; i++) f.lap_board.pictures[i].texture = 21 + i;
    CourseFlagger flagger{};
    flagger.sprite = sprite_create(&sprites, nullptr, 0, 0, 0, 6, 0.5f, "");
    flagger.pictures[0].texture = 31, flagger.pictures[1].texture = 32;
    // This flagger watches gate 2 only; -1 leaves its other watch slots unused.
    const int gates_watched[4] = {2, -1, -1, -1};
    for (int i = 0; i < 4; i++) flagger.gates[i] = gates_watched[i];
    f.flaggers.push_back(flagger);

    std::vector<PropSwitch> switched;
    race.now = (int)(5.2 * TICKS_PER_SECOND);
    race_props_update(&track, &race, slots, nullptr, &switched);
    EXPECT_EQ(sprites.list[0].texture, 12u);
    EXPECT_EQ(sprites.list[0].position[0], 0);
    // The leader at step 6 of laps of four has one lap done: neither halfway nor last.
    EXPECT_EQ(sprites.list[1].texture, 21u);
    // Texture 32, the flagger's second picture, is shown because the fallen rider's next gate is
    // the one this flagger watches.
    EXPECT_EQ(sprites.list[2].texture, 32u);
    // All three sprites change from their freshly created state on the first update, so each of
    // them reports a switch.
    EXPECT_EQ(switched.size(), 3u);

    switched.clear();
    race_props_update(&track, &race, slots, nullptr, &switched);
    EXPECT_TRUE(switched.empty()) << "nothing changed";

    race.now = 7 * TICKS_PER_SECOND;
    // Seven steps is one lap plus three gates, so the next gate is checkpoint 3, the end of the
    // lap; the leader's standings entry is moved to match.
    race.entrant[3].timing.steps = 7;  // the next gate is the finish: two laps done
    race.standings[0].steps = 7;
    // With the mark gone, no gate is down, and the flagger goes back to texture 31.
    rider->aid.has_fall_mark = false;
    race_props_update(&track, &race, slots, nullptr, &switched);
    EXPECT_EQ(sprites.list[0].texture, 14u);
    EXPECT_FLOAT_EQ(sprites.list[0].position[0], 5);  // half way on its walk
    EXPECT_EQ(sprites.list[1].texture, 23u);           // the last lap
    EXPECT_EQ(sprites.list[2].texture, 31u);
    ASSERT_EQ(switched.size(), 3u);
    // The starter's switch comes first, from the picture it showed at 5.2 s to the one it shows at
    // 7 s.
    EXPECT_EQ(switched[0].from, 12u);
    EXPECT_EQ(switched[0].to, 14u);
}
