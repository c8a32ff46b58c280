// The key-frame camera: keys of position, orientation quaternion, field of
// view and tick, and the view between them at any tick (cubic Hermite
// positions and quaternions, linear field of view). Pure arithmetic; the
// console edits the keys and the track-camera view draws what this gives.
#pragma once
#include <vector>

struct CameraKey {
    float position[3];
    float quaternion[4];  // x, y, z, w
    float fov;            // degrees
    int tick;
};

// The view at `tick` from `keys` ordered by tick (not empty). Before the
// first key or after the last, that key. Between K1 and K2 (neighbours K0,
// K3) each coordinate follows a Hermite curve whose end tangents average
// the neighbouring segments, each scaled to the time of K1..K2 (an end
// without a neighbour, or with one on the same tick, has zero tangent); the
// quaternions are sign-aligned along the chain first and normalised after.
// Keys on one tick: the later key.
CameraKey keycam_view(const std::vector<CameraKey>& keys, double tick);

struct TrackCamera;
struct WorldCamera;
// The view from track camera `c` aimed at `target` (world ft): level side
// axis, looking straight at the target (down the -z axis when they
// coincide), with the camera's field of view for that distance kept within
// 1 .. 170 degrees.
WorldCamera track_camera_view(const TrackCamera& c, const float target[3]);
