/*
 * Makes a track from a seed: trackgen_design draws a course shape, either a loop of random corners
 * outdoors or lanes joined by hairpins in a stadium, and fits it to the wanted lap length by
 * building the course, measuring it and rescaling. It then lays berms through the turns and jumps,
 * bumps, sand and water along the straights. trackgen_build tries sub-seeds one after another,
 * builds the ground for each design with track_build and keeps the first track that trackgen_check
 * passes. Every random draw of an attempt comes from one mt19937 in a fixed order, so the same
 * parameters give the same track, and moving any draw changes every later one.
 */
#include "tools/trackgen/trackgen.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "base/num.h"
#include "tools/content/lines.h"
#include "tools/content/noise.h"
#include "tools/content/output.h"
#include "tools/content/track_files.h"

// Zero size and zero length are resolved later from the style.
TrackgenParams trackgen_default_params() {
    TrackgenParams p{};
    p.seed = 1;
    p.size = 0;  // the style's own
    p.style = TRACKGEN_OUTDOOR;
    p.length = 0;
    p.attempts = 12;
    return p;
}

// Grid vertices lie 2 ft apart: a 2049 grid spans 4096 ft and a 513 grid 1024 ft.
static float side_ft(int size) { return float(size - 1) * 2; }
static int grid_of(const TrackgenParams& p) { return p.size ? p.size : trackgen_default_size(p.style); }

// Outdoor example: a 2049 grid gives 4096 * 1.2 = 4915.2, which rounds to 4900 ft; 1025 gives
// 2457.6, so 2500 ft; 513 gives 1228.8, so 1200 ft.
float trackgen_default_length(TrackgenStyle style, int size) {
    // Outdoors about a mile on the largest ground, less on smaller ones; a
    // stadium lap is short whatever the ground.
    if (style == TRACKGEN_STADIUM) return 2400;
    if (size == 0) size = trackgen_default_size(style);
    return std::round(side_ft(size) * 1.2f / 100) * 100;
}

// trackgen_design and place_straights read edge_margin and min_jump_radius from here as well, so a
// design keeps the same margins the check later holds it to.
TrackgenLimits trackgen_limits() {
    TrackgenLimits l{};
    l.max_grade = 0.8f;
    l.max_grade_change = 0.3f;
    l.max_cross_slope = 0.65f;
    l.min_clearance = 100;
    l.clearance_apart = 300;
    l.min_jump_radius = 150;
    l.edge_margin = 60;
    return l;
}

// Attempt 0 uses the seed itself; later attempts hash the attempt number together with the seed.
uint32_t trackgen_sub_seed(uint32_t seed, int attempt) {
    return attempt == 0 ? seed : noise_hash(attempt, 0x5EED, seed);
}

// Uniform in [0, 1) from MT19937's 32-bit output, the same with every
// standard library (the standard distributions are not).
static float uniform(std::mt19937& rng) { return float(rng() >> 8) * (1.0f / 16777216.0f); }
// pick maps uniform onto 0..count-1; the min keeps the result below count should the float product
// round up.
static float between(std::mt19937& rng, float lo, float hi) { return lo + (hi - lo) * uniform(rng); }
static int pick(std::mt19937& rng, int count) { return std::min(count - 1, int(uniform(rng) * float(count))); }

// ---- Course shapes --------------------------------------------------------

static void set_common(CourseParams* c) {
    // Widths and lengths in ft, shared by both styles; trackgen_design overrides some of them for
    // a stadium after this call.
    c->width = 26;
    c->start_width = 130;  // 40 slots 3 ft apart
    c->start_pad_before = 40;
    c->start_pad_after = 120;
    c->start_taper = 200;
    c->bank_per_curvature = 14;
    c->max_bank = 0.3f;
}

// control holds x, z pairs. With no points the bounds stay at ±1e30, so any fit test on them
// fails.
static void bounds(const std::vector<float>& control, float* x0, float* z0, float* x1, float* z1) {
    *x0 = *z0 = 1e30f;
    *x1 = *z1 = -1e30f;
    for (size_t i = 0; i < control.size(); i += 2) {
        *x0 = std::min(*x0, control[i]), *x1 = std::max(*x1, control[i]);
        *z0 = std::min(*z0, control[i + 1]), *z1 = std::max(*z1, control[i + 1]);
    }
}

