// Billboards, flaggers and track cameras as the track files give them, and
// the statue writer.
#include <gtest/gtest.h>
#include <math.h>

#include <cmath>

#include <string>
#include <vector>

#include "base/data_file.h"
#include "base/messages.h"
#include "support/message_sink.h"
#include "support/temp_dir.h"
#include "track/cameras.h"
#include "track/flaggers.h"
#include "track/sprites.h"
#include "track/statues.h"
#include "track/terrain.h"

namespace {

// Textures are numbered in the order their names are first asked for.
struct FakeImages {
    // Names in the order they were first asked for. A name's texture number is its index here plus
    // one, so numbers start at 1.
    std::vector<std::string> names;
    // Asking again for a known name returns its old number and adds nothing. That lets the test
    // call it again to get the same number the loader was given.
    static unsigned load(void* self, const char* name) {
        auto& n = ((FakeImages*)self)->names;
        for (size_t i = 0; i < n.size(); i++)
            if (n[i] == name) return (unsigned)i + 1;
        n.push_back(name);
        return (unsigned)n.size();
    }
    sprite_image_ops ops() { return {load, this}; }
};

// Reads `text` as a file through `read`.
template <typename F>
int read_text(const std::string& text, F read) {
    // Every call gets its own temporary folder, so the text always lands in a fresh file.
    TempDir dir;
    dir.write("file", text);
    DataStream* s = open_data_file((dir.path + "/file").c_str(), "rb");
    EXPECT_NE(s, nullptr);
    // A failed open already fails the test, and -1 makes the caller's count checks fail too.
    if (!s) return -1;
    const int n = read(s);
    close_data_file(s);
    return n;
}

// A ground rising 0.5 ft per ft along x.
Terrain* slope() {
    Terrain* t = terrain_create(4, 2, 0);
    for (int k = 0; k < t->dim; k++)
        for (int i = 0; i < t->dim; i++) terrain_set_height(t, i, k, 0.5f * i * t->spacing);
    return t;
}

}  // namespace

// ---- billboards -------------------------------------------------------------

TEST(Billboards, ColourPrefixTintsAndIsWrittenBack) {
    FakeImages images;
    const sprite_image_ops ops = images.ops();
    TrackSprites s;
    sprites_init(&s, &ops);
    // Three reserved slots plus the flagger put the billboards at indices 4 to 7, which is why the
    // list ends with 8 sprites.
    sprites_reserve_roost(&s, 3);
    sprite_create(&s, nullptr, 1, 0, 1, 6, 0.5f, "@flagger.png");  // a flagger: never written
    sprites_mark_objects(&s);
    Terrain* ground = slope();
    // The y in each record is a height above the ground and is added to the terrain height there.
    // Only a prefix of six valid hex digits is a colour.
    const int n = read_text("[10 1.5 20] 30 0.5 #ff0000#@tree.png\n"
                            "[11 0 21] 3 4 @banner.png\n"
                            "[12 0 22] 3 4 #zz0000#@odd.png\n"
                            "[13 0 23] 3 4 #abc#\n",
                            [&](DataStream* d) { return billboards_read(&s, ground, d); });
    EXPECT_EQ(n, 4);
    ASSERT_EQ(s.list.size(), 8u);
    const Sprite& red = s.list[4];
    EXPECT_EQ(red.image, "@tree.png");
    EXPECT_EQ(red.colour[0], 255);
    EXPECT_EQ(red.colour[1], 0);
    EXPECT_EQ(red.colour[2], 0);
    EXPECT_EQ(red.colour[3], 255);
    // This is the ground height at x 10, z 20 plus the 1.5 from the file.
    EXPECT_FLOAT_EQ(red.position[1], terrain_height(ground, 10, 20) + 1.5f);
    EXPECT_EQ(red.texture, FakeImages::load(&images, "@tree.png"));
    const Sprite& white = s.list[5];
    // With no prefix the tint is opaque white: all four channels are 255.
    for (int c = 0; c < 4; c++) EXPECT_EQ(white.colour[c], 255);
    // Not a colour: the whole text is the image's name.
    EXPECT_EQ(s.list[6].image, "#zz0000#@odd.png");
    EXPECT_EQ(s.list[7].image, "#abc#");
    // The records are written back in list order, with six decimals, the relative y as read and
    // the colour prefix kept. The flagger is left out.
    EXPECT_EQ(billboards_text(&s), "[10.000000 1.500000 20.000000] 30.000000 0.500000 #ff0000#@tree.png\n"
                                   "[11.000000 0.000000 21.000000] 3.000000 4.000000 @banner.png\n"
                                   "[12.000000 0.000000 22.000000] 3.000000 4.000000 #zz0000#@odd.png\n"
                                   "[13.000000 0.000000 23.000000] 3.000000 4.000000 #abc#\n");
    terrain_free(ground);
}

