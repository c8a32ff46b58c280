// The free camera of the track-camera view (track camera -1): an eye that
// looks at the viewed bike and flies along its view direction at a zoom
// speed the tick steers (throttle in, front brake out). Plain arithmetic;
// the frame loop runs the zoom law, the riding view places and moves the
// eye. World feet, y up.
#pragma once

constexpr float FREE_ZOOM_GAIN = 80;    // ft/s per s of throttle or front brake
constexpr float FREE_ZOOM_DECAY = 60;   // ft/s per s, towards 0
constexpr float FREE_ZOOM_LIMIT = 100;  // ft/s either way
constexpr float FREE_CAMERA_CLEARANCE = 2;  // ft above the ground, at least
constexpr float FREE_CAMERA_NEAREST = 2;    // ft from the point looked at, at least

struct FreeCamera {
    float position[3];
    bool is_placed;  // false: placed behind the target at the next draw
};

// One tick of the zoom law: throttle above 0.5 raises `*speed` by 80 TICK
// (up to 100), front brake above 0.5 lowers it (down to -100); then it
// decays towards 0 by 60 TICK. Returns the distance to fly this tick along
// the view (speed TICK; 0 while the speed is within +-0.0001).
float free_zoom_tick(float* speed, float throttle, float front_brake);

// Ground height under (x, z); the caller's terrain.
typedef float (*GroundHeight)(const void* ground, float x, float z);

// Places the eye `behind` ft back along the unit heading (x, z) from
// `target` and `above` ft higher, at least the clearance above the ground.
void free_camera_place(FreeCamera* c, const float target[3], const float heading[2], float behind, float above,
                       GroundHeight height, const void* ground);
// Flies the eye `distance` ft towards `target` (negative: away), stopping
// FREE_CAMERA_NEAREST short of it, then keeps it the clearance above the
// ground.
void free_camera_fly(FreeCamera* c, const float target[3], float distance, GroundHeight height, const void* ground);
// Flies the eye `distance` ft along the unit direction `along`, then keeps
// it the clearance above the ground.
void free_camera_fly_along(FreeCamera* c, const float along[3], float distance, GroundHeight height,
                           const void* ground);
// The yaw and pitch (radians) that look from `eye` at `target`: yaw 0
// looks north (-z) and turns towards -x, pitch looks up (the rotation of the
// console's camera keys). Both 0 when the points coincide.
void look_yaw_pitch(const float eye[3], const float target[3], float* yaw, float* pitch);
// The unit view direction of a yaw and pitch.
void yaw_pitch_direction(float yaw, float pitch, float out[3]);
