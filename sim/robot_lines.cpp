/*
 * Keeps the robot riders' line database: it sizes rows, maps race sections to rows, costs
 * candidates, reads and writes the "ct03" text form, learns new lines, plans cheapest chains per
 * skill and picks a robot's next candidate. Learning runs from line_learner_tick, which samples
 * into two parity buffers, to line_learner_gate, which hands a closed buffer to lines_learn, which
 * asks lines_eviction_slot which slot to overwrite. Planning and picking share cheapest_chains,
 * built backwards from line_skill_cost and lines_can_follow. lines_plan fills db->plan, which
 * lines_pick_terms reads to bias scores. lines_init must run first, because it sizes the rows and,
 * through lines_clear, the plan vectors.
 */
#include "sim/robot_lines.h"

#include <ctype.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <array>

#include "platform/log.h"

static constexpr int FAILURE_COST = 640;      // ticks: 5 s
// So far below any tick that now - last_picked always exceeds the 3 s recency window of
// lines_pick, so a never-picked candidate gets full recency.
static constexpr int NEVER_PICKED = -1000000000;
// Larger than any chain sum: each skill cost is at most LINE_NEVER, and there are at most
// LINE_MAX_ROWS rows.
static constexpr double NO_CHAIN = 1e30;

void line_candidate_clear(LineCandidate* c) {
    c->points.clear();
    c->time_middle = c->time_end = LINE_NEVER;
    c->samples = 0;
    c->best_middle = c->best_end = LINE_NEVER;
    c->total_middle = c->total_end = 0;
    c->failures = 0;
    c->last_picked = NEVER_PICKED;
    c->id = 0;
}

void lines_init(LineDatabase* db, int first_rows, int lap_rows) {
    // The lap rows get only what the first rows leave, so the sum never passes LINE_MAX_ROWS; for
    // example 4000 first rows and 200 lap rows become 4000 and 96.
    first_rows = std::clamp(first_rows, 0, (int)LINE_MAX_ROWS);
    lap_rows = std::clamp(lap_rows, 0, (int)LINE_MAX_ROWS - first_rows);
    db->first_rows = first_rows;
    db->lap_rows = lap_rows;
    db->rows.assign(first_rows + lap_rows, LineRow{});
    // Ids start at 1 because 0 marks "no candidate" in the plan.
    db->next_id = 1;
    // Besides freeing every slot, this sizes each skill's plan to the new row count.
    lines_clear(db);
}

void lines_clear(LineDatabase* db) {
    for (LineRow& row : db->rows)
        for (LineCandidate& c : row.candidate) line_candidate_clear(&c);
    for (std::vector<int>& p : db->plan) p.assign(db->rows.size(), 0);
}

// Sections of the first lap map one to one, and later sections cycle through the lap rows. With 3
// first rows and 4 lap rows, section 9 gives row 3 + (6 % 4) = 5. Without lap rows, any section
// past the first lap has no row (-1).
int lines_row_of_section(const LineDatabase* db, int i) {
    if (i < 0) return -1;
    if (i < db->first_rows) return i;
    if (db->lap_rows <= 0) return -1;
    return db->first_rows + (i - db->first_rows) % db->lap_rows;
}

// ---- costs --------------------------------------------------------------------

int line_expected_cost(const LineCandidate& c) {
    const long long n = c.samples, f = c.failures;
    long long cost;
    // With samples, the cost is the failure share times FAILURE_COST plus the mean end time: n =
    // 3, f = 1 and total_end = 3000 give 160 + 1000 = 1160. Without samples, it is the learned end
    // time plus a quarter, plus the full penalty if any failure is recorded.
    if (n > 0) cost = FAILURE_COST * f / (n + f) + (long long)c.total_end / n;
    else cost = (long long)c.time_end * 5 / 4 + (f > 0 ? FAILURE_COST : 0);
    // Keeps the result within half the int range.
    return (int)std::clamp(cost, (long long)INT_MIN / 2, (long long)INT_MAX / 2);
}

// Counts significant bits: 0 gives 0, 5 gives 3.
static int bit_length(unsigned v) {
    int b = 0;
    for (; v; v >>= 1) b++;
    return b;
}