TEST(Billboards, ReadingStopsAtTheFirstRecordThatDoesNotRead) {
    struct Case {
        const char* text;
        int made;
    } cases[] = {
        {"", 0},
        {"[1 0 1] 2 1 @a.png\n[2 0 x] 2 1 @b.png\n[3 0 3] 2 1 @c.png\n", 1},
        {"[1 0 1] 2 1 @a.png\n[nan 0 2] 2 1 @b.png\n[3 0 3] 2 1 @c.png\n", 1},
        {"[1 0 1] 2 1e30 @a.png\n[1e300 0 2] 2 1 @b.png\n", 1},  // 1e300 is no float
        {"[1 0 1] 2 inf @a.png\n", 0},
    };
    // The count returned and the sprites made both equal the records before the first bad one. A
    // bad x, nan, a value outside the float range or inf ends reading, so later well-formed
    // records are not made. 1e30 is still within float range and is kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TrackSprites s;
        sprites_init(&s, nullptr);
        EXPECT_EQ(read_text(c.text, [&](DataStream* d) { return billboards_read(&s, nullptr, d); }), c.made);
        EXPECT_EQ((int)s.list.size(), c.made);
    }
}

TEST(Billboards, WriterSkipsSpritesWithoutImageAndReportsAFailedWrite) {
    TrackSprites s;
    sprites_init(&s, nullptr);
    sprite_create(&s, nullptr, 1, 0, 1, 2, 1, "@a.png");
    // A sprite with an empty image name is left out of the written file.
    sprite_create(&s, nullptr, 2, 0, 2, 2, 1, "");
    TempDir dir;
    // The new file must replace this one entirely, so only one line remains and no tail of old
    // x's.
    dir.write("billboards", std::string(5000, 'x'));  // an older, longer file
    ASSERT_TRUE(billboards_write(&s, (dir.path + "/billboards").c_str()));
    EXPECT_EQ(dir.read("billboards"), "[1.000000 0.000000 1.000000] 2.000000 1.000000 @a.png\n");

    // A path that runs through a plain file can't be opened. The writer returns false and shows
    // one message that names only the file's last component.
    dir.write("plain", "a file, not a folder");
    std::vector<std::string> shown;
    // Messages go to shown while this sink is set. Clearing it afterwards keeps later messages
    // away from a vector that is about to go out of scope.
    set_message_sink(collect_message, &shown);
    EXPECT_FALSE(billboards_write(&s, (dir.path + "/plain/billboards").c_str()));
    set_message_sink(nullptr, nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"Can't open 'billboards'\n"});
}

// ---- statues writer ---------------------------------------------------------

