/*
 * Builds every per-track content file from a generated Track: timing gates, ground tiles,
 * lighting, billboards, statues, flaggers, cameras, decals and the overview map. Positions are
 * taken along the course by arc length plus a sideways offset, through `at` and `point`.
 * `track_timing` runs once per track, and its checkpoint numbering is shared by the gates file,
 * the racing lines, the flaggers and the cameras, so their gate indices agree. Trees come from a
 * generator seeded by the design, so `billboards_text` and `track_map_with_objects` each recompute
 * the same set. `track_files` adds the files in a fixed order and ends the process if racing lines
 * cannot be made for any skill.
 */
#include "tools/content/track_files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "tools/content/draw.h"
#include "tools/content/image.h"
#include "tools/content/lines.h"

// Uniform in [0, 1) from MT19937's 32-bit output, the same on every library
// (the standard distributions are not).
static float uniform(std::mt19937& rng) { return float(rng() >> 8) * (1.0f / 16777216.0f); }

// Yaw of a sample's direction of travel: 0 when the tangent points along -z and pi/2 when it
// points along -x. Gate slots and statues use it to face along the course.
static float heading_angle(const CourseSample& c) { return std::atan2(-c.tx, -c.tz); }

// Sample at arc length s of the course.
static const CourseSample& at(const Track& t, float s) { return t.course.samples[course_index(t.course, s)]; }

// Every placement below goes through this: arc length s, then d feet sideways from the centre
// line.
static void point(const Track& t, float s, float d, float* x, float* z) { course_point(t.course, s, d, x, z); }

TrackTiming track_timing(const Track& t) {
    const Course& c = t.course;
    TrackTiming timing;
    int slots = t.design->gate_slots;
    // The slots stand across the course at arc length -3, just behind s = 0.
    const CourseSample& gate = at(t, -3);
    // Slots are at most 3 ft apart, and closer if the gate is narrow, with 4 ft kept clear at each
    // edge. For example, 4 slots on a 20 ft course give min(3, 12 / 4) = 3.
    float spread = std::min(3.0f, (gate.width - 8) / float(slots));
    for (int j = 0; j < slots; j++) {
        TrackSlot slot;
        // The offsets are centred on the middle of the course: 4 slots at spread 3 give -4.5,
        // -1.5, 1.5 and 4.5.
        float d = (float(j) - float(slots - 1) * 0.5f) * spread;
        point(t, -3, d, &slot.x, &slot.z);
        slot.y = track_height(t, slot.x, slot.z);
        slot.angle = heading_angle(gate);
        timing.slots.push_back(slot);
    }
    // Checkpoints at equal spacing from the finish line round the lap.
    int count = std::max(4, int(std::lround(c.length / t.design->checkpoint_spacing)));
    // The count is at least 4. For example, a 2000 ft lap with 300 ft spacing gives round(6.67) =
    // 7 checkpoints, 285.7 ft apart.
    float spacing = c.length / float(count);
    for (int g = 0; g < count; g++) {
        // Checkpoint 0 lies on the finish line, and the later ones wrap past the lap's end. With
        // finish_s 1500 in the example, g1 is at 1785.7 and g2 wraps to 71.4.
        float s = std::fmod(c.finish_s + float(g) * spacing, c.length);
        const CourseSample& cs = at(t, s);
        TrackCheckpoint cp;
        cp.s = s;
        // The sphere reaches 8 ft beyond each course edge.
        cp.radius = cs.width * 0.5f + 8;
        cp.x = cs.x;
        cp.z = cs.z;
        cp.y = track_height(t, cs.x, cs.z);
        cp.dx = cs.tx;
        cp.dz = cs.tz;
        timing.checkpoints.push_back(cp);
    }
    // Normal lap: every gate after the finish line, ending on it. First lap:
    // the gates between the start (clear of the gate pad) and the finish line.
    for (int g = 1; g < count; g++) timing.normal_lap.push_back(g);
    timing.normal_lap.push_back(0);
    const float clear_of_gate = 20;
    for (int g = 1; g < count; g++) {
        float s = timing.checkpoints[g].s;
        // Only checkpoints strictly between the start pad and the finish line count on the first
        // lap. In the example, g2 to g6 (71.4 to 1214.3) qualify, and g1 at 1785.7 does not.
        if (s > clear_of_gate && s < c.finish_s) timing.first_lap.push_back(g);
    }
    // The first lap lists its checkpoints in driving order, by arc length rather than by index.
    std::sort(timing.first_lap.begin(), timing.first_lap.end(),
              [&](int a, int b) { return timing.checkpoints[a].s < timing.checkpoints[b].s; });
    // Like the normal lap, the first lap ends on the finish line.
    timing.first_lap.push_back(0);
    return timing;
}