// A closed loop around the middle of the ground: a few corners, each at its
// own angle and distance from the middle (some pulled in to make hairpins
// and kinks), joined by straights. Control points along each side keep the
// spline straight there; the corners round off to turns.
static std::vector<float> subdivide(const std::vector<float>& corners, float scale, float spacing) {
    std::vector<float> out;
    const int n = int(corners.size() / 2);
    for (int i = 0; i < n; i++) {
        const float ax = corners[2 * i], az = corners[2 * i + 1];
        const float bx = corners[2 * ((i + 1) % n)], bz = corners[2 * ((i + 1) % n) + 1];
        // Each edge of the closed polygon, the last wrapping to the first, gets its start corner
        // plus evenly spaced points; its end is left to the next edge. Example: an edge of 0.5
        // units at scale 2000 is 1000 ft, and 1000 / 120 gives 8 parts, one point every 125 ft.
        const int parts = std::max(1, int(std::hypot(bx - ax, bz - az) * scale / spacing));
        for (int k = 0; k < parts; k++) {
            const float t = float(k) / float(parts);
            out.push_back(ax + (bx - ax) * t);
            out.push_back(az + (bz - az) * t);
        }
    }
    return out;
}

static void outdoor_loop(std::mt19937& rng, float length, float side, CourseParams* c) {
    // Six to nine corners, each at its slot's angle jittered by up to 0.3 of a slot. About a
    // quarter are pulled in to 55% of their radius.
    const int n = 6 + pick(rng, 4);
    std::vector<float> corners;
    for (int i = 0; i < n; i++) {
        float a = 2 * PI_F * (float(i) + between(rng, -0.3f, 0.3f)) / float(n);
        float r = between(rng, 0.6f, 1.0f);
        if (uniform(rng) < 0.25f) r *= 0.55f;
        // Clockwise seen from above (+z down the map): riding order.
        corners.push_back(std::cos(a) * r);
        corners.push_back(-std::sin(a) * r);
    }
    float perimeter = 0;
    for (int i = 0; i < n; i++)
        perimeter += std::hypot(corners[2 * ((i + 1) % n)] - corners[2 * i], corners[2 * ((i + 1) % n) + 1] - corners[2 * i + 1]);
    // Sides cut every ~120 ft; the lap length grows with the scale: measure, then scale to fit.
    const float guess = length / perimeter;
    // The number of points per side is fixed at the guessed scale; the later rescale only
    // stretches their spacing.
    const std::vector<float> unit = subdivide(corners, guess, 120);
    c->control = unit;
    for (float& v : c->control) v *= guess;
    c->start_x = c->control[0], c->start_z = c->control[1];
    // The spline's length differs from the polygon's, so the built lap is measured and the scale
    // corrected. Example: length 4900, perimeter 5, guess 980; a built lap of 4600 ft gives scale
    // 980 * 4900 / 4600 ≈ 1044.
    const float scale = guess * length / course_build(*c).length;
    for (size_t i = 0; i < unit.size(); i += 2) {
        // The final loop is centred on the middle of the ground.
        c->control[i] = side * 0.5f + unit[i] * scale;
        c->control[i + 1] = side * 0.5f + unit[i + 1] * scale;
    }
}

// Straight control points from (x0, z0) towards (x1, z1), the end left out;
// `kinks` (fraction along, offset) push points sideways (+z) for a chicane.
static void lane(std::vector<float>* p, float x0, float z0, float x1, float z1, const std::vector<float>& kinks = {}) {
    // At least two points, no more than 80 ft apart. A kink moves only the point within half a
    // step of its fraction: on a 10-step lane a kink at 0.22 moves just the point at t = 0.2.
    const int steps = std::max(2, int(std::ceil(std::hypot(x1 - x0, z1 - z0) / 80)));
    for (int k = 0; k < steps; k++) {
        const float t = float(k) / float(steps);
        float kink = 0;
        for (size_t j = 0; j + 1 < kinks.size(); j += 2)
            if (std::fabs(t - kinks[j]) < 0.5f / float(steps)) kink = kinks[j + 1];
        p->insert(p->end(), {x0 + (x1 - x0) * t, z0 + (z1 - z0) * t + kink});
    }
}

// A hairpin at x from row z0 to row z1, bulging towards +x (side 1) or -x (side -1).
static void hairpin(std::vector<float>* p, float x, float z0, float z1, float side) {
    // Three points: the turn's entry on row z0, then two bulging 0.45 * gap sideways at 10% and
    // 90% of the way across. Row z1 comes from the next lane. Example: gap 140 gives a 63 ft
    // bulge, 14 ft in from each row.
    const float gap = std::fabs(z1 - z0), toward = z1 > z0 ? 1.0f : -1.0f;
    p->insert(p->end(), {x, z0, x + side * gap * 0.45f, z0 + toward * gap * 0.1f, x + side * gap * 0.45f,
                         z1 - toward * gap * 0.1f});
}