TEST(Statues, WriterSavesStatuesAfterTheGatesWithNullForNone) {
    TrackStatues s;
    statues_init(&s, nullptr);
    statue_create(&s, nullptr, 1, 0, 1, 0, "@gate.jm", "@gate.ppm", "@gate.shp");  // a starting gate
    statue_create(&s, nullptr, 5, 0.5f, 6, -7, "@bale.jm", "null", "@bale.shp");
    statue_create(&s, nullptr, 7, 0, 8, 4, "", "", "");
    // A count of 1 skips the first statue, the gate. Each empty name is written as null, and a
    // texture actually named null also stays null.
    const std::string text = statues_text(&s, 1);
    EXPECT_EQ(text, "[5.000000 0.500000 6.000000] -7.000000 @bale.jm null @bale.shp\n"
                    "[7.000000 0.000000 8.000000] 4.000000 null null null\n");
    TempDir dir;
    ASSERT_TRUE(statues_write(&s, 1, (dir.path + "/statues").c_str()));
    // What is written reads back the same.
    TrackStatues back;
    statues_init(&back, nullptr);
    // Reading back gives 2 statues, and listing them with none skipped gives the same text, so the
    // format reads back as it was written.
    EXPECT_EQ(read_text(dir.read("statues"), [&](DataStream* d) { return statues_read(&back, nullptr, d); }), 2);
    EXPECT_EQ(statues_text(&back, 0), text);

    dir.write("plain", "x");
    std::vector<std::string> shown;
    set_message_sink(collect_message, &shown);
    EXPECT_FALSE(statues_write(&s, 1, (dir.path + "/plain/statues").c_str()));
    set_message_sink(nullptr, nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"Can't open 'statues'\n"});
    statues_free(&s);
    statues_free(&back);
}

TEST(Statues, MoveReplacesAndRemoveShiftsLaterStatues) {
    TrackStatues s;
    statues_init(&s, nullptr);
    Terrain* ground = slope();
    statue_create(&s, ground, 1, 0, 1, 4, "@a.jm", "", "");
    statue_create(&s, ground, 2, 0, 2, 4, "@b.jm", "", "");
    // Statue 0 moves to x 10, z 12, 2 ft above the ground there, and its facing distance is reset
    // to 0.
    ASSERT_TRUE(statue_move(&s, ground, 0, 10, 2, 12, 0.5f));
    EXPECT_FLOAT_EQ(s.statues[0].position[1], terrain_height(ground, 10, 12) + 2);
    EXPECT_EQ(s.statues[0].facing_distance, 0);
    EXPECT_LT(s.statues[0].orientation[4], 1);  // tilted to the slope now
    // Index 2 is past the two statues, so the move fails.
    EXPECT_FALSE(statue_move(&s, ground, 2, 0, 0, 0, 0));
    // Removing index 0 shifts @b.jm down to index 0. After that, index 1 is past the end, and -1
    // is rejected as well.
    ASSERT_TRUE(statue_remove(&s, 0));
    ASSERT_EQ(s.statues.size(), 1u);
    EXPECT_EQ(s.statues[0].model_name, "@b.jm");
    EXPECT_FALSE(statue_remove(&s, 1));
    EXPECT_FALSE(statue_remove(&s, -1));
    statues_free(&s);
    terrain_free(ground);
}

// ---- flaggers ---------------------------------------------------------------

namespace {
// The records come in order: a starter (start, end, two numbers, walk time, five pictures), then a
// lap board (place, two numbers, four pictures), then course flaggers (place, two numbers, four
// gates, two pictures). The last flagger lists only three gates.
const char* const FLAGGERS =
    "[10 0 20] [30 0 20] 6 0.5 4\n@s1.png @s2.png @s3.png @s4.png @s5.png\n"
    "[40 0 40] 6.5 0.5\n@l1.png @l2.png @l3.png @l4.png\n"
    "[50 0 50] 6 0.5 -5 2 7 300\n@f1.png @f2.png\n"
    "[60 0 60] 6 0.5 1 1 1 1\n@f1.png @f2.png\n"
    "[70 0 70] 6 0.5 1 1 1\n@f1.png @f2.png\n";
}

