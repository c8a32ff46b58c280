// The race tick's shortcuts (the contact pass skipping riders and parts that
// are too far apart to touch) never change what happens: an 8-robot start,
// where the field rides bunched and leans on each other, ends in the very
// same bits with the shortcuts as with every pair tested.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "base/data_index.h"
#include "base/messages.h"
#include "race/reset.h"
#include "sim/scene.h"
#include "support/data_home.h"

namespace {

void drop_message(const char*, void*) {}

// FNV-1a over the bytes of every body's position, orientation and motion.
struct StateHash {
    uint64_t h = 1469598103934665603ull;
    void add(const void* data, size_t size) {
        const unsigned char* p = (const unsigned char*)data;
        for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 1099511628211ull;
    }
    void add_body(dBodyID b) {
        add(dBodyGetPosition(b), 3 * sizeof(dReal));
        add(dBodyGetQuaternion(b), 4 * sizeof(dReal));
        add(dBodyGetLinearVel(b), 3 * sizeof(dReal));
        add(dBodyGetAngularVel(b), 3 * sizeof(dReal));
    }
};

struct RaceRun {
    TestDataHome home{RW_BINARY_DIR};
    physics_scene* scene = nullptr;
    RaceSession session;
    RaceRun() {
        file_list();  // the archive: gate and bike collision shapes
        set_message_sink(drop_message, nullptr);
        scene = scene_create(nullptr);
        race_session_init(&session, scene, nullptr);
    }
    ~RaceRun() {
        race_session_free(&session);
        scene_destroy(scene);
        set_message_sink(nullptr, nullptr);
    }
    uint64_t hash() const {
        StateHash h;
        for (int k = 0; k < RIDER_SLOTS; k++) {
            const Rider* r = scene->slots->slot[k].rider;
            if (!r) continue;
            for (dBodyID b : r->bike.body) h.add_body(b);
            h.add(&r->crash_timer, sizeof r->crash_timer);
            h.add(&scene->contacts.rider[k].collision_timer, sizeof(int));
        }
        return h.h;
    }
};

constexpr int ROBOTS = 8;

// Hashes of the field every `every` ticks from the reset to `seconds` after the drop.
std::vector<uint64_t> robot_start(int seconds, int every, bool every_pair) {
    RaceRun run;
    run.scene->contacts.every_pair = every_pair;
    int lineup[RIDER_SLOTS] = {};
    for (int k = 0; k < ROBOTS; k++) lineup[k] = LINEUP_ROBOT;
    const RaceRequest request = {lineup, "rabbithill", "Rabbit Hill", 0, 3, 2, false};
    std::vector<uint64_t> out;
    if (!race_reset(&run.session, request, 1700000000)) {
        ADD_FAILURE() << "the race did not reset";
        return out;
    }
    Race& race = run.session.race;
    while (race.now < race.gate_drop_tick + seconds * 128) {
        race_tick(&race);
        if (race.now % every == 0) out.push_back(run.hash());
    }
    return out;
}

TEST(RaceTickSame, SkippingFarRidersChangesNothing) {
    const std::vector<uint64_t> skipping = robot_start(4, 128, false), every = robot_start(4, 128, true);
    ASSERT_FALSE(skipping.empty());
    ASSERT_EQ(skipping.size(), every.size());
    for (size_t k = 0; k < skipping.size(); k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(skipping[k], every[k]);
    }
    printf("state hash %016llx after %zu s\n", (unsigned long long)skipping.back(), skipping.size());
}

}  // namespace
