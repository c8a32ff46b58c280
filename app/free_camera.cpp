/*
 * Arithmetic for the free camera: free_zoom_tick turns throttle and front brake into a zoom speed
 * and a per-tick distance, which the placing and flying functions apply to the eye. Every move
 * ends in keep_clear, which lifts the eye to the clearance above the ground when a height callback
 * is given. look_yaw_pitch and yaw_pitch_direction convert a view direction to yaw and pitch and
 * back, both with yaw 0 facing -z.
 */
#include "app/free_camera.h"

#include <math.h>

#include "base/ticks.h"

float free_zoom_tick(float* speed, float throttle, float front_brake) {
    const float step = (float)TICK;
    float v = *speed;
    // A NaN speed restarts at 0; e.g. from rest, one tick of throttle gives 80·TICK, less 60·TICK
    // of decay, 20·TICK, and a flight of 20·TICK².
    if (!(v == v)) v = 0;
    if (throttle > 0.5f) v = fminf(v + FREE_ZOOM_GAIN * step, FREE_ZOOM_LIMIT);
    if (front_brake > 0.5f) v = fmaxf(v - FREE_ZOOM_GAIN * step, -FREE_ZOOM_LIMIT);
    const float decay = FREE_ZOOM_DECAY * step;
    // The decay snaps the speed to exactly 0 once it is within one tick's decay, so it never
    // swings about zero.
    v = v > decay ? v - decay : v < -decay ? v + decay : 0;
    *speed = v;
    return fabsf(v) > 0.0001f ? v * step : 0;
}

static void keep_clear(FreeCamera* c, GroundHeight height, const void* ground) {
    // Without a height callback the eye isn't held above the ground.
    if (!height) return;
    const float floor = height(ground, c->position[0], c->position[2]) + FREE_CAMERA_CLEARANCE;
    if (c->position[1] < floor) c->position[1] = floor;
}

void free_camera_place(FreeCamera* c, const float target[3], const float heading[2], float behind, float above,
                       GroundHeight height, const void* ground) {
    float hx = heading[0], hz = heading[1];
    const float length = sqrtf(hx * hx + hz * hz);
    if (length > 1e-6f) hx /= length, hz /= length;
    else hx = 0, hz = -1;  // no heading: looking north
    c->position[0] = target[0] - hx * behind;
    c->position[1] = target[1] + above;
    c->position[2] = target[2] - hz * behind;
    c->is_placed = true;
    keep_clear(c, height, ground);
}

void free_camera_fly_along(FreeCamera* c, const float along[3], float distance, GroundHeight height,
                           const void* ground) {
    // A NaN distance leaves the position, but the clearance is still applied.
    if (distance == distance)
        for (int i = 0; i < 3; i++) c->position[i] += along[i] * distance;
    keep_clear(c, height, ground);
}

void look_yaw_pitch(const float eye[3], const float target[3], float* yaw, float* pitch) {
    const double dx = (double)target[0] - eye[0], dy = (double)target[1] - eye[1], dz = (double)target[2] - eye[2];
    const double level = sqrt(dx * dx + dz * dz);
    *yaw = level > 1e-9 ? (float)atan2(-dx, -dz) : 0;
    *pitch = level > 1e-9 || fabs(dy) > 1e-9 ? (float)atan2(dy, level) : 0;
}

void yaw_pitch_direction(float yaw, float pitch, float out[3]) {
    out[0] = -sinf(yaw) * cosf(pitch);
    out[1] = sinf(pitch);
    out[2] = -cosf(yaw) * cosf(pitch);
}

void free_camera_fly(FreeCamera* c, const float target[3], float distance, GroundHeight height, const void* ground) {
    double d[3], length = 0;
    for (int i = 0; i < 3; i++) {
        d[i] = (double)target[i] - c->position[i];
        length += d[i] * d[i];
    }
    length = sqrt(length);
    if (length > 1e-6 && distance == distance) {
        // Never past (or into) the point looked at: the view would turn round.
        double step = distance;
        // Only approaches are held short: e.g. 5 ft away, a distance of 10 moves 3 ft and stops 2
        // ft off; within 2 ft the eye doesn't move closer, and negative distances back away
        // unclamped.
        if (step > length - FREE_CAMERA_NEAREST) step = fmax(length - FREE_CAMERA_NEAREST, 0.0);
        for (int i = 0; i < 3; i++) c->position[i] = (float)(c->position[i] + d[i] / length * step);
    }
    keep_clear(c, height, ground);
}