TEST(Flaggers, FileGivesStarterLapBoardAndCourseFlaggersInTheSpriteList) {
    FakeImages images;
    const sprite_image_ops ops = images.ops();
    TrackSprites sprites;
    sprites_init(&sprites, &ops);
    sprites_reserve_roost(&sprites, 2);
    TrackFlaggers f;
    flaggers_init(&f);
    // Four records are read: the starter, the board and two flaggers. With 8 as the last argument,
    // the gates -5 and 300 come out as -1 and 7.
    EXPECT_EQ(read_text(FLAGGERS, [&](DataStream* d) { return flaggers_read(&f, &sprites, nullptr, d, 8); }), 4);
    // Two reserved slots put the starter at sprite 2, the board at 3 and the flaggers at 4 and 5,
    // six sprites in all. Each sprite's image starts as its first picture.
    EXPECT_EQ(f.starter.sprite, 2);
    EXPECT_EQ(f.starter.walk, 4);
    EXPECT_EQ(f.starter.pictures[4].name, "@s5.png");
    EXPECT_EQ(sprites.list[2].image, "@s1.png");
    EXPECT_EQ(f.lap_board.sprite, 3);
    EXPECT_EQ(f.lap_board.pictures[3].name, "@l4.png");
    ASSERT_EQ(f.flaggers.size(), 2u);  // the third has only three gates
    const int clamped[4] = {-1, 2, 7, 7};
    for (int i = 0; i < 4; i++) EXPECT_EQ(f.flaggers[0].gates[i], clamped[i]);
    EXPECT_EQ(f.flaggers[1].sprite, 5);
    // Both flaggers list @f2.png, and the fake loader gives one number per name, so they share a
    // texture.
    EXPECT_EQ(f.flaggers[1].pictures[1].texture, f.flaggers[0].pictures[1].texture);
    EXPECT_EQ(sprites.list.size(), 6u);
}

TEST(Flaggers, MissingPartsEndTheFile) {
    struct Case {
        const char* text;
        bool starter, board;
    } cases[] = {
        {"", false, false},
        {"[10 0 20] [30 0 20] 6 0.5 4\n@s1.png @s2.png\n", false, false},
        {"[10 0 20] [30 0 20] 6 0.5 nan\n@s1.png @s2.png @s3.png @s4.png @s5.png\n", false, false},
        {"[10 0 20] [30 0 20] 6 0.5 4\n@s1.png @s2.png @s3.png @s4.png @s5.png\n[1 0 1] 6\n", true, false},
    };
    // An incomplete record ends the file. Two pictures where five are needed, or a nan walk time,
    // drop the starter. A lap board cut off after one number keeps the starter but drops the
    // board. No case gets as far as the course flaggers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TrackSprites sprites;
        sprites_init(&sprites, nullptr);
        TrackFlaggers f;
        flaggers_init(&f);
        read_text(c.text, [&](DataStream* d) { return flaggers_read(&f, &sprites, nullptr, d, 8); });
        EXPECT_EQ(f.starter.sprite >= 0, c.starter);
        EXPECT_EQ(f.lap_board.sprite >= 0, c.board);
        EXPECT_TRUE(f.flaggers.empty());
    }
}

