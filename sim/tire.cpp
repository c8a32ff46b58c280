/*
 * Turns a wheel body into a torus, finds its contact with the terrain's ground triangles and
 * converts that contact into a friction joint plus a rolling-resistance force. In tire_contact the
 * torus goes to tire_deepest_contact, store_hit writes depth, point, normal and point velocity
 * into the wheel_record, and the hit's surface, stiffness, friction and first direction build the
 * joint. tire_query fills the same fields at most once per tick from tire_first_contact instead,
 * and adds no joint. tire_read, the debug text and the deformation record read those fields back,
 * and a depth of 0 means no contact.
 */
#include "sim/tire.h"

#include <math.h>
#include <stdio.h>

#include "base/num.h"
#include "sim/bike_body.h"
#include "sim/contact.h"
#include "track/terrain.h"

// The axle is turned to world space and normalised; a zero-length axle falls back to the x axis
// through (i == 0).
void tire_torus(const wheel_record* w, torus_shape* out)
{
    const dReal* p = dBodyGetPosition(w->body);
    dVector3 axle;
    dBodyVectorToWorld(w->body, w->axle[0], w->axle[1], w->axle[2], axle);
    double l = sqrt(axle[0] * axle[0] + axle[1] * axle[1] + axle[2] * axle[2]);
    for (int i = 0; i < 3; i++) {
        out->centre[i] = p[i];
        out->axle[i] = l > 0 ? axle[i] / l : (i == 0);
    }
    out->major_radius = w->major_radius;
    out->tube_radius = w->tube_radius;
}

// No tire-triangle depth comes within this of the bound below (rounding
// in the depths is far smaller), so a triangle it rules out never wins.
static constexpr double DEPTH_BOUND_MARGIN = 1.0 / 1048576;  // ft

// True when the triangle cannot touch the tire, or cannot touch it deeper
// than `deeper_than` (ft, 0: any touch): with the centre above its plane,
// all of it beyond the tire's width or too far from the centre. Every point
// of the tire lies within R + r of the centre, so no contact with a triangle
// at distance D from the centre is deeper than R + r - D. (A centre under
// the plane may be a sunk tire, which is always tested.)
static bool out_of_reach(const torus_shape* tire, const double v[3][3], double deeper_than)
{
    const double* c = tire->centre;
    const double* a = tire->axle;
    double side[3];
    for (int k = 0; k < 3; k++) side[k] = (v[k][0] - c[0]) * a[0] + (v[k][1] - c[1]) * a[1] + (v[k][2] - c[2]) * a[2];
    double e1[3], e2[3], n[3], w[3];
    for (int i = 0; i < 3; i++) e1[i] = v[1][i] - v[0][i], e2[i] = v[2][i] - v[0][i], w[i] = c[i] - v[0][i];
    n[0] = e1[1] * e2[2] - e1[2] * e2[1], n[1] = e1[2] * e2[0] - e1[0] * e2[2], n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    // A centre on or under the triangle's plane (w·n <= 0) is never ruled out, so a sunk tire is
    // still tested; which side counts as above follows the vertex order through n.
    if (w[0] * n[0] + w[1] * n[1] + w[2] * n[2] <= 0) return false;
    double r = tire->tube_radius;
    // All three vertices farther than the tube radius along the axle on the same side put the
    // triangle wholly beyond the tire's width.
    if ((side[0] > r && side[1] > r && side[2] > r) || (side[0] < -r && side[1] < -r && side[2] < -r)) return true;
    double foot[3];
    contact_closest_on_triangle(v, n, c, foot);
    double d2 = 0, reach = tire->major_radius + r;
    // With a depth to beat, the reach shrinks by it: for R = 1, r = 0.3 and deeper_than = 0.1,
    // only triangles within about 1.2 ft of the centre stay.
    if (deeper_than > 0) reach += DEPTH_BOUND_MARGIN - deeper_than;
    // The negated test also rules out a NaN reach.
    if (!(reach > 0)) return true;  // deeper than the tire reaches at all
    for (int i = 0; i < 3; i++) d2 += (c[i] - foot[i]) * (c[i] - foot[i]);
    return d2 > reach * reach;
}

