/*
 * Builds the triangle meshes of a bike's parts and of its rider from BikeInfo and the rider
 * points. Each builder makes a MeshModel and adds lit parts through matte, satin, gloss or a
 * custom part. It fills them with tubes, boxes, cards and ellipsoids that take texture rectangles
 * from bike_atlas.h, then shifts bike parts by the same point shape_text measures their collision
 * spheres from; wheels, head and rider pieces stay unshifted. A detail or coarse number picks
 * segment counts and drops small pieces, and one_lit_part folds a model into one satin part for
 * the farthest level.
 */
#include "tools/content/bike_models.h"

#include <cmath>

#include "tools/content/bike_atlas.h"

static Vec3 v3(const float* p) { return {p[0], p[1], p[2]}; }
// Scales v to length 1; used for the steering axis, from the fork head to the lower fork point.
static Vec3 unit(Vec3 v) {
    float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return v * (1 / l);
}
static Vec3 mirror_x(Vec3 v) { return {-v.x, v.y, v.z}; }

// Lit parts: s and the specular colour.
static MeshPart* matte(MeshModel* m) { return m->part(8, 0.15f, 0.15f, 0.15f); }
static MeshPart* satin(MeshModel* m) { return m->part(24, 0.35f, 0.35f, 0.35f); }
static MeshPart* gloss(MeshModel* m) { return m->part(48, 0.6f, 0.6f, 0.6f); }

// A tube on both sides of the bike (x mirrored).
static void tube_pair(MeshPart* m, Vec3 a, Vec3 b, float r, int sides, UvRect uv) {
    // The second tube is the first with x negated, so pieces off the centre line come in
    // left-right pairs.
    mesh_tube(m, a, b, r, r, sides, 2, false, uv);
    mesh_tube(m, mirror_x(a), mirror_x(b), r, r, sides, 2, false, uv);
}

// A bent tube through several points.
static void tube_path(MeshPart* m, const Vec3* points, int count, float r, int sides, UvRect uv) {
    // One straight tube per neighbouring pair of points, count - 1 in all; the joints are simply
    // where the tubes meet.
    for (int i = 0; i + 1 < count; i++) mesh_tube(m, points[i], points[i + 1], r, r, sides, 2, false, uv);
}

// A curved plate around the x axis through `centre`: radius r, angles from
// the top (positive forward, -z), half width w.
static void arc_plate(MeshPart* m, Vec3 centre, float r, float from, float to, float w, int steps, UvRect uv) {
    // Angle 0 points up (+y), and positive angles swing forward to -z. Each step is one card
    // between two angles, with its own even slice of the texture rectangle's height, so the
    // picture runs once along the arc.
    for (int i = 0; i < steps; i++) {
        float a0 = from + (to - from) * float(i) / float(steps), a1 = from + (to - from) * float(i + 1) / float(steps);
        Vec3 p0 = centre + Vec3{0, std::cos(a0), -std::sin(a0)} * r, p1 = centre + Vec3{0, std::cos(a1), -std::sin(a1)} * r;
        UvRect part = {uv.x0, uv.y0 + (uv.y1 - uv.y0) * float(i) / float(steps), uv.x1,
                       uv.y0 + (uv.y1 - uv.y0) * float(i + 1) / float(steps)};
        // Corners run +x then -x at the first angle, then back at the second: a quad of half-width
        // w.
        mesh_card(m, p0 + Vec3{w, 0, 0}, p0 + Vec3{-w, 0, 0}, p1 + Vec3{-w, 0, 0}, p1 + Vec3{w, 0, 0}, part, true);
    }
}

