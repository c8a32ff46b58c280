#include "sim/robot.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "platform/log.h"
#include "sim/bike_info.h"
#include "sim/rider_input.h"
#include "sim/rider_rules.h"
#include "sim/rider_step.h"
#include "sim/slots.h"
#include "sim/tire.h"
#include "track/terrain.h"

static constexpr double TPS = 128;               // ticks per second
static constexpr int PATH_KEEP_BEHIND = 30;      // points kept before the index
static constexpr int PATH_LOW = 10;              // points left that call for the next pick

static const RobotPersonality PERSONALITIES[ROBOT_PERSONALITIES] = {
    {"zolt", 0, 0, 1, 0.2f, 0.4f},
    {"quarnel", 2, 1, 10, 0.2f, 0.4f},
    {"vesk", 1, 0, 10, 0, 0.1f},
    {"tester", 3, 3, 1, 0.2f, 0.4f},
};

const RobotPersonality& robot_personality(int p) { return PERSONALITIES[std::clamp(p, 1, 4) - 1]; }

int robot_personality_find(const char* name) {
    for (int i = 0; i < ROBOT_PERSONALITIES; i++)
        if (name && strcmp(PERSONALITIES[i].name, name) == 0) return i + 1;
    log("auto pilot personality '%s' not found\n", name ? name : "");
    return 1;
}

static double uniform(std::mt19937* random) {
    if (!random) return 0.5;
    return ((*random)() & 0x7fffffffu) / 2147483648.0;
}

void robot_clear_picks(Robot* robot) {
    for (int i = 0; i < ROBOT_PICK_RING; i++) robot->picks[i] = 0, robot->pick_section[i] = -1;
}

void robot_init(Robot* robot, int personality) {
    robot->personality = std::clamp(personality, 1, 4);
    robot->path.clear();
    robot->index = 0;
    robot->recovery = 0;
    robot->progress_tick = 0;
    robot_clear_picks(robot);
    robot->section = 0;
    robot->launch_time = -1;
    robot->throttle_memory = 0;
    robot->speed_limit_tick = -1000000;
    robot->blip_at = -1;
    robot->blip_until = -1;
    robot->is_finished = false;
}

void robot_finish(Robot* robot) {
    if (robot->is_finished) return;
    robot->is_finished = true;
    const int n = (int)robot->path.size();
    for (int i = robot->index; i < n; i++) {
        const float f = n - robot->index > 1 ? (float)(i - robot->index) / (float)(n - 1 - robot->index) : 1;
        robot->path[i].speed *= 1 - 0.75f * f;
    }
}

bool robot_next_point(const Robot* robot, double out[3]) {
    if (robot->path.empty()) return false;
    const LinePoint& p = robot->path[std::min(robot->index, (int)robot->path.size() - 1)];
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
    return true;
}

// ---- the bike as the robot sees it --------------------------------------------

struct BikeView {
    float pos[3];
    float vel[3];
    float heading[2];   // unit, ground plane: the frame's forward direction
    float speed;        // horizontal ft/s
    float lean;
    float roll_rate;
    float pitch_rate;
    bool front_touches, rear_touches;
    float front_height, rear_height;  // wheel centres
    float front_slip;   // ft/s of the front tire's contact point; 0 without contact
    float climb;        // sine of the frame's nose-up pitch (negative nose down)
    float total_mass;   // slugs
    float load;         // vertical contact force over the weight, less 1, at least 1
};

