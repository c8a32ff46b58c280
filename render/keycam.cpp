/*
 * Interpolates key-frame cameras and builds the camera a track camera uses to follow a target.
 * keycam_view finds the key segment around a tick and the keys on either side of it, makes the
 * quaternion signs agree, and runs each position and quaternion component through a cubic Hermite
 * curve; the field of view is linear. track_camera_view turns a position and a target into
 * orthonormal side, up and back axes. Neither function keeps state between calls.
 */
#include "render/keycam.h"

#include <math.h>

#include <algorithm>

#include "render/world_draw.h"
#include "track/cameras.h"

namespace {

// `q` with the sign that lies nearer `reference`.
void align(const float reference[4], float q[4]) {
    // q and -q are the same rotation. Flipping to a positive dot product makes the curve take the
    // shorter way.
    const float d = reference[0] * q[0] + reference[1] * q[1] + reference[2] * q[2] + reference[3] * q[3];
    if (d < 0)
        for (int i = 0; i < 4; i++) q[i] = -q[i];
}

double hermite(double f, double p1, double m1, double p2, double m2) {
    const double f2 = f * f, f3 = f2 * f;
    // The basis gives p1 at f = 0 and p2 at f = 1.
    return (2 * f3 - 3 * f2 + 1) * p1 + (f3 - 2 * f2 + f) * m1 + (-2 * f3 + 3 * f2) * p2 + (f3 - f2) * m2;
}

}  // namespace

CameraKey keycam_view(const std::vector<CameraKey>& keys, double tick) {
    if (keys.empty()) return CameraKey{};
    if (tick <= keys.front().tick) return keys.front();
    if (tick >= keys.back().tick) return keys.back();
    // K1: the last key at or before the tick; K2 the next.
    size_t i1 = 0;
    while (i1 + 1 < keys.size() && keys[i1 + 1].tick <= tick) i1++;
    const size_t i2 = i1 + 1;
    const CameraKey& k1 = keys[i1];
    const CameraKey& k2 = keys[i2];
    const double span = (double)k2.tick - k1.tick;
    if (!(span > 0)) return k2;
    const double f = std::clamp((tick - k1.tick) / span, 0.0, 1.0);
    // A neighbour on its end key's tick is dropped. This keeps s0 and s3 from dividing by zero and
    // gives that end a zero tangent.
    const CameraKey* k0 = i1 > 0 && keys[i1 - 1].tick < k1.tick ? &keys[i1 - 1] : nullptr;
    const CameraKey* k3 = i2 + 1 < keys.size() && keys[i2 + 1].tick > k2.tick ? &keys[i2 + 1] : nullptr;
    // Scales that carry a neighbouring segment's change onto K1..K2's time.
    const double s0 = k0 ? span / ((double)k1.tick - k0->tick) : 0;
    const double s3 = k3 ? span / ((double)k3->tick - k2.tick) : 0;

    float q[4][4];
    for (int c = 0; c < 4; c++) q[1][c] = k1.quaternion[c], q[2][c] = k2.quaternion[c];
    align(q[1], q[2]);
    if (k0) {
        for (int c = 0; c < 4; c++) q[0][c] = k0->quaternion[c];
        align(q[1], q[0]);
    }
    if (k3) {
        for (int c = 0; c < 4; c++) q[3][c] = k3->quaternion[c];
        align(q[2], q[3]);
    }
    auto curve = [&](double v0, double v1, double v2, double v3) {
        // Keys at ticks 0, 10 and 30 with values 0, 5 and 25 give s0 = 2 and m1 = (5 * 2 + 20) / 2
        // = 15.
        const double m1 = k0 ? ((v1 - v0) * s0 + (v2 - v1)) / 2 : 0;
        const double m2 = k3 ? ((v2 - v1) + (v3 - v2) * s3) / 2 : 0;
        return hermite(f, v1, m1, v2, m2);
    };
    CameraKey out;
    out.tick = (int)floor(tick);
    for (int c = 0; c < 3; c++)
        out.position[c] = (float)curve(k0 ? k0->position[c] : 0, k1.position[c], k2.position[c],
                                       k3 ? k3->position[c] : 0);
    double length = 0;
    double quat[4];
    for (int c = 0; c < 4; c++) {
        quat[c] = curve(k0 ? q[0][c] : 0, q[1][c], q[2][c], k3 ? q[3][c] : 0);
        length += quat[c] * quat[c];
    }
    length = sqrt(length);
    // A near-zero result falls back to K2's orientation.
    for (int c = 0; c < 4; c++) out.quaternion[c] = length > 1e-12 ? (float)(quat[c] / length) : q[2][c];
    out.fov = (float)(k1.fov + (k2.fov - k1.fov) * f);
    return out;
}

WorldCamera track_camera_view(const TrackCamera& c, const float target[3]) {
    double f[3] = {(double)target[0] - c.position[0], (double)target[1] - c.position[1],
                   (double)target[2] - c.position[2]};
    const double distance = sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    if (!(distance > 1e-6)) f[0] = 0, f[1] = 0, f[2] = -1;
    else for (double& v : f) v /= distance;
    // Side = forward x up, level; straight up or down keeps the x axis.
    double side[3] = {-f[2], 0, f[0]};
    const double sl = sqrt(side[0] * side[0] + side[2] * side[2]);
    if (sl < 1e-9) side[0] = 1, side[2] = 0;
    else side[0] /= sl, side[2] /= sl;
    const double up[3] = {side[1] * f[2] - side[2] * f[1], side[2] * f[0] - side[0] * f[2],
                          side[0] * f[1] - side[1] * f[0]};
    const double back[3] = {-f[0], -f[1], -f[2]};
    WorldCamera cam;
    for (int i = 0; i < 3; i++) cam.position[i] = c.position[i];
    for (int r = 0; r < 3; r++) {
        const double* axis = r == 0 ? side : r == 1 ? up : back;
        // Side, up and back fill elements r, 3 + r and 6 + r.
        cam.matrix[r] = (float)axis[0];
        cam.matrix[3 + r] = (float)axis[1];
        cam.matrix[6 + r] = (float)axis[2];
    }
    cam.fov = std::clamp(track_camera_fov(c, (float)distance), 1.0f, 170.0f);
    // std::clamp passes NaN through, so this test catches it.
    if (!(cam.fov == cam.fov)) cam.fov = 90;
    return cam;
}