int line_skill_cost(const LineCandidate& c, int skill) {
    const int n = c.samples, f = c.failures;
    float failure_weight = 1;
    switch (skill) {
    // Novice and amateur only plan with candidates of at least 5 completed runs; expert needs one
    // run. Each returns LINE_NEVER otherwise, which is finite, so such candidates still chain but
    // cost heavily.
    case 0: if (n < 5) return LINE_NEVER; break;
    case 1: if (n < 5) return LINE_NEVER; failure_weight = 1.1428572f; break;
    case 2: if (n == 0) return LINE_NEVER; failure_weight = 4; break;
    default: {
        // Any other skill, such as exploring, rates a candidate by how little it has been tried: n
        // = 3, f = 1 gives weighted 7, 3 bits, cost 7000. An untried candidate costs 0. One with
        // more than 5 runs and more than four failures per success costs 100000.
        const long long all = (long long)n + f, weighted = (long long)n + 4LL * f;
        if (all > 5 && 4LL * n < f) return 100000;
        if (weighted == 0) return 0;
        return 1000 * bit_length((unsigned)std::min(weighted, (long long)UINT_MAX)) + 4000;
    }
    }
    // Failures are weighted per skill and the share is capped at 1: at skill 2, n = 4 and f = 1
    // give share 0.8, so 512 ticks are added to the mean middle time. The earlier returns
    // guarantee n > 0 here.
    const float share = std::clamp((float)f * failure_weight / (float)(n + f), 0.0f, 1.0f);
    const float cost = share * FAILURE_COST + (float)c.total_middle / (float)n;
    return (int)std::min(cost, (float)LINE_NEVER);
}

// ---- the file -----------------------------------------------------------------

// A cursor over the file's text. Each pattern is matched on a short window
// of the text from the next token on, so that reading stays linear in the
// file's size (the C library measures the whole string at every call).
struct Scan {
    const char* p;
    const char* end;
    char window[320];
    // Skips white space and copies at most 319 bytes, NUL-terminated, into the window. It does not
    // move p; each caller adds the %n count it consumed.
    const char* next() {
        while (p < end && isspace((unsigned char)*p)) p++;
        const size_t n = std::min((size_t)(end - p), sizeof window - 1);
        memcpy(window, p, n);
        window[n] = 0;
        return window;
    }
    // Reads count integers in turn; on a failure the ones already read stay written and the cursor
    // stays after the last good one.
    bool ints(int* v, int count) {
        for (int i = 0; i < count; i++) {
            int used = 0;
            if (sscanf(next(), "%d%n", &v[i], &used) != 1) return false;
            p += used;
        }
        return true;
    }
    // A point is "[ x y z ] speed lean". The cursor moves only when all five values parse and are
    // finite.
    bool point(LinePoint* out) {
        int used = 0;
        float v[5];
        if (sscanf(next(), "[ %f %f %f ] %f %f%n", &v[0], &v[1], &v[2], &v[3], &v[4], &used) != 5 || used == 0)
            return false;
        for (float x : v)
            if (!isfinite(x)) return false;
        p += used;
        *out = LinePoint{v[0], v[1], v[2], v[3], v[4]};
        return true;
    }
};

bool lines_read(LineDatabase* db, const char* text, size_t size) {
    lines_clear(db);
    // Null text becomes an empty range, so the header test below fails.
    Scan scan{text ? text : "", text ? text + size : nullptr, {}};
    if (!text) scan.end = scan.p;
    int used = 0, rows = 0;
    if (sscanf(scan.next(), "ct03 %d%n", &rows, &used) != 1 || used == 0) return false;
    scan.p += used;
    // lines_clear already ran, so a row count that does not match F + L leaves the database empty.
    if (rows != (int)db->rows.size()) return false;
    for (int r = 0; r < rows; r++) {
        int count = 0;
        // A missing or negative count ends reading with success; the rows read so far stay.
        if (!scan.ints(&count, 1) || count < 0) return true;
        for (int k = 0; k < count; k++) {
            int f[9];
            if (!scan.ints(f, 9)) return true;
            LineCandidate c;
            line_candidate_clear(&c);
            c.time_middle = f[1];
            c.time_end = f[2];
            c.samples = std::max(f[3], 0);
            c.best_middle = f[4];
            c.best_end = f[5];
            c.total_middle = f[6];
            c.total_end = f[7];
            c.failures = std::max(f[8], 0);
            // A point count outside 0..LINE_MAX_POINTS is treated like points that do not parse.
            bool ok = f[0] >= 0 && f[0] <= LINE_MAX_POINTS;
            for (int i = 0; ok && i < f[0]; i++) {
                LinePoint p;
                ok = scan.point(&p);
                if (ok) c.points.push_back(p);
            }
            if (!ok) c.points.clear();
            // Candidates past slot 44 are still parsed, so the cursor stays in step, but they are
            // not stored. A candidate with no points is not stored either.
            if (k < LINE_CANDIDATES && !c.points.empty()) {
                c.id = db->next_id++;
                db->rows[r].candidate[k] = std::move(c);
            }
            // Once points fail to parse, the cursor no longer sits at a candidate boundary.
            if (!ok) return true;  // the rest of the file cannot be placed
        }
    }
    return true;
}