bool tire_deepest_contact(const Terrain* t, const torus_shape* tire, torus_hit* out)
{
    // The cells within R + r of the centre in x and z, the tire's whole footprint.
    ground_cells g = contact_cell_range(t, tire->centre[0], tire->centre[2], tire->major_radius + tire->tube_radius);
    // The triangles of the cell under the centre are tried first: the deeper
    // of their contacts is a floor under the deepest of all, and a triangle
    // that cannot reach it is never the answer. The search keeps the row
    // order (the first of equally deep contacts wins); the cell's results
    // are kept for when it comes round.
    const ground_cells under = contact_cell_range(t, tire->centre[0], tire->centre[2], 0);
    // A triangle ruled out keeps depth 0, which never beats out->depth below.
    torus_hit first[2] = {};
    double floor_depth = 0;
    {
        double tri[2][3][3];
        contact_cell_triangles(t, under.i0, under.k0, tri);
        for (int which = 0; which < 2; which++) {
            first[which].depth = 0;
            if (out_of_reach(tire, tri[which], 0)) continue;
            torus_triangle(tire, tri[which], true, &first[which]);
            if (first[which].depth > floor_depth) floor_depth = first[which].depth;
        }
    }
    out->depth = 0;
    bool found = false;
    for (int k = g.k0; k <= g.k1; k++) {
        for (int i = g.i0; i <= g.i1; i++) {
            const bool is_under = i == under.i0 && k == under.k0;
            double tri[2][3][3];
            if (!is_under) contact_cell_triangles(t, i, k, tri);
            for (int which = 0; which < 2; which++) {
                torus_hit hit;
                if (is_under) {
                    hit = first[which];
                } else {
                    // The bound is the larger of the best depth so far and the under cell's floor,
                    // so more triangles are skipped as the search goes on.
                    if (out_of_reach(tire, tri[which], out->depth > floor_depth ? out->depth : floor_depth)) continue;
                    torus_triangle(tire, tri[which], true, &hit);
                }
                // The strict > keeps the first of equal depths, and a depth of 0 never counts as
                // found.
                if (hit.depth > out->depth) *out = hit, found = true;
            }
        }
    }
    // A contact is reported only when some depth was positive and contact_ground_normal accepts
    // the normal.
    return found && contact_ground_normal(out->normal);
}

// 0, +1, -1, +2, -2, ... around the middle of lo..hi.
static int middle_out(int lo, int hi, int step)
{
    // For lo = 3 and hi = 7 the steps give 5, 6, 4, 7, 3, 8, 2; the caller skips values outside
    // the range.
    int middle = lo + (hi - lo) / 2;
    int offset = (step + 1) / 2;
    return step % 2 ? middle + offset : middle - offset;
}

bool tire_first_contact(const Terrain* t, const torus_shape* tire, torus_hit* out)
{
    ground_cells g = contact_cell_range(t, tire->centre[0], tire->centre[2], tire->major_radius + tire->tube_radius);
    int rows = g.k1 - g.k0 + 1, columns = g.i1 - g.i0 + 1;
    // Both ways round the middle until every row is visited.
    for (int rs = 0, seen_rows = 0; seen_rows < rows; rs++) {
        int k = middle_out(g.k0, g.k1, rs);
        if (k < g.k0 || k > g.k1) continue;
        seen_rows++;
        for (int cs = 0, seen = 0; seen < columns; cs++) {
            int i = middle_out(g.i0, g.i1, cs);
            if (i < g.i0 || i > g.i1) continue;
            seen++;
            double tri[2][3][3];
            contact_cell_triangles(t, i, k, tri);
            // The first triangle with a positive depth and an accepted normal ends the search, so
            // the result is the contact nearest the middle, not the deepest.
            for (int which = 0; which < 2; which++)
                if (!out_of_reach(tire, tri[which], 0) && torus_triangle(tire, tri[which], false, out) && out->depth > 0 && contact_ground_normal(out->normal))
                    return true;
        }
    }
    out->depth = 0;
    return false;
}

const TileInfo* tire_surface_at(const Terrain* t, double x, double z)
{
    // A tile index past the surface table gets a default entry, built once.
    static const TileInfo fallback = tileinfo_default_entry();
    size_t surface = (size_t)terrain_tile(t, (float)x, (float)z);
    return surface < t->surfaces.entries.size() ? &t->surfaces.entries[surface] : &fallback;
}

float tire_friction(const TileInfo* surface, const float slip_velocity[3], const float ground_velocity[3])
{
    const float* v = slip_velocity;
    float s = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    float alt = s;
    // For slip function 2 at a slip of at least 1/16 ft/s, alt is the ground velocity along the
    // slip clamped to ±s, e.g. s = 2 and along = 5 give 2; otherwise alt is s.
    if (surface->slip_function == 2 && s >= 1.0f / 16) {
        // The contact's travel over the ground along the slip, never more than the slip itself.
        float along = (ground_velocity[0] * v[0] + ground_velocity[1] * v[1] + ground_velocity[2] * v[2]) / s;
        alt = along < -s ? -s : (along > s ? s : along);
    }
    return tileinfo_friction(surface, s, alt);
}

float tire_arcade_friction_scale(float lean_rad)
{
    // Upright gives 1, and the scale falls linearly to 0.625 at π/4 of lean and stays there; π/8
    // gives share 0.5 and 0.8125.
    float share = 4 * fabsf(lean_rad) / (float)PI;
    return 1 - 0.375f * (share < 1 ? share : 1);
}