static std::string timing_gates_text(const TrackTiming& timing) {
    std::string out = "startinggate:\n";
    // A slot's y is its gate's height above the ground: the gate stands on it.
    for (const TrackSlot& s : timing.slots) out += text_printf("[%f %f %f] %f\n", s.x, 0.0, s.z, s.angle);
    out += "checkpoints:\n";
    // Each checkpoint's direction is the course tangent with y set to 0, so it is horizontal.
    for (const TrackCheckpoint& c : timing.checkpoints)
        out += text_printf("%f [%f %f %f] [%f %f %f]\n", c.radius, c.x, c.y, c.z, c.dx, 0.0, c.dz);
    out += "firstlap:\n";
    for (int g : timing.first_lap) out += text_printf("%d ", g);
    out += "\nnormallap:\n";
    for (int g : timing.normal_lap) out += text_printf("%d ", g);
    out += "\n";
    return out;
}

// These are the fourteen 4-digit binary patterns other than all zeros and all ones. Each names a
// dirt-grass transition tile and its texture.
static const char* const TRANSITION_MASKS[] = {"0001", "0010", "0011", "0100", "0101", "0110", "0111",
                                               "1000", "1001", "1010", "1011", "1100", "1101", "1110"};

static std::string tileinfo_text() {
    // Friction points are (coefficient, slip speed in ft/s): grip builds to a
    // peak at a few ft/s of slip and falls away as the tire slides.
    std::string dirt_like =
        "erode_limit 0 1 1\n"
        "erode_limit 0.5 0.6 0.7\n"
        "erode_limit 1.25 0 0.2\n";
    // The tiles are written in this order: hard-pack dirt, loam, sand, grass, water, then the
    // transitions. Hard-pack dirt, loam and the transitions share the dirt_like erosion limits.
    std::string out;
    out += "name hard-pack dirt\ntexture @ground/dirt.png\n"
           "friction 0.85 1\nfriction 1.05 4\nfriction 0.95 10\nfriction 0.8 25\nfriction 0.7 60\n"
           "slip_function 0\n"
           "roll_resist 4 12 1\nroll_resist 5 15 60\n"
           "roost count=6 size=0.2 grow=3 r=170 g=140 b=105 fade_a=-300\n"
           "erode_depth 0.4\nerode_inner_depth 0.06\n" + dirt_like + "addtile\n\n";
    out += "name loam\ntexture @ground/loam.png\n"
           "friction 0.9 1.5\nfriction 1.15 5\nfriction 1.05 12\nfriction 0.9 30\nfriction 0.8 60\n"
           "slip_function 0\n"
           "roll_resist 6 18 1\nroll_resist 8 24 60\n"
           "roost count=12 size=0.25 r=120 g=90 b=65\n"
           "roost count=3 size=0.6 grow=1 vscale=0.8 r=95 g=70 b=50 fade_a=-128\n"
           "erode_depth 1\nerode_inner_depth 0.125\n" + dirt_like + "addtile\n\n";
    out += "name sand\ntexture @ground/sand.png\n"
           "friction 0.6 2\nfriction 0.8 8\nfriction 0.75 20\nfriction 0.65 50\n"
           "slip_function 0\n"
           "roll_resist 15 45 1\nroll_resist 20 60 60\n"
           "roost count=20 size=0.3 grow=5 drag=0.8 r=225 g=200 b=150 fade_a=-200\n"
           "erode_depth 1.5\nerode_radius 5\nerode_displacement 3\nerode_inner_depth 0.2\n"
           "erode_limit 0 1 1\nerode_limit 1 0.7 0.8\nerode_limit 2 0 0.2\n"
           "addtile\n\n";
    out += "name grass\ntexture @ground/grass.png\n"
           "friction 0.7 1\nfriction 0.8 3\nfriction 0.6 10\nfriction 0.5 30\n"
           "slip_function 0\n"
           "roll_resist 5 15 1\nroll_resist 6 18 60\n"
           "roost count=4 size=0.2 r=80 g=120 b=50\n"
           "erode_depth 0.3\nerode_inner_depth 0.04\n"
           "erode_limit 0 1 1\nerode_limit 0.3 0.3 0.3\nerode_limit 0.6 0 0\n"
           "addtile\n\n";
    out += "name water\ntexture @ground/water.png\n"
           "friction 0.45 1\nfriction 0.55 4\nfriction 0.4 15\n"
           "slip_function 0\n"
           "roll_resist 30 80 1\nroll_resist 45 120 60\n"
           "roost splash=1 count=14 size=0.35 grow=6 drag=0.6 slip_threshold=0 r=200 g=210 b=220 a=190 fade_a=-300\n"
           "erode_depth 0\nerode_inner_depth 0\n"
           "addtile\n\n";
    // Transition tiles carry no slip_function line and are separated by a single newline.
    for (const char* mask : TRANSITION_MASKS) {
        out += text_printf("name dirt-grass-%s\ntexture @ground/dirt-grass-%s.png\n", mask, mask);
        out += "friction 0.8 1\nfriction 0.95 4\nfriction 0.8 12\nfriction 0.65 40\n"
               "roll_resist 5 15 1\nroll_resist 6 18 60\n"
               "roost count=5 size=0.2 r=130 g=115 b=75\n"
               "erode_depth 0.35\nerode_inner_depth 0.05\n" + dirt_like + "addtile\n";
    }
    return out;
}