MeshModel bike_frame_model(const BikeInfo& bike, int detail) {
    MeshModel m;
    // Far away (detail -1) tubes are three-sided and the thin subframe goes;
    // far down the field (-2) the cradle, the shock, the header and the skid
    // plate go too.
    int sides = detail > 0 ? 8 : detail == 0 ? 4 : 3, round = detail > 0 ? 12 : detail == 0 ? 6 : 4;
    // Example: detail 1 gives 8-sided tubes and 12-segment rounds, detail 0 gives 4 and 6, and any
    // negative detail gives 3 and 4.
    int tank_stacks = detail > 0 ? 8 : detail == 0 ? 4 : 3, seat_stacks = detail > 0 ? 6 : detail == 0 ? 4 : 3;
    Vec3 head = v3(bike.fork_upper_position), lower = v3(bike.fork_lower_position);
    // axis points down the steering axis, so positive multiples run from the fork head towards the
    // lower fork point.
    Vec3 axis = unit(lower - head);  // down the steering axis
    Vec3 pivot = v3(bike.swingarm_pivot);

    MeshPart* metal = satin(&m);
    // Head tube from 0.05 above the head point to 0.7 down the axis.
    mesh_tube(metal, head - axis * 0.05f, head + axis * 0.7f, 0.11f, 0.11f, sides, 2, true, BIKE_FRAME);
    Vec3 spar[3] = {{0.12f, 2.72f, 2.3f}, {0.3f, 2.5f, 3.55f}, {0.3f, pivot.y + 0.1f, pivot.z - 0.05f}};
    tube_path(metal, spar, 3, 0.09f, sides, BIKE_FRAME);
    // The array is mirrored in place and drawn again as the left spar.
    for (Vec3& p : spar) p = mirror_x(p);
    tube_path(metal, spar, 3, 0.09f, sides, BIKE_FRAME);
    // Down tube from partway down the head tube to the front of the cradle.
    mesh_tube(metal, head + axis * 0.5f, {0, 1.2f, 2.5f}, 0.09f, 0.08f, sides, 2, false, BIKE_FRAME);
    Vec3 cradle[3] = {{0.16f, 1.2f, 2.5f}, {0.18f, 0.98f, 3.1f}, {0.25f, 1.05f, 3.8f}};
    // The cradle stays at detail -1 and goes only at -2; its array is mirrored in place like the
    // spars.
    if (detail >= -1) {
        tube_path(metal, cradle, 3, 0.07f, sides, BIKE_FRAME);
        for (Vec3& p : cradle) p = mirror_x(p);
        tube_path(metal, cradle, 3, 0.07f, sides, BIKE_FRAME);
        tube_pair(metal, {0.25f, 1.05f, 3.8f}, {0.3f, pivot.y - 0.1f, pivot.z}, 0.07f, sides, BIKE_FRAME);
    }
    if (detail >= 0) {
        tube_pair(metal, {0.3f, 2.45f, 3.9f}, {0.24f, 3.0f, 5.7f}, 0.05f, sides, BIKE_FRAME);  // subframe
        tube_pair(metal, {0.3f, 1.75f, 4.05f}, {0.24f, 2.95f, 5.5f}, 0.045f, sides, BIKE_FRAME);
    }
    // Engine: cases, barrel and head, covers.
    MeshPart* engine = satin(&m);
    mesh_box(engine, {-0.28f, 1.08f, 2.65f}, {0.28f, 1.85f, 3.75f}, BIKE_ENGINE);
    mesh_tube(engine, {0, 1.75f, 3.0f}, {0, 2.4f, 2.78f}, 0.26f, 0.24f, sides, 3, true, BIKE_ENGINE);
    // Side covers and foot pegs appear only at full detail.
    if (detail > 0) {
        mesh_tube(engine, {0.28f, 1.42f, 3.3f}, {0.37f, 1.42f, 3.3f}, 0.3f, 0.27f, round, 2, true, BIKE_ENGINE);
        mesh_tube(engine, {-0.28f, 1.45f, 3.05f}, {-0.35f, 1.45f, 3.05f}, 0.25f, 0.22f, round, 2, true, BIKE_ENGINE);
        mesh_box(engine, {0.4f, 1.38f, 4.1f}, {0.78f, 1.46f, 4.27f}, BIKE_METAL);   // foot pegs
        mesh_box(engine, {-0.78f, 1.38f, 4.1f}, {-0.4f, 1.46f, 4.27f}, BIKE_METAL);
    }
    MeshPart* black = matte(&m);
    if (detail >= -1) mesh_box(black, {-0.27f, 0.94f, 2.6f}, {0.27f, 1.06f, 3.8f}, BIKE_BLACK);  // skid plate
    mesh_box(black, {0.22f, 1.75f, 2.3f}, {0.4f, 2.55f, 2.75f}, BIKE_BLACK);   // radiators
    mesh_box(black, {-0.4f, 1.75f, 2.3f}, {-0.22f, 2.55f, 2.75f}, BIKE_BLACK);
    // Rear shock: spring and body from the frame down to the linkage.
    if (detail >= -1) {
        mesh_tube(black, {0, 2.75f, 4.1f}, {0, 1.55f, 4.55f}, 0.07f, 0.07f, sides, 2, true, BIKE_METAL);
        mesh_tube(black, {0, 2.55f, 4.17f}, {0, 1.85f, 4.43f}, 0.14f, 0.14f, sides, 2, true, BIKE_SPRING);
    }
    // Exhaust: header round the right side into the silencer.
    MeshPart* pipe = gloss(&m);
    Vec3 header[5] = {{0.05f, 2.2f, 2.55f}, {0.3f, 2.0f, 2.42f}, {0.38f, 2.05f, 3.4f}, {0.4f, 2.45f, 4.6f}, {0.4f, 2.55f, 4.85f}};
    if (detail >= -1) tube_path(pipe, header, 5, 0.085f, sides, BIKE_EXHAUST);
    // The silencer stays at every level, with one ring fewer at -2.
    mesh_tube(pipe, {0.4f, 2.5f, 4.8f}, {0.42f, 2.88f, 6.25f}, 0.21f, 0.18f, round, detail >= -1 ? 3 : 2, true, BIKE_EXHAUST);
    // Plastics: tank, shrouds, rear fender.
    MeshPart* plastic = gloss(&m);
    mesh_ellipsoid(plastic, {0, 2.8f, 3.05f}, {0.42f, 0.32f, 0.72f}, round, tank_stacks, BIKE_PLAIN);
    // The left shroud lists the right shroud's mirrored corners in reverse order, which undoes the
    // winding flip that a mirror causes; the rear fender spans both sides in one card.
    mesh_card(plastic, {0.45f, 1.85f, 3.25f}, {0.45f, 1.85f, 2.3f}, {0.41f, 2.8f, 2.25f}, {0.41f, 2.95f, 3.35f},
              BIKE_PLASTIC, true);
    mesh_card(plastic, {-0.45f, 1.85f, 2.3f}, {-0.45f, 1.85f, 3.25f}, {-0.41f, 2.95f, 3.35f}, {-0.41f, 2.8f, 2.25f},
              BIKE_PLASTIC, true);
    mesh_card(plastic, {-0.33f, 3.02f, 5.0f}, {-0.3f, 3.38f, 7.25f}, {0.3f, 3.38f, 7.25f}, {0.33f, 3.02f, 5.0f},
              BIKE_WHITE, true);
    MeshPart* seat = matte(&m);
    mesh_ellipsoid(seat, {0, 3.02f, 4.45f}, {0.3f, 0.17f, 1.15f}, round, seat_stacks, BIKE_SEAT);
    // Everything above is placed in bike coordinates; the shift uses frame_position, the point
    // shape_text measures the frame spheres from.
    mesh_shift(&m, v3(bike.frame_position));
    return m;
}