// Lanes across the floor `gap` apart joined by hairpins, the first lane
// riding +x from the start. Two lanes make a loop by themselves; with four,
// the last lane runs on past the left hairpin and a return lane down the
// left side leads back to the first. The last lane carries the chicane,
// kinked away from its neighbour.
static std::vector<float> stadium_polygon(float cx, float cz, float width, float gap, int lanes,
                                          const std::vector<float>& kinks, float* start_x, float* start_z) {
    std::vector<float> p;
    const float xl = cx - width * 0.5f, xr = cx + width * 0.5f;
    if (lanes == 2) {
        const float zb = cz + gap * 0.5f, zt = cz - gap * 0.5f;
        lane(&p, xl, zb, xr, zb);
        hairpin(&p, xr, zb, zt, 1);
        lane(&p, xr, zt, xl, zt, kinks);
        hairpin(&p, xl, zt, zb, -1);
        *start_x = xl + std::min(120.0f, width * 0.25f);
        *start_z = zb;
        return p;
    }
    // Four lanes: the return lane clears the left hairpin by 115 ft.
    const float xs = xl - gap * 0.45f - 115;
    float z[4];
    // Rows run from cz + 1.5 gap down to cz - 1.5 gap, so z[0] is the row of largest z. With gap
    // 135 they lie at +202.5, +67.5, -67.5 and -202.5 from the middle.
    for (int j = 0; j < 4; j++) z[j] = cz + (1.5f - float(j)) * gap;
    lane(&p, xs, z[0], xr, z[0]);
    hairpin(&p, xr, z[0], z[1], 1);
    lane(&p, xr, z[1], xl, z[1]);
    hairpin(&p, xl, z[1], z[2], -1);
    lane(&p, xl, z[2], xr, z[2]);
    hairpin(&p, xr, z[2], z[3], 1);
    lane(&p, xr, z[3], xs, z[3], kinks);
    // The return lane ends where the first lane begins, at xs on row z[0], which closes the loop.
    lane(&p, xs, z[3], xs, z[0]);
    *start_x = xs + 120;
    *start_z = z[0];
    return p;
}

static void stadium_loop(std::mt19937& rng, float length, float side, CourseParams* c) {
    // The default stadium lap of 2400 ft takes four lanes.
    const int lanes = length >= 1900 ? 4 : 2;
    const float gap = lanes == 2 ? between(rng, 130, 150) : between(rng, 130, 140);
    // One chicane, leaving a straight for the jumps on one side of it. The
    // offset is away from the neighbouring lane (-z for the top lane).
    std::vector<float> kinks = {uniform(rng) < 0.5f ? between(rng, 0.2f, 0.3f) : between(rng, 0.7f, 0.8f),
                                -between(rng, 35, 55)};
    // An allowance for the turns comes off first, then the rest is shared among the lanes: 2400 ft
    // with four lanes starts at (2400 - 1500) / 4 = 225 ft, never under 120.
    float width = std::max(120.0f, (length - (lanes == 2 ? 500 : 1500)) / float(lanes));
    // Corrections settle the lane length on the wanted lap.
    for (int pass = 0; pass < 4; pass++) {
        c->control = stadium_polygon(side * 0.5f, side * 0.5f, width, gap, lanes, kinks, &c->start_x, &c->start_z);
        if (pass == 3) break;
        const float measured = course_build(*c).length;
        // Each pass spreads the shortfall between wanted and measured lap over the lanes. The
        // fourth pass only rebuilds the polygon at the last width.
        width = std::max(120.0f, width + (length - measured) / float(lanes));
    }
}

// Moves the start gate to the straightest stretch: the pad before it and
// the run to the first turn after it.
static void place_start(CourseParams* c) {
    // Every fourth sample is tried as the gate. Every second sample in a window from `before`
    // behind to `after` ahead, wrapping round the lap, is checked, and the window with the
    // smallest peak |curvature| wins; on a tie the earlier stays. With the outdoor defaults the
    // window reaches 240 ft back and 360 ft ahead.
    Course course = course_build(*c);
    int n = int(course.samples.size());
    float before = c->start_pad_before + c->start_taper, after = c->start_pad_after + c->start_taper + 40;
    int best = 0;
    float best_k = 1e30f;
    for (int i = 0; i < n; i += 4) {
        float worst = 0;
        for (int j = -int(before / course.step); j <= int(after / course.step); j += 2)
            worst = std::max(worst, std::fabs(course.samples[((i + j) % n + n) % n].curvature));
        if (worst < best_k) best_k = worst, best = i;
    }
    c->start_x = course.samples[best].x;
    c->start_z = course.samples[best].z;
}

