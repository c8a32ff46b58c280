// A race on the generated backyard with track scripts, headless, through the
// real reset, race tick and natives' table: the track's own script greets the
// player; a test script's tick handler reads the player's bike where the bike
// frame is; its message handler answers a script message from the race
// server's path; and runaway scripts in every handler are stopped with their
// message while the race keeps ticking.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <string>
#include <vector>

#include "base/data_index.h"
#include "base/messages.h"
#include "race/reset.h"
#include "script/race_game.h"
#include "script/script_host.h"
#include "sim/scene.h"
#include "support/script_race_rig.h"
#include "track/sprites.h"
#include "track/statues.h"
#include "track/terrain.h"

namespace {

// Online: connected to a server whose race id is 41, the script messages to
// it collected in `sent`.
struct ScriptedRace : ScriptRaceRig {
    std::vector<std::string> sent;  // script messages to the server

    ScriptedRace() : ScriptRaceRig(online) {}
    static void online(ScriptRaceRig* rig, script_game_ops* ops, race_reset_ops* reset) {
        rig->game.app = rig;
        ops->is_connected = [](void*) { return true; };
        ops->race_id = [](void*) { return 41; };
        ops->send_script_message = [](void* self, const char* text) {
            static_cast<ScriptedRace*>((ScriptRaceRig*)((ScriptRaceGame*)self)->app)->sent.push_back(text);
        };
        reset->script_message = script_race_message;
    }
    void load(const std::string& source) {
        // In place of the track's own: the file every client checked.
        ASSERT_TRUE(script_host_load(&host, "nofrills.js", source.data(), source.size()));
    }
};

void reset_on_backyard(ScriptedRace* run) {
    int lineup[RIDER_SLOTS] = {};
    lineup[0] = LINEUP_HUMAN;
    const RaceRequest request = {lineup, "backyard", "Backyard", 0, 3, 0, false};
    ASSERT_TRUE(race_reset(&run->session, request, 1700000000));
}

}  // namespace

TEST(ScriptRaceAcceptance, TrackScriptTickHandlerAndScriptMessages) {
    ScriptedRace run;
    reset_on_backyard(&run);
    EXPECT_TRUE(run.said("Backyard track script running"));
    EXPECT_FALSE(run.said("javascript error"));

    run.load("var seen = [0, 0, 0];\n"
             "rw.tic_handler = function (s) { seen = rw.get_position(rw.get_player_slot()); };\n"
             "function at(i) { return seen[Number(i)]; }\n"
             "rw.script_message_handler = function (m) { if (m == 'ping') rw.broadcast_script_message('pong ' + rw.get_player_slot()); };\n");
    Race& race = run.session.race;
    ASSERT_EQ(race.local_slot, 0);
    const dBodyID frame = run.scene->slots->slot[0].rider->bike.body[BODY_FRAME];
    // The handler runs first in the tick: it sees the frame where the last tick left it.
    for (int t = 0; t < 256; t++) {
        const dReal* p = dBodyGetPosition(frame);
        const double before[3] = {p[0], p[1], p[2]};
        const int now = race.now;
        race_tick(&race);
        ASSERT_EQ(race.now, now + 1);
        if (t % 64) continue;
        SCOPED_TRACE(t);
        EXPECT_DOUBLE_EQ(run.call("at", "0"), before[0]);
        EXPECT_DOUBLE_EQ(run.call("at", "1"), before[1]);
        EXPECT_DOUBLE_EQ(run.call("at", "2"), before[2]);
    }
    // A script message arrives as the server's channel and a played demo hand it on.
    ASSERT_NE(run.session.ops.script_message, nullptr);
    run.session.ops.script_message(run.session.ops.self, "ping");
    EXPECT_EQ(run.sent, std::vector<std::string>{"41 pong 0"});
    EXPECT_FALSE(run.said("javascript error"));
}

TEST(ScriptRaceAcceptance, RunawaysStopWhileTheRaceGoesOn) {
    ScriptedRace run;
    reset_on_backyard(&run);
    Race& race = run.session.race;
    struct {
        const char* name;
        const char* body;
        const char* says;
    } runaways[] = {
        {"infinite loop", "while (true) {}", "script stopped after "},
        {"runaway recursion", "(function f(n) { return f(n + 1) + 1; })(0);", "RangeError"},
        {"1 GiB", "var big = new ArrayBuffer(1024 * 1024 * 1024);", "alloc failed"},
    };
    const char* handlers[] = {"tic_handler", "frame_handler", "script_message_handler"};
    for (const auto& r : runaways) {
        for (const char* handler : handlers) {
            SCOPED_TRACE(std::string(r.name) + " in " + handler);
            run.messages.clear();
            run.load(std::string("rw.") + handler + " = function () {\n" + r.body + "\n};\n");
            const int now = race.now;
            for (int t = 0; t < 8; t++) {
                race_tick(&race);
                script_host_frame(&run.host, race.now);
                script_race_message(&run.game, "hello");
            }
            EXPECT_EQ(race.now, now + 8);
            ASSERT_EQ(run.messages.size(), 1u);
            EXPECT_EQ(run.messages[0].rfind("javascript error: nofrills.js:2: ", 0), 0u) << run.messages[0];
            EXPECT_NE(run.messages[0].find(r.says), std::string::npos) << run.messages[0];
        }
    }
    // The next reset loads the track's own script afresh.
    run.messages.clear();
    reset_on_backyard(&run);
    EXPECT_TRUE(run.said("Backyard track script running"));
    EXPECT_FALSE(run.host.is_off);
}