// Writes only occupied slots, and writes their count first so the reader's per-row loop matches.
// "%.9g" gives back the same float when read. Ids and last_picked are not written; lines_read
// hands out fresh ids.
std::string lines_write(const LineDatabase* db) {
    std::string out;
    char text[256];
    snprintf(text, sizeof text, "ct03 %d\n", (int)db->rows.size());
    out += text;
    for (const LineRow& row : db->rows) {
        int count = 0;
        for (const LineCandidate& c : row.candidate) count += !c.points.empty();
        snprintf(text, sizeof text, "%d\n", count);
        out += text;
        for (const LineCandidate& c : row.candidate) {
            if (c.points.empty()) continue;
            snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d %d\n", (int)c.points.size(), c.time_middle,
                     c.time_end, c.samples, c.best_middle, c.best_end, c.total_middle, c.total_end, c.failures);
            out += text;
            for (const LinePoint& p : c.points) {
                snprintf(text, sizeof text, "[ %.9g %.9g %.9g ] %.9g %.9g\n", p.x, p.y, p.z, p.speed, p.lean);
                out += text;
            }
        }
    }
    return out;
}

// ---- learning -----------------------------------------------------------------

static bool is_duplicate(const LineCandidate& c, const std::vector<LinePoint>& points) {
    if (c.points.empty() || c.points.size() != points.size()) return false;
    for (size_t i = 0; i < points.size(); i++) {
        const LinePoint &a = c.points[i], &b = points[i];
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        if (dx * dx + dy * dy + dz * dz > 1.0f / 256) return false;
        if (fabsf(a.speed - b.speed) > 1.0f / 16) return false;
    }
    return true;
}

int lines_eviction_slot(const LineDatabase* db, int row) {
    if (row < 0 || row >= (int)db->rows.size()) return -1;
    const LineCandidate* c = db->rows[row].candidate;
    // A free slot is taken before anything is evicted. Past this loop every slot holds points, so
    // points[0] below exists.
    for (int k = 0; k < LINE_CANDIDATES; k++)
        if (c[k].points.empty()) return k;
    double cost[LINE_CANDIDATES];
    int proven = 0;
    for (int k = 0; k < LINE_CANDIDATES; k++) {
        cost[k] = line_expected_cost(c[k]);
        bool alone = true;
        for (int j = 0; j < LINE_CANDIDATES && alone; j++) {
            if (j == k) continue;
            const float dx = c[j].points[0].x - c[k].points[0].x, dz = c[j].points[0].z - c[k].points[0].z;
            const float dy = c[j].points[0].y - c[k].points[0].y;
            // Another candidate starting within 2 ft (squared 4) means this start is shared.
            if (dx * dx + dy * dy + dz * dz <= 4) alone = false;
        }
        // A candidate with a start of its own looks a quarter cheaper, so it is less likely to be
        // evicted, because the highest cost goes.
        if (alone) cost[k] = cost[k] * 3 / 4;
        proven += c[k].failures < c[k].samples;
    }
    int best = -1;
    for (int k = 0; k < LINE_CANDIDATES; k++) {
        // While at most 22 candidates have more successes than failures, those are protected and
        // only the others compete. Beyond that, any slot may be evicted.
        if (proven <= 22 && c[k].failures < c[k].samples) continue;
        if (best < 0 || cost[k] > cost[best]) best = k;
    }
    return best;
}

