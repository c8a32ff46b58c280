/*
 * Checks the script natives against an in-memory game through ScriptFixture. Each test fills
 * `game` with riders, statues, billboards, textures or lap data, starts a script with `load`, then
 * evaluates expressions with `ev` (numbers) or `text` (strings). It checks both the returned value
 * and what the native left in `game`. Most setup comes before `load`, but GateDropTimeFromTheDrop
 * changes `now` and `gate_drop` after it, so those are read on each call.
 */
#include <math.h>

#include <string>

#include "script_fixture.h"

using NativesTest = ScriptFixture;

// Appends a zeroed statue with only its model and texture set, which are the two strings
// find_statue matches on.
static void add_statue(MemoryGame* g, const char* model, const char* texture) {
    MemoryStatue s = {};
    s.model = model;
    s.texture = texture;
    g->statues.push_back(s);
}

// Appends a zeroed billboard with only its texture set; the texture may carry a "#rrggbb#" colour
// prefix.
static void add_billboard(MemoryGame* g, const char* texture) {
    MemoryBillboard b = {};
    b.texture = texture;
    g->billboards.push_back(b);
}

// Every native given hostile arguments answers with its failure value and
// leaves the game alone.
TEST_F(NativesTest, HostileArgumentsGiveTheFailureValue) {
    // Slot 3 is the only present rider. It has passages at ticks 100 and 200 and one running-order
    // entry, so every case below probes around this single rider.
    game.riders[3].is_present = true;
    game.riders[3].passages = {100, 200};
    game.running = {{3, 2, 200}};
    add_statue(&game, "cone.obj", "cone.png");
    add_billboard(&game, "flag.png");
    // An empty script: the natives are called from `ev` after loading has finished.
    load("");
    struct {
        const char* expression;
        double want;
    } cases[] = {
        {"rw.get_rider_down(-1)", 0},
        {"rw.get_rider_down(160)", 0},
        {"rw.get_timing_position(NaN)", -1},
        {"rw.get_timing_position(1e300)", -1},
        {"rw.get_timing_position(4)", -1},  // empty slot
        {"rw.get_timing_position(3.9)", 2},
        {"rw.get_timing(3, 1)", 200.0 / 128},
        {"rw.get_timing(3, 2)", -1.0 / 128},  // not yet made
        {"rw.get_timing(3, -Infinity)", -1.0 / 128},
        {"rw.get_timing(7, 0)", -1},
        {"rw.get_running_order_slot(0)", 3},
        {"rw.get_running_order_slot(1)", -1},  // no rider there, not slot 0
        {"rw.get_running_order_slot(-1)", -1},
        {"rw.get_running_order_position(5)", 0},
        {"rw.get_position_(3, 'not an array')", 1},
        {"rw.get_position_(200, [])", 0},
        {"rw.get_position('3') == null ? 0 : 1", 0},  // strings are not numbers
        {"rw.move_statue(0, NaN, 0, 0, 0)", 0},
        {"rw.move_statue(0, 1, Infinity, 0, 0)", 0},
        {"rw.move_statue(1, 1, 1, 1, 1)", 0},
        {"rw.move_statue_absolute(0, 1, 2, 3, [1, 0, 0, 0, NaN])", 0},
        {"rw.move_billboard(0, 1, 2, -Infinity)", 0},
        {"rw.move_billboard_absolute(-1, 1, 2, 3)", 0},
        {"rw.size_billboard(0, NaN)", 0},
        {"rw.color_billboard(9, 1, 1, 1, 1)", 0},
        {"rw.pose_statue(0, 33, [], [], [])", 0},
        {"rw.pose_statue(0, 0, [], [], [])", 0},
        {"rw.read_texture('../../etc/passwd')", 0},
        {"rw.read_texture('/etc/passwd')", 0},
        {"rw.read_texture('')", 0},
        {"rw.read_texture('a\\\\b.png')", 0},
        {"rw.read_texture('@../x.png')", 0},
        {"rw.read_texture('@/etc/x.png')", 0},
        {"rw.read_texture('sub/..')", 0},
        {"rw.add_sound('../x.wav')", -1},
        {"rw.add_sound('gone.missing')", -1},
        {"rw.start_sound(0)", 0},
        {"rw.begin_custom_frame(0)", 0},
        {"rw.paste_custom_frame(1, 0, NaN, 0, 0, 0, 1, 1)", 0},
        {"rw.find_statue('../cone.obj', '', 0)", -1},
        {"rw.find_statue('', 'unloaded.png', 0)", -1},
        {"rw.find_billboard('', 5)", -1},
        {"rw.gate_from_timing_position(-1)", -1},
        {"rw.get_front_contact_depth(-3)", 0},
        {"rw.get_rear_contact_slip(3, [])", 0},  // no contact
        {"rw.create_pose_sequence(0, 1)", -1},
        {"rw.create_pose_sequence(65537, 1)", -1},
        {"rw.create_pose_sequence(257, 256)", -1},  // 65792 cells
        {"rw.create_pose_sequence(NaN, 1)", -1},
        {"rw.set_pose_sequence_rest(0, 0, [1, 2, 3])", 0},
        {"rw.get_tile_number(NaN, 1)", 0},
        {"rw.get_elevation(Infinity, 1)", 0},
        {"rw.get_elevation(4, 8)", 10},
    };
    // SCOPED_TRACE tags any failing check with its expression.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_DOUBLE_EQ(ev(c.expression), c.want);
    }
    // No case moved a statue or loaded a texture or sound file, so every refusal happened before
    // any side effect.
    EXPECT_EQ(game.statue_changes, 0);
    EXPECT_TRUE(game.textures.empty());
    EXPECT_TRUE(game.sound_files.empty());
    // Both string natives give empty strings for out-of-range slots, leaving only the separator.
    EXPECT_EQ(text("rw.get_rider_name(-1) + '|' + rw.get_rider_number(500)"), "|");
    // Hostile arguments must come back as failure values, not as script errors shown to the
    // player.
    EXPECT_EQ(errors_shown(), 0);
}

