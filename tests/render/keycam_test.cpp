#include "render/keycam.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "render/world_draw.h"
#include "track/cameras.h"

namespace {

CameraKey key(float x, float y, float z, float angle, float fov, int tick) {
    // A turn by `angle` about the vertical.
    return CameraKey{{x, y, z}, {0, sinf(angle / 2), 0, cosf(angle / 2)}, fov, tick};
}

void expect_key(const CameraKey& got, const CameraKey& want) {
    for (int c = 0; c < 3; c++) EXPECT_NEAR(got.position[c], want.position[c], 1e-4);
    // The same rotation, whatever the quaternion's sign.
    float d = 0;
    for (int c = 0; c < 4; c++) d += got.quaternion[c] * want.quaternion[c];
    EXPECT_NEAR(fabsf(d), 1, 1e-5);
    EXPECT_NEAR(got.fov, want.fov, 1e-4);
}

TEST(Keycam, OneKeyGivesItsViewAtEveryTick) {
    const std::vector<CameraKey> keys = {key(10, 20, 30, 0.5f, 70, 500)};
    for (double tick : {-100.0, 0.0, 499.5, 500.0, 501.0, 1e6}) {
        SCOPED_TRACE(tick);
        expect_key(keycam_view(keys, tick), keys[0]);
    }
}

TEST(Keycam, TheCurveMeetsItsKeysAndStaysBetweenThem) {
    const std::vector<CameraKey> keys = {key(0, 0, 0, 0, 60, 0), key(100, 10, 0, 1, 80, 100),
                                         key(100, 10, 200, 2, 40, 400), key(0, 0, 200, -3, 60, 450)};
    for (const CameraKey& k : keys) {
        SCOPED_TRACE("key at " + std::to_string(k.tick));
        expect_key(keycam_view(keys, k.tick), k);
    }
    // Halfway in time between the first two keys (no tangent at the first
    // end): the field of view halfway, the position on the way.
    const CameraKey mid = keycam_view(keys, 50);
    EXPECT_NEAR(mid.fov, 70, 1e-4);
    EXPECT_GT(mid.position[0], 0);
    EXPECT_LT(mid.position[0], 100);
    const float length = sqrtf(mid.quaternion[0] * mid.quaternion[0] + mid.quaternion[1] * mid.quaternion[1] +
                               mid.quaternion[2] * mid.quaternion[2] + mid.quaternion[3] * mid.quaternion[3]);
    EXPECT_NEAR(length, 1, 1e-5);
    // Ticks move smoothly: no jump between neighbouring ticks.
    for (double t = 0; t < 450; t += 1) {
        const CameraKey a = keycam_view(keys, t), b = keycam_view(keys, t + 1);
        ASSERT_LT(fabsf(a.position[0] - b.position[0]) + fabsf(a.position[2] - b.position[2]), 10) << t;
    }
}

TEST(Keycam, KeysOnOneTickTakeTheLaterAndOppositeSignsTakeTheShortWay) {
    const CameraKey a = key(0, 0, 0, 0, 60, 100), b = key(50, 0, 0, 0, 90, 100), c = key(50, 0, 50, 0, 90, 200);
    const std::vector<CameraKey> same_tick = {key(-50, 0, 0, 0, 60, 0), a, b, c};
    const CameraKey at = keycam_view(same_tick, 100);
    for (float v : at.position) EXPECT_TRUE(std::isfinite(v));
    expect_key(at, b);
    const CameraKey after = keycam_view(same_tick, 150);
    for (float v : after.position) EXPECT_TRUE(std::isfinite(v));
    // The same rotation written with opposite signs: the view stays that rotation.
    CameraKey flipped = key(0, 0, 10, 0.4f, 60, 10);
    for (float& v : flipped.quaternion) v = -v;
    const std::vector<CameraKey> signs = {key(0, 0, 0, 0.4f, 60, 0), flipped};
    expect_key(keycam_view(signs, 5), key(0, 0, 5, 0.4f, 60, 5));
}

TEST(TrackCameraView, LooksAtTheTargetWithALevelSideAxis) {
    TrackCamera c{{100, 20, 50}, 14, 60, 0};
    struct Case {
        const char* what;
        float target[3];
        float auto_size, want_fov;
    } cases[] = {
        {"ahead and below", {100, 10, 10}, 0, 60},
        {"to the side", {160, 20, 50}, 0, 60},
        {"zoomed to 20 ft at 60 ft", {160, 20, 50}, 20, (float)(2 * atan(10.0 / 60) * 180 / M_PI)},
        {"too close to zoom in", {101, 20, 50}, 20, 60},
        {"straight below", {100, 0, 50}, 0, 60},
        {"on the camera", {100, 20, 50}, 0, 60},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.auto_fov_size = k.auto_size;
        const WorldCamera v = track_camera_view(c, k.target);
        const float* m = v.matrix;
        float to[3] = {k.target[0] - c.position[0], k.target[1] - c.position[1], k.target[2] - c.position[2]};
        const float d = sqrtf(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
        if (d > 0) {
            // The viewing direction (-m2, -m5, -m8) is the way to the target.
            EXPECT_NEAR(-m[2], to[0] / d, 1e-5f);
            EXPECT_NEAR(-m[5], to[1] / d, 1e-5f);
            EXPECT_NEAR(-m[8], to[2] / d, 1e-5f);
        }
        EXPECT_NEAR(m[3], 0, 1e-6f) << "side axis level";
        // The rows are unit and at right angles.
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++) {
                const float dot = m[a] * m[b] + m[3 + a] * m[3 + b] + m[6 + a] * m[6 + b];
                EXPECT_NEAR(dot, a == b ? 1 : 0, 1e-5f);
            }
        EXPECT_NEAR(v.fov, k.want_fov, 1e-3f);
        for (int i = 0; i < 3; i++) EXPECT_EQ(v.position[i], c.position[i]);
    }
    c.fov = 0;  // a field of view of nothing is kept drawable
    EXPECT_EQ(track_camera_view(c, cases[0].target).fov, 1);
}

}  // namespace