// ---- Features -------------------------------------------------------------

struct Interval {
    float from, to;
};

// Intervals closer than gap count as overlapping: with [100, 200] taken and gap 45, a feature from
// 240 overlaps and one from 246 does not.
static bool overlaps(const std::vector<Interval>& taken, float from, float to, float gap) {
    for (const Interval& t : taken)
        if (from < t.to + gap && to > t.from - gap) return true;
    return false;
}

// Probes every 2 ft of arc from `from` through `to` inclusive.
static float max_curvature(const Course& c, float from, float to) {
    float worst = 0;
    for (float s = from; s <= to; s += 2) worst = std::max(worst, std::fabs(c.samples[course_index(c, s)].curvature));
    return worst;
}

// Berms (and now and then an off-camber) through the turns.
static void place_turns(std::mt19937& rng, const Course& c, float from, float to, bool stadium, CourseParams* p,
                        std::vector<Interval>* taken) {
    // An apex is a sample at a radius of 140 ft or less that no sample within 60 either side
    // exceeds. Equal neighbours all pass, but the overlap test below drops the later copies.
    int n = int(c.samples.size());
    for (int i = 0; i < n; i++) {
        float k = std::fabs(c.samples[i].curvature);
        if (k < 1.0f / 140) continue;
        bool apex = true;
        for (int j = -60; j <= 60 && apex; j++)
            if (std::fabs(c.samples[((i + j) % n + n) % n].curvature) > k) apex = false;
        if (!apex) continue;
        float s = float(i) * c.step;
        int lo = i, hi = i;
        while (hi - i < 200 && std::fabs(c.samples[hi % n].curvature) >= 1.0f / 400) hi++;
        while (i - lo < 200 && std::fabs(c.samples[((lo % n) + n) % n].curvature) >= 1.0f / 400) lo--;
        // Example: 80 samples at a 2 ft step is 160 ft, which the outdoor clamp of 120 to 220
        // keeps; the berm then starts 80 ft before the apex.
        float len = std::clamp(float(hi - lo) * c.step, stadium ? 90.0f : 120.0f, stadium ? 170.0f : 220.0f);
        float start = s - len * 0.5f;
        if (start < from || start + len > to || overlaps(*taken, start, start + len, 20)) continue;
        // The random draw happens only for an outdoor turn wider than 110 ft radius, so whether
        // rng is used depends on the turn.
        bool off_camber = !stadium && k < 1.0f / 110 && uniform(rng) < 0.35f;
        CourseFeature f{};
        if (off_camber) f = {FEATURE_OFF_CAMBER, "off-camber turn", start, between(rng, 0.1f, 0.12f), len, 30, 0, 0};
        else f = {FEATURE_BERM, "berm", start, between(rng, 0.48f, 0.55f), len, between(rng, 30, 40), 0, 0};
        p->features.push_back(f);
        taken->push_back({start, start + len});
    }
}

// One feature of the kind, sized from the seed within what the shipped tracks ride.
static CourseFeature make_feature(std::mt19937& rng, CourseFeatureKind kind, bool stadium) {
    // start_s stays 0 here; place_straights sets it. Each case replaces the whole struct, kind
    // included. The default case leaves only the kind set.
    CourseFeature f{};
    f.kind = kind;
    switch (kind) {
    case FEATURE_TABLETOP:
        f = {kind, "tabletop", 0, between(rng, 4, 6), 16, between(rng, 30, 45), between(rng, 24, 28), 0};
        break;
    case FEATURE_DOUBLE:
        // Triples are kept under the DOUBLE kind, and the draw that chooses them happens only in a
        // stadium.
        if (stadium && uniform(rng) < 0.6f) f = {kind, "triple", 0, between(rng, 4, 4.5f), 13, between(rng, 36, 44), 26, 0};
        else f = {kind, "double", 0, between(rng, 4, 5), 13, between(rng, 20, 24), 26, 0};
        break;
    case FEATURE_STEP_UP: f = {kind, "step-up", 0, between(rng, 5, 6), 16, between(rng, 55, 70), 70, 0}; break;
    case FEATURE_ROLLERS:
        f = {kind, "rhythm section", 0, between(rng, 2.4f, 3), between(rng, 30, 32), 0, 0, 4 + pick(rng, 3)};
        break;
    case FEATURE_WHOOPS: f = {kind, "whoops", 0, between(rng, 1.3f, 1.6f), 13, 0, 0, 8 + pick(rng, 5)}; break;
    case FEATURE_WATER: f = {kind, "water crossing", 0, 1.2f, 50, 0, 0, 0}; break;
    case FEATURE_SAND: f = {kind, "sand section", 0, 0, between(rng, 140, 220), 0, 0, 0}; break;
    default: break;
    }
    return f;
}