// Only the sun direction, sun colour and ambient colour come from the track's lighting; everything
// else is fixed text.
static std::string lighting_text(const TerrainLighting& l) {
    std::string out;
    out += text_printf("sun_vector [ %f %f %f ]\n", l.sun[0], l.sun[1], l.sun[2]);
    out += text_printf("sun_color [ %f %f %f ]\n", l.diffuse[0], l.diffuse[1], l.diffuse[2]);
    out += text_printf("ambient [ %f %f %f ]\n", l.ambient[0], l.ambient[1], l.ambient[2]);
    out += "global_ambient [ 0.25 0.25 0.28 ]\n"
           "sky_n @sky-n.ppm\nsky_e @sky-e.ppm\nsky_s @sky-s.ppm\nsky_w @sky-w.ppm\n"
           "sky_u @sky-u.ppm\nsky_env @sky-env.ppm\n"
           "fog [ 0.74 0.80 0.88 ] 0.00028\n"
           "near_plane 0.25\nfar_plane 6000\n"
           "dynamic_lighting 0\n";
    // One lens flare in the sun's direction: a glow on the sun, rings and
    // discs along the line through the middle of the screen. An element's
    // pair (a, b) places it at b times the sun's screen point plus a times
    // that point turned a quarter turn clockwise.
    out += "flare_element [ 0 1 ] [ 1 0.95 0.8 ] 0.35 @flare/glow.png\n"
           "flare_element [ 0 0.6 ] [ 0.5 0.6 0.9 ] 0.08 @flare/disc.png\n"
           "flare_element [ 0 0.2 ] [ 0.6 0.9 0.6 ] 0.05 @flare/ring.png\n"
           "flare_element [ 0 -0.3 ] [ 0.9 0.6 0.4 ] 0.12 @flare/ring.png\n"
           "flare_element [ 0 -0.7 ] [ 0.5 0.5 1 ] 0.06 @flare/disc.png\n";
    // The flare follows the sun: its vector repeats sun_vector.
    out += text_printf("flare_vector [ %f %f %f ]\n", l.sun[0], l.sun[1], l.sun[2]);
    return out;
}