MeshModel bike_fork_upper_model(const BikeInfo& bike, int coarse) {
    MeshModel m;
    // Fewer sides round every tube: half at level 1, three at level 2.
    auto n = [coarse](int sides) { return coarse <= 0 ? sides : coarse == 1 ? sides / 2 : 3; };
    // Example: n(10) is 10 at coarse 0 or below, 5 at coarse 1 and 3 from coarse 2 on; integer
    // halving makes n(6) = 3 at level 1.
    Vec3 head = v3(bike.fork_upper_position), lower = v3(bike.fork_lower_position);
    Vec3 axis = unit(lower - head);
    float leg = bike.fork_leg_spacing / 2;
    const BikeRiderPoints& rp = bike.rider_points;
    // right_grip is taken as an offset from the fork head.
    Vec3 grip = head + v3(rp.right_grip);

    MeshPart* tubes = gloss(&m);
    // Fork tubes start 0.12 above the head and run 1.15 down the axis, tapering from 0.14 to 0.13.
    for (float side : {-leg, leg})
        mesh_tube(tubes, head + Vec3{side, 0, 0} - axis * 0.12f, head + Vec3{side, 0, 0} + axis * 1.15f, 0.14f, 0.13f,
                  n(10), 2, true, BIKE_FORK_TUBE);
    MeshPart* clamps = satin(&m);
    // Two clamps, at the head and 0.75 down the axis, each reaching 0.15 past the tubes on either
    // side.
    for (float along : {0.0f, 0.75f}) {
        Vec3 c = head + axis * along;
        mesh_box(clamps, c + Vec3{-leg - 0.15f, -0.06f, -0.14f}, c + Vec3{leg + 0.15f, 0.06f, 0.16f}, BIKE_METAL);
    }
    // Bar mounts, handlebar sweeping up to the grips, grips and levers.
    Vec3 bar_centre = head + Vec3{0, grip.y - head.y - 0.3f, grip.z - head.z - 0.2f};
    // bar_centre sits on the head's x, at grip height less 0.3 and grip depth less 0.2; shape_text
    // puts a collision sphere at the same point.
    for (float side : {-0.16f, 0.16f}) {
        if (coarse >= 2) break;  // far away the bar sits on the clamp
        mesh_tube(clamps, head + Vec3{side, 0.05f, 0.04f}, bar_centre + Vec3{side, 0, 0}, 0.05f, 0.05f, n(6), 2, true, BIKE_BLACK);
    }
    MeshPart* bar = satin(&m);
    Vec3 bend = {grip.x - 0.45f, grip.y - 0.22f, grip.z - 0.15f};
    // One path: left bend, bar centre, right bend and the right grip's inner end, with path[1]
    // held on the centre line.
    Vec3 path[4] = {mirror_x(bend), {0.0f, bar_centre.y, bar_centre.z}, bend, grip + Vec3{-0.2f, -0.04f, -0.02f}};
    path[1].x = 0;
    // The left side needs only the stretch from its bend out to the mirrored grip end, since the
    // main path already crosses the middle.
    Vec3 left[2] = {mirror_x(bend), mirror_x(path[3])};
    tube_path(bar, path, 4, 0.06f, n(8), BIKE_METAL);
    tube_path(bar, left, 2, 0.06f, n(8), BIKE_METAL);
    MeshPart* grips = matte(&m);
    // Grips run from 0.22 inside the grip point to 0.08 outside it.
    mesh_tube(grips, grip + Vec3{-0.22f, -0.05f, -0.02f}, grip + Vec3{0.08f, 0.02f, 0.01f}, 0.075f, 0.075f, n(8), 2, true, BIKE_BLACK);
    mesh_tube(grips, mirror_x(grip + Vec3{-0.22f, -0.05f, -0.02f}), mirror_x(grip + Vec3{0.08f, 0.02f, 0.01f}), 0.075f,
              0.075f, n(8), 2, true, BIKE_BLACK);
    for (float side : {-1.0f, 1.0f}) {
        if (coarse >= 2) break;  // no levers far away
        // side flips the lever root to each bar end, 0.3 inside the grip; the box reaches from
        // 0.22 to 0.3 ahead of the root.
        Vec3 root = {side * (grip.x - 0.3f), grip.y - 0.06f, grip.z - 0.08f};
        mesh_box(grips, root + Vec3{-0.25f, -0.02f, -0.3f}, root + Vec3{0.25f, 0.02f, -0.22f}, BIKE_METAL);
    }
    // The pieces were placed around head, the point the fork's collision spheres are measured
    // from.
    mesh_shift(&m, head);
    return m;
}