// With walk 4 the starter walks for 4 s from t = 6. Pictures 1 to 4 come before that, and picture
// 5 comes after the walk ends at t = 10.
TEST(Flaggers, StarterPictureAndPlaceOverTime) {
    Starter s{};
    s.walk = 4;
    s.start[0] = 10, s.start[1] = 0, s.start[2] = 20;
    s.end[0] = 30, s.end[1] = 1, s.end[2] = 20;
    struct Case {
        double t;
        int picture;
        float x;
    } cases[] = {
        {0, 1, 10}, {5.0, 1, 10}, {5.2, 2, 10}, {5.5, 3, 10}, {6, 4, 10}, {8, 4, 20}, {9, 4, 25}, {11, 5, 30},
    };
    // At t 8 the walk is half done, so x = 10 + (30 - 10) * 2/4 = 20. At t 9 x is 25, and at t 11,
    // past the end, it is 30. z stays 20 because start and end share it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(starter_picture(c.t, s.walk), c.picture);
        float at[3];
        starter_place(s, c.t, at);
        EXPECT_NEAR(at[0], c.x, 1e-3f);
        EXPECT_EQ(at[2], 20);
    }
    // From one end of the float range to the other: every step on the way is a place.
    Starter far = s;
    // End minus start is -6e38, which is outside the float range, yet every place along the walk
    // must still be finite.
    far.start[0] = 3e38f, far.end[0] = -3e38f;
    for (double t : {6.0, 7.0, 9.0, 10.0, 20.0}) {
        float at[3];
        starter_place(far, t, at);
        EXPECT_TRUE(std::isfinite(at[0])) << t;
    }
    // No walking time: at the end as soon as the walk would start.
    s.walk = 0;
    float at[3];
    // With walk 0, t 6.01 is already past the walk, which gives the end x of 30 and picture 5.
    starter_place(s, 6.01, at);
    EXPECT_EQ(at[0], 30);
    EXPECT_EQ(starter_picture(6.01, 0), 5);
}

TEST(Flaggers, LapBoardCountsTheLeadersLaps) {
    // First lap 5 steps, normal lap 4; a race of 3 laps, halfway lap 2.
    auto board = [](int steps, int target, int halfway, bool time_out, int laps) {
        return lap_board_picture(LapBoardInput{steps, 5, 4, target, laps, halfway, time_out});
    };
    struct Case {
        const char* what;
        int steps, target, halfway;
        bool time_out;
        int laps, picture;
    } cases[] = {
        {"before the first finish", 0, 3, 2, false, 3, 1},
        {"first lap done, halfway later", 4, 3, 2, false, 3, 1},
        {"the last lap wins over halfway", 8, 3, 2, false, 3, 3},
        {"halfway lap", 4, 4, 1, false, 4, 2},
        {"last lap", 8, 3, 1, false, 3, 3},
        {"done", 12, 3, 1, false, 3, 4},
        {"timed, running", 8, 1000000, 1000000, false, 1, 1},
        {"timed out at a finish: one more lap", 8, 1000000, 1000000, true, 1, 3},
        {"timed out, laps 0: done", 8, 1000000, 1000000, true, 0, 4},
        {"timed out between finishes: no cap", 9, 1000000, 1000000, true, 0, 1},
    };
    // The pictures are 1 plain, 2 halfway lap, 3 last lap and 4 done. Laps finish at steps 4, 8
    // and 12. At 8 steps of 3 laps with halfway 2, the last-lap picture wins. A huge target stands
    // for a timed race: while it runs, the board shows 1. Timed out exactly at a finish, laps 1
    // gives picture 3 and laps 0 gives 4. At 9 steps, between finishes, it stays 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(board(c.steps, c.target, c.halfway, c.time_out, c.laps), c.picture);
    }
    // The count is 0 at 3 steps, 1 at 4 and 2 at 8. With 0 normal-lap steps it stays at 1 however
    // many steps pass.
    EXPECT_EQ(lap_board_laps(LapBoardInput{3, 5, 4, 3, 3, 2, false}), 0);
    EXPECT_EQ(lap_board_laps(LapBoardInput{4, 5, 4, 3, 3, 2, false}), 1);
    EXPECT_EQ(lap_board_laps(LapBoardInput{8, 5, 4, 3, 3, 2, false}), 2);
    EXPECT_EQ(lap_board_laps(LapBoardInput{50, 5, 0, 3, 3, 2, false}), 1);  // no normal lap
}