// Distance from vertex (x, z) to the course edge, large far away.
static float off_course(const Track& t, float x, float z) {
    // The nearest grid vertex is found by rounding, and points outside the grid are clamped to its
    // edge.
    int i = std::clamp(int(std::lround(x / t.spacing)), 0, t.dim - 1);
    int k = std::clamp(int(std::lround(z / t.spacing)), 0, t.dim - 1);
    size_t v = size_t(k) * t.dim + i;
    int s = t.near_sample[v];
    // A vertex with no nearest course sample counts as far from the course.
    if (s < 0) return 1e9f;
    // The result is negative on the course. For example, lateral 30 on a 20 ft wide course gives
    // 30 - 10 = 20 ft outside the edge.
    return std::fabs(t.lateral[v]) - t.course.samples[s].width * 0.5f;
}

std::vector<TrackTree> track_trees(const Track& t) {
    // The generator is seeded from the design, so every call returns the same trees. The
    // billboards and the map both depend on this to agree.
    std::mt19937 rng(t.design->seed ^ 0x7EE5u);
    std::vector<TrackTree> trees;
    // Attempts stop at 20 per wanted tree, so sparse woods can yield fewer trees than asked for.
    for (int attempt = 0; int(trees.size()) < t.design->trees && attempt < t.design->trees * 20; attempt++) {
        float margin = t.size * 0.02f;
        float x = margin + uniform(rng) * (t.size - 2 * margin);
        float z = margin + uniform(rng) * (t.size - 2 * margin);
        // All five random draws happen before any rejection. Each attempt therefore uses the same
        // stretch of the sequence whether or not it keeps its tree.
        float kind_roll = uniform(rng), scale = 0.7f + 0.6f * uniform(rng), tint_roll = uniform(rng);
        // Trees are kept at least 45 ft from the course edge.
        if (off_course(t, x, z) < 45) continue;
        // Woods gather in clumps: keep a tree where a slow wave pattern is high.
        float clump = std::sin(x * 0.006f + 1.3f) * std::sin(z * 0.0045f + 0.4f) + 0.55f * std::sin(x * 0.017f - z * 0.011f);
        if (clump < 0.15f) continue;
        // About 45% of trees are kind 0, 40% kind 1 and 15% kind 2. The tint is 0 to 3.
        trees.push_back({x, z, kind_roll < 0.45f ? 0 : kind_roll < 0.85f ? 1 : 2, scale, int(tint_roll * 4) & 3});
    }
    return trees;
}

static std::string billboards_text(const Track& t) {
    std::string out;
    static const char* const kinds[] = {"@objects/tree-pine.png", "@objects/tree-oak.png", "@objects/bush.png"};
    // The sizes, aspects and kinds tables are indexed by tree kind.
    static const float sizes[] = {38, 30, 6};
    static const float aspects[] = {0.5f, 1.0f, 2.0f};  // the sprites' width / height
    static const char* const tints[] = {"", "#e0ecd0#", "#f4f0c8#", "#c8dcc0#"};
    for (const TrackTree& tree : track_trees(t))
        out += text_printf("[%f %f %f] %f %f %s%s\n", tree.x, -0.3, tree.z, sizes[tree.kind] * tree.scale,
                           aspects[tree.kind], tints[tree.tint], kinds[tree.kind]);
    // Banners along the start straight, outside the pad.
    for (float s = 10; s < 240; s += 45) {
        // Banners sit at s = 10, 55, ... 235, one on each side 6 ft outside the edge, making 12
        // banners.
        for (int side = -1; side <= 1; side += 2) {
            const CourseSample& c = at(t, s);
            float x, z;
            point(t, s, float(side) * (c.width * 0.5f + 6), &x, &z);
            out += text_printf("[%f %f %f] %f %f %s\n", x, 0.5, z, 3.0, 4.0, "@objects/banner.png");
        }
    }
    return out;
}