// Jumps, bumps, sand and water along the straights, kinds drawn in turn
// from a shuffled bag so that every kind comes round.
static void place_straights(std::mt19937& rng, const Course& c, float from, float to, bool stadium, CourseParams* p,
                            std::vector<Interval>* taken) {
    // Tabletop and double appear twice in the outdoor bag, rollers and double twice in the stadium
    // one; a stadium never gets step-ups, water or sand.
    std::vector<CourseFeatureKind> kinds =
        stadium ? std::vector<CourseFeatureKind>{FEATURE_ROLLERS, FEATURE_DOUBLE, FEATURE_WHOOPS, FEATURE_TABLETOP,
                                                 FEATURE_ROLLERS, FEATURE_DOUBLE}
                : std::vector<CourseFeatureKind>{FEATURE_TABLETOP, FEATURE_DOUBLE, FEATURE_STEP_UP, FEATURE_ROLLERS,
                                                 FEATURE_WHOOPS, FEATURE_WATER, FEATURE_SAND, FEATURE_TABLETOP,
                                                 FEATURE_DOUBLE};
    std::vector<CourseFeatureKind> bag;
    // 1 / 175: a placed jump keeps 25 ft of radius inside the 150 ft limit that trackgen_check
    // enforces.
    const float straight = 1 / (trackgen_limits().min_jump_radius + 25);
    int misses = 0;
    for (float s = from; s < to;) {
        if (bag.empty()) {
            bag = kinds;
            // A shuffle that swaps each place with one drawn from the places up to it. Kinds are
            // then taken from the back.
            for (size_t i = bag.size(); i > 1; i--) std::swap(bag[i - 1], bag[size_t(pick(rng, int(i)))]);
            // A stadium lap has room for few features: bumps come first.
            if (stadium && p->features.size() < 4)
                for (size_t i = 0; i < bag.size(); i++)
                    if (bag[i] == FEATURE_ROLLERS || bag[i] == FEATURE_WHOOPS) std::swap(bag[i], bag.back());
        }
        CourseFeature f = make_feature(rng, bag.back(), stadium);
        float len = course_feature_length(f);
        // A feature fits if it ends before `to`, keeps 45 ft from every placed one and, unless it
        // is sand, stays straight from 30 ft before it to 30 ft after.
        bool fits = s + len < to && !overlaps(*taken, s, s + len, 45) &&
                    (f.kind == FEATURE_SAND || max_curvature(c, s - 30, s + len + 30) <= straight);
        if (!fits) {
            // Try the next kind here after a few misses: a short one may fit.
            if (++misses % 3 == 0) bag.pop_back();
            s += 8;
            continue;
        }
        bag.pop_back();
        f.start_s = s;
        p->features.push_back(f);
        taken->push_back({s, s + len});
        // Gaps after a feature run 60 to 160 ft outdoors and 30 to 70 ft in a stadium.
        s += len + between(rng, stadium ? 30 : 60, stadium ? 70 : 160);
    }
}

