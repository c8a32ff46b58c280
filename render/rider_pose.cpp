/*
 * Turns the physics bodies of a rider's bike into a drawing pose without writing anything back to
 * the simulation. body_pose copies a body's position and row-major rotation, and every other
 * function works on such copies. The caller supplies the rider body's drawing pose, possibly from
 * lean_back_pose. build_skeleton solves elbows and knees with two_bone_solve, takes the feet from
 * foot_targets and writes nine bone frames into a RiderSkeleton, while head_frame builds the
 * head's frame from the same pose and the rider body's velocity.
 */
#include "render/rider_pose.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "sim/bike_body.h"
#include "sim/bike_info.h"
#include "sim/rider_rules.h"
#include "sim/slots.h"
#include "track/terrain.h"

namespace {

// Double-precision 3-vector used for all pose arithmetic in this file.
struct V {
    double x, y, z;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(V a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(V a) { return sqrt(dot(a, a)); }
// Unit vector along `a`; `fallback` when `a` has no usable length.
V unit(V a, V fallback = {1, 0, 0}) {
    // The 1e-9 threshold makes zero and near-zero vectors return the fallback instead of dividing
    // by a tiny length.
    const double l = length(a);
    return l > 1e-9 ? a * (1 / l) : fallback;
}
V vec(const double p[3]) { return {p[0], p[1], p[2]}; }
void put(V v, double out[3]) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }

V point(const BodyPose& p, float x, float y, float z) {
    const float local[3] = {x, y, z};
    double out[3];
    pose_point(p, local, out);
    return vec(out);
}
V point(const BodyPose& p, const float local[3]) { return point(p, local[0], local[1], local[2]); }
// World direction of a body-local vector.
V direction(const BodyPose& p, V local) {
    // Rotation only, with no translation, so the result is a direction.
    const double* m = p.rotation;
    return {m[0] * local.x + m[1] * local.y + m[2] * local.z, m[3] * local.x + m[4] * local.y + m[5] * local.z,
            m[6] * local.x + m[7] * local.y + m[8] * local.z};
}
// Column j of the row-major rotation is body axis j in world space: 0 right, 1 up, 2 rear.
V column(const BodyPose& p, int j) { return {p.rotation[j], p.rotation[3 + j], p.rotation[6 + j]}; }

V solve(V root, V target, double upper, double lower, V hint) {
    double in_root[3], in_target[3], in_hint[3], out[3];
    put(root, in_root), put(target, in_target), put(hint, in_hint);
    two_bone_solve(in_root, in_target, upper, lower, in_hint, out);
    return vec(out);
}

// Stores the axes column by column (element 3j+i is component i of axis j), the layout the
// skinning reads, together with the posed centre; rest centres are written separately.
void set_bone(RiderSkeleton* s, int bone, V centre, V c0, V c1, V c2) {
    const V c[3] = {c0, c1, c2};
    for (int j = 0; j < 3; j++) {
        s->rotation[bone][3 * j + 0] = (float)c[j].x;
        s->rotation[bone][3 * j + 1] = (float)c[j].y;
        s->rotation[bone][3 * j + 2] = (float)c[j].z;
    }
    s->posed[bone][0] = (float)centre.x, s->posed[bone][1] = (float)centre.y, s->posed[bone][2] = (float)centre.z;
}

}  // namespace

BodyPose body_pose(const Rider* r, int k) {
    BodyPose p;
    const dReal* at = dBodyGetPosition(r->bike.body[k]);
    const dReal* m = dBodyGetRotation(r->bike.body[k]);  // 3 x 4, row by row
    for (int i = 0; i < 3; i++) {
        p.position[i] = at[i];
        // The fourth element of each physics row is padding and is skipped.
        for (int j = 0; j < 3; j++) p.rotation[3 * i + j] = m[4 * i + j];
    }
    return p;
}

void pose_point(const BodyPose& p, const float local[3], double out[3]) {
    for (int i = 0; i < 3; i++)
        out[i] = p.position[i] + p.rotation[3 * i] * local[0] + p.rotation[3 * i + 1] * local[1] +
                 p.rotation[3 * i + 2] * local[2];
}

void two_bone_solve(const double root[3], const double target[3], double upper, double lower,
                    const double hint[3], double out[3]) {
    const V a = vec(root), along = vec(target) - a;
    double d = length(along);
    // A target on the root: the limb points along x, bent towards the hint.
    const V u = unit(along, V{1, 0, 0});
    V h = vec(hint) - a;
    // Only the part of the hint perpendicular to the axis is kept, so the hint picks the bend
    // plane and nothing else.
    h = h - u * dot(h, u);
    // A hint on the limb's axis: any perpendicular will do.
    if (length(h) < 1e-9) h = fabs(u.y) < 0.9 ? cross(u, V{0, 1, 0}) : cross(u, V{1, 0, 0});
    h = unit(h);
    // The 95% cap keeps q above zero so the limb never locks straight, and the 1e-6 floor keeps
    // the division below finite.
    d = std::min(d, 0.95 * (upper + lower));
    d = std::max(d, 1e-6);
    // A target nearer than |upper - lower| (or on the root) leaves s beyond
    // the upper bone: the joint stays on its sphere, along the axis.
    const double s = std::clamp((upper * upper - lower * lower + d * d) / (2 * d), -upper, upper);
    // s is the distance along the axis to the joint's foot, from the law of cosines, and q is the
    // offset towards the hint. Example: upper = lower = 1 with the target 1 away gives s = 0.5, q
    // ≈ 0.866; with it 3 away d is capped at 1.9, giving s = 0.95, q ≈ 0.312.
    const double q = sqrt(std::max(0.0, upper * upper - s * s));
    put(a + h * q + u * s, out);
}

double lean_back_amount(const Rider* r, const BodyPose& rider_body) {
    const BikeRiderPoints& rp = r->bike.info->rider_points;
    const BodyPose fork = body_pose(r, BODY_FORK_UPPER);
    // Centre points: the left shoulder and left grip, each with x set to 0.
    const V shoulders = point(rider_body, 0, rp.left_shoulder[1], rp.left_shoulder[2]);
    const V bar = point(fork, 0, rp.left_grip[1], rp.left_grip[2]);
    // Example: a distance of 1.0 gives 0.25; 1.25 or more gives 0, and 0.25 or less gives 1.
    return std::clamp(1.25 - length(shoulders - bar), 0.0, 1.0);
}

BodyPose lean_back_pose(const Rider* r, const BodyPose& rider_body) {
    const double a = lean_back_amount(r, rider_body);
    // Written as !(a > 0) so that a NaN amount also returns the pose unchanged.
    if (!(a > 0)) return rider_body;
    const BikeRiderPoints& rp = r->bike.info->rider_points;
    const double k = 0.375 * a;
    const V x = column(rider_body, 0), y = column(rider_body, 1), z = column(rider_body, 2);
    // The up axis tips towards the rear axis by k; at a = 1, k = 0.375, a tilt of atan 0.375,
    // about 20.6°. The two cross products rebuild an orthonormal frame that keeps x.
    const V y1 = unit(y + z * k, y);
    const V z1 = cross(x, y1);
    const V y2 = cross(z1, x);
    BodyPose leaned = rider_body;
    const V c[3] = {x, y2, z1};
    for (int j = 0; j < 3; j++) {
        leaned.rotation[j] = c[j].x, leaned.rotation[3 + j] = c[j].y, leaned.rotation[6 + j] = c[j].z;
    }
    // The left hip stays where it was.
    const V hip = point(rider_body, rp.left_hip), moved = point(leaned, rp.left_hip);
    put(vec(leaned.position) + (hip - moved), leaned.position);
    return leaned;
}

FootTargets foot_targets(const Rider* r, const BodyPose& rb, const Terrain* ground) {
    const BikeRiderPoints& rp = r->bike.info->rider_points;
    const BodyPose frame = body_pose(r, BODY_FRAME);
    const int crash = r->crash_timer;
    // While crashed the pegs move out, up and back over the first second.
    double l = 0, m = 0, h = 0;
    // Example: crash = 64 gives t = 0.5, so l = 0, m = 1.75 and h ≈ 0.667; from 128 on, l = 0.5, m
    // = 1.75 and h = 1. Outward means −x for the left peg and +x for the right.
    if (crash >= 1) {
        const double t = std::min(crash, 128) / 128.0;
        l = 0.5 * std::clamp(2 * (t - 0.5), 0.0, 1.0);
        m = 1.75 * std::clamp(2 * t, 0.0, 1.0);
        h = std::clamp(4 * t / 3, 0.0, 1.0);
    }
    const float* peg[2] = {rp.left_foot_peg, rp.right_foot_peg};
    V target[2];
    for (int side = 0; side < 2; side++)
        target[side] = point(frame, peg[side][0] + (float)(side == 0 ? -l : l), peg[side][1] + (float)m,
                             peg[side][2] + (float)h);
    double weight[2] = {0, 0};
    const double dab = r->dab_amount;
    // No dabbing once crash_timer passes 127.
    if (dab != 0 && crash <= 127) {
        const V hl = point(rb, rp.left_hip), hr = point(rb, rp.right_hip);
        const dReal* rotation = dBodyGetRotation(r->bike.body[BODY_FRAME]);
        const double lean = rider_lean_angle(rotation);
        const V back = column(frame, 2);
        const dReal* vel = dBodyGetLinearVel(r->bike.body[BODY_FRAME]);
        // c grows with the size of the lean and reaches 1 at π/4.
        const double c = std::clamp(fabs(lean) * 4 / M_PI, 0.0, 1.0);
        // 15 ft/s is the speed the foot trails furthest at.
        const double f = (std::clamp(-(vel[0] * back.x + vel[1] * back.y + vel[2] * back.z) / 15, 0.0, 1.0) * 1.25 - 0.25) *
                         2.5 * c;
        // Shifts a point by −back·f, where f = −0.625c at rest and 2.5c at 15 ft/s or more
        // forward, then puts it 0.125 above the terrain, or above the left peg target's height
        // when there is no ground.
        auto ground_point = [&](V p) {
            p = p - back * f;
            const double peg_height = target[0].y;
            p.y = (ground ? terrain_height(ground, (float)p.x, (float)p.z) : peg_height) + 0.125;
            return p;
        };
        // Between leans of −0.1 and 0.1 both feet reach for the ground; beyond that only one side
        // does.
        if (lean > -0.1) {
            // With c = 0 the foot lands half the hip spacing outside the left hip; with c = 1 it
            // lands under the left hip.
            const V g = ground_point(hl + (hr - hl) * ((c - 1) / 2));
            // Example: dab = 0.5 and lean = 0 clamp to 1 and give a weight of 0.5; dab = 1 always
            // gives a weight of 1.
            weight[0] = 1 - (1 - dab) * std::clamp((0.5 + lean) * 2.5, 0.0, 1.0);
            target[0] = target[0] + (g - target[0]) * weight[0];
        }
        if (lean < 0.1) {
            const V g = ground_point(hr + (hr - hl) * ((1 - c) / 2));
            weight[1] = 1 - (1 - dab) * std::clamp((0.5 - lean) * 2.5, 0.0, 1.0);
            target[1] = target[1] + (g - target[1]) * weight[1];
        }
    }
    if (crash >= 1) {
        // The free feet take over within the second half of the first second.
        const double k = std::clamp(2 * std::min(crash, 128) - 128, 1, 128) / 128.0;
        // k stays at 1/128 up to crash 64, reaches 0.5 at 96 and 1 from 128 on; both weights
        // become 1, turning each shin's side hint fully to the leg-plane normal.
        for (int side = 0; side < 2; side++) {
            weight[side] = 1;
            const float* free = r->aid.foot[side];
            target[side] = target[side] + (V{free[0], free[1], free[2]} - target[side]) * k;
        }
    }
    FootTargets out;
    for (int side = 0; side < 2; side++) {
        put(target[side], out.target[side]);
        out.weight[side] = weight[side];
    }
    return out;
}

BodyPose head_frame(const Rider* r, const BodyPose& rb) {
    const V up = column(rb, 1), back = column(rb, 2);
    const dReal* vel = dBodyGetLinearVel(r->bike.body[BODY_RIDER]);
    V v = {vel[0], vel[1], vel[2]};
    // Riding backwards the head keeps looking ahead.
    if (dot(v, back) >= 0) v = v - back * dot(v, back);
    // s limits how much the velocity pulls the look and reaches 1 once back − v is 32 or more
    // long.
    const double s = std::min(1.0, length(back - v) / 32);
    // Only the horizontal parts of back − s·v are kept; the look's height is then built from their
    // length n.
    const double hx = back.x - s * v.x, hz = back.z - s * v.z;
    const double n = sqrt(hx * hx + hz * hz);
    const V look = unit(V{hx, std::max(0.0, (60 - n) * n * 0.0058333334) + 0.25 * n, hz}, back);
    const double k = 0.5547002;  // 1 / sqrt(3.25)
    // With up and back orthonormal, k makes a and b unit vectors: 1.5 up combined with −1 and +1
    // back respectively.
    const V a = (up * 1.5 - back) * k, b = (up * 1.5 + back) * k;
    const V world_up = {0, 1, 0};
    const double c = length(a - world_up);
    // reference is world up while a lies within 0.5 of it; otherwise it is the point 0.5 from a
    // towards world up.
    const V reference = c > 0.5 ? a + (world_up - a) * (0.5 / c) : world_up;
    // m is the look with twice its component along a added, then kept within 0.75 of b, then
    // stripped of two thirds of its component along a.
    V m = look + a * (2 * dot(a, look));
    const double off = length(m - b);
    if (off > 0.75) m = b + (m - b) * (0.75 / off);
    m = m - a * (2.0 / 3 * dot(a, m));
    // z runs along m, x is perpendicular to reference and m, and y completes the frame; each falls
    // back to a body axis when degenerate.
    const V z = unit(m, back);
    const V x = unit(cross(reference, m), column(rb, 0));
    const V y = unit(cross(m, x), up);
    BodyPose head;
    pose_point(rb, r->bike.info->rider_points.head, head.position);
    const V cols[3] = {x, y, z};
    for (int j = 0; j < 3; j++) head.rotation[j] = cols[j].x, head.rotation[3 + j] = cols[j].y, head.rotation[6 + j] = cols[j].z;
    return head;
}

void build_skeleton(const Rider* r, const BodyPose& rb, RiderSkeleton* s, const Terrain* ground) {
    const BikeRiderPoints& rp = r->bike.info->rider_points;
    // Rest centres are copied straight from the bike's rider points; only posed centres and
    // rotations are computed below.
    memcpy(s->rest, rp.bone_rest_centre, sizeof s->rest);
    const BodyPose fork = body_pose(r, BODY_FORK_UPPER);
    const float* ls = rp.left_shoulder;
    const float* rs = rp.right_shoulder;
    const V sl = point(rb, ls), sr = point(rb, rs);
    const V gl = point(fork, rp.left_grip), gr = point(fork, rp.right_grip);
    const V bar = gr - gl;
    const V spine = direction(rb, V{0, (double)ls[1] - rp.left_hip[1], (double)ls[2] - rp.left_hip[2]});
    const double throttle = r->controls.throttle;

    // Left elbow hint: below, outside and ahead of the left shoulder in body terms, dropped by a
    // further 1.5 times how much higher the right shoulder is, then moved by the grip offset gl −
    // gr.
    const V hint_l = point(rb, ls[0] - 0.5f, ls[1] - 1 - 1.5f * (float)std::max(0.0, sr.y - sl.y), ls[2] + 2) + (gl - gr);
    const V el = solve(sl, gl, rp.upper_arm_length, rp.forearm_length, hint_l);
    // The right hint mirrors the left with a 0.9 drop, an extra drop of 0.125·throttle and the
    // offset gr − gl.
    const V hint_r = point(rb, rs[0] + 0.5f,
                           rs[1] - 0.9f - 1.5f * (float)std::max(0.0, sl.y - sr.y) - 0.125f * (float)throttle,
                           rs[2] + 2) + (gr - gl);
    const V er = solve(sr, gr, rp.upper_arm_length, rp.forearm_length, hint_r);

    // Bones 0 and 1 sit at the elbows with x along the forearm (grip to elbow on the left, elbow
    // to grip on the right), y perpendicular to bar and forearm (world up if they are parallel)
    // and z completing the frame.
    V c0 = unit(el - gl), c1 = unit(cross(bar, gl - el), V{0, 1, 0});
    set_bone(s, 0, el, c0, c1, cross(c0, c1));
    c0 = unit(gr - er), c1 = unit(cross(bar, gr - er), V{0, 1, 0});
    set_bone(s, 1, er, c0, c1, cross(c0, c1));
    // Bones 2 and 3 sit at the shoulders with x along the upper arm (elbow to shoulder on the
    // left, shoulder to elbow on the right) and z perpendicular to the upper arm and the spine.
    c0 = unit(sl - el);
    V c2 = unit(cross(c0, spine), V{0, 0, 1});
    set_bone(s, 2, sl, c0, cross(c2, c0), c2);
    c0 = unit(er - sr), c2 = unit(cross(c0, spine), V{0, 0, 1});
    set_bone(s, 3, sr, c0, cross(c2, c0), c2);

    const float* lh = rp.left_hip;
    const float* rh = rp.right_hip;
    const V hl = point(rb, lh), hr = point(rb, rh), across = hr - hl;
    const V knee_hint[2] = {point(rb, lh[0] - 0.5f, lh[1], lh[2] - 2), point(rb, rh[0] + 0.5f, rh[1], rh[2] - 2)};
    const FootTargets feet = foot_targets(r, rb, ground);
    const V foot[2] = {vec(feet.target[0]), vec(feet.target[1])};
    const double* weight = feet.weight;
    const V hip[2] = {hl, hr};
    for (int side = 0; side < 2; side++) {
        // Bones 6 and 7 sit at the hips with y from knee to hip; bones 4 and 5 sit at the knees
        // with y from foot to knee.
        const V knee = solve(hip[side], foot[side], rp.thigh_length, rp.shin_length, knee_hint[side]);
        V up = unit(hip[side] - knee, V{0, 1, 0});
        V c2s = unit(cross(across, up), V{0, 0, 1});
        set_bone(s, 6 + side, hip[side], cross(up, c2s), up, c2s);
        const V n = cross(hip[side] - knee, foot[side] - knee);
        // n is the normal of the hip-knee-foot plane; for a nearly straight leg (|n|² below 0.001)
        // the hip vector alone is the side hint, otherwise the hint moves towards n by the foot's
        // weight.
        const V side_hint = dot(n, n) < 0.001 ? across : across + (n - across) * weight[side];
        up = unit(knee - foot[side], V{0, 1, 0});
        c2s = unit(cross(side_hint, up), V{0, 0, 1});
        set_bone(s, 4 + side, knee, cross(up, c2s), up, c2s);
    }
    // Bone 8 is centred on the hip midpoint, with x the body's right axis and y running from the
    // hip midpoint to the shoulder midpoint.
    const V hips = point(rb, 0, lh[1], lh[2]), shoulders = point(rb, 0, ls[1], ls[2]);
    const V x = column(rb, 0), y = unit(shoulders - hips, V{0, 1, 0});
    set_bone(s, 8, hips, x, y, cross(x, y));
}