MeshModel bike_fork_lower_model(const BikeInfo& bike, int coarse) {
    MeshModel m;
    // Fewer sides round every tube: half at level 1, three at level 2.
    auto n = [coarse](int sides) { return coarse <= 0 ? sides : coarse == 1 ? sides / 2 : 3; };
    Vec3 head = v3(bike.fork_upper_position), lower = v3(bike.fork_lower_position);
    Vec3 axis = unit(lower - head);
    // The lower fork is built upward from the front axle: -axis points up the steering axis.
    Vec3 axle = v3(bike.front_wheel.position);
    float leg = bike.fork_leg_spacing / 2;

    MeshPart* stanchions = gloss(&m);
    // Stanchions 1.5 long from the axle, one on each side at half the leg spacing.
    for (float side : {-leg, leg})
        mesh_tube(stanchions, axle + Vec3{side, 0, 0}, axle + Vec3{side, 0, 0} - axis * 1.5f, 0.1f, 0.1f, n(10), 2, true,
                  BIKE_EXHAUST);
    MeshPart* lugs = satin(&m);
    for (float side : {-leg, leg}) {
        mesh_box(lugs, axle + Vec3{side - 0.09f, -0.14f, -0.14f}, axle + Vec3{side + 0.09f, 0.2f, 0.14f}, BIKE_SLIDER);
        if (coarse >= 2) continue;
        // Guard in front of each stanchion.
        Vec3 a = axle + Vec3{side, 0, 0} - axis * 0.15f, b = axle + Vec3{side, 0, 0} - axis * 0.95f;
        Vec3 out = {side > 0 ? 0.12f : -0.12f, 0, 0}, front = {0, 0, -0.13f};
        // Guard card from 0.15 to 0.95 up each leg, 0.13 in front of it and 0.12 to either side.
        mesh_card(lugs, a + front - out, a + front + out, b + front + out, b + front - out, BIKE_SLIDER, true);
    }
    if (coarse < 2) {
        // Axle tube across both legs with 0.1 to spare on each side; the caliper sits on the -x
        // leg only.
        mesh_tube(lugs, axle + Vec3{-leg - 0.1f, 0, 0}, axle + Vec3{leg + 0.1f, 0, 0}, 0.045f, 0.045f, n(6), 2, true, BIKE_METAL);
        mesh_box(lugs, axle + Vec3{-leg - 0.12f, 0.05f, 0.08f}, axle + Vec3{-leg + 0.02f, 0.35f, 0.3f}, BIKE_BLACK);  // caliper
    }
    MeshPart* fender = gloss(&m);
    // Fender reach: the tire's outer radius plus 0.14, the same point where shape_text puts a
    // sphere.
    float reach = bike.front_wheel.tire_major_radius + bike.front_wheel.tire_tube_radius + 0.14f;
    // The fender runs from 0.65 rad behind the top to 1.05 rad forward, in 6 steps at level 0, 3
    // at level 1 and 2 far away.
    arc_plate(fender, axle, reach, -0.65f, 1.05f, 0.27f, coarse >= 2 ? 2 : n(6), BIKE_WHITE);
    // Chrome gleam on the stanchions: a mirror-like skin just outside them,
    // drawn additively in the reflection pass (it must be the last part).
    // Far away (level 2) the thin gleam is left out with its pass.
    if (coarse >= 2) {
        // At level 2 the model ends here without the chrome part; otherwise the chrome part is
        // added after every other part.
        mesh_shift(&m, lower);
        return m;
    }
    // one_lit_part keeps only parts whose s is not negative. The lod6 fork model is built at
    // coarse 2, which leaves this part out anyway.
    MeshPart* chrome = m.part(MESH_MIRROR, 1, 1, 1);
    chrome->a = 0.35f;
    // Radius 0.102 against the stanchions' 0.1, from 0.2 to 1.5 up: a skin just outside the upper
    // length of each tube.
    for (float side : {-leg, leg})
        mesh_tube(chrome, axle + Vec3{side, 0, 0} - axis * 0.2f, axle + Vec3{side, 0, 0} - axis * 1.5f, 0.102f, 0.102f,
                  n(10), 2, false, BIKE_EXHAUST);
    mesh_shift(&m, lower);
    return m;
}