bool trackgen_design(const TrackgenParams& params, uint32_t sub_seed, TrackDesign* d, std::string* why) {
    const bool stadium = params.style == TRACKGEN_STADIUM;
    const int size = grid_of(params);
    const float side = side_ft(size);
    const float length = params.length > 0 ? params.length : trackgen_default_length(params.style, size);
    std::mt19937 rng(sub_seed);
    *d = TrackDesign{};
    // Sizes other than 513 and 1025 all get 10; trackgen_build turns away any size but the three
    // before calling here.
    d->grid_exponent = size == 513 ? 8 : size == 1025 ? 9 : 10;
    d->spacing = 2;
    d->seed = sub_seed;
    d->gate_slots = 40;
    d->checkpoint_spacing = stadium ? 150 : 170;
    CourseParams& c = d->course;
    set_common(&c);
    if (stadium) {
        // A wider lane and a shorter pad: the field fans out of the gate
        // straight into the first turn.
        c.width = 30;
        c.start_pad_before = 20;
        c.start_pad_after = 60;
        c.start_taper = 140;
        d->land_scale = 400;
        d->land_height = 0;
        d->trees = 0;
        stadium_loop(rng, length, side, &c);
    } else {
        // Scaled by ground side: a 2049 grid (4096 ft) gets land scale 900 and 900 trees; a 1025
        // grid gets 450 and 225 trees; a 513 grid gets 400 (raised from 225) and 56 trees. Height
        // factors are 1, 0.5 and 0.35.
        d->land_scale = std::max(400.0f, 900 * side / 4096);
        d->land_height = between(rng, 20, 40) * std::max(0.35f, side / 4096);
        d->trees = int(900 * (side / 4096) * (side / 4096));
        outdoor_loop(rng, length, side, &c);
        // Two or three hills, centred within the middle 80% of the ground, radius 6 to 10% of the
        // side; the last value is 5 to 15% of that radius.
        int hills = 2 + pick(rng, 2);
        for (int h = 0; h < hills; h++) {
            float r = between(rng, 0.06f, 0.1f) * side;
            d->hills.push_back({between(rng, 0.1f, 0.9f) * side, between(rng, 0.1f, 0.9f) * side, r,
                                between(rng, 0.05f, 0.15f) * r});
        }
    }
    // The course with its shoulders must lie on the ground.
    float x0, z0, x1, z1;
    // Only control points are tested here; trackgen_check tests every built sample against its own
    // width and shoulder.
    bounds(c.control, &x0, &z0, &x1, &z1);
    // (The control polygon holds the curve; the wide start pad is checked on the built track.)
    const float reach = c.width * 0.5f + 48 + trackgen_limits().edge_margin;
    if (x0 < reach || z0 < reach || x1 > side - reach || z1 > side - reach) {
        *why = text_printf("a lap of %.0f ft does not fit on a %d grid (%.0f ft square)", length, size, side);
        return false;
    }
    // The stadium start comes from stadium_polygon and stays there.
    if (!stadium) place_start(&c);
    Course course = course_build(c);
    // Example: a 4900 ft outdoor lap gives 735 ft; a 2400 ft stadium lap gives 480 ft; always
    // between 250 and 800.
    c.finish_before_gate = std::clamp(course.length * (stadium ? 0.2f : 0.15f), 250.0f, 800.0f);
    // Features keep clear of the start pad and of the gate's run-in.
    float from = c.start_pad_after + c.start_taper + 20;
    float to = course.length - c.start_pad_before - c.start_taper - 20;
    std::vector<Interval> taken;
    // Berms go first, so straight features keep clear of them. Placement isn't in lap order, hence
    // the sort below.
    place_turns(rng, course, from, to, stadium, &c, &taken);
    place_straights(rng, course, from, to, stadium, &c, &taken);
    std::sort(c.features.begin(), c.features.end(),
              [](const CourseFeature& a, const CourseFeature& b) { return a.start_s < b.start_s; });
    return true;
}

// ---- Limits -----------------------------------------------------------------

static TrackgenCheck broken(const char* limit, std::string detail) { return {limit, std::move(detail)}; }