TEST_F(NativesTest, BillboardsStatuesAndColours) {
    add_statue(&game, "cone.obj", "cone.png");
    // The later find_billboard('flag.png', 0) finds this one, so the colour prefix is not part of
    // the matched name.
    add_billboard(&game, "#ff0000#flag.png");
    game.textures = {"cone.png", "flag.png"};
    load("");
    // Each component is clamped to 0..1 and scaled to a byte: -1→0, 0.5→128, 2→255, NaN→0,
    // matching `want`.
    EXPECT_DOUBLE_EQ(ev("rw.color_billboard(0, -1, 0.5, 2, NaN)"), 1);
    const unsigned char want[4] = {0, 128, 255, 0};
    for (int i = 0; i < 4; i++) EXPECT_EQ(game.billboards[0].rgba[i], want[i]);
    EXPECT_DOUBLE_EQ(ev("rw.move_billboard(0, 4, 1.5, 8)"), 1);
    // The second argument is height above the ground: the elevation at (4, 8) plus 1.5.
    EXPECT_DOUBLE_EQ(game.billboards[0].position[1], memory_game_elevation(4, 8) + 1.5);
    EXPECT_DOUBLE_EQ(ev("rw.move_statue(0, 4, 0, 8, 1)"), 1);
    // A successful statue move counts exactly one statue change.
    EXPECT_EQ(game.statue_changes, 1);
    // An empty string matches any model or texture. The last argument is the index to start from,
    // so starting at 1 finds no billboard past the only one.
    EXPECT_DOUBLE_EQ(ev("rw.find_statue('', 'cone.png', 0)"), 0);
    EXPECT_DOUBLE_EQ(ev("rw.find_statue('other.obj', '', 0)"), -1);
    EXPECT_DOUBLE_EQ(ev("rw.find_billboard('flag.png', 0)"), 0);
    EXPECT_DOUBLE_EQ(ev("rw.find_billboard('flag.png', 1)"), -1);
}