MeshModel bike_swingarm_model(const BikeInfo& bike, int coarse) {
    MeshModel m;
    // Fewer sides round every tube: half at level 1, three at level 2.
    auto n = [coarse](int sides) { return coarse <= 0 ? sides : coarse == 1 ? sides / 2 : 3; };
    Vec3 pivot = v3(bike.swingarm_pivot), axle = v3(bike.rear_wheel.position);
    // Arms sit 0.08 inside half the frame_box width, the width the swingarm's collision spheres
    // use.
    float side = bike.frame_box[0] / 2 - 0.08f;
    MeshPart* arms = satin(&m);
    // Each arm tapers from 0.11 at the pivot to 0.075 at the axle.
    for (float s : {-side, side})
        mesh_tube(arms, pivot + Vec3{s, 0, 0.05f}, axle + Vec3{s, 0, 0.2f}, 0.11f, 0.075f, n(6), 2, true, BIKE_FRAME);
    mesh_tube(arms, pivot + Vec3{-side - 0.05f, 0, 0}, pivot + Vec3{side + 0.05f, 0, 0}, 0.09f, 0.09f, n(8), 2, true, BIKE_METAL);
    // Cross brace 30% of the way to the axle, left out at level 2.
    Vec3 brace = pivot + (axle - pivot) * 0.3f;
    if (coarse < 2) mesh_tube(arms, brace + Vec3{-side, 0.02f, 0}, brace + Vec3{side, 0.02f, 0}, 0.06f, 0.06f, n(6), 2, false, BIKE_FRAME);
    MeshPart* chain = matte(&m);
    // Chain on the +x side, 0.08 outside the arm; its two runs spread from ±0.14 at the front to
    // ±0.36 at the axle.
    Vec3 front = pivot + Vec3{side + 0.08f, 0, -0.3f}, rear = axle + Vec3{side + 0.08f, 0, 0};
    // Any non-zero coarse, negative ones too, gives 3 sides here.
    mesh_tube(chain, front + Vec3{0, 0.14f, 0}, rear + Vec3{0, 0.36f, 0}, 0.035f, 0.035f, coarse ? 3 : 4, 2, false, BIKE_METAL);
    mesh_tube(chain, front + Vec3{0, -0.14f, 0}, rear + Vec3{0, -0.36f, 0}, 0.035f, 0.035f, coarse ? 3 : 4, 2, false, BIKE_METAL);
    // Chain guide below the arm, 45% of the way to the axle.
    if (coarse < 2)
        mesh_box(chain, pivot + (axle - pivot) * 0.45f + Vec3{side - 0.02f, -0.3f, -0.2f},
             pivot + (axle - pivot) * 0.45f + Vec3{side + 0.12f, -0.12f, 0.2f}, BIKE_BLACK);  // chain guide
    // Shifted by swingarm_position, the point the swingarm's collision spheres are measured from.
    mesh_shift(&m, v3(bike.swingarm_position));
    return m;
}