// The script's billboards are the track's sprites after the roost and the
// flaggers: backyard's marshal is added at load and goes with the script at
// the next reset (one marshal, not two); a handler moves and colours the
// track's first billboard where the frame draws it.
TEST(ScriptRaceAcceptance, ScriptBillboardsAreTheTracksSprites) {
    ScriptedRace run;
    for (int reset = 0; reset < 2; reset++) {
        SCOPED_TRACE(reset);
        reset_on_backyard(&run);
        const TrackSprites& s = run.session.track.sprites;
        int marshals = 0;
        for (size_t i = (size_t)s.objects_start; i < s.list.size(); i++)
            marshals += s.list[i].image == "@flaggers/flagger-1.png";
        EXPECT_EQ(marshals, 1);
        EXPECT_EQ(s.list.back().image, "@flaggers/flagger-1.png");
    }
    run.load("rw.tic_handler = function () { rw.move_billboard(0, 10, 2, 20); rw.color_billboard(0, 1, 0, 0.5, 1); };\n");
    race_tick(&run.session.race);
    const Sprite& b = run.session.track.sprites.list[(size_t)run.session.track.sprites.objects_start];
    EXPECT_FLOAT_EQ(b.position[0], 10);
    EXPECT_FLOAT_EQ(b.position[1], terrain_height(run.session.track.terrain, 10, 20) + 2);
    EXPECT_FLOAT_EQ(b.position[2], 20);
    EXPECT_EQ(b.colour[0], 255);
    EXPECT_EQ(b.colour[1], 0);
    EXPECT_EQ(b.colour[2], 128);
    EXPECT_FALSE(run.said("javascript error"));
}

// A script moves its own shapeless statues onto the ground; a statue with a
// collision shape (a start gate, the first of the list) stays where it is.
TEST(ScriptRaceAcceptance, ScriptsMoveShapelessStatuesOnly) {
    ScriptedRace run;
    reset_on_backyard(&run);
    run.load("var mine = rw.add_statue(5, 0, 5, 0, '@objects/haybale.jm', '@objects/haybale.ppm');\n"
             "var results = [mine, -1, -1];\n"
             "rw.tic_handler = function () { results[1] = rw.move_statue(mine, 10, 1, 20, 0);\n"
             "  results[2] = rw.move_statue(0, 10, 1, 20, 0); };\n"
             "function result(i) { return results[Number(i)]; }\n");
    const std::vector<Statue>& statues = run.session.track.statues.statues;
    const int mine = (int)run.call("result", "0");
    ASSERT_GT(mine, 0);
    const float gate[3] = {statues[0].position[0], statues[0].position[1], statues[0].position[2]};
    race_tick(&run.session.race);
    EXPECT_EQ(run.call("result", "1"), 1);
    EXPECT_EQ(run.call("result", "2"), 0);
    EXPECT_FLOAT_EQ(statues[(size_t)mine].position[0], 10);
    EXPECT_FLOAT_EQ(statues[(size_t)mine].position[1], terrain_height(run.session.track.terrain, 10, 20) + 1);
    EXPECT_FLOAT_EQ(statues[(size_t)mine].position[2], 20);
    for (int k = 0; k < 3; k++) EXPECT_EQ(statues[0].position[k], gate[k]);
    EXPECT_FALSE(run.said("javascript error"));
}

// Every statue a script moves tells the ground through the terrain's
// statue-change counter; a refused move leaves it alone.
TEST(ScriptRaceAcceptance, StatueMovesSetTheTerrainsStatueChangeCounter) {
    ScriptedRace run;
    reset_on_backyard(&run);
    run.load("var mine = rw.add_statue(5, 0, 5, 0, '@objects/haybale.jm', '@objects/haybale.ppm');\n"
             "var moves = [\n"
             "  function () { return rw.move_statue(mine, 10, 1, 20, 0); },\n"
             "  function () { return rw.move_statue_absolute(mine, 10, 30, 20, [1, 0, 0, 0, 1, 0, 0, 0, 1]); },\n"
             "  function () { return rw.move_statue(0, 10, 1, 20, 0); },\n"
             "  function () { return rw.move_statue(mine + 1, 10, 1, 20, 0); },\n"
             "  function () { return rw.move_statue(mine, NaN, 1, 20, 0); },\n"
             "];\n"
             "function move(i) { return moves[Number(i)](); }\n");
    Terrain* ground = run.session.track.terrain;
    ASSERT_TRUE(ground);
    struct {
        const char* name;
        const char* index;
        int counter;
    } cases[] = {
        {"move onto the ground", "0", 7},   {"absolute move", "1", 7},       {"a gate with a shape", "2", 0},
        {"no such statue", "3", 0},         {"a place that is no number", "4", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ground->statue_change_counter = 0;
        EXPECT_EQ(run.call("move", c.index), c.counter == 7 ? 1 : 0);
        EXPECT_EQ(ground->statue_change_counter, c.counter);
    }
    EXPECT_FALSE(run.said("javascript error"));
}
