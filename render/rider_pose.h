// Posing the rider for drawing: the lean-back drawing pose of the rider body,
// the two-bone solve of a limb and the nine-bone skeleton built from the
// physics bodies (hands on the grips, feet on their targets). Pure
// arithmetic on a copy of the bodies' transforms: the simulation never sees
// the drawing pose. World feet; body-local x right, y up, z to the rear.
#pragma once

struct BikeRiderPoints;
struct Rider;
struct Terrain;

// A rigid transform: world point = position + rotation · local. The
// rotation is row-major (element (i, j) at 3i + j), like the physics library's.
struct BodyPose {
    double position[3];
    double rotation[9];
};

// The pose of body `k` of the rider's bike as the physics holds it.
BodyPose body_pose(const Rider* r, int k);
void pose_point(const BodyPose& p, const float local[3], double out[3]);

// The middle joint of a limb from `root` to `target` with bone lengths
// `upper` and `lower`, bent towards `hint`. A target beyond 95 % of the
// limb's length is treated as lying there. Degenerate cases are clamped: a
// target on the root bends the limb along any axis, a hint on the axis
// picks a perpendicular, and a target nearer than |upper − lower| keeps the
// joint on the limb's sphere (q = 0).
void two_bone_solve(const double root[3], const double target[3], double upper, double lower,
                    const double hint[3], double out[3]);

// The lean-back amount a = clamp(1.25 − |C_s − C_g|, 0, 1) of the rider body
// (shoulder centre against bar centre); at a > 0 the drawing pose of the
// rider body leans back by k = 0.375 a about its left hip.
double lean_back_amount(const Rider* r, const BodyPose& rider_body);
BodyPose lean_back_pose(const Rider* r, const BodyPose& rider_body);

// The skeleton handed to skinned drawing: rest centres, posed centres and
// posed rotations (column by column) of the nine bones.
struct RiderSkeleton {
    float rest[9][3];
    float posed[9][3];
    float rotation[9][9];
};
// Where the feet go: the pegs (pushed up, out and back while crashed), a
// dabbing foot reaching for the ground beside the hips (both feet when
// nearly upright, else the foot of the side leaned to), and after a crash
// the free feet. `weight` bends a shin's side hint towards the leg's own
// plane (0 keeps it along the hip vector). The ground height comes from
// `ground`; without one the dabbing feet stay at the height of the pegs.
struct FootTargets {
    double target[2][3];  // left, right (world ft)
    double weight[2];
};
FootTargets foot_targets(const Rider* r, const BodyPose& rider_body, const Terrain* ground);

// The head's frame: its origin at the head point, turned from the rider
// body's drawing pose towards the direction of travel, within a cone about
// the body's forward look. Rotation row-major, like BodyPose.
BodyPose head_frame(const Rider* r, const BodyPose& rider_body);

// Builds the skeleton with `rider_body` as the rider body's drawing pose and
// the feet on `ground` (null: no ground, see foot_targets).
void build_skeleton(const Rider* r, const BodyPose& rider_body, RiderSkeleton* out, const Terrain* ground = nullptr);