TEST(Flaggers, CourseFlaggerWavesForAMarkedGate) {
    CourseFlagger f{};
    // Only gates 2 and 7 can raise the flag. The -1 entry matches no gate, so gate 0 going down
    // leaves picture 1, and an empty down list also gives 1.
    const int gates[4] = {-1, 2, 7, 7};
    for (int i = 0; i < 4; i++) f.gates[i] = gates[i];
    std::vector<bool> down(8, false);
    EXPECT_EQ(flagger_picture(f, down), 1);
    down[7] = true;
    EXPECT_EQ(flagger_picture(f, down), 2);
    down.assign(8, false);
    down[0] = true;
    EXPECT_EQ(flagger_picture(f, down), 1);
    EXPECT_EQ(flagger_picture(f, std::vector<bool>()), 1);
}

// ---- cameras ----------------------------------------------------------------

TEST(Cameras, FieldOfViewAppliesToTheNextCameraAndGatesMapToIt) {
    TrackCameras c;
    cameras_init(&c);
    Terrain* ground = slope();
    const int n = read_text("# a comment\n"
                            "gate 0 1 2\n"
                            "addcamera 10 14 20\n"
                            "fov -60\n"
                            "autofovsize -40\n"
                            "gate 3 4 x 5\n"
                            "addcamera 30 14 40\n"
                            "gate 6 300 7\n"
                            "gate 255 0\n"
                            "addcamera 50 1 60\n"
                            "addcamera nan 1 60\n"
                            "fov 45\n",
                            [&](DataStream* d) { return cameras_read(&c, ground, d, false); });
    // Gate lines map their gates to the next camera added. A word that is not a gate number, or
    // 300 past 255, ends the line, so gates 5 and 7 stay unmapped. The later "gate 255 0" moves
    // gate 0 to camera 2. fov and autofovsize apply only to the next camera and lose their sign.
    // The nan camera is not added, and the trailing fov has no camera to apply to.
    EXPECT_EQ(n, 3);
    ASSERT_EQ(c.cameras.size(), 3u);
    // A camera with no fov line gets 90 and an auto size of 0.
    EXPECT_EQ(c.cameras[0].fov, 90);
    EXPECT_EQ(c.cameras[0].auto_fov_size, 0);
    // The 14 is a height above the ground at x 10, z 20.
    EXPECT_FLOAT_EQ(c.cameras[0].position[1], terrain_height(ground, 10, 20) + 14);
    EXPECT_EQ(c.cameras[1].fov, 60);
    EXPECT_EQ(c.cameras[1].auto_fov_size, 40);
    EXPECT_EQ(c.cameras[2].fov, 90);
    const int expected[] = {2, 0, 0, 1, 1, -1, 2, -1};
    for (int g = 0; g < 8; g++) {
        SCOPED_TRACE(g);
        EXPECT_EQ(track_camera_for_gate(&c, g), expected[g]);
    }
    // 255 is the highest gate that maps; 256 gives -1.
    EXPECT_EQ(track_camera_for_gate(&c, 255), 2);
    EXPECT_EQ(track_camera_for_gate(&c, 256), -1);
    terrain_free(ground);
}

TEST(Cameras, AutomaticSizeFramesThatManyFeetUpToTheCamerasFov) {
    TrackCamera c{};
    c.fov = 60;
    // With an auto size of 0 the distance is ignored and the fov comes back as set.
    EXPECT_EQ(track_camera_fov(c, 100), 60);
    c.auto_fov_size = 40;
    // Framing 40 ft at 20 ft needs 2 * atan(20 / 20) = 90 degrees, more than the camera's 60, so
    // 60 is returned.
    EXPECT_NEAR(track_camera_fov(c, 20), 60, 1e-4f);          // 90 degrees would frame 40 ft: capped
    // At 200 ft the angle is 2 * atan(20 / 200), about 11.4 degrees.
    EXPECT_NEAR(track_camera_fov(c, 200), 2 * atan(0.1) * 180 / M_PI, 1e-3);
    // A distance of 0 falls back to the camera's own fov.
    EXPECT_EQ(track_camera_fov(c, 0), 60);
}