// Limits are tested in a fixed order and the first broken one is returned; a null limit means
// every one holds.
TrackgenCheck trackgen_check(const Track& t) {
    const TrackgenLimits lim = trackgen_limits();
    const Course& c = t.course;
    const int n = int(c.samples.size());
    if (n < 64) return broken("closed lap", text_printf("%d samples", n));
    // The lap closes on itself: the last sample is one step from the first.
    const float seam = std::hypot(c.samples[n - 1].x - c.samples[0].x, c.samples[n - 1].z - c.samples[0].z);
    if (seam > 2 * c.step) return broken("closed lap", text_printf("a gap of %.1f ft at the gate", seam));
    for (const CourseSample& s : c.samples) {
        const float reach = s.width * 0.5f + s.shoulder + lim.edge_margin;
        if (s.x < reach || s.z < reach || s.x > t.size - reach || s.z > t.size - reach)
            return broken("room on the ground", text_printf("the course comes within %.0f ft of the edge",
                                                            std::min({s.x, s.z, t.size - s.x, t.size - s.z}) - s.width * 0.5f));
    }
    const float step = 2;
    float worst_grade = 0, worst_change = 0, worst_cross = 0, previous = 0;
    // There are n + 1 probes from 0 to the full lap length inclusive. At each, the grade is the
    // ground rise over a 2 ft step of the centre line, divided by the run.
    for (int i = 0; i <= n; i++) {
        const float s = float(i) * c.length / float(n);
        float x0, z0, x1, z1;
        course_point(c, s, 0, &x0, &z0);
        course_point(c, s + step, 0, &x1, &z1);
        const float run = std::hypot(x1 - x0, z1 - z0);
        const float grade = (track_height(t, x1, z1) - track_height(t, x0, z0)) / run;
        worst_grade = std::max(worst_grade, std::fabs(grade));
        // The change is scaled to a 2 ft run: grades of 0.2 then 0.5 over 2 ft give 0.3, exactly
        // the limit.
        if (i > 0) worst_change = std::max(worst_change, std::fabs(grade - previous) * step / run);
        previous = grade;
        const CourseSample& cs = c.samples[course_index(c, s)];
        // Cross slope is taken between points 1 ft inside each edge: a 26 ft lane with ends 12 ft
        // apart in height gives 12 / 24 = 0.5.
        const float half = cs.width * 0.5f - 1;
        float lx, lz, rx, rz;
        course_point(c, s, half, &lx, &lz);
        course_point(c, s, -half, &rx, &rz);
        worst_cross = std::max(worst_cross, std::fabs(track_height(t, lx, lz) - track_height(t, rx, rz)) / (2 * half));
    }
    if (worst_grade > lim.max_grade) return broken("grade", text_printf("%.2f over %.2f", worst_grade, lim.max_grade));
    if (worst_change > lim.max_grade_change)
        return broken("change of grade", text_printf("%.2f over %.2f", worst_change, lim.max_grade_change));
    if (worst_cross > lim.max_cross_slope)
        return broken("cross slope", text_printf("%.2f over %.2f", worst_cross, lim.max_cross_slope));
    for (const CourseFeature& f : t.design->course.features) {
        if (!course_feature_is_jump(f)) continue;
        const float tightest = max_curvature(c, f.start_s, f.start_s + course_feature_length(f));
        if (tightest > 1 / lim.min_jump_radius)
            return broken("straight jumps", text_printf("the %s at %.0f ft turns on a %.0f ft radius", f.name, f.start_s,
                                                        1 / tightest));
    }
    const float clearance = course_self_clearance(c, lim.clearance_apart);
    if (clearance < lim.min_clearance)
        return broken("separation", text_printf("distant parts of the course come %.0f ft apart (at least %.0f)", clearance,
                                                lim.min_clearance));

    const TrackTiming timing = track_timing(t);
    const int gates = int(timing.checkpoints.size());
    for (int g = 0; g < gates; g++) {
        const TrackCheckpoint& cp = timing.checkpoints[g];
        const CourseSample& cs = c.samples[course_index(c, cp.s)];
        if (!track_on_course(t, cp.x, cp.z)) return broken("checkpoints", text_printf("gate %d lies off the course", g));
        if (cp.radius < cs.width * 0.5f + 4)
            return broken("checkpoints", text_printf("gate %d does not span the course", g));
        // A gate's radius plus 13 ft must stay under the clearance. Example: clearance 100 and
        // radius 90 give 103, so the gate fails.
        if (cp.radius + 13 >= clearance)
            return broken("checkpoints", text_printf("gate %d can be passed from another part of the course", g));
    }
    // The normal lap must list each gate exactly once and end on gate 0, the finish.
    if (int(timing.normal_lap.size()) != gates || timing.normal_lap.back() != 0 ||
        std::set<int>(timing.normal_lap.begin(), timing.normal_lap.end()).size() != size_t(gates))
        return broken("checkpoints", "the lap does not pass every gate once");
    // Compared from the back, the first lap must match the last gates of a normal lap, hold at
    // least three and end at the finish.
    if (timing.first_lap.size() < 3 || timing.first_lap.back() != 0 ||
        !std::equal(timing.first_lap.rbegin(), timing.first_lap.rend(), timing.normal_lap.rbegin()))
        return broken("checkpoints", "the first lap is not the tail of a lap");
    for (const TrackSlot& slot : timing.slots) {
        // The point tested with the slot lies 3 ft ahead of it along the forward direction (-sin,
        // -cos).
        if (!track_on_course(t, slot.x, slot.z) ||
            !track_on_course(t, slot.x - 3 * std::sin(slot.angle), slot.z - 3 * std::cos(slot.angle)))
            return broken("start slots", "a start slot lies off the pad");
        if (std::fabs(slot.y - timing.slots[0].y) > 0.5f) return broken("start slots", "the start pad is not level");
    }
    // A line set must be made for each of the three skills; the text is thrown away.
    for (int skill = 0; skill < 3; skill++) {
        std::string lines;
        if (!track_lines_text(t, timing, skill, &lines))
            return broken("robot lines", text_printf("no line fits a section for the %s", TRACK_LINES_FILES[skill]));
    }
    return {nullptr, ""};
}

