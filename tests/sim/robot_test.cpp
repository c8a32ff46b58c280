// A robot rider on its own: personalities, the path's seam, the traffic and
// curve speeds at their edges, the start at the gate and a ride along a
// line on flat ground, and what it does with no line at all.
#include "sim/robot.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>

#include "sim/robot_roster.h"
#include "sim/scripted_rider.h"
#include "track/terrain.h"
#include "sim/tire.h"

namespace {

LineCandidate line_along_z(float x, float z0, int count, float speed, int id) {
    LineCandidate c;
    line_candidate_clear(&c);
    for (int i = 0; i < count; i++) c.points.push_back(LinePoint{x, 0, z0 - 8.0f * (float)i, speed, 0});
    c.time_middle = 100, c.time_end = 200, c.id = id;
    return c;
}

bool controls_finite(const Rider* r) {
    const rider_controls& c = r->controls;
    return isfinite(c.throttle) && isfinite(c.front_brake) && isfinite(c.rear_brake) && isfinite(c.clutch) &&
           isfinite(c.steering) && isfinite(c.dab);
}

}  // namespace

TEST(Robot, Personalities) {
    struct Case {
        const char* name;
        int expected;
    } cases[] = {{"zolt", 1}, {"quarnel", 2}, {"vesk", 3}, {"tester", 4}, {"nobody", 1}, {"", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(robot_personality_find(c.name), c.expected);
    }
    EXPECT_EQ(robot_personality(2).leading_skill, 1);
    EXPECT_EQ(robot_personality(4).normal_skill, LINE_EXPLORING);
}

TEST(Robot, TrafficAndCurveSpeedsAtTheirEdges) {
    // The robot rides towards -z; its left is -x, where a positive lean
    // (and radius) turns it.
    const float pos[2] = {0, 0}, vel[2] = {0, -40};
    struct Case {
        const char* what;
        float radius;
        float other[2];
        float other_vel[2];
        float expected;
    } cases[] = {
        {"upright: the other's speed along the heading", INFINITY, {0, -30}, {3, -20}, 20},
        {"upright, coming the other way", INFINITY, {0, -30}, {0, 20}, 0},
        {"turning: the speed across the line from the turn centre", 100, {0, -30}, {0, -25}, 25 * 100 / 104.403f},
        {"turning, against the robot", 100, {0, -30}, {0, 25}, 0},
        // Centre (-100, 0): the line to the other runs along (70, -30).
        {"turning left, the other inside the turn", 100, {-30, -30}, {0, -25}, 25 * 70 / 76.158f},
        {"turning right, the other inside the turn", -100, {30, -30}, {0, -25}, 25 * 70 / 76.158f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float g = robot_traffic_speed(pos, vel, c.radius, c.other, c.other_vel);
        EXPECT_TRUE(isfinite(g));
        EXPECT_NEAR(g, c.expected, 0.5f);
    }
    EXPECT_EQ(robot_curve_speed(1, 50, -0.2f), 0);  // the square root of a negative: 0
    EXPECT_EQ(robot_curve_speed(1, 0, 0.5f), 0);
    EXPECT_NEAR(robot_curve_speed(1, 50, 0.5f), sqrtf(32 * 50 * tanf(0.5f)), 1e-3);
}

// The lean a robot may take is the ground's bank plus or minus its grip:
// a berm raised on the right of a left turn lets the bike lean further
// left, and the same berm ridden the other way is off-camber.
TEST(Robot, GroundLeanWindowFollowsTheBank) {
    Terrain* berm = flat_ground(6, 2);
    ASSERT_NE(berm, nullptr);
    const float bank = 0.5f;  // rad, rising towards +x
    for (int k = 0; k < berm->dim; k++)
        for (int i = 0; i < berm->dim; i++) terrain_set_height(berm, i, k, tanf(bank) * berm->spacing * (float)i);
    const float grip = atanf(tire_surface_at(berm, 64, 64)->friction[0].coefficient);
    struct Case {
        const char* what;
        const Terrain* ground;
        float heading[2];
        float lo, hi;
    } cases[] = {
        {"no ground: flat, grip 1", nullptr, {0, -1}, -0.7853982f, 0.7853982f},
        {"heading -z, the berm rises on the right: lean left", berm, {0, -1}, bank - grip, std::min(bank + grip, 1.1780972f)},
        {"heading +z, the same berm is off-camber", berm, {0, 1}, std::max(-bank - grip, -1.1780972f), -bank + grip},
        {"along the slope: no bank", berm, {1, 0}, -grip, grip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float lo = 0, hi = 0;
        robot_ground_lean_window(c.ground, 64, 64, c.heading[0], c.heading[1], &lo, &hi);
        EXPECT_NEAR(lo, c.lo, 1e-3f);
        EXPECT_NEAR(hi, c.hi, 1e-3f);
    }
    terrain_free(berm);
}

TEST(Robot, SeamsStartAtTheBikeAndKeepAirborneMarks) {
    Robot robot;
    robot_init(&robot, 1);
    const float bike[3] = {3, 0, 10}, heading[2] = {0, -1};
    robot_append_line(&robot, line_along_z(0, 0, 6, 30, 1), bike, heading);
    ASSERT_EQ(robot.path.size(), 5u + 6u);
    EXPECT_FLOAT_EQ(robot.path[0].x, 3);   // the curve starts at the bike
    EXPECT_FLOAT_EQ(robot.path[0].z, 10);
    EXPECT_FLOAT_EQ(robot.path[5].x, 0);   // and meets the line's first point
    // A line taking off into the air joins with no speed near a stop.
    LineCandidate air = line_along_z(0, -40, 6, -30, 2);
    robot.index = 3;
    robot_append_line(&robot, air, bike, heading);
    for (size_t i = 0; i < robot.path.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_GE(fabsf(robot.path[i].speed), 29.9f);
    }
    EXPECT_LT(robot.path.back().speed, 0);
}

TEST(Robot, LaunchesAfterTheDropAndFollowsItsLine) {
    ScriptedRider s(flat_ground(8, 2), 256, 480, 0);  // heading 0: forward is -z
    ASSERT_TRUE(s.ok);
    LineDatabase db;
    lines_init(&db, 2, 0);
    db.rows[0].candidate[0] = line_along_z(256, 480, 30, 25, 1);           // 232 ft
    db.rows[1].candidate[0] = line_along_z(256, 480 - 8 * 15, 40, 25, 2);  // overlaps its second half
    Robot robot;
    robot_init(&robot, 3);  // "vesk": reacts within 0.1 s
    std::mt19937 random(5);
    RobotEnv env{&db, 0, 6 * 128, 1, false, s.scene->slots, nullptr, &random};
    bool held_before_drop = true;
    int launched = -1;
    for (int t = 0; t < 20 * 128; t++) {
        env.now = t;
        robot_drive(&robot, s.rider, env);
        ASSERT_TRUE(controls_finite(s.rider));
        if (t > 128 && t < env.gate_drop_tick) held_before_drop &= s.rider->controls.front_brake == 1 && s.rider->controls.clutch == 0;
        if (launched < 0 && s.rider->controls.clutch > 0 && t > env.gate_drop_tick) launched = t;
        scene_step(s.scene);
    }
    EXPECT_TRUE(held_before_drop);
    EXPECT_GE(launched, env.gate_drop_tick);
    EXPECT_LE(launched, env.gate_drop_tick + 14);  // within the 0.1 s reaction
    EXPECT_EQ(robot.section, 2);                   // both rows picked
    const dReal* p = s.frame_position();
    EXPECT_LT(p[2], 480 - 150);                     // well along the line
    EXPECT_NEAR(p[0], 256, 6);
    EXPECT_FALSE(s.is_crashed());
}

TEST(Robot, WithoutLinesItHoldsAndAnEmptyPathNeverDividesByZero) {
    ScriptedRider s(flat_ground(6, 2), 64, 64, 0);
    ASSERT_TRUE(s.ok);
    LineDatabase empty;
    lines_init(&empty, 2, 2);
    Robot robot;
    robot_init(&robot, 1);
    std::mt19937 random(1);
    RobotEnv env{&empty, 0, 2 * 128, 0, false, nullptr, nullptr, &random};
    for (int t = 0; t < 12 * 128; t++) {
        env.now = t;
        robot_drive(&robot, s.rider, env);
        scene_step(s.scene);
    }
    EXPECT_EQ(s.rider->controls.front_brake, 1);
    EXPECT_EQ(s.rider->controls.dab, 1);
    EXPECT_LT(s.speed(), 1);
    // Recovering long past any progress with an empty path: no jump, no NaN.
    robot.recovery = 3;
    robot.section = 4;
    robot.progress_tick = 0;
    env.now = 100 * 128;
    robot_drive(&robot, s.rider, env);
    EXPECT_TRUE(controls_finite(s.rider));
    EXPECT_EQ(robot.index, 0);
}

namespace {

// A robot on the scripted rider's bike, standing at (128, 200) long after the
// start, rides a line straight along -z at `speed` for `ticks`.
void ride_line_from_standstill(ScriptedRider& s, float speed, int ticks) {
    LineDatabase db;
    lines_init(&db, 1, 0);
    db.rows[0].candidate[0] = line_along_z(128, 200, 20, speed, 1);
    Robot robot;
    robot_init(&robot, 1);
    std::mt19937 random(3);
    RobotEnv env{&db, 0, -10 * 128, 0, true, s.scene->slots, nullptr, &random};
    for (int t = 0; t < ticks; t++) {
        env.now = t;
        robot_drive(&robot, s.rider, env);
        scene_step(s.scene);
    }
}

}  // namespace

// Pulling away from a stop on level ground and on faces of 17 and 21
// degrees: the throttle opens with the climb, or the engine bogs with the
// first-gear clutch slipping and the bike stays on the face.
TEST(Robot, PullsAwayUpASteepFace) {
    for (float slope : {0.0f, 0.3f, 0.38f}) {
        SCOPED_TRACE(slope);
        Terrain* ramp = flat_ground(6, 2);  // 256 ft square, rising towards -z from z = 220
        for (int k = 0; k < ramp->dim; k++)
            for (int i = 0; i < ramp->dim; i++)
                terrain_set_height(ramp, i, k, slope * std::max(0.0f, 220 - 2.0f * (float)k));
        ScriptedRider s(ramp, 128, 200, 0);
        ASSERT_TRUE(s.ok);
        ride_line_from_standstill(s, 15, 5 * 128);
        EXPECT_LT(s.frame_position()[2], 200 - 30) << "stuck on the face";
        EXPECT_FALSE(s.is_crashed());
    }
}

// A robot brought to a stop in first gear (behind a slower rider, or by a
// corner) pulls away again when its target speed rises: the throttle may
// open fully while the first-gear clutch is still out, or the engine of a
// bike whose clutch bites high never reaches the bite at the part throttle
// of a pull-away and the robot stands there with a free line ahead.
TEST(Robot, PullsAwayFromAStopOnEveryRosterBike) {
    for (const char* bike : {"kx125", "yz125", "cr125", "rm125", "crf250", "kx250f", "rmz250", "yz250f"}) {
        SCOPED_TRACE(bike);
        ScriptedRider s(flat_ground(6, 2), 128, 200, 0, 1, bike_current_name(bike));
        ASSERT_TRUE(s.ok);
        s.rider->controls.gear = 0;
        ride_line_from_standstill(s, 20, 3 * 128);
        EXPECT_LT(s.frame_position()[2], 200 - 20) << "still at the stop";
        EXPECT_FALSE(s.is_crashed());
    }
}

namespace {

// A second crf250(2008) in the scripted rider's scene, in slot 1, standing
// at (x, ground, z) heading -z, with the same collision shapes.
Rider* add_second_rider(ScriptedRider& s, double x, double z) {
    const BikeInfo* info = find_bike_info("crf250(2008)");
    RiderSetup setup;
    setup_init_defaults(&setup);
    RiderParams params;
    rider_params_from_setup(&params, &setup, info);
    rider_params_set_arcade(&params, 1);
    Rider* r = rider_create(s.scene->slots, 1, RIDER_LOCAL, &s.scene->world, info, &params, true, nullptr);
    if (!r) return nullptr;
    Shape rider_shape = {{{{0, 0, 0}, 0.9f, 0.8f, 2500, 250}}, 0.9f};
    Shape frame_shape = {{{{0, 0, 0}, 0.6f, 0.8f, 2500, 250}}, 0.6f};
    contact_set_shape(&s.scene->contacts, 1, SHAPED_RIDER, &rider_shape);
    contact_set_shape(&s.scene->contacts, 1, SHAPED_FRAME, &frame_shape);
    const double lowest =
        info->rear_wheel.position[1] - info->rear_wheel.tire_major_radius - info->rear_wheel.tire_tube_radius;
    const double offset[3] = {x, terrain_height(s.ground, (float)x, (float)z) - lowest + 0.02, z};
    bike_body_move(&r->bike, offset);
    return r;
}

}  // namespace

// Two robots recovering side by side, touching, towards the same point off
// to one side: creeping into each other they locked together and crawled
// along as one for the rest of a race. Exactly one of them yields: the one
// behind rolls free (no throttle, no brakes), the one ahead keeps going;
// both reach the point.
TEST(Robot, TangledPairInRecoveryComesApart) {
    ScriptedRider s(flat_ground(7, 2), 250, 400, 0, 1);  // 512 ft square, arcade; heading 0: forward is -z
    ASSERT_TRUE(s.ok);
    Rider* second = add_second_rider(s, 252.6, 399);  // a foot ahead, on the +x side
    ASSERT_NE(second, nullptr);
    LineDatabase db;
    lines_init(&db, 1, 0);
    Robot robot[2];
    Rider* riders[2] = {s.rider, second};
    // The point lies ahead and to the +x side, beyond the second rider.
    const LineCandidate line = line_along_z(330, 330, 20, 20, 1);
    for (Robot& r : robot) {
        robot_init(&r, 1);
        r.path = line.points;
        r.recovery = 3;
        r.section = 1;
    }
    std::mt19937 random(3);
    RobotEnv env{&db, 0, -60 * 128, 0, true, s.scene->slots, nullptr, &random};
    bool reached[2] = {false, false};
    for (int t = 0; t < 30 * 128; t++) {
        env.now = t;
        for (int k = 0; k < 2; k++) {
            robot_drive(&robot[k], riders[k], env);
            ASSERT_TRUE(controls_finite(riders[k]));
            reached[k] |= robot[k].index > 2;
        }
        if (t == 64) {
            EXPECT_EQ(s.rider->controls.throttle, 0) << "the one behind yields";
            EXPECT_EQ(s.rider->controls.front_brake, 0) << "rolling free, not a braked wall";
            EXPECT_GT(second->controls.throttle, 0) << "the one ahead keeps going";
        }
        scene_step(s.scene);
    }
    EXPECT_TRUE(reached[0]);
    EXPECT_TRUE(reached[1]);
}