void tire_stiffness(float depth, float tube_radius, float* k, float* c)
{
    float q = depth / tube_radius;
    // The depth ratio is capped at 1; a NaN ratio also becomes 1.
    if (!(q < 1)) q = 1;
    // k runs 1000 to 25000 and c 200 to 2500 as q goes 0 to 1; q = 0.5 gives q³ = 0.125, k = 4000
    // and c = 487.5.
    float q3 = q * q * q;
    *k = 24000 * q3 + 1000;
    *c = 2300 * q3 + 200;
}

void tire_rolling_resistance(const TileInfo* surface, const double velocity[3], const float normal[3], float depth,
                             float tube_radius, double out[3])
{
    double along = velocity[0] * normal[0] + velocity[1] * normal[1] + velocity[2] * normal[2];
    double t[3], w2 = 0;
    // The part of the velocity across the normal: the force opposes only travel along the ground.
    for (int i = 0; i < 3; i++) t[i] = velocity[i] - along * normal[i], w2 += t[i] * t[i];
    double w = sqrt(w2);
    float q = depth / tube_radius;
    if (!(q < 1)) q = 1;
    double force = tileinfo_roll_resist(surface, (float)w, q);
    // Above 1 ft/s the force has the surface's full size; below, it scales with w, so at 0.5 ft/s
    // it is half.
    double scale = w > 1 ? force / w : force;  // fades to nothing below 1 ft/s
    for (int i = 0; i < 3; i++) out[i] = -scale * t[i];
}

static void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

bool tire_first_direction(const float normal[3], const float slip_velocity[3], const double axle[3], double out[3])
{
    const double n[3] = {normal[0], normal[1], normal[2]}, v[3] = {slip_velocity[0], slip_velocity[1], slip_velocity[2]};
    cross(n, v, out);
    double l2 = out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
    // A slip under about 1/32 of the normal's length across it (or parallel to it) gives no
    // direction, so the normal crossed with the axle is used; false when the axle too lies along
    // the normal.
    if (l2 < 1.0 / 1024) {
        cross(n, axle, out);
        l2 = out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
        if (!(l2 > 0)) return false;
    }
    double l = sqrt(l2);
    for (int i = 0; i < 3; i++) out[i] /= l;
    return true;
}

void tire_ground_velocity(const wheel_record* w, const float p[3], float out[3])
{
    const dReal* centre = dBodyGetPosition(w->body);
    const dReal* v = dBodyGetLinearVel(w->body);
    const dReal* spin = dBodyGetAngularVel(w->body);
    dVector3 a;
    dBodyVectorToWorld(w->body, w->axle[0], w->axle[1], w->axle[2], a);
    // The spin about the axle is removed, so this is the contact point's velocity as if the wheel
    // did not roll: the ground it travels over.
    double along = spin[0] * a[0] + spin[1] * a[1] + spin[2] * a[2];
    double rest[3], arm[3], turn[3];
    for (int i = 0; i < 3; i++) rest[i] = spin[i] - along * a[i], arm[i] = p[i] - centre[i];
    cross(rest, arm, turn);
    for (int i = 0; i < 3; i++) out[i] = (float)(v[i] + turn[i]);
}

static void store_hit(wheel_record* w, const torus_hit& hit)
{
    w->depth = (float)hit.depth;
    for (int i = 0; i < 3; i++) {
        w->contact_point[i] = (float)hit.point[i];
        w->contact_normal[i] = (float)hit.normal[i];
    }
    dVector3 v;
    // contact_velocity includes the wheel's spin: it is the slip velocity passed to friction and
    // the first direction.
    dBodyGetPointVel(w->body, hit.point[0], hit.point[1], hit.point[2], v);
    for (int i = 0; i < 3; i++) w->contact_velocity[i] = (float)v[i];
}