LearnResult lines_learn(LineDatabase* db, int row, const std::vector<LinePoint>& points, int t0, int t1, int t2) {
    if (row < 0 || row >= (int)db->rows.size() || points.empty()) return LEARN_BAD_ROW;
    LineRow& r = db->rows[row];
    for (const LineCandidate& c : r.candidate) {
        if (!is_duplicate(c, points)) continue;
        if (db->verbose) log("auto pilot: %d rejected (duplicate)\n", row);
        return LEARN_DUPLICATE;
    }
    const int slot = lines_eviction_slot(db, row);
    LineCandidate& c = r.candidate[slot];
    // The line is refused when the slot it would replace is expected to be cheaper than 1.25 times
    // the new end time. With t2 - t0 = 800, a slot costing 900 stays, because 900 < 1000. A free
    // slot costs 1.25 × LINE_NEVER and always gives way.
    if ((long long)line_expected_cost(c) < (long long)(t2 - t0) * 5 / 4) {
        if (db->verbose) log("auto pilot: %d rejected (too slow)\n", row);
        return LEARN_TOO_SLOW;
    }
    if (db->verbose) {
        const double n = c.samples;
        log("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n", row,
            c.time_middle / 128.0, c.time_end / 128.0, c.samples, c.failures, n > 0 ? c.total_middle / n / 128 : 0.0,
            n > 0 ? c.total_end / n / 128 : 0.0, (t1 - t0) / 128.0, (t2 - t0) / 128.0);
    }
    line_candidate_clear(&c);
    // Truncated to what a file may hold per candidate.
    c.points.assign(points.begin(), points.begin() + std::min((int)points.size(), (int)LINE_MAX_POINTS));
    // Times are counted from the section start. With samples at 0, line_expected_cost works from
    // these.
    c.time_middle = t1 - t0;
    c.time_end = t2 - t0;
    c.id = db->next_id++;
    return LEARN_ACCEPTED;
}

void line_learner_reset(LineLearner* l, int start_tick) {
    for (int b = 0; b < 2; b++) {
        l->buffer[b].clear();
        // At the reset only section 0 is collecting; buffer 1 opens at counted gate 0.
        l->is_open[b] = b == 0;
        l->has_fallen[b] = false;
        l->start_tick[b] = start_tick;
    }
}

void line_learner_tick(LineLearner* l, int tick, const LinePoint& sample, bool fall_mark) {
    for (int b = 0; b < 2; b++) {
        if (!l->is_open[b]) continue;
        // The fall mark sticks until the buffer is reset at its next gate.
        if (fall_mark) l->has_fallen[b] = true;
        // Sampling is tied to the absolute tick, not to the buffer's start.
        if (tick % LINE_SAMPLE_TICKS == 0 && l->buffer[b].size() < LINE_MAX_POINTS) l->buffer[b].push_back(sample);
    }
}

LearnResult line_learner_gate(LineDatabase* db, LineLearner* l, int k, int middle_tick, int tick) {
    if (k < 0) return LEARN_BAD_ROW;
    // Gate 0 gives b = 1 and only opens section 1. Gate 1 gives b = 0: section 0, opened at the
    // reset, closes with t0 at the gate drop, t1 at gate 0 and t2 at gate 1, then reopens for
    // section 2.
    const int b = (k + 1) & 1;  // the parity of sections k - 1 and k + 1
    LearnResult result = LEARN_BAD_ROW;
    if (k >= 1 && l->is_open[b]) {
        const int row = lines_row_of_section(db, k - 1);
        // An empty buffer or a fall while open cancels the section, so a crashed run is never
        // learned.
        if (l->buffer[b].empty() || l->has_fallen[b]) {
            if (db->verbose) log("auto pilot: %d canceled\n", row);
            result = LEARN_CANCELED;
        } else {
            result = lines_learn(db, row, l->buffer[b], l->start_tick[b], middle_tick, tick);
        }
    }
    l->buffer[b].clear();
    l->is_open[b] = true;
    l->has_fallen[b] = false;
    l->start_tick[b] = tick;
    return result;
}

// ---- geometry -----------------------------------------------------------------