// ---- The whole run ------------------------------------------------------------

static void say(trackgen_progress_fn progress, void* self, const std::string& line) {
    // A null progress function makes the run silent.
    if (progress) progress(self, line.c_str());
}

int trackgen_default_size(TrackgenStyle style) { return style == TRACKGEN_STADIUM ? 513 : 2049; }

bool trackgen_build(const TrackgenParams& asked, TrackgenResult* out, trackgen_progress_fn progress, void* self) {
    // A copy, so the size default fills in without touching the caller's parameters.
    TrackgenParams params = asked;
    if (params.size == 0) params.size = trackgen_default_size(params.style);
    out->folder = params.name;
    out->description = params.name;
    out->last_failure = {nullptr, ""};
    out->attempt = 0;
    out->sub_seed = params.seed;
    // Failure is reported before any attempt; out then shows attempt 0 and the seed itself as the
    // sub-seed.
    if (params.size != 513 && params.size != 1025 && params.size != 2049) {
        out->last_failure = {"room on the ground", text_printf("no grid of %d vertices a side", params.size)};
        return false;
    }
    // At least one attempt is made even when attempts is zero or negative.
    for (int attempt = 0; attempt < std::max(1, params.attempts); attempt++) {
        const uint32_t sub = trackgen_sub_seed(params.seed, attempt);
        out->attempt = attempt;
        out->sub_seed = sub;
        say(progress, self, text_printf("Designing the course (attempt %d, sub-seed %u)", attempt + 1, sub));
        std::string why;
        if (!trackgen_design(params, sub, &out->design, &why)) {
            out->last_failure = {"room on the ground", why};
            say(progress, self, "  " + why);
            continue;
        }
        // The design points into out's own strings, so it stays valid only as long as out does and
        // where it is.
        out->design.folder = out->folder.c_str();
        out->design.description = out->description.c_str();
        say(progress, self, "Building the ground");
        out->track = Track{};
        track_build(&out->track, &out->design);
        say(progress, self, "Checking the limits and laying the robot lines");
        out->last_failure = trackgen_check(out->track);
        // On failure out keeps the last attempt's design, track and broken limit.
        if (!out->last_failure.limit) return true;
        say(progress, self, text_printf("  limit '%s' broken: %s", out->last_failure.limit,
                                        out->last_failure.detail.c_str()));
    }
    return false;
}

// Counts go by name, so doubles and triples count apart. Pairs sort by name, giving text like "2
// berm, 1 double"; with no features the result is "none".
std::string trackgen_feature_summary(const TrackDesign& design) {
    std::vector<std::pair<std::string, int>> counts;
    for (const CourseFeature& f : design.course.features) {
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == f.name; });
        if (it == counts.end()) counts.push_back({f.name, 1});
        else it->second++;
    }
    std::sort(counts.begin(), counts.end());
    std::string out;
    for (const auto& [name, count] : counts) out += text_printf("%s%d %s", out.empty() ? "" : ", ", count, name.c_str());
    return out.empty() ? "none" : out;
}

// Returns the first problem found, or null when the name passes; every returned text is a string
// literal.
const char* trackgen_name_problem(const std::string& name) {
    if (name.empty()) return "the name is empty";
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return "the name must not contain '/' or '\\'";
    if (name.find("..") != std::string::npos) return "the name must not contain '..'";
    // A name of "." or ".." is already refused by this test or the one above.
    if (name[0] == '.' || name[0] == '-') return "the name must not start with '.' or '-'";
    if (name.size() > 64) return "the name is longer than 64 characters";
    for (char ch : name)
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
              ch == '_' || ch == '.'))
            return "the name may hold only letters, digits, '-', '_' and '.'";
    // The game finds data names without regard to case: a track of the same
    // name at home would hide a shipped one.
    for (const TrackDesign* d : {&rabbithill_design(), &compact_design()})
        if (strcasecmp(name.c_str(), d->folder) == 0) return "the name is taken by a track the game ships";
    // Reached only when the name passes every test above.
    return nullptr;
}
