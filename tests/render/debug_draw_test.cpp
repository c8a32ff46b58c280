#include <gtest/gtest.h>
#include <math.h>

#include "render/debug_draw.h"
#include "render/world_draw.h"
#include "sim/robot_lines.h"

namespace {

// A camera at `eye` looking north (-z), y up.
WorldCamera north_camera(float x, float y, float z) {
    WorldCamera c{};
    c.position[0] = x, c.position[1] = y, c.position[2] = z;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++) c.matrix[i] = identity[i];
    c.fov = 60;
    return c;
}

// +1 when the quad turns counter-clockwise seen from above, -1 from below.
int facing(const DebugQuad& q) {
    double area = 0;
    for (int i = 0; i < 4; i++) {
        const float* a = q.corner[i];
        const float* b = q.corner[(i + 1) % 4];
        area += (double)a[2] * b[0] - (double)a[0] * b[2];  // seen from +y: x right, z down the page
    }
    return area > 0 ? 1 : area < 0 ? -1 : 0;
}

}  // namespace

TEST(RobotLines, AlphaFadesWithTheSquaredDistance) {
    struct Case {
        float squared;
        float want;
    };
    const Case cases[] = {{0, 1}, {100, 0.9f}, {500, 0.5f}, {937.5f, 0.0625f}, {5000, 0.0625f}, {-10, 1}, {NAN, 0.0625f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.squared);
        EXPECT_NEAR(robot_line_alpha(c.squared), c.want, 1e-6);
    }
}

TEST(RobotLines, MarkersShowTheNextPointWhiteAndTheAirborneOnesBlue) {
    const LinePoint points[3] = {{10, 5, 20, 30, 0}, {12, 5, 20, -1, 0}, {14, 6, 20, 30, 0}};
    std::vector<DebugQuad> quads;
    robot_line_markers(points, 3, 1, &quads);
    ASSERT_EQ(quads.size(), 12u);
    struct Want {
        float size;
        float colour[3];
    };
    const Want want[3] = {{0.125f, {0.5f, 0.5f, 0.5f}}, {0.25f, {1, 1, 1}}, {0.125f, {0.5f, 0.5f, 0.5f}}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const LinePoint& p = points[i];
        const DebugQuad* q = &quads[4 * i];
        // The black square, once each way round, at the point: 3 x 3.
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(q[k].colour[0], 0);
            EXPECT_EQ(q[k].colour[2], 0);
            for (const auto& c : q[k].corner) {
                EXPECT_FLOAT_EQ(fabsf(c[0] - p.x), 1.5f);
                EXPECT_FLOAT_EQ(c[1], p.y);
                EXPECT_FLOAT_EQ(fabsf(c[2] - p.z), 1.5f);
            }
        }
        EXPECT_EQ(facing(q[0]) * facing(q[1]), -1) << "both windings";
        // The coloured 2 x 2 squares above (facing up) and below (facing down).
        for (int k = 2; k < 4; k++) {
            for (int c = 0; c < 3; c++) EXPECT_FLOAT_EQ(q[k].colour[c], want[i].colour[c]);
            for (const auto& c : q[k].corner) {
                EXPECT_FLOAT_EQ(fabsf(c[0] - p.x), 1);
                EXPECT_FLOAT_EQ(c[1], p.y + (k == 2 ? want[i].size : -want[i].size));
            }
        }
        EXPECT_EQ(facing(q[2]), 1);
        EXPECT_EQ(facing(q[3]), -1);
    }
    // An airborne point that is not the next one is blue-grey.
    quads.clear();
    robot_line_markers(points, 3, 0, &quads);
    EXPECT_FLOAT_EQ(quads[6].colour[2], 1);
    EXPECT_FLOAT_EQ(quads[6].colour[0], 0.5f);
    // Past the end of its line (a robot that ran out of points) none is white.
    quads.clear();
    robot_line_markers(points, 3, 3, &quads);
    for (const DebugQuad& q : quads) EXPECT_LT(q.colour[0], 1);
}

TEST(Labels, DrawnBackToFrontAlongTheView) {
    const SceneLabel labels[4] = {
        {{0, 0, -10}, "near"}, {{0, 0, -50}, "far"}, {{30, 0, -20}, "aside"}, {{0, 0, 10}, "behind"}};
    const std::vector<int> order = label_order(labels, 4, north_camera(0, 0, 0));
    const std::vector<int> want = {1, 2, 0, 3};
    EXPECT_EQ(order, want);
    EXPECT_TRUE(label_order(labels, 0, north_camera(0, 0, 0)).empty());
}

TEST(Labels, TheBubblesPointerTouchesTheLabelAndTheBoxFacesTheCamera) {
    // A camera looking east (+x): its side axis is +z.
    WorldCamera east = north_camera(0, 0, 0);
    const float m[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    for (int i = 0; i < 9; i++) east.matrix[i] = m[i];
    const float at[3] = {20, 3, 5};
    const std::vector<float> fan = bubble_fan(at, east, 4, 2, 1);
    ASSERT_EQ(fan.size() % 3, 0u);
    ASSERT_GE(fan.size(), 3u * 6);
    // The tip: the second vertex and the last (the fan closes on it).
    for (int c = 0; c < 3; c++) {
        EXPECT_FLOAT_EQ(fan[3 + c], at[c]);
        EXPECT_FLOAT_EQ(fan[fan.size() - 3 + c], at[c]);
    }
    float lo_y = 1e9f, hi_y = -1e9f, lo_z = 1e9f, hi_z = -1e9f;
    for (size_t v = 0; v < fan.size(); v += 3) {
        EXPECT_FLOAT_EQ(fan[v], 20) << "in the camera's plane through the label";
        lo_y = fminf(lo_y, fan[v + 1]), hi_y = fmaxf(hi_y, fan[v + 1]);
        lo_z = fminf(lo_z, fan[v + 2]), hi_z = fmaxf(hi_z, fan[v + 2]);
    }
    EXPECT_FLOAT_EQ(lo_y, 3);
    EXPECT_FLOAT_EQ(hi_y, 3 + 1 + 2) << "the box above the pointer";
    EXPECT_FLOAT_EQ(hi_z - lo_z, 4) << "as wide as asked, across the view";
    EXPECT_FLOAT_EQ(fan[1], 3 + 1 + 1) << "the fan's centre is the box's";
}