GroundCircle ground_circle(const LinePoint& a, const LinePoint& b, const LinePoint& c) {
    GroundCircle g{};
    // The circle's centre is taken relative to a in the ground plane; d is twice the cross product
    // of a→b and a→c.
    const double bx = b.x - a.x, bz = b.z - a.z, cx = c.x - a.x, cz = c.z - a.z;
    const double d = 2 * (bx * cz - bz * cx);
    const double b2 = bx * bx + bz * bz, c2 = cx * cx + cz * cz;
    // Nearly collinear: the radius would pass a mile; take the line instead.
    if (fabs(d) <= 1e-9 * (b2 + c2) || fabs(d) < 1e-12 ||
        hypot((cz * b2 - bz * c2) / d, (bx * c2 - cx * b2) / d) > 1e5) {
        g.is_line = true;
        // The line runs along a→c, else along a→b if a and c coincide, else along the x axis. The
        // normal is that direction turned by 90°.
        double ux = c.x - a.x, uz = c.z - a.z;
        double len = hypot(ux, uz);
        if (len < 1e-9) ux = b.x - a.x, uz = b.z - a.z, len = hypot(ux, uz);
        if (len < 1e-9) ux = 1, uz = 0, len = 1;
        g.nx = -uz / len;
        g.nz = ux / len;
        g.cx = a.x;
        g.cz = a.z;
        g.radius = 0;
        return g;
    }
    g.cx = a.x + (cz * b2 - bz * c2) / d;
    g.cz = a.z + (bx * c2 - cx * b2) / d;
    g.radius = hypot(a.x - g.cx, a.z - g.cz);
    return g;
}

double ground_circle_distance(const GroundCircle& g, double x, double z) {
    // For a circle this is the distance from the centre, which callers compare against the radius.
    // For a line it is the perpendicular distance.
    if (g.is_line) return fabs((x - g.cx) * g.nx + (z - g.cz) * g.nz);
    return hypot(x - g.cx, z - g.cz);
}

int line_entry_index(const LineCandidate& c, const LinePoint& end) {
    int best = 0;
    float best_d = 1e30f;
    for (int i = 0; i < (int)c.points.size(); i++) {
        const float dx = c.points[i].x - end.x, dz = c.points[i].z - end.z;
        const float d = dx * dx + dz * dz;
        // A strict < keeps the first of equally near points.
        if (d < best_d) best_d = d, best = i;
    }
    return best;
}

bool lines_can_follow(const LineCandidate& k, const LineCandidate& j) {
    const int nk = (int)k.points.size();
    // The three last points of k define a circle, and j needs two points past its entry.
    if (nk < 3 || j.points.size() < 2) return false;
    const LinePoint& last = k.points[nk - 1];
    int e = line_entry_index(j, last);
    // The entry is moved back one point if needed, so that a second point follows it.
    if (e + 1 >= (int)j.points.size()) e = (int)j.points.size() - 2;
    const LinePoint &first = j.points[e], &second = j.points[e + 1];
    // The rider may arrive at most 15 ft/s faster than j's entry speed.
    if (fabsf(last.speed) > fabsf(first.speed) + 15) return false;
    const GroundCircle g = ground_circle(k.points[nk - 3], k.points[nk - 2], last);
    const double c1 = ground_circle_distance(g, first.x, first.z), c2 = ground_circle_distance(g, second.x, second.z);
    // j's entry must lie within 2.5 ft of k's final curve: radius 30 allows 27.5..32.5. For a line
    // the radius is 0, so the entry must lie within 2.5 ft of it.
    if (c1 < std::max(0.0, g.radius - 2.5) || c1 > g.radius + 2.5) return false;
    // The next point must keep nearly the same distance (at most 2 ft more or less), so j heads
    // along the curve rather than across it.
    return fabs(c2 - c1) <= 2;
}

// ---- planning -----------------------------------------------------------------

// Cheapest chains over the rows `rows` (in order) at `skill`: total[m][k] is
// the cheapest cost from candidate k of rows[m] to the end of the list
// (NO_CHAIN when there is none), next[m][k] the follower on that chain.
struct Chains {
    std::vector<std::array<double, LINE_CANDIDATES>> total;
    std::vector<std::array<int, LINE_CANDIDATES>> next;
};

static void cheapest_chains(const LineDatabase* db, const std::vector<int>& rows, int skill, Chains* out) {
    const int m = (int)rows.size();
    out->total.assign(m, {});
    out->next.assign(m, {});
    // Built from the last row backwards, so each row's followers are already solved. Empty slots
    // and candidates with no reachable follower keep NO_CHAIN. On equal costs the lower j stays,
    // because of the strict <.
    for (int i = m - 1; i >= 0; i--) {
        const LineRow& row = db->rows[rows[i]];
        for (int k = 0; k < LINE_CANDIDATES; k++) {
            out->next[i][k] = -1;
            out->total[i][k] = NO_CHAIN;
            const LineCandidate& c = row.candidate[k];
            if (c.points.empty()) continue;
            const double own = line_skill_cost(c, skill);
            if (i == m - 1) {
                out->total[i][k] = own;
                continue;
            }
            const LineRow& after = db->rows[rows[i + 1]];
            for (int j = 0; j < LINE_CANDIDATES; j++) {
                if (out->total[i + 1][j] >= NO_CHAIN || !lines_can_follow(c, after.candidate[j])) continue;
                if (own + out->total[i + 1][j] < out->total[i][k]) {
                    out->total[i][k] = own + out->total[i + 1][j];
                    out->next[i][k] = j;
                }
            }
        }
    }
}

