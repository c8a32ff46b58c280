// What a player sees after making a track: a generated stadium and a
// generated outdoor track, written into the home folder, each raced by five
// robots for one lap through the real reset and race tick, on the robot
// lines the generator laid. Everyone finishes.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/data_index.h"
#include "base/messages.h"
#include "race/reset.h"
#include "sim/scene.h"
#include "support/data_home.h"
#include "support/message_sink.h"
#include "tools/content/content.h"
#include "tools/trackgen/trackgen.h"

namespace {

// The arguments for one generated track. A length of 0 is passed on unchanged into the generator's
// params.
struct Generated {
    const char* name;
    TrackgenStyle style;
    int size;
    uint32_t seed;
    float length;
};

TEST(TrackgenRace, FiveRobotsFinishALapOfEachStyle) {
    const Generated tracks[] = {
        {"gen-stadium", TRACKGEN_STADIUM, 513, 2026, 0},
        {"gen-outdoor", TRACKGEN_OUTDOOR, 1025, 2026, 0},
    };
    TestDataHome home{RW_BINARY_DIR};  // the shipped archive: gates, bikes, shapes
    // Both tracks are built and written into the home folder before either is raced.
    for (const Generated& g : tracks) {
        TrackgenParams p = trackgen_default_params();
        p.name = g.name;
        p.style = g.style;
        p.size = g.size;
        p.seed = g.seed;
        p.length = g.length;
        auto result = std::make_unique<TrackgenResult>();
        // When the build fails, the generator's own failure detail is reported.
        ASSERT_TRUE(trackgen_build(p, result.get(), nullptr, nullptr)) << result->last_failure.detail;
        ASSERT_TRUE(content_write_track_folder(result->track, home.home_dir() + g.name));
    }
    // This runs once, after both folders are written and before any race_reset looks a track up by
    // name.
    file_list();
    for (const Generated& g : tracks) {
        SCOPED_TRACE(g.name);
        std::vector<std::string> messages;
        // Every message raised during reset and racing is collected here. Each one becomes a test
        // failure after the sink is removed.
        set_message_sink(collect_message, &messages);
        physics_scene* scene = scene_create(nullptr);
        RaceSession session;
        race_session_init(&session, scene, nullptr);
        const int robots = 5, laps = 1;
        // Only the first five slots get LINEUP_ROBOT. The remaining RIDER_SLOTS entries stay zero
        // from the initializer.
        int lineup[RIDER_SLOTS] = {};
        for (int k = 0; k < robots; k++) lineup[k] = LINEUP_ROBOT;
        ASSERT_TRUE(race_reset(&session, RaceRequest{lineup, g.name, g.name, 0, laps, 1, false}, 1700000500));
        EXPECT_FALSE(session.robots.lines.rows.empty());
        Race& race = session.race;
        // Ticks are 128 per second, which is why race.now / 128.0 is printed as seconds. The race
        // gets at most 300 s after the gate drop. Once the leader's last tick is known, the limit
        // tightens to 90 s after it. If the leader finishes at tick 20000, the cap becomes
        // min(limit, 31520).
        int limit = race.gate_drop_tick + 300 * 128;
        while (!race.is_results_final && race.now < limit) {
            race_tick(&race);
            if (race.leader_last_tick >= 0) limit = std::min(limit, race.leader_last_tick + 90 * 128);
        }
        int finished = 0, crashes = 0;
        for (int k = 0; k < robots; k++) {
            // Crashes are summed and printed only. A robot may crash and still pass as long as it
            // finishes.
            const Rider* r = scene->slots->slot[k].rider;
            ASSERT_NE(r, nullptr);
            crashes += r->aid.crash_count;
            if (race_is_finished(&race, k)) finished++;
            else printf("  slot %d did not finish: %d steps\n", k, race.entrant[k].timing.steps);
        }
        printf("%s: %d of %d finished in %.1f s, %d crashes\n", g.name, finished, robots, race.now / 128.0, crashes);
        EXPECT_EQ(finished, robots);
        // The session is freed before the scene it was initialised with. The sink is cleared
        // before the collected messages are reported, so reporting adds nothing to the list.
        race_session_free(&session);
        scene_destroy(scene);
        set_message_sink(nullptr, nullptr);
        for (const std::string& m : messages) ADD_FAILURE() << m;
    }
}

}  // namespace