// Hay bales and tuff blocks on the inside of every sharp turn, at its apex.
static std::string statues_text(const Track& t) {
    const Course& c = t.course;
    int n = int(c.samples.size());
    std::string out;
    int turn = 0;
    for (int i = 0; i < n; i++) {
        float k = std::fabs(c.samples[i].curvature);
        // Only turns tighter than a 150 ft radius are considered.
        if (k < 1.0f / 150) continue;
        bool apex = true;
        // A sample is an apex if no sample within 60 on either side (wrapping round the lap)
        // curves more. Equal curvature does not disqualify it, so a flat peak can give several
        // apexes.
        for (int j = -60; j <= 60 && apex; j++)
            if (std::fabs(c.samples[(i + j + n) % n].curvature) > k) apex = false;
        // Samples wider than the design width plus 1 ft are skipped.
        if (!apex || c.samples[i].width > t.design->course.width + 1) continue;
        const CourseSample& cs = c.samples[i];
        float side = cs.curvature > 0 ? 1.0f : -1.0f;  // inside of the turn
        // Accepted turns alternate between hay bales and tuff blocks, starting with bales.
        bool bales = (turn++ % 2) == 0;
        for (int b = -2; b <= 2; b++) {
            // Five objects are centred on the apex, 5 ft apart for bales and 3.5 ft apart for tuff
            // blocks, each 2.5 ft inside the turn's edge.
            float s = float(i) * c.step + float(b) * (bales ? 5.0f : 3.5f);
            float x, z;
            point(t, s, side * (cs.width * 0.5f + 2.5f), &x, &z);
            float angle = heading_angle(at(t, s));
            if (bales)
                out += text_printf("[%f %f %f] %f %s %s %s\n", x, 0.0, z, angle,
                                   "@objects/haybale.jm", "@objects/haybale.ppm", "@objects/haybale.shp");
            else
                out += text_printf("[%f %f %f] %f %s %s %s\n", x, 0.0, z, angle,
                                   "@objects/tuffblock.jm", "@objects/tuffblock.ppm", "@objects/tuffblock.shp");
        }
    }
    return out;
}

// Nearest checkpoint at or before arc length s.
static int gate_before(const TrackTiming& timing, const Course& c, float s) {
    int best = 0;
    float best_gap = 1e30f;
    for (size_t g = 0; g < timing.checkpoints.size(); g++) {
        // Adding 2L keeps fmod's argument positive, so the gap is the distance back to the
        // checkpoint round the lap. With L = 2000 and s = 100, the checkpoint at 71.4 gives 28.6
        // and the one at 1785.7 gives 314.3, so 71.4 wins.
        float gap = std::fmod(s - timing.checkpoints[g].s + 2 * c.length, c.length);
        if (gap < best_gap) best_gap = gap, best = int(g);
    }
    return best;
}