MeshModel bike_wheel_model(const BikeWheelInfo& wheel, bool rear, int coarse) {
    MeshModel m;
    Vec3 centre = {0, 0, 0};
    // Rim radius: the tire's centre-line radius less 0.85 of the tube radius, just outside the
    // tire's inner edge and hidden under the tire.
    float rim = wheel.tire_major_radius - wheel.tire_tube_radius * 0.85f;
    // Segments round and across per level of detail.
    const int c = coarse < 0 ? 0 : coarse > 3 ? 3 : coarse;
    const int round[4] = {32, 16, 12, 8}, across[4] = {8, 4, 3, 3}, rims[4] = {24, 12, 12, 6}, hub[4] = {10, 5, 3, 3},
              discs[4] = {16, 8, 6, 4};
    MeshPart* tire = matte(&m);
    mesh_torus_x(tire, centre, wheel.tire_major_radius, wheel.tire_tube_radius, round[c], across[c], WHEEL_TREAD, 4);
    MeshPart* metal = satin(&m);
    mesh_tube(metal, {-0.13f, 0, 0}, {0.13f, 0, 0}, rim, rim, rims[c], 2, false, WHEEL_RIM);
    mesh_tube(metal, {-0.25f, 0, 0}, {0.25f, 0, 0}, 0.11f, 0.11f, hub[c], 2, true, WHEEL_HUB);
    // Front: one 0.36 rotor on -x. Rear: a 0.3 rotor on -x and a 0.36 sprocket on +x.
    mesh_disc_x(metal, {-0.2f, 0, 0}, rear ? 0.3f : 0.36f, discs[c], WHEEL_ROTOR);
    if (rear) mesh_disc_x(metal, {0.22f, 0, 0}, 0.36f, discs[c], WHEEL_ROTOR);  // sprocket
    // Spokes last: their picture is mostly clear.
    MeshPart* spokes = satin(&m);
    // The wheel stays at the origin, where shape_text centres the wheel's sphere.
    mesh_disc_x(spokes, centre, rim, rims[c], WHEEL_SPOKES);
    return m;
}

MeshModel bike_side_plates_model(const BikeInfo& bike) {
    MeshModel m;
    MeshPart* p = m.part(16, 0.3f, 0.3f, 0.3f);
    // One plate each side at x = ±0.43, spanning y 2.35..3.0 and z 4.55..5.45 in bike coordinates;
    // the left card reverses the mirrored corner order, as the shrouds do.
    float x = 0.43f, y0 = 2.35f, y1 = 3.0f, z0 = 4.55f, z1 = 5.45f;
    mesh_card(p, {x, y0, z1}, {x, y0, z0}, {x, y1, z0}, {x, y1, z1}, PLATE_ALL, false);
    mesh_card(p, {-x, y0, z0}, {-x, y0, z1}, {-x, y1, z1}, {-x, y1, z0}, PLATE_ALL, false);
    mesh_shift(&m, v3(bike.frame_position));
    return m;
}

MeshModel bike_front_plate_model(const BikeInfo& bike) {
    MeshModel m;
    Vec3 head = v3(bike.fork_upper_position), lower = v3(bike.fork_lower_position);
    // up runs from the lower fork point to the head, so the plate leans with the steering axis.
    Vec3 up = unit(head - lower);
    // Centre 0.15 above and 0.32 ahead of the head; the plate has half-width 0.42 in x and
    // half-height 0.4 along up.
    Vec3 c = head + Vec3{0, 0.15f, -0.32f};
    Vec3 x = {0.42f, 0, 0}, h = up * 0.4f;
    MeshPart* p = m.part(16, 0.3f, 0.3f, 0.3f);
    mesh_card(p, c + x - h, c - x - h, c - x + h, c + x + h, PLATE_ALL, false);
    mesh_shift(&m, head);
    return m;
}

// ---- rider ----------------------------------------------------------------