bool tire_contact(physics_world* world, wheel_record* w, const Terrain* ground, float friction_scale)
{
    torus_shape tire;
    tire_torus(w, &tire);
    torus_hit hit;
    if (!tire_deepest_contact(ground, &tire, &hit)) {
        // Only depth is cleared; the other contact fields keep stale values, which readers skip by
        // depth.
        w->depth = 0;
        return false;
    }
    store_hit(w, hit);

    const TileInfo* surface = tire_surface_at(ground, hit.point[0], hit.point[2]);
    float ground_velocity[3];
    tire_ground_velocity(w, w->contact_point, ground_velocity);
    float k, c;
    tire_stiffness(w->depth, w->tube_radius, &k, &c);
    double direction[3];
    // With no direction the joint gets nullptr for first_direction.
    bool has_direction = tire_first_direction(w->contact_normal, w->contact_velocity, tire.axle, direction);

    friction_contact contact = {};
    for (int i = 0; i < 3; i++) contact.point[i] = hit.point[i], contact.normal[i] = w->contact_normal[i];
    contact.depth = w->depth;
    contact.mu = tire_friction(surface, w->contact_velocity, ground_velocity) * friction_scale;
    contact.k = k, contact.c = c;
    contact.first_direction = has_direction ? direction : nullptr;
    // The joint's forces land in w->contact_feedback, read later by the debug text and the
    // deformation record.
    contact_add_friction_joint(world, w->body, nullptr, &contact, &w->contact_feedback);

    const dReal* v = dBodyGetLinearVel(w->body);
    const double velocity[3] = {v[0], v[1], v[2]};
    double force[3];
    tire_rolling_resistance(surface, velocity, w->contact_normal, w->depth, w->tube_radius, force);
    // The force is applied only when every component is finite.
    if (isfinite(force[0]) && isfinite(force[1]) && isfinite(force[2])) dBodyAddForce(w->body, force[0], force[1], force[2]);
    return true;
}

void tire_query(wheel_record* w, const Terrain* ground, int tick, int* stamp)
{
    // The caller's stamp per wheel limits the search to once per tick.
    if (*stamp == tick) return;
    *stamp = tick;
    torus_shape tire;
    tire_torus(w, &tire);
    torus_hit hit;
    if (tire_first_contact(ground, &tire, &hit))
        store_hit(w, hit);
    else
        w->depth = 0;
}

tire_reading tire_read(const wheel_record* w)
{
    tire_reading r = {};
    r.depth = w->depth;
    r.has_contact = w->depth > 0;
    if (!r.has_contact) return r;
    for (int i = 0; i < 3; i++) r.point[i] = w->contact_point[i], r.slip[i] = w->contact_velocity[i];
    tire_ground_velocity(w, w->contact_point, r.ground_velocity);
    return r;
}

std::string tire_debug_text(const wheel_record* w, const float push[2])
{
    // No contact gives empty text, though the marker still shows the headers.
    if (!(w->depth > 0)) return "";
    const dReal* v = dBodyGetLinearVel(w->body);
    const float* s = w->contact_velocity;
    double speed = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    double slip = sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    double h = sqrt(v[0] * v[0] + v[2] * v[2]);
    // bx, bz is the unit horizontal heading; with no horizontal speed both are 0 and every force
    // prints as 0.
    double bx = h > 0 ? v[0] / h : 0, bz = h > 0 ? v[2] / h : 0;
    const dReal* f = w->contact_feedback.f1;
    // The joint force is split into its part across the heading (fx) and along it (fz), both
    // negated; push uses [0] as x and [1] as z.
    double fx = -(f[2] * bx - f[0] * bz), fz = -(f[0] * bx + f[2] * bz);
    double pfx = -(push[1] * bx - push[0] * bz), pfz = -(push[0] * bx + push[1] * bz);
    char text[256];
    snprintf(text, sizeof text, "speed=%.2f\nslip=%.2f\nfx=%.2f\nfz=%.2f\npfx=%.2f\npfz=%.2f\n", speed, slip, fx, fz,
             pfx, pfz);
    return text;
}

std::string tire_debug_marker(const wheel_record* front, const float front_push[2], const wheel_record* rear,
                              const float rear_push[2])
{
    return "front:\n" + tire_debug_text(front, front_push) + "rear:\n" + tire_debug_text(rear, rear_push);
}

wheel_deformation tire_deformation_record(const wheel_record* w, bool is_front)
{
    wheel_deformation d = {};
    const dReal* v = dBodyGetLinearVel(w->body);
    for (int i = 0; i < 3; i++) {
        d.point[i] = w->contact_point[i];
        d.contact_velocity[i] = w->contact_velocity[i];
        d.normal[i] = w->contact_normal[i];
        // The force held in the feedback from the friction joint's last step.
        d.force[i] = (float)w->contact_feedback.f1[i];
        d.body_velocity[i] = (float)v[i];
    }
    d.depth = w->depth;
    d.is_front = is_front;
    return d;
}

wheel_spray tire_spray_record(const wheel_record* w, bool is_front, int roost_density_percent, double uniform01)
{
    int density = roost_density_percent < 0 ? 0 : roost_density_percent;
    wheel_spray s;
    s.wheel = w;
    // Whole hundreds give particles outright and the remainder gives one more at that chance: 250
    // with uniform01 = 0.3 gives 2 + (30 < 50) = 3.
    s.particles = density / 100 + (uniform01 * 100 < density % 100 ? 1 : 0);
    // The front wheel's spray angle is limited to π/8; the rear's spans the full circle.
    s.angle_limit = is_front ? (float)(PI / 8) : (float)(2 * PI);
    return s;
}