static BikeView view_of(const Rider* r) {
    BikeView b{};
    const dBodyID frame = r->bike.body[BODY_FRAME];
    const dReal* p = dBodyGetPosition(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    const dReal* m = dBodyGetRotation(frame);
    const dReal* w = dBodyGetAngularVel(frame);
    for (int i = 0; i < 3; i++) b.pos[i] = (float)p[i], b.vel[i] = (float)v[i];
    float fx = (float)-m[2], fz = (float)-m[10];
    const float len = hypotf(fx, fz);
    if (len > 1e-6f) fx /= len, fz /= len;
    else fx = 0, fz = -1;
    b.heading[0] = fx, b.heading[1] = fz;
    b.speed = hypotf(b.vel[0], b.vel[2]);
    b.climb = (float)-m[6];
    b.lean = rider_lean_angle(m);
    // Angular velocity about the frame's own z and x axes (the columns).
    b.roll_rate = (float)(w[0] * m[2] + w[1] * m[6] + w[2] * m[10]);
    b.pitch_rate = (float)(w[0] * m[0] + w[1] * m[4] + w[2] * m[8]);
    b.front_touches = r->bike.wheel[0].depth > 0;
    if (b.front_touches) {
        const float* s = r->bike.wheel[0].contact_velocity;
        b.front_slip = sqrtf(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    }
    b.rear_touches = r->bike.wheel[1].depth > 0;
    b.front_height = (float)dBodyGetPosition(r->bike.body[BODY_FRONT_WHEEL])[1];
    b.rear_height = (float)dBodyGetPosition(r->bike.body[BODY_REAR_WHEEL])[1];
    float mass = 0, force = 0;
    for (dBodyID body : r->bike.body) {
        if (!body) continue;
        dMass dm;
        dBodyGetMass(body, &dm);
        mass += (float)dm.mass;
    }
    for (int k = 0; k < 2; k++)
        if (r->bike.wheel[k].depth > 0) force += (float)r->bike.wheel[k].contact_feedback.f1[1];
    b.total_mass = mass;
    const float load = mass > 0 ? force / (32 * mass) - 1 : 1;
    b.load = isfinite(load) ? std::max(1.0f, load) : 1;
    return b;
}

static float horizontal_distance(const LinePoint& p, const float pos[3]) { return hypotf(p.x - pos[0], p.z - pos[2]); }

// ---- path upkeep ----------------------------------------------------------------

static LinePoint hermite(const LinePoint& a, const float ta[3], const LinePoint& b, const float tb[3], float t) {
    const float t2 = t * t, t3 = t2 * t;
    const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
    LinePoint p;
    p.x = h00 * a.x + h10 * ta[0] + h01 * b.x + h11 * tb[0];
    p.y = h00 * a.y + h10 * ta[1] + h01 * b.y + h11 * tb[1];
    p.z = h00 * a.z + h10 * ta[2] + h01 * b.z + h11 * tb[2];
    p.speed = a.speed + (b.speed - a.speed) * t;
    p.lean = a.lean + (b.lean - a.lean) * t;
    return p;
}

void robot_append_line(Robot* robot, const LineCandidate& c, const float bike[3], const float heading[2]) {
    if (c.points.empty()) return;
    std::vector<LinePoint>& path = robot->path;
    // Points more than 30 before the index go first.
    if (robot->index > PATH_KEEP_BEHIND) {
        path.erase(path.begin(), path.begin() + (robot->index - PATH_KEEP_BEHIND));
        robot->index = PATH_KEEP_BEHIND;
    }
    int entry = 0;
    if (path.empty()) path.assign(5, c.points[0]);
    else entry = line_entry_index(c, path.back());  // the overlap already on the path is skipped
    const int old_length = (int)path.size();
    path.insert(path.end(), c.points.begin() + entry, c.points.end());
    // The seam: a cubic Hermite curve from the start point to the first appended one.
    const int start = std::max(robot->index, old_length - 5);
    const int steps = old_length - start;
    if (steps < 1) return;
    const LinePoint& to = path[old_length];
    const LinePoint& after = old_length + 1 < (int)path.size() ? path[old_length + 1] : to;
    LinePoint from;
    float t0[3], t1[3] = {(after.x - to.x) * steps, (after.y - to.y) * steps, (after.z - to.z) * steps};
    if (start == 0) {
        from = LinePoint{bike[0], bike[1], bike[2], path[0].speed, path[0].lean};
        t0[0] = heading[0] * 7.5f * steps, t0[1] = 0, t0[2] = heading[1] * 7.5f * steps;
    } else {
        from = path[start];
        const LinePoint& before = path[start - 1];
        t0[0] = (from.x - before.x) * steps, t0[1] = (from.y - before.y) * steps, t0[2] = (from.z - before.z) * steps;
    }
    for (int i = start + (start == 0 ? 0 : 1); i < old_length; i++) {
        const LinePoint h = hermite(from, t0, to, t1, (float)(i - start) / (float)steps);
        // Speeds blend by magnitude (a negative speed only marks a point in
        // the air); the point keeps its own mark.
        const float old_speed = path[i].speed;
        const float f = (float)(i - start) / (float)steps;
        const float blended = fabsf(from.speed) + (fabsf(to.speed) - fabsf(from.speed)) * f;
        path[i].x = h.x, path[i].y = h.y, path[i].z = h.z;
        path[i].lean = h.lean;
        path[i].speed = copysignf(std::min(blended, fabsf(old_speed)), old_speed);
    }
}

void robot_path_upkeep(Robot* robot, const Rider* r, const RobotEnv& env) {
    const BikeView b = view_of(r);
    std::vector<LinePoint>& path = robot->path;
    // Advancing.
    if (robot->index < (int)path.size()) {
        const LinePoint& p = path[robot->index];
        const float reach = robot->recovery == 3 ? 30.0f : 60.0f;
        if (horizontal_distance(p, b.pos) < reach) {
            bool against = false;
            if (robot->index > 0 && horizontal_distance(p, b.pos) > 4) {
                const LinePoint& q = path[robot->index - 1];
                const float sx = p.x - q.x, sz = p.z - q.z;
                if (hypotf(sx, sz) > 1 && sx * b.heading[0] + sz * b.heading[1] < 0) against = true;
            }
            if (!against) {
                robot->index++;
                robot->progress_tick = env.now;
                if (robot->recovery > 0) robot->recovery--;
            }
        }
        if (robot->index >= (int)path.size()) path.clear(), robot->index = 0;
    }
    // Extending.
    if ((int)path.size() - robot->index - 1 >= PATH_LOW || !env.lines || env.lines->rows.empty()) return;
    LinePoint tail[3];
    const int tail_count = std::min((int)path.size(), 3);
    for (int i = 0; i < tail_count; i++) tail[i] = path[path.size() - tail_count + i];
    LinePickInput in{robot->section, env.skill, env.now, (env.now - env.gate_drop_tick) / TPS, tail, tail_count,
                     {b.pos[0], b.pos[1], b.pos[2]}};
    const int k = lines_pick(env.lines, in);
    if (k < 0) return;
    const LineCandidate& c = env.lines->rows[lines_row_of_section(env.lines, robot->section)].candidate[k];
    if (c.points.empty()) return;
    for (int i = ROBOT_PICK_RING - 1; i > 0; i--) robot->picks[i] = robot->picks[i - 1], robot->pick_section[i] = robot->pick_section[i - 1];
    robot->picks[0] = c.id;
    robot->pick_section[0] = robot->section;
    const bool first = robot->section == 0;
    robot->section++;
    robot_append_line(robot, c, b.pos, b.heading);
    if (first) {
        // Start beyond the bunched points of the gate; progress is not missed before 33 s.
        const float origin[3] = {path[0].x, path[0].y, path[0].z};
        int i = 0;
        while (i < (int)path.size() && horizontal_distance(path[i], origin) <= 10) i++;
        robot->index = std::min(i, (int)path.size() - 1);
        robot->progress_tick = 30 * 128;
    }
}

// ---- driving ----------------------------------------------------------------------

float robot_curve_speed(float load, float radius, float allowed_lean) {
    const float v2 = 32 * load * fabsf(radius) * tanf(allowed_lean);
    return v2 > 0 && isfinite(v2) ? sqrtf(v2) : 0;
}

float robot_traffic_speed(const float pos[2], const float vel[2], float turn_radius, const float other_pos[2],
                          const float other_vel[2]) {
    const float speed = hypotf(vel[0], vel[1]);
    float g;
    if (!isfinite(turn_radius) || fabsf(turn_radius) > 1e6f || speed < 1e-6f) {
        // Straight: the other's velocity along the robot's heading.
        if (speed < 1e-6f) return hypotf(other_vel[0], other_vel[1]);
        g = (other_vel[0] * vel[0] + other_vel[1] * vel[1]) / speed;
        return std::max(g, 0.0f);
    }
    // The turn centre lies `turn_radius` to the robot's side (positive: left
    // of its velocity, the side a positive lean turns to).
    const float side[2] = {vel[1] / speed, -vel[0] / speed};
    const float cx = pos[0] + side[0] * turn_radius, cz = pos[1] + side[1] * turn_radius;
    float rx = other_pos[0] - cx, rz = other_pos[1] - cz;
    const float rl = hypotf(rx, rz);
    if (rl < 1e-6f) return 0;
    rx /= rl, rz /= rl;
    // The other's velocity less its component along the radius.
    const float along = other_vel[0] * rx + other_vel[1] * rz;
    const float px = other_vel[0] - along * rx, pz = other_vel[1] - along * rz;
    g = hypotf(px, pz);
    if (px * vel[0] + pz * vel[1] < 0) return 0;
    return g;
}

// Corners of a rider's swept box in the ground plane.
static void swept_box(const float pos[3], const float vel[3], float out[4][2]) {
    const float speed = hypotf(vel[0], vel[2]);
    float hx = 0, hz = -1;
    if (speed > 1e-3f) hx = vel[0] / speed, hz = vel[2] / speed;
    const float sx = -hz, sz = hx;
    const float back = -4, ahead = speed + 4;
    const float a[2] = {back, ahead};
    for (int i = 0; i < 4; i++) {
        const float f = a[i / 2], s = (i == 1 || i == 2) ? 2.0f : -2.0f;
        out[i][0] = pos[0] + hx * f + sx * s;
        out[i][1] = pos[2] + hz * f + sz * s;
    }
}

static bool boxes_overlap(const float a[4][2], const float b[4][2]) {
    const float(*box[2])[2] = {a, b};
    for (int which = 0; which < 2; which++) {
        for (int e = 0; e < 2; e++) {
            const float* p0 = box[which][e];
            const float* p1 = box[which][e + 1];
            const float ax = -(p1[1] - p0[1]), az = p1[0] - p0[0];
            float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
            for (int k = 0; k < 2; k++)
                for (int i = 0; i < 4; i++) {
                    const float d = box[k][i][0] * ax + box[k][i][1] * az;
                    lo[k] = std::min(lo[k], d), hi[k] = std::max(hi[k], d);
                }
            if (hi[0] < lo[1] || hi[1] < lo[0]) return false;
        }
    }
    return true;
}

static float clampf(float v, float lo, float hi) { return std::clamp(v, lo, hi); }

// The most lean any ground allows a robot (rad).
static constexpr float ROBOT_MOST_LEAN = 1.1780972f;

struct DriveOut {
    float throttle, front_brake, rear_brake, clutch, steering, dab;
    int gear;          // -1: leave it
    bool auto_shift;
};

// Item 6: throttle, brakes and clutch from speed and target. When pulling
// away the throttle opens with speed and climb, and by `opening` more.
static void speed_controls(const Rider* r, const BikeView& b, float target, DriveOut* o, float opening = 0) {
    const float v = b.speed, u = target;
    o->clutch = 1;
    o->front_brake = o->rear_brake = 0;
    if (b.rear_touches) {
        if (v < u - 1) o->throttle = 1;
        else if (v < u) o->throttle = u - v;
        else {
            o->throttle = 0;
            o->front_brake = o->rear_brake = std::min(v - u, 1.0f);
        }
        if (r->controls.gear == 0 && r->bike.info) {
            const float rpm = r->engine_speed * 60 / (2 * PI_F);
            o->clutch = clampf((rpm - r->bike.info->downshift_rpm + 1000) / 1000, 0, 1);
        }
        // Pulling away: full throttle with the clutch biting at once lifts
        // the front and hops the bike in place; the throttle opens with speed
        // (fully from 12 ft/s) and with the climb (fully from about 17
        // degrees nose up), or a bike stopped on a jump's face bogs its
        // engine with the clutch slipping and never gets up.
        // While the first-gear clutch is still out the engine revs freely
        // up to its bite: held at part throttle it never gets there and a
        // robot stopped behind another stands for good.
        if (o->clutch > 0) o->throttle = std::min(o->throttle, 0.4f + v / 20 + 2 * std::max(b.climb, 0.0f) + opening);
    } else {
        // Levelling in the air.
        o->clutch = 1.0f / 8;
        if ((b.front_height < b.rear_height && b.pitch_rate < 0) || b.pitch_rate < -PI_F / 4) {
            o->throttle = 1;
        } else {
            o->throttle = 0;
            if (b.front_height > b.rear_height + 1 && b.pitch_rate >= -PI_F / 8) {
                o->clutch = 0;
                o->rear_brake = 1;
            }
        }
    }
    if (r->crash_timer > 0) o->throttle = 0;
}

// The path speed at the bike: the first point ahead of the plane across the
// bike's heading, blended from the point before it. Also the index found.
static float path_speed_here(const Robot* robot, const BikeView& b, int* ahead_index) {
    const std::vector<LinePoint>& path = robot->path;
    const int from = std::max(0, robot->index - PATH_KEEP_BEHIND);
    for (int i = from; i < (int)path.size(); i++) {
        const float d = (path[i].x - b.pos[0]) * b.heading[0] + (path[i].z - b.pos[2]) * b.heading[1];
        if (d <= 0) continue;
        *ahead_index = i;
        if (i == 0) return fabsf(path[i].speed);
        const float dp = (path[i - 1].x - b.pos[0]) * b.heading[0] + (path[i - 1].z - b.pos[2]) * b.heading[1];
        const float f = d - dp > 1e-6f ? clampf(-dp / (d - dp), 0, 1) : 1;
        return fabsf(path[i - 1].speed) + (fabsf(path[i].speed) - fabsf(path[i - 1].speed)) * f;
    }
    *ahead_index = (int)path.size() - 1;
    return path.empty() ? 0 : fabsf(path.back().speed);
}

// The point `distance` ft along the path from the bike's place on it.
static void point_along(const Robot* robot, int from, const BikeView& b, float distance, float out[2]) {
    const std::vector<LinePoint>& path = robot->path;
    float px = b.pos[0], pz = b.pos[2];
    for (int i = from; i < (int)path.size(); i++) {
        const float d = hypotf(path[i].x - px, path[i].z - pz);
        if (d >= distance) {
            const float f = d > 1e-6f ? distance / d : 0;
            out[0] = px + (path[i].x - px) * f, out[1] = pz + (path[i].z - pz) * f;
            return;
        }
        distance -= d;
        px = path[i].x, pz = path[i].z;
    }
    out[0] = px, out[1] = pz;
}

static float steer_towards(const BikeView& b, float x, float z) {
    const float dx = x - b.pos[0], dz = z - b.pos[2];
    // Heading angles: forward is (-sin h, -cos h).
    const float have = atan2f(-b.heading[0], -b.heading[1]);
    const float want = atan2f(-dx, -dz);
    const float e = remainderf(want - have, 2 * PI_F);
    return clampf(-2 * e, -1, 1);
}

// Time (s) to the next jump: two consecutive airborne points within the next 20.
static float time_to_jump(const Robot* robot, const BikeView& b, int* takeoff) {
    const std::vector<LinePoint>& path = robot->path;
    *takeoff = -1;
    if (path.empty()) return 1e9f;
    const int at = std::min(robot->index, (int)path.size() - 1);
    float h = horizontal_distance(path[at], b.pos) / std::max(b.speed, 1.0f);
    for (int i = at; i + 1 < (int)path.size() && i < at + 20; i++) {
        if (path[i].speed < 0 && path[i + 1].speed < 0) {
            *takeoff = i;
            return h;
        }
        h += 0.25f;
    }
    return 1e9f;
}

static float traffic_target(Robot* robot, const Rider* r, const BikeView& b, const RobotEnv& env, float target,
                            bool* cleared) {
    *cleared = false;
    if (!env.slots) return target;
    float mine[4][2];
    swept_box(b.pos, b.vel, mine);
    const Rider* nearest = nullptr;
    float nearest_d = 1e30f;
    for (const rider_slot& s : env.slots->slot) {
        const Rider* o = s.rider;
        if (!o || o == r || s.status == RIDER_UNUSED) continue;
        const dReal* p = dBodyGetPosition(o->bike.body[BODY_FRAME]);
        const float d = hypotf((float)p[0] - b.pos[0], (float)p[2] - b.pos[2]);
        if (d > b.speed + 60 || d >= nearest_d) continue;
        const dReal* v = dBodyGetLinearVel(o->bike.body[BODY_FRAME]);
        const float op[3] = {(float)p[0], (float)p[1], (float)p[2]}, ov[3] = {(float)v[0], (float)v[1], (float)v[2]};
        float theirs[4][2];
        swept_box(op, ov, theirs);
        if (!boxes_overlap(mine, theirs)) continue;
        // Ahead: along the sum of the two headings.
        const float os = hypotf(ov[0], ov[2]);
        float hx = b.speed > 1e-3f ? b.vel[0] / b.speed : b.heading[0], hz = b.speed > 1e-3f ? b.vel[2] / b.speed : b.heading[1];
        if (os > 1e-3f) hx += ov[0] / os, hz += ov[2] / os;
        if ((op[0] - b.pos[0]) * hx + (op[2] - b.pos[2]) * hz <= 0) continue;
        nearest = o, nearest_d = d;
    }
    if (!nearest) return target;
    const dReal* p = dBodyGetPosition(nearest->bike.body[BODY_FRAME]);
    const dReal* v = dBodyGetLinearVel(nearest->bike.body[BODY_FRAME]);
    const float tl = tanf(b.lean);
    const float radius = fabsf(tl) > 1e-6f ? b.speed * b.speed / (32 * b.load * tl) : INFINITY;
    const float pos[2] = {b.pos[0], b.pos[2]}, vel[2] = {b.vel[0], b.vel[2]};
    const float op[2] = {(float)p[0], (float)p[2]}, ov[2] = {(float)v[0], (float)v[2]};
    const float g = robot_traffic_speed(pos, vel, radius, op, ov);
    const float t = (float)((env.now - env.gate_drop_tick) / TPS);
    const float rf = clampf((t - 3) / 2, 0, 1) * std::min((120 - std::min(t, 100.0f)) / 100, 1.0f);
    const float s = 8 * rf + 12;
    if (nearest_d < s) return std::min(target, g * (1 - rf / 4));
    if (target > g) {
        const float tau = (b.speed - g) / 5;
        const float c = b.speed * tau - 2.5f * tau * tau - (g * tau + nearest_d);
        if (c > -s) {
            robot_clear_picks(robot);
            *cleared = true;
            target += (g - target) * clampf((s + c) / 3, 0, 1);
        }
    }
    return target;
}

void robot_ground_lean_window(const Terrain* ground, float x, float z, float dx, float dz, float* lo, float* hi) {
    float bank = 0, grip = 1;
    const float len = hypotf(dx, dz);
    if (ground) {
        if (len > 1e-6f) {
            // The ground direction to the right of the heading.
            const float rx = -dz / len, rz = dx / len;
            bank = atan2f(terrain_height(ground, x + rx, z + rz) - terrain_height(ground, x - rx, z - rz), 2);
        }
        grip = tire_surface_at(ground, x, z)->friction[0].coefficient;
    }
    const float room = atanf(std::max(grip, 0.0f));
    *lo = std::max(bank - room, -ROBOT_MOST_LEAN);
    *hi = std::min(bank + room, ROBOT_MOST_LEAN);
    if (!(*lo <= *hi)) *lo = *hi = clampf(bank, -ROBOT_MOST_LEAN, ROBOT_MOST_LEAN);
}

// The look-ahead point of the curve speed: 2 points past the current one,
// 3 on a straight run, 4 before the first gate. (Close to a jump the
// steering lines the bike up with the take-off itself; the curve speed
// keeps looking along the path, or it would brake every approach that is
// not yet lined up.)
static void curve_aim(const Robot* robot, const RobotEnv& env, float aim[2]) {
    const std::vector<LinePoint>& path = robot->path;
    const int last = (int)path.size() - 1;
    const int at = std::min(robot->index, last);
    int ahead = 2;
    if (!env.is_past_first_gate) {
        ahead = 4;
    } else {
        int straight = 0;
        for (int i = at; i <= last && fabsf(path[i].lean) < PI_F / 8; i++) straight++;
        if (straight > 4) ahead = 3;
    }
    const LinePoint& p = path[std::min(at + ahead, last)];
    aim[0] = p.x, aim[1] = p.z;
}

// Curve speed: the lean needed to reach the look-ahead point from the
// bike's heading, held inside what the ground allows at the path points 4,
// 3, 2 and 1 ahead and a quarter second ahead of the front wheel, and
// inside `allowed_lean` (jumps). When the ground allows less than the turn
// needs, the target speed drops to what the allowed lean can carry.
static void curve_speed(Robot* robot, const Rider* r, const BikeView& b, const RobotEnv& env, float allowed_lean,
                        float* target) {
    const std::vector<LinePoint>& path = robot->path;
    const int last = (int)path.size() - 1;
    const int at = std::min(robot->index, last);
    float aim[2];
    curve_aim(robot, env, aim);
    const float dx = aim[0] - b.pos[0], dz = aim[1] - b.pos[2];
    const float fwd = dx * b.heading[0] + dz * b.heading[1];
    const float left = dx * b.heading[1] - dz * b.heading[0];
    // The circle from the bike, tangent to its heading, through the point
    // (positive radius: turning left); none for a point straight ahead.
    const float radius = fabsf(left) > 1e-3f ? (fwd * fwd + left * left) / (2 * left) : INFINITY;
    const float needed = isfinite(radius) ? atanf(b.speed * b.speed / (32 * b.load * radius)) : 0;
    float lean = needed;
    for (int k = 4; k >= 1; k--) {
        const int i = std::min(at + k, last);
        const int j = i < last ? i + 1 : i;
        const int i0 = j == i ? std::max(i - 1, 0) : i;
        float lo, hi;
        robot_ground_lean_window(env.ground, path[i].x, path[i].z, path[j].x - path[i0].x, path[j].z - path[i0].z, &lo,
                                 &hi);
        lean = clampf(lean, lo, hi);
    }
    const dReal* fw = dBodyGetPosition(r->bike.body[BODY_FRONT_WHEEL]);
    const dReal* fv = dBodyGetLinearVel(r->bike.body[BODY_FRONT_WHEEL]);
    float lo, hi;
    robot_ground_lean_window(env.ground, (float)(fw[0] + fv[0] / 4), (float)(fw[2] + fv[2] / 4), b.heading[0],
                             b.heading[1], &lo, &hi);
    lean = clampf(lean, lo, hi);
    lean = clampf(lean, -allowed_lean, allowed_lean);
    if (fabsf(lean) < fabsf(needed) && isfinite(radius)) {
        // The turn needs more lean than the ground gives: slow to what it
        // carries (a lean to the other side carries nothing).
        const float allowed = lean * (radius > 0 ? 1 : -1);
        *target = std::min(*target, robot_curve_speed(b.load, radius, allowed));
        robot->speed_limit_tick = env.now;
    }
}

static void drive(Robot* robot, const Rider* r, const BikeView& b, const RobotEnv& env, DriveOut* o,
                  RobotTickReport* report) {
    const std::vector<LinePoint>& path = robot->path;
    if (path.empty()) {
        // Nothing to follow: before its first line it holds at the start;
        // a path that ran out with no line after it rolls out straight.
        const bool rolls = robot->section > 0;
        o->throttle = 0, o->front_brake = o->rear_brake = rolls ? 0 : 1, o->clutch = rolls ? 1 : 0, o->steering = 0;
        o->dab = rolls || r->crash_timer > 0 ? 0 : 1;
        return;
    }
    if (env.now - robot->progress_tick > 3 * 128) {
        robot->recovery = 3;
        return;
    }
    int here = 0;
    float target = path_speed_here(robot, b, &here);
    // Jumps ahead.
    int takeoff = -1;
    const float h = time_to_jump(robot, b, &takeoff);
    const int at = std::min(robot->index, (int)path.size() - 1);
    float allowed_lean = PI_F / 2;
    if (h < 3) {
        const float o3 = clampf((3 - h) / 2, 0, 1);
        allowed_lean -= 1.3744469f * o3;
        target += (std::max(fabsf(path[at].speed) + 2, b.speed) - target) * o3;
    }
    // Traffic.
    bool cleared = false;
    target = traffic_target(robot, r, b, env, target, &cleared);
    report->traffic_slowed = cleared;
    // Curve speed: what the turn to the look-ahead point and the ground allow.
    curve_speed(robot, r, b, env, allowed_lean, &target);
    if (!isfinite(target)) target = 0;
    speed_controls(r, b, target, o);
    // Steering: towards a point on the path ahead of the bike.
    float aim[2];
    point_along(robot, here, b, clampf(0.6f * b.speed + 15, 20, 45), aim);
    if (h < 2 && takeoff >= 0) {
        // Line up with the take-off.
        const int j = std::min(takeoff + 3, (int)path.size() - 1);
        const float f = clampf(2 * (2 - h), 0, 1);
        aim[0] += (path[j].x - aim[0]) * f * 0.5f;
        aim[1] += (path[j].z - aim[1]) * f * 0.5f;
    }
    // Arcade steering is a lean command (pi/4 at full input): no lean below
    // 7.5 ft/s beyond a little to hold the line, full from 10 ft/s.
    const float limit = b.speed < 7.5f ? 0.2f : std::min(1.0f, 0.2f + 0.32f * (b.speed - 7.5f));
    o->steering = clampf(steer_towards(b, aim[0], aim[1]), -limit, limit);
    o->dab = 0;
}

// Frames closer than this (ft, horizontal) are riders tangled together; a
// recovering robot waits for a rider ahead closer than the second.
static constexpr float ROBOT_TANGLE_REACH = 5;
static constexpr float ROBOT_WAIT_REACH = 8;

// The nearest other rider whose frame lies within `reach` of the bike's:
// true, with the offset to it in `offset` and in `ahead` whether it lies
// ahead along the sum of the two frames' headings (of two riders, at most
// one sees the other ahead).
static bool rider_alongside(const Rider* r, const BikeView& b, const RobotEnv& env, float reach, float offset[2],
                            bool* ahead) {
    if (!env.slots) return false;
    float best = reach;
    bool found = false;
    for (const rider_slot& s : env.slots->slot) {
        const Rider* o = s.rider;
        if (!o || o == r || s.status == RIDER_UNUSED) continue;
        const dReal* p = dBodyGetPosition(o->bike.body[BODY_FRAME]);
        const float ox = (float)p[0] - b.pos[0], oz = (float)p[2] - b.pos[2];
        const float d = hypotf(ox, oz);
        if (d >= best) continue;
        const dReal* m = dBodyGetRotation(o->bike.body[BODY_FRAME]);
        float hx = (float)-m[2], hz = (float)-m[10];
        const float len = hypotf(hx, hz);
        if (len > 1e-6f) hx /= len, hz /= len;
        else hx = hz = 0;
        best = d, found = true;
        offset[0] = ox, offset[1] = oz;
        *ahead = ox * (b.heading[0] + hx) + oz * (b.heading[1] + hz) > 0;
    }
    return found;
}

static void recover(Robot* robot, Rider* r, const BikeView& b, const RobotEnv& env, DriveOut* o) {
    std::vector<LinePoint>& path = robot->path;
    if (path.empty()) {
        o->throttle = 0, o->front_brake = o->rear_brake = 1, o->clutch = 0, o->steering = 0;
        o->dab = r->crash_timer > 0 ? 0 : 1;
        return;
    }
    const int stalled = env.now - robot->progress_tick;
    if (stalled > 40 * 128) {
        robot->recovery = 3;
        robot->index = env.now % (int)path.size();
        robot->progress_tick = env.now;
    }
    const LinePoint& p = path[std::min(robot->index, (int)path.size() - 1)];
    const float dx = p.x - b.pos[0], dz = p.z - b.pos[2];
    const float fwd = dx * b.heading[0] + dz * b.heading[1];
    const float lateral = dx * -b.heading[1] + dz * b.heading[0];
    if (stalled > 19 * 128) {
        // Push the front wheel towards the point and lift the frame.
        const float d = hypotf(dx, dz);
        if (d > 1e-3f) {
            const dReal* fv = dBodyGetLinearVel(r->bike.body[BODY_FRONT_WHEEL]);
            const float toward = ((float)fv[0] * dx + (float)fv[2] * dz) / d;
            const float push = 2000 * clampf((5 - toward) / 5, 0, 1);
            dBodyAddForce(r->bike.body[BODY_FRONT_WHEEL], push * dx / d, 0, push * dz / d);
        }
        dBodyAddForce(r->bike.body[BODY_FRAME], 0, 16 * b.total_mass, 0);
        o->throttle = 0, o->front_brake = o->rear_brake = 0, o->clutch = 0;
        o->steering = 0;
        o->dab = r->crash_timer > 0 ? 0 : 1;
        return;
    }
    // Creep towards the point.
    float target = 15;
    if (b.speed < 10 && fabsf(b.lean) > 1.0f / 6) target = 5;
    // The lean limit: 1/6 rad below 10 ft/s, growing to 1/2 rad at 20.
    const float lean_limit = b.speed < 10 ? 1.0f / 6 : std::min(0.5f, 1.0f / 6 + (b.speed - 10) / 30);
    // A point inside the circle the bike turns at that lean is never
    // reached: the bike orbits it, and with the point's segment against its
    // heading it may never come within reach to advance. Turning at radius
    // r reaches the point when r <= d^2 / (2 |lateral|); slow down until it
    // does, with a little room. A point behind or more to the side than
    // ahead is turned to at the slowest creep: at 15 ft/s the turn back
    // towards it was a loop of a hundred feet that carried bikes off the
    // course and into the bales.
    const float side_offset = fabsf(lateral);
    if (fwd < side_offset) {
        target = 5;
    } else if (side_offset > 1e-3f) {
        const float reach_radius = 0.8f * (dx * dx + dz * dz) / (2 * side_offset);
        target = std::min(target, std::max(sqrtf(32 * reach_radius * tanf(lean_limit)), 5.0f));
    }

    // Creeping out of a stop: the throttle opens further once 3 s more pass
    // without progress (fully 2.4 s later). Part throttle with the foot down
    // and the first-gear clutch slipping can hold a bike on grass where it
    // stands; full throttle at once throws it over.
    speed_controls(r, b, target, o, std::max(0.0f, (float)(stalled - 6 * 128) / (4 * 128)));
    o->dab = b.speed < 10 && r->crash_timer <= 0 ? 1 : 0;
    // As steering input: pi/4 of lean at full input.
    const float limit = lean_limit / (PI_F / 4);
    o->steering = clampf(steer_towards(b, p.x, p.z), -limit, limit);
    // Tangled with another rider: two bikes that creep into each other
    // lean on each other, and the friction of the pressed contact holds
    // them together for good (a braked bike holds the other like a wall).
    // Below 10 ft/s the one behind rolls free and leans away while they
    // touch, then waits while the other is close, so they come apart. (The
    // one ahead keeps its line: refusing to lean towards the other stopped
    // a train of locked bikes from getting going together.)
    float other[2];
    bool other_ahead = false;
    if (b.speed < 10 && rider_alongside(r, b, env, ROBOT_WAIT_REACH, other, &other_ahead)) {
        const float d = hypotf(other[0], other[1]);
        if (other_ahead) {
            o->throttle = 0, o->clutch = 0;
            if (d < ROBOT_TANGLE_REACH) {
                o->front_brake = o->rear_brake = 0;
                o->steering = steer_towards(b, b.pos[0] + other[0], b.pos[2] + other[1]) > 0 ? -limit : limit;
            } else {
                o->front_brake = o->rear_brake = 1;
                o->steering = 0;
            }
        }
    }
    // Far to the side, or a jump close ahead: stay careful.
    bool jump = false;
    for (int i = robot->index; i + 1 < (int)path.size() && i < robot->index + 8; i++)
        if (path[i].speed < 0 && path[i + 1].speed < 0) jump = true;
    if (fwd < 4 * fabsf(lateral) || jump) robot->recovery = 3;
}

// ---- the start procedure --------------------------------------------------------

static void hold(const Rider* r, DriveOut* o) {
    o->front_brake = o->rear_brake = 1;
    o->clutch = 0;
    o->steering = 0;
    o->dab = r->crash_timer > 0 ? 0 : 1;
    o->auto_shift = false;
    o->gear = r->bike.info && bike_gear_count(r->bike.info) > 1 ? 1 : 0;
    o->throttle = 0;
}

// True while the start procedure has the controls.
static bool start_procedure(Robot* robot, const Rider* r, const BikeView& b, const RobotEnv& env, DriveOut* o) {
    const double t = env.now / TPS, drop = env.gate_drop_tick / TPS;
    if (t >= drop + 5) return false;
    if (t < 5) {
        hold(r, o);
        if (robot->blip_at < 0) robot->blip_at = 2 * uniform(env.random);
        if (t >= robot->blip_at && robot->blip_until < robot->blip_at)
            robot->blip_until = t + 0.25 + 0.5 * uniform(env.random);
        if (t >= robot->blip_at && t < robot->blip_until) o->throttle = 1;
        if (t >= robot->blip_until && robot->blip_until >= robot->blip_at)
            robot->blip_at = std::min(t + 2 + 0.5 * uniform(env.random), 5.0);
        return true;
    }
    if (robot->launch_time < 0) robot->launch_time = 5.125 + 0.375 * uniform(env.random);
    if (robot->launch_time < drop) {
        // Planned before the drop: wait for it, then react.
        hold(r, o);
        if (t >= robot->launch_time) {
            const RobotPersonality& p = robot_personality(robot->personality);
            robot->launch_time = drop + p.reaction_min + (p.reaction_max - p.reaction_min) * uniform(env.random);
        }
        return true;
    }
    if (t < robot->launch_time) {
        hold(r, o);
        o->throttle = r->crash_timer > 0 ? 0 : 1;
        return true;
    }
    if (t < robot->launch_time + 2) {
        const float x = clampf((float)(4 * (t - robot->launch_time)), 0, 1);
        o->clutch = x;
        o->throttle = r->crash_timer > 0 ? 0 : 1;
        o->dab = 1 - x;
        o->front_brake = o->rear_brake = 0;
        o->steering = 0;
        if (x < 0.75f) {
            o->auto_shift = false;
            o->gear = r->bike.info && bike_gear_count(r->bike.info) > 1 ? 1 : 0;
        }
        if (!b.rear_touches) {
            // Thrown up (by the dropped gate or a bump): level the bike as in
            // the air anywhere, rather than spin the rear wheel up.
            DriveOut air = *o;
            speed_controls(r, b, 0, &air);
            o->throttle = air.throttle, o->clutch = air.clutch, o->rear_brake = air.rear_brake;
        }
        return true;
    }
    return false;
}

RobotTickReport robot_drive(Robot* robot, Rider* r, const RobotEnv& env) {
    RobotTickReport report{};
    RiderParams& params = r->params;
    params.stop_wheelies = 3;
    params.front_antilock = params.rear_antilock = true;
    const BikeView b = view_of(r);
    robot_path_upkeep(robot, r, env);
    DriveOut o{0, 0, 0, 1, 0, 0, -1, true};
    const bool starting = start_procedure(robot, r, b, env, &o);
    if (!starting) {
        if (robot->recovery == 0) drive(robot, r, b, env, &o, &report);
        if (robot->recovery > 0) recover(robot, r, b, env, &o);
        // Throttle smoothing: scaled by the front tire's grip, then limited
        // against the last tick's throttle.
        float throttle = o.throttle;
        if (b.front_touches && b.speed >= 7.5f) throttle *= 1 - clampf(b.front_slip / 16, 0, 1);
        if (env.now - robot->speed_limit_tick < 16) {
            throttle = std::min(throttle, robot->throttle_memory + 1.0f / 32);
        } else {
            throttle = std::max(throttle, robot->throttle_memory - 1.0f / 32);
        }
        o.throttle = clampf(throttle, 0, 1);
        if (r->crash_timer > 0) o.throttle = 0;
    }
    robot->throttle_memory = o.throttle;
    params.auto_shift = o.auto_shift;
    rider_params_set(&params, RIDER_PARAM_FULL_LOCK_SPEED, 1);
    rider_params_set(&params, RIDER_PARAM_RESTRICTED_LOCK_SPEED, 50);
    rider_params_set(&params, RIDER_PARAM_RESTRICTED_LOCK_ANGLE,
                     (1 + 4 * std::min(fabsf(o.steering), 1.0f)) * PI_F / 180);
    if (o.gear >= 0) r->controls.gear = o.gear;
    rider_control_inputs in{};
    in.steering = isfinite(o.steering) ? o.steering : 0;
    in.throttle = isfinite(o.throttle) ? o.throttle : 0;
    in.front_brake = isfinite(o.front_brake) ? o.front_brake : 0;
    in.rear_brake = isfinite(o.rear_brake) ? o.rear_brake : 0;
    in.clutch = isfinite(o.clutch) ? o.clutch : 1;
    in.dab = isfinite(o.dab) ? o.dab : 0;
    rider_take_controls(r, &in);
    return report;
}