enum { L_FOREARM, R_FOREARM, L_UPPER_ARM, R_UPPER_ARM, L_SHIN, R_SHIN, L_THIGH, R_THIGH, TORSO };

MeshModel rider_body_model(const BikeRiderPoints& rp, int detail, bool first_person) {
    MeshModel m;
    m.bones = RIDER_BONES;
    // detail 1 near, 0 from 2 ft, -1 far away (three-sided limbs), -2 far
    // down the field (no knee guards, a plainer torso).
    int sides = detail > 0 ? 8 : detail == 0 ? 5 : 3, rings = detail > 0 ? 3 : 2, round = detail >= 0 ? 4 : 2;
    // Example: detail 1 gives 8 sides, 3 rings and 4 stacks; 0 gives 5, 2 and 4; -1 and -2 give 3,
    // 2 and 2. Torso slices are 12, 9, 7 and 5 for detail 1, 0, -1 and -2.
    int torso_slices = detail >= -1 ? sides + 4 : 5;
    // The enum values above index these rest centres and are the bone numbers passed to bone_only
    // and bone_blend.
    const float(*rest)[3] = rp.bone_rest_centre;
    // Shoulder, hip and knee heights come from the left upper arm, thigh and shin; each side's
    // limbs then use their own centres.
    float shoulder_y = rest[L_UPPER_ARM][1], hip_y = rest[L_THIGH][1], knee_y = rest[L_SHIN][1];
    // The foot sits one shin length below the knee.
    float foot_y = knee_y - rp.shin_length;
    float z = rest[TORSO][2];

    MeshPart* jersey = m.part(6, 0.1f, 0.1f, 0.1f);
    // First person: a short torso low on the hips, with no neck.
    if (first_person) {
        mesh_ellipsoid(jersey, {0, hip_y + 0.35f, z}, {0.5f, 0.5f, 0.31f}, sides + 4, sides, RIDER_JERSEY, bone_only(TORSO));
    } else {
        // Third person: the torso is centred a little above the midpoint of shoulder and hip
        // height, with a neck tied to the torso.
        mesh_ellipsoid(jersey, {0, (shoulder_y + hip_y) / 2 + 0.05f, z}, {0.52f, 0.98f, 0.32f}, torso_slices, sides,
                       RIDER_JERSEY, bone_only(TORSO));
        mesh_tube(jersey, {0, shoulder_y - 0.1f, z}, {0, shoulder_y + 0.25f, z - 0.04f}, 0.15f, 0.13f, sides, 2, true,
                  RIDER_NECK, bone_only(TORSO), bone_only(TORSO));
    }
    for (int s = 0; s < 2; s++) {
        // s = 0 is the left side with sign -1; s = 1 is the right with +1.
        float sign = s ? 1.0f : -1.0f;
        int upper = s ? R_UPPER_ARM : L_UPPER_ARM, fore = s ? R_FOREARM : L_FOREARM;
        int thigh = s ? R_THIGH : L_THIGH, shin = s ? R_SHIN : L_SHIN;
        Vec3 shoulder = {rest[upper][0], rest[upper][1], rest[upper][2]};
        Vec3 elbow = {rest[fore][0], rest[fore][1], rest[fore][2]};
        // The hand lies straight out from the elbow along x by the forearm length; sign sends it
        // towards -x on the left and +x on the right.
        Vec3 hand = elbow + Vec3{sign * rp.forearm_length, 0, 0};
        Vec3 hip = {rest[thigh][0], rest[thigh][1], rest[thigh][2]};
        Vec3 knee = {rest[shin][0], rest[shin][1], rest[shin][2]};
        Vec3 ankle = {knee.x, foot_y + 0.25f, knee.z};
        // Each limb end is blended between the bones that meet at that joint: the sleeve's
        // shoulder end is half upper arm and half torso, and its elbow end is half upper arm and
        // half forearm.
        mesh_tube(jersey, shoulder - Vec3{sign * 0.12f, 0, 0}, elbow, 0.17f, 0.14f, sides, rings, false, RIDER_SLEEVE,
                  bone_blend(upper, TORSO, 0.5f), bone_blend(upper, fore, 0.5f));
        mesh_tube(jersey, elbow, hand - Vec3{sign * 0.12f, 0, 0}, 0.14f, 0.11f, sides, rings, false, RIDER_SLEEVE,
                  bone_blend(fore, upper, 0.5f), bone_only(fore));
        mesh_ellipsoid(jersey, hand, {0.16f, 0.1f, 0.12f}, sides, round, RIDER_GLOVE, bone_only(fore));
        // Pants and boots go into the same part as the jersey, so all the clothing is one part.
        MeshPart* pants = jersey;
        mesh_tube(pants, hip + Vec3{0, 0.1f, 0}, knee, 0.25f, 0.19f, sides, rings, false, RIDER_PANTS,
                  bone_blend(thigh, TORSO, 0.4f), bone_blend(thigh, shin, 0.5f));
        // Knee guards are dropped at detail -2.
        if (detail >= -1)
            mesh_ellipsoid(pants, knee + Vec3{0, 0, -0.14f}, {0.17f, 0.26f, 0.11f}, sides, round, RIDER_GUARD,
                           bone_blend(shin, thigh, 0.3f));
        mesh_tube(pants, knee, ankle, 0.2f, 0.21f, sides, rings, false, RIDER_BOOT, bone_blend(shin, thigh, 0.5f),
                  bone_only(shin));
        // Boot box from just below foot level to above the ankle, reaching 0.55 forward (-z) to
        // form the foot.
        mesh_box(pants, {knee.x - 0.14f, foot_y - 0.02f, knee.z - 0.55f}, {knee.x + 0.14f, ankle.y + 0.05f, knee.z + 0.17f},
                 RIDER_BOOT, bone_only(shin));
    }
    // Pelvis at hip height, in the pants picture and tied to the torso.
    mesh_ellipsoid(jersey, {0, hip_y, z}, {0.44f, 0.3f, 0.3f}, torso_slices, round, RIDER_PANTS, bone_only(TORSO));
    return m;
}