void lines_plan(LineDatabase* db, double* first_lap, double* normal_lap) {
    *first_lap = *normal_lap = -1;
    std::vector<int> rows(db->rows.size());
    for (size_t i = 0; i < rows.size(); i++) rows[i] = (int)i;
    for (int skill = 0; skill < LINE_SKILLS; skill++) {
        db->plan[skill].assign(rows.size(), 0);
        if (rows.empty()) continue;
        Chains chains;
        cheapest_chains(db, rows, skill, &chains);
        int k = -1;
        for (int j = 0; j < LINE_CANDIDATES; j++)
            if (chains.total[0][j] < NO_CHAIN && (k < 0 || chains.total[0][j] < chains.total[0][k])) k = j;
        if (k < 0) continue;
        double lap[2] = {0, 0};
        // Follows next until the last row, whose next is -1.
        for (int i = 0; i < (int)rows.size() && k >= 0; i++) {
            const LineCandidate& c = db->rows[i].candidate[k];
            // The plan names a candidate only once it has 5 or more samples; otherwise the row
            // stays 0.
            db->plan[skill][i] = c.samples >= 5 ? c.id : 0;
            // Each row adds one section's time (start to middle gate), because candidates of
            // consecutive rows overlap. The mean over samples is used when there are samples, and
            // /128 turns ticks into seconds.
            const double middle = c.samples > 0 ? (double)c.total_middle / c.samples : c.time_middle;
            lap[i < db->first_rows ? 0 : 1] += middle / 128;
            k = chains.next[i][k];
        }
        if (db->verbose) {
            log("First lap: %f\n", lap[0]);
            log("Normal lap: %f\n", lap[1]);
        }
        // Only the expert chain is reported to the caller.
        if (skill == 2) *first_lap = lap[0], *normal_lap = lap[1];
    }
}

// ---- picking ------------------------------------------------------------------

static float clampf(float v, float lo, float hi) { return std::clamp(v, lo, hi); }

