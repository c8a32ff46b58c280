#include "tools/content/lines.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "sim/robot_lines.h"

const float LINE_SKILL_PACE[3] = {0.8f, 0.9f, 1.0f};
const char* const TRACK_LINES_FILES[3] = {"lines_novice", "lines_amateur", "lines_expert"};

static constexpr float FASTEST = 45;        // ft/s on the straights
static constexpr float SIDE_GRIP = 13;      // ft/s^2 sideways in bends (about 0.4 g)
static constexpr float BRAKING = 12;        // ft/s^2
static constexpr float DRIVE = 9;           // ft/s^2
static constexpr float FRAME_HEIGHT = 2.5f; // ft above the ground
static constexpr float LEAVING_GATE = 10;   // ft/s: the slowest speed of a line, also off the gate
static constexpr float OFFSETS[] = {-9, -6, -3, 0, 3, 6, 9};  // ft left of the centre line
static constexpr int OFFSET_COUNT = (int)(sizeof OFFSETS / sizeof OFFSETS[0]);

namespace {

// The course as a function of unwrapped arc length, interpolated between samples.
struct Along {
    const Track& track;
    float length;
    void sample(float s, float d, float* x, float* z, float* curvature) const {
        const Course& c = track.course;
        const int n = (int)c.samples.size();
        float u = fmodf(s, length);
        if (u < 0) u += length;
        const float f = u / c.step;
        const int i = (int)f;
        const float w = f - (float)i;
        const CourseSample& a = c.samples[i % n];
        const CourseSample& b = c.samples[(i + 1) % n];
        const float ax = a.x + a.tz * d, az = a.z - a.tx * d, bx = b.x + b.tz * d, bz = b.z - b.tx * d;
        *x = ax + (bx - ax) * w;
        *z = az + (bz - az) * w;
        // Curvature of the offset line: the centre's over (1 - curvature x offset).
        const float k = a.curvature + (b.curvature - a.curvature) * w;
        const float q = 1 - k * d;
        *curvature = fabsf(q) > 0.05f ? k / q : k / 0.05f;
    }
    float ground(float s, float d) const {
        float x, z, k;
        sample(s, d, &x, &z, &k);
        return track_height(track, x, z);
    }
};

// Unwrapped arc lengths of the counted lap steps 0..count-1.
std::vector<float> step_positions(const Track& t, const TrackTiming& timing, int count) {
    const float length = t.course.length;
    std::vector<float> s;
    float last = -3;
    const int first = (int)timing.first_lap.size(), lap = (int)timing.normal_lap.size();
    for (int k = 0; k < count; k++) {
        const int g = k < first ? timing.first_lap[k] : timing.normal_lap[(k - first) % lap];
        float at = timing.checkpoints[g].s;
        while (at <= last) at += length;
        while (at - length > last) at -= length;
        s.push_back(at);
        last = at;
    }
    return s;
}

// Speed profile (ft/s) every foot from `from` over `count` feet at offset d,
// standing at the start when `from_rest`.
std::vector<float> speed_profile(const Along& along, float from, int count, float d, bool from_rest, float pace) {
    std::vector<float> v(count);
    for (int i = 0; i < count; i++) {
        float x, z, k;
        along.sample(from + (float)i, d, &x, &z, &k);
        v[i] = FASTEST;
        if (fabsf(k) > 1e-5f) v[i] = std::min(v[i], sqrtf(SIDE_GRIP / fabsf(k)));
    }
    if (from_rest) v[0] = 0;
    for (int i = 1; i < count; i++) v[i] = std::min(v[i], sqrtf(v[i - 1] * v[i - 1] + 2 * DRIVE));
    for (int i = count - 2; i >= 0; i--) v[i] = std::min(v[i], sqrtf(v[i + 1] * v[i + 1] + 2 * BRAKING));
    // A robot whose target were near 0 at the gate would stand there braking.
    for (float& x : v) x = std::max(x * pace, LEAVING_GATE);
    return v;
}

// One candidate from arc length s0 (time t0 = 0) past the middle s1 to the
// end s2, at offset d (from `d_start` at s0 for the start's row).
bool make_candidate(const Along& along, const std::vector<float>& profile, float profile_from, float s0, float s1,
                    float s2, float d, float d_start, float blend, LineCandidate* out) {
    line_candidate_clear(out);
    float s = s0, vy = 0, y = 0;
    bool air = false;
    int tick = 0, middle = -1;
    auto offset_at = [&](float at) {
        const float f = blend > 0 ? std::clamp((at - s0) / blend, 0.0f, 1.0f) : 1;
        const float smooth = f * f * (3 - 2 * f);
        return d_start + (d - d_start) * smooth;
    };
    auto speed_at = [&](float at) {
        const int i = std::clamp((int)(at - profile_from), 0, (int)profile.size() - 1);
        return profile[i];
    };
    for (; s < s2 && tick < 64 * 1024; tick++) {
        const float dd = offset_at(s), v = speed_at(s);
        const float h = along.ground(s, dd);
        if (tick % LINE_SAMPLE_TICKS == 0) {
            float x, z, k;
            along.sample(s, dd, &x, &z, &k);
            const float height = air ? std::max(y, h) : h;
            const float lean = atanf(v * v * k / 32);
            out->points.push_back(LinePoint{x, height + FRAME_HEIGHT, z, air ? -std::max(v, 0.5f) : v, lean});
        }
        if (middle < 0 && s >= s1) middle = tick;
        const float step = std::max(v, 2.0f) / 128;
        // Leaving the ground where it falls away faster than the bike can follow.
        if (!air) {
            const float h1 = along.ground(s + 2, dd), h0 = along.ground(s - 2, dd);
            const float bend = (h1 - 2 * h + h0) / 4;
            if (bend * v * v < -32 && v > 15) {
                air = true;
                y = h;
                vy = v * (h1 - h0) / 4;
            }
        } else {
            vy -= 32.0f / 128;
            y += vy / 128;
            if (y <= along.ground(s + step, dd)) air = false;
        }
        s += step;
    }
    if (middle < 0 || out->points.size() < 3) return false;
    out->time_middle = middle;
    out->time_end = tick;
    return true;
}

}  // namespace