static std::string flaggers_text(const Track& t, const TrackTiming& timing) {
    const Course& c = t.course;
    std::string out;
    // The starter stands before the middle of the gate, then walks off the pad.
    const CourseSample& pad = at(t, 12);
    float x0, z0, x1, z1;
    point(t, 12, 0, &x0, &z0);
    // The starter's walk ends 6 ft outside the positive-side edge at the same arc length.
    point(t, 12, pad.width * 0.5f + 6, &x1, &z1);
    out += text_printf("[%f %f %f] [%f %f %f] %f %f %f\n", x0, 0.0, z0, x1, 0.0, z1, 6.0, 0.5, 4.0);
    out += "@flaggers/starter-1.png @flaggers/starter-2.png @flaggers/starter-3.png "
           "@flaggers/starter-4.png @flaggers/starter-5.png\n";
    // The lap board beside the finish line.
    const CourseSample& fin = at(t, c.finish_s);
    float bx, bz;
    // The lap board stands on the opposite side from the starter's exit, 8 ft out.
    point(t, c.finish_s, -(fin.width * 0.5f + 8), &bx, &bz);
    out += text_printf("[%f %f %f] %f %f\n", bx, 0.0, bz, 6.5, 0.5);
    out += "@flaggers/lapboard-1.png @flaggers/lapboard-2.png @flaggers/lapboard-3.png @flaggers/lapboard-4.png\n";
    // A course flagger at the landing of every jump, watching the gates around it.
    int side = 1;
    for (const CourseFeature& f : t.design->course.features) {
        // Water features get no flagger, even though they count as jumps.
        if (!course_feature_is_jump(f) || f.kind == FEATURE_WATER) continue;
        float s = f.start_s + 40;
        const CourseSample& cs = at(t, s);
        float x, z;
        // Successive flaggers alternate sides, 7 ft outside the edge.
        point(t, s, float(side) * (cs.width * 0.5f + 7), &x, &z);
        side = -side;
        int g = gate_before(timing, c, s);
        int count = int(timing.checkpoints.size());
        // The indices are taken modulo the checkpoint count, so checkpoint 0's previous gate is
        // the last one.
        int next = (g + 1) % count, prev = (g + count - 1) % count;
        out += text_printf("[%f %f %f] %f %f %d %d %d %d\n", x, 0.0, z, 6.0, 0.5, prev, g, next, g);
        out += "@flaggers/flagger-1.png @flaggers/flagger-2.png\n";
    }
    return out;
}

static std::string cameras_text(const Track& t, const TrackTiming& timing) {
    std::string out = "# Television cameras: each \"gate\" line names the checkpoints shown by the next camera.\n";
    int count = int(timing.checkpoints.size());
    int side = 1;
    // One camera covers each run of three checkpoints. With 7 checkpoints the groups are {0,1,2},
    // {3,4,5} and {6}.
    for (int g = 0; g < count; g += 3) {
        // The camera is aimed from the group's middle checkpoint. For the last short group it
        // wraps, so {6} uses checkpoint 0.
        const TrackCheckpoint& cp = timing.checkpoints[(g + 1) % count];
        const CourseSample& cs = at(t, cp.s);
        float x, z;
        // Cameras stand 30 ft outside alternate edges, at height 14.
        point(t, cp.s, float(side) * (cs.width * 0.5f + 30), &x, &z);
        side = -side;
        out += "gate";
        for (int k = g; k < std::min(g + 3, count); k++) out += text_printf(" %d", k);
        out += "\n";
        out += text_printf("fov %d\nautofovsize %d\naddcamera %f %f %f\n", 60, 40, x, 14.0, z);
    }
    return out;
}

