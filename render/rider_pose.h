// Posing the rider for drawing: the lean-back drawing pose of the rider body,
// the two-bone solve of a limb and the nine-bone skeleton built from the
// physics bodies (hands on the grips, feet on their targets). Pure
// arithmetic on a copy of the bodies' transforms: the simulation never sees
// the drawing pose. World feet; body-local x right, y up, z to the rear.
#pragma once

struct BikeRiderPoints;
struct Rider;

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
// Builds the skeleton with `rider_body` as the rider body's drawing pose.
void build_skeleton(const Rider* r, const BodyPose& rider_body, RiderSkeleton* out);
