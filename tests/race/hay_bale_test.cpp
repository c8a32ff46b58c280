// A bike ridden straight at a hay bale on the generated rabbithill, in the
// real race step: it stops against the bales (or crashes), never through them.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/data_index.h"
#include "base/data_index.h"
#include "base/messages.h"
#include "race/reset.h"
#include "sim/bike_body.h"
#include "sim/bike_info.h"
#include "sim/scene.h"
#include "sim/setup.h"
#include "support/data_home.h"
#include "support/message_sink.h"
#include "track/terrain.h"

namespace {

struct BaleRun {
    TestDataHome home{RW_BINARY_DIR};  // the generated content is the game data
    physics_scene* scene = nullptr;
    RaceSession session;
    std::vector<std::string> messages;

    BaleRun() {
        file_list();
        set_message_sink(collect_message, &messages);
        scene = scene_create(nullptr);
        race_session_init(&session, scene, nullptr);
    }
    ~BaleRun() {
        race_session_free(&session);
        scene_destroy(scene);
        set_message_sink(nullptr, nullptr);
    }
};

}  // namespace

TEST(HayBale, BikeRiddenIntoABaleStopsOrCrashes) {
    // Each speed in ft/s gets a fresh BaleRun, so the second run starts from a newly built scene
    // and session rather than from where the first one stopped.
    for (const float speed : {15.0f, 30.0f}) {
        SCOPED_TRACE(speed);
        BaleRun run;
        setup_select_bike(player_setup(), find_bike_info("crf250(2008)"));
        // A null line-up makes race_reset set up practice: the one local rider and no robots, on
        // the generated rabbithill.
        const RaceRequest practice = {nullptr, "rabbithill", "Rabbit Hill", 0, 1, 0, false};
        // The calendar second is the seed race_reset takes; with a fixed value, every run of the
        // test sets up the same race.
        ASSERT_TRUE(race_reset(&run.session, practice, 1700000000));
        const LoadedTrack& track = run.session.track;
        // The bale with the flattest run-up of 20 ft across its row (which
        // runs along the statue's heading), from either side: bales at the
        // inside of a bermed turn sit below a steep face.
        const Statue* bale = nullptr;
        // roughest starts far above any real height gap, so the first bale and side tested always
        // become the first candidate.
        float dir[2] = {0, 0}, roughest = 1e30f;
        for (const Statue& st : track.statues.statues) {
            if (st.model_name.find("haybale") == std::string::npos || !st.shape) continue;
            for (const float side : {-1.0f, 1.0f}) {
                // d is the unit direction of travel toward the bale, and side picks which end of
                // the row the bike comes from. For example, angle 0 and side 1 give d = (-1, 0):
                // the run-up lies at x + 1 .. x + 20, and the ride goes toward -x.
                const float d[2] = {-side * cosf(st.angle), side * sinf(st.angle)};
                float rough = 0;
                // rough is the largest gap, over points 1 to 20 ft back along the run-up, between
                // the terrain and the bale's base (its position less given_height).
                for (float back = 1; back <= 20; back += 1)
                    rough = fmaxf(rough, fabsf(terrain_height(track.terrain, st.position[0] - d[0] * back,
                                                              st.position[2] - d[1] * back) -
                                               (st.position[1] - st.given_height)));
                // The comma expression keeps the bale and direction whose worst run-up gap is the
                // smallest so far.
                if (rough < roughest) roughest = rough, bale = &st, dir[0] = d[0], dir[1] = d[1];
            }
        }
        ASSERT_NE(bale, nullptr) << "rabbithill has no hay bales among " << track.statues.statues.size()
                                 << " statues";
        printf("run-up within %.2f ft of the bale's ground\n", roughest);
        Rider* r = run.scene->slots->slot[run.session.race.local_slot].rider;
        ASSERT_NE(r, nullptr);
        // The bike starts 15 ft short of the bale's centre, on the run-up chosen above.
        const float start_x = bale->position[0] - dir[0] * 15, start_z = bale->position[2] - dir[1] * 15;
        // This yaw is the same form ride_past in the reset tests uses to face along a direction,
        // so the bike points along dir.
        race_place_bike(run.scene, track.terrain, r, start_x, start_z, atan2f(-dir[0], -dir[1]));
        // Every body of the bike gets the same horizontal velocity, so it moves as one piece
        // without its parts pulling apart at the start.
        for (dBodyID b : r->bike.body)
            if (b) dBodySetLinearVel(b, dir[0] * speed, 0, dir[1] * speed);
        // Positions are projected onto dir; furthest is the frame's projection less the bale's, so
        // it stays negative while the frame is short of the centre.
        const float bale_along = bale->position[0] * dir[0] + bale->position[2] * dir[1];
        float furthest = -1e9f;
        bool crashed = false;
        // 4 * 128 ticks, the same seconds * 128 count the tick tests use for seconds.
        for (int tick = 0; tick < 4 * 128; tick++) {
            race_tick(&run.session.race);
            const dReal* p = dBodyGetPosition(r->bike.body[BODY_FRAME]);
            furthest = fmaxf(furthest, (float)(p[0] * dir[0] + p[2] * dir[1]) - bale_along);
            // The flag latches: a crash at any tick counts, even if crash_timer later falls back
            // to zero.
            crashed = crashed || r->crash_timer > 0;
        }
        const dReal* v = dBodyGetLinearVel(r->bike.body[BODY_FRAME]);
        const float final_speed = (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        EXPECT_LT(furthest, 0) << "the frame went past the bale's centre";
        // A crash passes on its own; otherwise the frame must be down to under 1 ft/s by the end.
        EXPECT_TRUE(crashed || final_speed < 1) << "still moving at " << final_speed << " ft/s";
        printf("%.0f ft/s into a bale: %s, %.2f ft short of its centre, %.2f ft/s at the end\n", speed,
               crashed ? "crashed" : "stopped", -furthest, final_speed);
    }
}