bool track_lines_text(const Track& t, const TrackTiming& timing, int skill, std::string* out) {
    const int first = (int)timing.first_lap.size(), lap = (int)timing.normal_lap.size();
    LineDatabase db;
    lines_init(&db, first, lap);
    const Along along{t, t.course.length};
    const std::vector<float> steps = step_positions(t, timing, first + lap + 1);
    const float pace = LINE_SKILL_PACE[std::clamp(skill, 0, 2)];
    // The start's spread: the slots' lateral extent at the gate.
    const CourseParams& cp = t.design->course;
    const float slot_spread = std::min(3.0f, (cp.start_width - 8) / (float)t.design->gate_slots);
    const float half_span = slot_spread * (float)(t.design->gate_slots - 1) * 0.5f;
    for (int i = 0; i < first + lap; i++) {
        const float s0 = i == 0 ? -3 : steps[i - 1], s1 = steps[i], s2 = steps[i + 1];
        const float from = s0 - 400;
        const int count = (int)(s2 - from) + 2;
        int slot = 0;
        for (int o = 0; o < OFFSET_COUNT; o++) {
            const float d = OFFSETS[o];
            // The first row leaves the pad from points spread across the slots.
            const float d_start = i == 0 ? -half_span + 2 * half_span * (float)o / (OFFSET_COUNT - 1) : d;
            const float blend = i == 0 ? cp.start_pad_after + cp.start_taper * 0.5f : 0;
            std::vector<float> profile = speed_profile(along, from, count, d, false, pace);
            if (i == 0) profile = speed_profile(along, s0, (int)(s2 - s0) + 2, d, true, pace);
            LineCandidate c;
            if (!make_candidate(along, profile, i == 0 ? s0 : from, s0, s1, s2, d, d_start, blend, &c)) continue;
            c.id = db.next_id++;
            db.rows[i].candidate[slot++] = std::move(c);
        }
        if (slot == 0) {
            fprintf(stderr, "No robot line fits row %d of '%s'\n", i, t.design->folder);
            return false;
        }
    }
    *out = lines_write(&db);
    return true;
}
