// Robots learning from the player: a scripted rider rides two laps of the
// compact track into an empty line database with --learn; the lines file
// written when the track is left is what a robot then rides, at about the
// rider's own pace.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "base/data_index.h"
#include "base/messages.h"
#include "race/reset.h"
#include "sim/scene.h"
#include "support/course_driver.h"
#include "support/data_home.h"
#include "support/message_sink.h"
#include "tools/content/track.h"

namespace {

struct LearningRun {
    TestDataHome home{RW_BINARY_DIR};  // the generated content is the game data
    physics_scene* scene = nullptr;
    RaceSession session;
    std::vector<std::string> messages;
    rider_input_settings input = {false, false};

    LearningRun() {
        file_list();  // the archive: gate and bike collision shapes
        set_message_sink(collect_message, &messages);
        scene = scene_create(nullptr);
        race_reset_ops ops{};
        ops.learn_lines = true;  // --learn
        race_session_init(&session, scene, &ops);
    }
    ~LearningRun() {
        race_session_free(&session);
        scene_destroy(scene);
        set_message_sink(nullptr, nullptr);
    }
};

int count_lines(const LineDatabase& db) {
    int n = 0;
    for (const LineRow& row : db.rows)
        for (const LineCandidate& c : row.candidate) n += !c.points.empty();
    return n;
}

}  // namespace

TEST(RobotLearning, ARobotRidesTheLapsItLearnedAtTheRidersPace) {
    LearningRun run;
    // An unusable lines file in the home folder: the database starts empty.
    run.home.write_home("backyard/lines_expert", "ct03 0\n");
    int lineup[RIDER_SLOTS] = {};
    lineup[0] = LINEUP_HUMAN;
    ASSERT_TRUE(race_reset(&run.session, RaceRequest{lineup, "backyard", "Backyard", 0, 2, 2, false}, 1700000200));
    Race& race = run.session.race;
    ASSERT_EQ(race.local_slot, 0);
    EXPECT_EQ(count_lines(run.session.robots.lines), 0);
    const Course course = course_build(compact_design().course);
    CourseFollower follow{&course};
    Rider* rider = run.scene->slots->slot[0].rider;
    while (!race.is_results_final && race.now < 300 * 128) {
        float channels[CHANNEL_COUNT];
        course_channels(rider, &follow, 42, 0, channels);
        if (race.now <= race.gate_drop_tick) {
            channels[CHANNEL_STEER] = channels[CHANNEL_THROTTLE] = 0;
            channels[CHANNEL_FRONT_BRAKE] = channels[CHANNEL_REAR_BRAKE] = 1;
        } else if (race.now <= race.gate_drop_tick + 3 * 128) {
            // Straight out of the slot first: the dropped gates of the
            // neighbouring slots lie across a diagonal to the line.
            channels[CHANNEL_STEER] = 0;
        }
        (void)scene_apply_channels(run.scene, 0, channels, &run.input);
        race_apply_local_controls(&race, rider);
        race_tick(&race);
    }
    ASSERT_TRUE(race_is_finished(&race, 0));
    const int rider_lap = timing_lap_ticks(race.gates, &race.entrant[0].timing, 2, race.gate_drop_tick);
    ASSERT_GT(rider_lap, 0);
    // Every section closed by a gate taught a line.
    const int learned = count_lines(run.session.robots.lines);
    EXPECT_GE(learned, (int)run.session.robots.lines.rows.size() - 1);

    // Leaving the track writes the file; a robot rides it.
    lineup[0] = LINEUP_ROBOT;
    ASSERT_TRUE(race_reset(&run.session, RaceRequest{lineup, "backyard", "Backyard", 0, 2, 2, false}, 1700000300));
    EXPECT_NE(run.home.dir.read("xdg/Rutwise/backyard/lines_expert").find("ct03 "), std::string::npos);
    EXPECT_EQ(count_lines(run.session.robots.lines), learned);
    while (!race.is_results_final && race.now < 300 * 128) race_tick(&race);
    ASSERT_TRUE(race_is_finished(&race, 0));
    const int robot_lap = timing_lap_ticks(race.gates, &race.entrant[0].timing, 2, race.gate_drop_tick);
    printf("second lap: rider %.2f s, robot %.2f s on its %d learned lines\n", rider_lap / 128.0, robot_lap / 128.0,
           learned);
    EXPECT_NEAR(robot_lap, rider_lap, rider_lap * 0.05);
}
