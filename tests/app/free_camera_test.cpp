/*
 * Exercises the free camera: the per-tick zoom speed update, placing the camera behind a target's
 * heading, flying it along its view towards a target while staying off the ground, and turning yaw
 * and pitch into a direction and a view matrix. Each case feeds its inputs through the functions
 * and compares them with numbers built from the tick length, so the expected values follow the
 * tick length.
 */
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "app/free_camera.h"
#include "base/ticks.h"
#include "render/world_draw.h"

namespace {

// Held controls for a run of ticks.
struct Held {
    int ticks;
    // A value of 0.5 on either control gives no push, as the "controls at 0.5" case shows.
    float throttle, front_brake;
};

// Reads the height from the float the pointer names, so a test can raise the ground between calls
// by changing that float.
float flat_ground(const void* ground, float, float) { return *(const float*)ground; }
// A slope rising 1 ft per ft towards +x.
float slope(const void*, float x, float) { return x; }

}  // namespace

TEST(FreeZoom, SpeedRisesFallsAndDecays) {
    // Decay is 60 * step per tick and the speed limit is 100; one throttle tick nets 20 * step, so
    // it adds 80 * step before the decay. The last tick's distance is always the new speed times
    // step.
    const double step = TICK;
    struct Case {
        const char* name;
        float start;
        std::vector<Held> runs;
        double want_speed;
        double want_last_distance;  // of the last tick
    };
    // After 1000 throttle ticks the speed sits at 100 - 60 * step. Each released tick then takes
    // 60 * step off, and after 212 ticks what is left is less than one tick's decay, so tick 213
    // ends at 0 rather than going negative.
    const Case cases[] = {
        {"one tick of throttle nets gain less decay", 0, {{1, 1, 0}}, 20 * step, 20 * step * step},
        {"one tick of front brake flies out", 0, {{1, 0, 1}}, -20 * step, -20 * step * step},
        {"both held cancel and the decay stops it", 0, {{5, 1, 1}}, 0, 0},
        {"the limit is taken before the decay", 0, {{1000, 1, 0}}, 100 - 60 * step, (100 - 60 * step) * step},
        {"the limit holds backwards", 0, {{1000, 0, 1}}, -(100 - 60 * step), -(100 - 60 * step) * step},
        {"released it stops within a second and a bit", 0, {{1000, 1, 0}, {213, 0, 0}}, 0, 0},
        {"released it is still flying after 212 ticks", 0, {{1000, 1, 0}, {212, 0, 0}},
         (100 - 60 * step) - 212 * 60 * step, ((100 - 60 * step) - 212 * 60 * step) * step},
        {"a speed below one tick's decay stops at once", 0.3f, {{1, 0, 0}}, 0, 0},
        {"controls at 0.5 do nothing", 0, {{3, 0.5f, 0.5f}}, 0, 0},
        {"a speed left within 0.0001 does not move", (float)(60 * step + 0.00005), {{1, 0, 0}}, 0.00005, 0},
        {"a speed that is not a number starts again from 0", NAN, {{1, 1, 0}}, 20 * step, 20 * step * step},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float speed = c.start;
        // -1 is never an expected distance, so a case whose runs held no ticks would fail.
        float distance = -1;
        for (const Held& h : c.runs)
            for (int i = 0; i < h.ticks; i++) distance = free_zoom_tick(&speed, h.throttle, h.front_brake);
        EXPECT_NEAR(speed, c.want_speed, 1e-4);
        EXPECT_NEAR(distance, c.want_last_distance, 1e-6);
    }
}

// The north heading {0, -2} is scaled to a unit, and the camera is put 30 behind the target and 12
// above it: z 200 + 30 = 230, y 10 + 12 = 22. Raising the ground to 40 lifts y to 42, two above
// the ground. A zero heading is taken as north, and a null height function skips the ground test.
TEST(FreeCamera, PlacedBehindTheHeadingAndClearOfTheGround) {
    const float target[3] = {100, 10, 200};
    const float north[2] = {0, -2};  // not a unit: made one
    float ground = 0;
    FreeCamera c{};
    free_camera_place(&c, target, north, 30, 12, flat_ground, &ground);
    EXPECT_TRUE(c.is_placed);
    EXPECT_FLOAT_EQ(c.position[0], 100);
    EXPECT_FLOAT_EQ(c.position[1], 22);
    EXPECT_FLOAT_EQ(c.position[2], 230);  // behind a bike heading north is south of it
    ground = 40;                          // a hill behind the bike
    free_camera_place(&c, target, north, 30, 12, flat_ground, &ground);
    EXPECT_FLOAT_EQ(c.position[1], 42);
    const float none[2] = {0, 0};
    free_camera_place(&c, target, none, 30, 12, nullptr, nullptr);
    EXPECT_FLOAT_EQ(c.position[2], 230) << "no heading looks north";
}