TEST_F(NativesTest, StatuesAndBillboardsAreAddedOnlyWhileLoading) {
    // Additions succeed only during load. '#00ff0#' has five hex digits, so that billboard is
    // refused with -1.
    load("var during = rw.add_statue(1, 0, 2, 0, 'cone.obj', 'cone.png');\n"
         "var board = rw.add_billboard(1, 2, 3, 4, 0, '#00ff00#flag.png');\n"
         "var bad = rw.add_billboard(1, 2, 3, 4, 0, '#00ff0#flag.png');\n");
    EXPECT_DOUBLE_EQ(ev("during"), 0);
    EXPECT_DOUBLE_EQ(ev("board"), 0);
    EXPECT_DOUBLE_EQ(ev("bad"), -1);
    // Once loading is over the same calls return -1, and each list keeps its single entry.
    EXPECT_DOUBLE_EQ(ev("rw.add_statue(1, 0, 2, 0, 'cone.obj', 'cone.png')"), -1);
    EXPECT_DOUBLE_EQ(ev("rw.add_billboard(1, 2, 3, 4, 0, 'flag.png')"), -1);
    EXPECT_EQ(game.statues.size(), 1u);
    EXPECT_EQ(game.billboards.size(), 1u);
}

TEST_F(NativesTest, GateDropTimeFromTheDrop) {
    load("");
    // A drop at tick 1664 is 13 s at 128 ticks per second. Before that tick the result is -1, and
    // from it onward it stays 13.
    game.gate_drop = 1664;
    struct {
        int now;
        double want;
    } cases[] = {{0, -1}, {1663, -1}, {1664, 13}, {5000, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        game.now = c.now;
        EXPECT_DOUBLE_EQ(ev("rw.get_gate_drop_time()"), c.want);
    }
}

TEST_F(NativesTest, GateOfATimingPosition) {
    // The cases fit index for indexes below first_lap and first_lap + (index − first_lap) %
    // normal_lap from it on: 5→3+0=3, 8→3+1=4.
    game.first_lap = 3;
    game.normal_lap = 2;
    game.lap_steps = {0, 100001, 2, 3, 4};
    load("");
    struct {
        int index;
        double want;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 3}, {8, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_DOUBLE_EQ(ev(("rw.gate_from_timing_position(" + std::to_string(c.index) + ")").c_str()), c.want);
    }
    // With a zero normal lap, an index past the first lap gives gate 0.
    game.normal_lap = 0;
    EXPECT_DOUBLE_EQ(ev("rw.gate_from_timing_position(9)"), 0);
}

TEST_F(NativesTest, PoseSequencesInterpolateBetweenFrames) {
    add_statue(&game, "man.obj", "man.png");
    // Three frames of two bones. Frame 0 is left at zero centres and identity rotations, frame 1
    // gives bone 0 centre (2,4,6) and rotation 2·I, and frame 2 gives it (4,4,4) and a zero
    // matrix.
    load("var s = rw.create_pose_sequence(3, 2);\n"
         "rw.set_pose_sequence_rest(s, 1, [7, 8, 9]);\n"
         "rw.set_pose_sequence_frame(s, 1, 0, [2, 4, 6], [2, 0, 0, 0, 2, 0, 0, 0, 2]);\n"
         "rw.set_pose_sequence_frame(s, 2, 0, [4, 4, 4], [0, 0, 0, 0, 0, 0, 0, 0, 0]);\n");
    struct {
        const char* t;
        float x, rot00;
    } cases[] = {{"-1", 0, 1}, {"0", 0, 1}, {"0.5", 1, 1.5f}, {"1.25", 2.5f, 1.5f}, {"2", 4, 0}, {"99", 4, 0},
                 {"NaN", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_DOUBLE_EQ(ev((std::string("rw.pose_statue_from_sequence(0, s, ") + c.t + ")").c_str()), 1);
        const MemoryStatue& st = game.statues[0];
        ASSERT_EQ(st.bones, 2);
        EXPECT_FLOAT_EQ(st.centres[0], c.x);
        EXPECT_FLOAT_EQ(st.rotations[0], c.rot00);
        // Element 9+4 is the middle entry of bone 1's 3×3 matrix, untouched by frames that set
        // only bone 0.
        EXPECT_FLOAT_EQ(st.rotations[9 + 4], 1);  // bone 1 keeps the identity
        // rest[3] is bone 1's first rest coordinate, taken from set_pose_sequence_rest.
        EXPECT_FLOAT_EQ(st.rest[3], 7);
    }
    // A statue posed with two bones refuses a pose of three.
    EXPECT_DOUBLE_EQ(ev("rw.pose_statue_from_sequence(0, rw.create_pose_sequence(1, 3), 0)"), 0);
}

TEST_F(NativesTest, AThousandAndTwentyFourSequencesAtMost) {
    // Ids are handed out in order 0..1023, so each of the 1024 creations matches its loop index.
    load("var made = 0; for (var i = 0; i < 1024; i++) if (rw.create_pose_sequence(1, 1) == i) made++;\n");
    EXPECT_DOUBLE_EQ(ev("made"), 1024);
    EXPECT_DOUBLE_EQ(ev("rw.create_pose_sequence(1, 1)"), -1);
    // A new load forgets them.
    load("");
    // Reloading clears every sequence, so ids start again from 0.
    EXPECT_DOUBLE_EQ(ev("rw.create_pose_sequence(1, 1)"), 0);
}

TEST_F(NativesTest, SequencesTogetherStayWithinTheirMemory) {
    // Each sequence is 65536 one-bone frames, and only 16 of them fit in the shared memory.
    load("var made = 0; for (var i = 0; i < 100; i++) if (rw.create_pose_sequence(65536, 1) >= 0) made++;\n");
    EXPECT_DOUBLE_EQ(ev("made"), 16);
}

TEST_F(NativesTest, CachePoseSequenceFromAnObject) {
    add_statue(&game, "man.obj", "man.png");
    // The object form takes frame_count, bone_count, rest_centers and per-frame poses. Halfway
    // between centres 0 and 10 gives 5, and rest_centers[2] lands in rest[2].
    load("var s = rw.cache_pose_sequence({frame_count: 2, bone_count: 1, rest_centers: [1, 2, 3],\n"
         "  poses: [{centers: [0, 0, 0], rotations: [1, 0, 0, 0, 1, 0, 0, 0, 1]},\n"
         "          {centers: [10, 0, 0], rotations: [1, 0, 0, 0, 1, 0, 0, 0, 1]}]});\n");
    EXPECT_DOUBLE_EQ(ev("rw.pose_statue_from_sequence(0, s, 0.5)"), 1);
    EXPECT_FLOAT_EQ(game.statues[0].centres[0], 5);
    EXPECT_FLOAT_EQ(game.statues[0].rest[2], 3);
}

TEST_F(NativesTest, SoundsAndCustomFrames) {
    load("");
    EXPECT_DOUBLE_EQ(ev("rw.add_sound('horn.wav')"), 0);
    // A volume of 3 is clamped to 1, as checked below; the NaN position is refused.
    EXPECT_DOUBLE_EQ(ev("rw.set_sound_vol(0, 3)"), 1);
    EXPECT_DOUBLE_EQ(ev("rw.set_sound_pos(0, 1, 2, NaN)"), 0);
    EXPECT_DOUBLE_EQ(ev("rw.start_sound(0)"), 1);
    EXPECT_TRUE(game.sounds[0].is_playing);
    EXPECT_FLOAT_EQ(game.sounds[0].volume, 1);
    // The table holds 256 sounds in all, so the 300th add returns -1.
    EXPECT_DOUBLE_EQ(ev("for (var i = 1; i < 300; i++) rw.add_sound('horn.wav'); rw.add_sound('horn.wav')"), -1);
    EXPECT_EQ(game.sound_files.size(), 256u);

    EXPECT_DOUBLE_EQ(ev("rw.read_texture('sign.png')"), 1);
    // The rectangle stays inside the texture at both places.
    EXPECT_DOUBLE_EQ(ev("rw.paste_custom_frame(1, 0, 0.75, -2, 0.5, 0.9, 0.5, 5)"), 1);
    const double want[6] = {0.75, 0, 0.5, 0.9, 0.25, 0.1};
    for (int i = 0; i < 6; i++) EXPECT_NEAR(game.last_paste[i], want[i], 1e-12) << i;
}