std::vector<TrackDecal> track_decals(const Track& t) {
    const Course& c = t.course;
    std::vector<TrackDecal> out;
    // The decal size is its width along the course, and length / size is its aspect across the
    // course.
    auto across = [&](float s, float size, float length, const char* texture) {
        const CourseSample& cs = at(t, s);
        // The decal's length runs along (cos a, -sin a): across the course.
        out.push_back({cs.x, cs.z, std::atan2(cs.tx, cs.tz), size, length / size, texture});
    };
    // The start pad decal stops 3 ft short of each edge.
    across(-9, 12, at(t, -9).width - 6, "@decals/startpad.png");
    across(c.finish_s, 3, at(t, c.finish_s).width, "@decals/finish.png");
    // Worn lines through the first turn, lengthwise.
    const CourseFeature* berm = nullptr;
    // Only the first berm in the design gets ruts.
    for (const CourseFeature& f : t.design->course.features)
        if (f.kind == FEATURE_BERM && !berm) berm = &f;
    for (int i = 0; berm && i < 3; i++) {
        const CourseSample& cs = at(t, berm->start_s + 30 + float(i) * 50);
        // The rut decals are at berm start + 30, 80 and 130 ft. With angle atan2(-tz, tx), their
        // length runs along the tangent.
        out.push_back({cs.x, cs.z, std::atan2(-cs.tz, cs.tx), 8, 4, "@decals/ruts.png"});
    }
    return out;
}

ContentFiles track_files(const Track& t) {
    ContentFiles files;
    TerrainLighting light = track_light();
    content_add(&files, "desc", std::string(t.design->description) + "\n");
    content_add(&files, "shadows.pgm", pgm_encode(track_shadows_image(t)));
    content_add(&files, "tileinfo", tileinfo_text());
    content_add(&files, "lighting", lighting_text(light));
    TrackTiming timing = track_timing(t);
    content_add(&files, "timing_gates", timing_gates_text(timing));
    for (int skill = 0; skill < 3; skill++) {
        std::string lines;
        // Any skill failing ends the whole run with status 1, before the remaining files are
        // added.
        if (!track_lines_text(t, timing, skill, &lines)) exit(1);  // a track without lines for every row
        content_add(&files, TRACK_LINES_FILES[skill], lines);
    }
    content_add(&files, "billboards", billboards_text(t));
    content_add(&files, "statues", statues_text(t));
    content_add(&files, "flaggers", flaggers_text(t, timing));
    content_add(&files, "cameras", cameras_text(t, timing));
    // The map covers the whole terrain, from 0 to size on both axes, at 512 by 512 pixels.
    content_add(&files, "map.png", png_encode(track_map_with_objects(t, 0, 0, t.size, t.size, 512, 512)));
    const std::string script = track_script_text(t.design->folder);
    if (!script.empty()) content_add(&files, "nofrills.js", script);
    return files;
}

ContentImage track_map_with_objects(const Track& t, float x0, float z0, float x1, float z1, int width, int height) {
    ContentImage im = track_map_region(t, x0, z0, x1, z1, width, height);
    // sx and sz are pixels per foot on each axis.
    float sx = float(width) / (x1 - x0), sz = float(height) / (z1 - z0);
    for (const TrackTree& tree : track_trees(t)) {
        // Bushes are drawn 4 ft and trees 9 ft across, scaled, with at least 1.2 px. At 0.25
        // px/ft, a tree of scale 1 gets 2.25 px.
        float r = std::max(1.2f, (tree.kind == 2 ? 4.0f : 9.0f) * tree.scale * sx);
        draw_disc(&im, (tree.x - x0) * sx, (tree.z - z0) * sz, r, {0.12f, 0.26f, 0.10f}, 0.85f);
    }
    auto line_across = [&](float s, Rgb colour) {
        const CourseSample& cs = at(t, s);
        float half = cs.width * 0.5f + 4;
        // The ends lie along (tz, -tx), perpendicular to the tangent, 4 ft past each edge.
        float ax = cs.x + cs.tz * half, az = cs.z - cs.tx * half, bx = cs.x - cs.tz * half, bz = cs.z + cs.tx * half;
        draw_line(&im, (ax - x0) * sx, (az - z0) * sz, (bx - x0) * sx, (bz - z0) * sz, std::max(2.0f, 3 * sx), colour);
    };
    // The start line is white at s = 0 and the finish line is black at finish_s.
    line_across(0, {0.95f, 0.95f, 0.95f});
    line_across(t.course.finish_s, {0.1f, 0.1f, 0.1f});
    return im;
}