void lines_pick_terms(const LineDatabase* db, const LinePickInput& in, float* score, float* match) {
    // These defaults stand when the section has no row.
    for (int k = 0; k < LINE_CANDIDATES; k++) score[k] = 1, match[k] = 0;
    const int row = lines_row_of_section(db, in.section);
    if (row < 0 || row >= (int)db->rows.size()) return;
    const LineRow& r = db->rows[row];
    std::vector<int> rows;
    // Chains look up to 8 sections ahead, wrapping through the lap rows. Rows past a missing one
    // can only occur at the end and are dropped.
    for (int m = 0; m < 8; m++) rows.push_back(lines_row_of_section(db, in.section + m));
    while (!rows.empty() && (rows.back() < 0 || rows.back() >= (int)db->rows.size())) rows.pop_back();
    Chains chains;
    cheapest_chains(db, rows, in.skill, &chains);
    double cheapest = NO_CHAIN;
    for (int k = 0; k < LINE_CANDIDATES; k++) cheapest = std::min(cheapest, chains.total[0][k]);
    const int skill = std::clamp(in.skill, 0, (int)LINE_EXPLORING);
    // Only skills 0..2 have plans, so exploring never gets a planned id.
    const int planned = skill < LINE_SKILLS && row < (int)db->plan[skill].size() ? db->plan[skill][row] : 0;
    // Zero until 40 s into the race, then rising 0.05 per second to 1 at 60 s.
    const float bias = clampf((float)((in.race_seconds - 40) * 0.05), 0, 1);
    for (int k = 0; k < LINE_CANDIDATES; k++) {
        const LineCandidate& c = r.candidate[k];
        if (c.points.empty()) {
            score[k] = 0;
            continue;
        }
        if (cheapest < NO_CHAIN) {
            const double total = chains.total[0][k];
            if (total >= NO_CHAIN) score[k] = 0;
            else if (total <= 0) score[k] = 1;  // every cost 0: as good as any
            else score[k] = (float)std::min(cheapest / total, 1.0);
        }
        // The bias pulls the planned candidate toward 1: score 0.5 with bias 0.5 becomes 0.75.
        if (planned != 0 && c.id == planned) score[k] += (1 - score[k]) * bias;
        // The first row's scores are squeezed into 0.8..1, so chain costs matter little there.
        if (row == 0) score[k] = 0.2f * score[k] + 0.8f;
        // Match: how well the candidate continues the path.
        if (c.points.size() < 2) continue;
        // Without a usable tail, the match rests on the horizontal distance from the bike to the
        // candidate's nearest point. 4 ft or closer gives 10, 100 ft or farther gives 0, and 52 ft
        // gives 10 × 0.5³ = 1.25.
        if (in.tail_count < 3 || !in.tail) {
            const LinePoint bike{in.bike[0], in.bike[1], in.bike[2], 0, 0};
            const LinePoint& p = c.points[line_entry_index(c, bike)];
            const float d = hypotf(p.x - in.bike[0], p.z - in.bike[2]);
            const float q = clampf((100 - d) / 96, 0, 1);
            match[k] = 10 * q * q * q;
            continue;
        }
        const LinePoint& last = in.tail[in.tail_count - 1];
        int e = line_entry_index(c, last);
        if (e + 1 >= (int)c.points.size()) e = (int)c.points.size() - 2;
        const GroundCircle g = ground_circle(in.tail[in.tail_count - 3], in.tail[in.tail_count - 2], last);
        const double c1 = ground_circle_distance(g, c.points[e].x, c.points[e].z);
        const double c2 = ground_circle_distance(g, c.points[e + 1].x, c.points[e + 1].z);
        // Fits a circle to the tail, as lines_can_follow does. A drift |c2 - c1| of 1 ft or less
        // gives 1 and 3 ft gives 0. A radius offset of 1.5 ft or less gives 1 and 5 ft gives 0.
        const float a = clampf((float)((3 - fabs(c2 - c1)) / 2), 0, 1) * clampf((float)((5 - fabs(g.radius - c1)) / 3.5), 0, 1);
        // The term is 1 while the entry speed is no more than 10 ft/s below the tail's speed, and
        // 0 at 15 ft/s below.
        const float b = clampf((15 + fabsf(c.points[e].speed) - fabsf(last.speed)) / 5, 0, 1);
        match[k] = a * a * a * b;
    }
}

int lines_pick(LineDatabase* db, const LinePickInput& in) {
    const int row = lines_row_of_section(db, in.section);
    if (row < 0 || row >= (int)db->rows.size()) return -1;
    float score[LINE_CANDIDATES], match[LINE_CANDIDATES];
    lines_pick_terms(db, in, score, match);
    LineRow& r = db->rows[row];
    int best = -1;
    float best_value = 0;
    for (int k = 0; k < LINE_CANDIDATES; k++) {
        const LineCandidate& c = r.candidate[k];
        if (c.points.empty()) continue;
        // Recency ramps from 0 to 1 over 3 s (384 ticks) after a pick. match is added unscaled, so
        // a strong match can win again soon.
        const double since = (double)in.now - c.last_picked;
        const float recency = clampf((float)(since / (3.0 * 128)), 0, 1);
        const float value = recency * score[k] + match[k];
        if (best < 0 || value > best_value) best = k, best_value = value;
    }
    if (best < 0) return -1;
    LineCandidate& w = r.candidate[best];
    if (db->verbose)
        log("auto pilot: picking %d score = %f match = %f last_picked = %f\n", best, score[best], match[best],
            w.last_picked == NEVER_PICKED ? -1.0 : (in.now - w.last_picked) / 128.0);
    // Every candidate ending within 3 ft (squared 9) of the winner's end is marked too, so lines
    // into the same spot also wait out the recency window.
    const LinePoint end = w.points.back();
    for (LineCandidate& c : r.candidate) {
        if (c.points.empty()) continue;
        const float dx = c.points.back().x - end.x, dy = c.points.back().y - end.y, dz = c.points.back().z - end.z;
        if (dx * dx + dy * dy + dz * dz <= 9) c.last_picked = in.now;
    }
    w.last_picked = in.now;
    return best;
}