MeshModel rider_head_model(int coarse) {
    MeshModel m;
    MeshPart* shell = gloss(&m);
    const int shell_slices[4] = {14, 8, 6, 5}, shell_stacks[4] = {10, 6, 4, 3}, chin_slices[4] = {10, 6, 4, 4},
              chin_stacks[4] = {5, 3, 2, 2};
    // Example: coarse 2 gives a 6×4 shell and a 4×2 chin; values past 3 are treated as 3, and
    // negative values as 0.
    const int c = coarse < 0 ? 0 : coarse > 3 ? 3 : coarse;
    mesh_ellipsoid(shell, {0, 0.34f, 0.03f}, {0.4f, 0.42f, 0.47f}, shell_slices[c], shell_stacks[c], HEAD_SHELL);
    mesh_ellipsoid(shell, {0, 0.1f, -0.3f}, {0.28f, 0.16f, 0.2f}, chin_slices[c], chin_stacks[c], HEAD_CHIN);
    mesh_card(shell, {0.33f, 0.66f, -0.33f}, {-0.33f, 0.66f, -0.33f}, {-0.3f, 0.6f, -0.78f}, {0.3f, 0.6f, -0.78f}, HEAD_PEAK,
              true);
    // The goggles are their own part with the highest s in the head, 64.
    MeshPart* goggles = m.part(64, 0.8f, 0.8f, 0.8f);
    mesh_card(goggles, {0.22f, 0.3f, -0.5f}, {-0.22f, 0.3f, -0.5f}, {-0.22f, 0.48f, -0.5f}, {0.22f, 0.48f, -0.5f},
              HEAD_GOGGLES, false);
    return m;
}

MeshModel rider_plate_model() {
    MeshModel m;
    m.bones = RIDER_BONES;
    MeshPart* p = m.part(16, 0.3f, 0.3f, 0.3f);
    // Card 0.37 towards +z, the rear side when -z is forward, tied wholly to the torso.
    float z = 0.37f;
    mesh_card(p, {-0.32f, -0.35f, z}, {0.32f, -0.35f, z}, {0.32f, 0.35f, z}, {-0.32f, 0.35f, z}, PLATE_ALL, false,
              bone_only(TORSO));
    return m;
}

// Keeps the bones and merges the remaining parts' vertices and triangles into one satin part, so
// each part's own s and specular colour are lost.
MeshModel one_lit_part(const MeshModel& model) {
    MeshModel m;
    m.bones = model.bones;
    MeshPart* all = satin(&m);
    for (const MeshPart& p : model.parts) {
        if (p.s < 0) continue;  // mirror-like and self-lit parts are left out
        // Triangle indices are moved past the vertices already copied. Example: after a first part
        // of 100 vertices, a second part's index 0 becomes 100.
        const int base = int(all->vertices.size());
        all->vertices.insert(all->vertices.end(), p.vertices.begin(), p.vertices.end());
        for (int t : p.triangles) all->triangles.push_back(base + t);
    }
    return m;
}