// The start {0, 30, 40} is 50 from the target. Flying 10 in scales it to 40, giving {0, 24, 32}.
// The flight stops 2 from the target, at {0, 1.2, 1.6}. With ground at 5, the place 10 out gives y
// 6, which is held at 7. On the slope, {40, 30, 0} moves to {32, 24, 0}, and the ground there is
// 32, so y becomes 34.
TEST(FreeCamera, FliesAlongTheViewStopsShortOfTheTargetAndKeepsAboveTheGround) {
    const float target[3] = {0, 0, 0};
    struct Case {
        const char* name;
        float start[3];
        float distance;
        GroundHeight height;
        float ground;
        float want[3];
    };
    const Case cases[] = {
        {"in along the view", {0, 30, 40}, 10, flat_ground, -100, {0, 24, 32}},
        {"out along the view", {0, 30, 40}, -10, flat_ground, -100, {0, 36, 48}},
        {"never past the target", {0, 30, 40}, 500, flat_ground, -100, {0, 1.2f, 1.6f}},
        {"already at the nearest stays", {0, 1.2f, 1.6f}, 5, flat_ground, -100, {0, 1.2f, 1.6f}},
        {"held 2 ft above flat ground", {0, 30, 40}, 40, flat_ground, 5, {0, 7, 8}},
        {"held above a slope under the new place", {40, 30, 0}, 10, slope, 0, {32, 34, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeCamera cam{};
        for (int i = 0; i < 3; i++) cam.position[i] = c.start[i];
        free_camera_fly(&cam, target, c.distance, c.height, &c.ground);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(cam.position[i], c.want[i], 1e-4) << i;
    }
}

// The free camera's yaw and pitch look at their target through the view
// the console's keys are drawn with, and fly along that view.
TEST(FreeCamera, YawAndPitchLookAtTheTarget) {
    const float eye[3] = {10, 20, 30};
    const float targets[][3] = {{10, 20, 0}, {0, 20, 30}, {25, 5, 45}, {10, 60, 29}, {-3, 20.5f, 31}};
    for (const auto& t : targets) {
        SCOPED_TRACE(std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]));
        float yaw, pitch, along[3];
        look_yaw_pitch(eye, t, &yaw, &pitch);
        yaw_pitch_direction(yaw, pitch, along);
        const WorldCamera cam = yaw_pitch_camera(eye, yaw, pitch, 60);
        double to[3], length = 0;
        for (int i = 0; i < 3; i++) to[i] = t[i] - eye[i], length += to[i] * to[i];
        length = sqrt(length);
        // The negated elements 2, 5 and 8 of the matrix are compared with the view direction.
        const float view[3] = {-cam.matrix[2], -cam.matrix[5], -cam.matrix[8]};
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(along[i], to[i] / length, 1e-5) << i;
            EXPECT_NEAR(view[i], to[i] / length, 1e-5) << i;
        }
        EXPECT_NEAR(cam.matrix[3], 0, 1e-5) << "no roll: the side axis stays level";
    }
    // When the eye and the target are the same point, both angles come out as zero instead of
    // keeping what was passed in.
    float yaw = 1, pitch = 1;
    look_yaw_pitch(eye, eye, &yaw, &pitch);
    EXPECT_EQ(yaw, 0);
    EXPECT_EQ(pitch, 0);
    FreeCamera c{};
    c.position[1] = 10;
    const float down[3] = {0, -1, 0};
    float ground = 0;
    // Flying 20 down from y 10 would reach -10, but the camera is held 2 above the ground at 0.
    free_camera_fly_along(&c, down, 20, flat_ground, &ground);
    EXPECT_FLOAT_EQ(c.position[1], 2) << "an aimed camera flying down stops above the ground";
}
