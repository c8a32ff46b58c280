/*
 * Drives the robot riders and keeps a per-track, per-skill database of racing lines. After a track
 * loads, race_robots_load sizes the database from the counted gates and reads the lines file;
 * race_robots_reset and race_robots_add prepare each race's slots. Each tick, race_robots_step
 * drives robot slots and race_robots_after_control samples the other riders for learning. At each
 * gate, race_robots_passage scores a robot's chosen line by falls, drift and speed, or turns a
 * learner's run into a candidate. race_robots_remember writes the database back when learning and
 * clears it.
 */
#include "race/robots.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

#include "base/alloc.h"
#include "base/data_file.h"
#include "platform/log.h"
#include "race/race.h"
#include "race/timing_gates.h"
#include "sim/bike_body.h"
#include "sim/rider_rules.h"
#include "sim/scene.h"
#include "track/terrain.h"

// Indexed by skill after clamping to 0..2.
const char* const LINES_FILE_NAMES[3] = {"lines_novice", "lines_amateur", "lines_expert"};

void race_robots_init(RaceRobots* rr) {
    lines_init(&rr->lines, 0, 0);
    rr->lines.verbose = false;
    rr->is_loaded = false;
    rr->folder.clear();
    rr->skill = 0;
    rr->is_learning = false;
    rr->ground = nullptr;
    rr->random = nullptr;
    // Every slot starts as a non-robot with its counters at tick 0.
    race_robots_reset(rr, 0);
}

static bool write_lines(DataStream* s, void* self) {
    const std::string& text = *(const std::string*)self;
    // Succeeds only when every byte of the text is written.
    return data_write(s, text.data(), (int)text.size()) == (int)text.size();
}

void race_robots_remember(RaceRobots* rr) {
    // Lines are written back only with --learn and a loaded, non-empty database; either way the
    // database is cleared and marked unloaded.
    if (rr->is_loaded && rr->is_learning && !rr->lines.rows.empty()) {
        const std::string name =
            terrain_file_name(rr->folder.c_str(), LINES_FILE_NAMES[std::clamp(rr->skill, 0, 2)]);
        std::string text = lines_write(&rr->lines);
        if (!write_data_file_safely(name.c_str(), write_lines, &text)) log("Can't write '%s'\n", name.c_str());
    }
    lines_clear(&rr->lines);
    rr->is_loaded = false;
}

void race_robots_load(RaceRobots* rr, const char* folder, int skill, const TimingGates* gates, bool verbose) {
    // Invalid or missing gates give a database with no counted gates.
    const int first = gates && gates->is_valid ? gates->counted_first : 0;
    const int lap = gates && gates->is_valid ? gates->counted_normal : 0;
    lines_init(&rr->lines, first, lap);
    rr->lines.verbose = verbose;
    rr->folder = folder ? folder : "";
    rr->skill = std::clamp(skill, 0, 2);
    rr->is_loaded = true;  // learning runs on the empty database too
    // When the track's counted gates create no rows, no lines file is read.
    if (rr->lines.rows.empty()) return;
    const std::string name = terrain_file_name(rr->folder.c_str(), LINES_FILE_NAMES[rr->skill]);
    size_t size = 0;
    char* text = file_to_buffer(name.c_str(), &size);
    if (!text) return;
    // A lines file that does not fit is logged, and planning still runs on whatever rows remain.
    if (!lines_read(&rr->lines, text, size)) log("Lines file '%s' does not fit the track's gates\n", name.c_str());
    mem_free(text);
    double first_lap, normal_lap;
    lines_plan(&rr->lines, &first_lap, &normal_lap);
}

void race_robots_reset(RaceRobots* rr, int gate_drop_tick) {
    for (int k = 0; k < RIDER_SLOTS; k++) {
        rr->is_robot[k] = false;
        robot_init(&rr->robot[k], 1);
        line_learner_reset(&rr->learner[k], gate_drop_tick);
        rr->counted[k] = 0;
        // Index 0 holds the tick of the latest counted passage and index 1 the one before; both
        // start at the gate drop.
        rr->counted_tick[k][0] = rr->counted_tick[k][1] = gate_drop_tick;
        rr->collision_timer[k] = 0;
    }
    rr->crashes = 0;
}

void race_robots_add(RaceRobots* rr, int k, const char* personality) {
    if (k < 0 || k >= RIDER_SLOTS) return;
    rr->is_robot[k] = true;
    robot_init(&rr->robot[k], robot_personality_find(personality ? personality : "tester"));
}

// The skill of slot k's robot: its personality's, or the leading one while
// it leads by more than its gap.
static int robot_skill(const RaceRobots* rr, const Race* race, int k) {
    const RobotPersonality& p = robot_personality(rr->robot[k].personality);
    // The leading skill applies only to the race leader with a rival behind it.
    if (race->standings.size() < 2 || race->standings[0].slot != k) return p.normal_skill;
    const StandingsEntry& second = race->standings[1];
    // This is the last step the second rider has passed; both riders' passage ticks at it are
    // compared.
    const int step = second.steps - 1;
    if (step < 0) return p.normal_skill;
    const int theirs = timing_passage(&race->entrant[second.slot].timing, step);
    const int mine = timing_passage(&race->entrant[k].timing, step);
    const int lead = theirs > 0 && mine > 0 && mine < theirs ? theirs - mine : 0;
    // Ticks are divided by 128 to give seconds. For example, passages at 1000 and 1400 give a lead
    // of 400, or 3.125 s, which exceeds a gap of 3 and selects the leading skill.
    return lead / 128.0 > p.gap_seconds ? p.leading_skill : p.normal_skill;
}

// The id's slot in the ring that was picked for `section`, or -1.
static int ring_slot(const Robot& robot, int section) {
    // Ring entries with pick 0 are unused.
    for (int i = 0; i < ROBOT_PICK_RING; i++)
        if (robot.picks[i] != 0 && robot.pick_section[i] == section) return i;
    return -1;
}

static LineCandidate* candidate_by_id(LineDatabase* db, int section, int id) {
    const int row = lines_row_of_section(db, section);
    // Id 0 means no pick.
    if (row < 0 || row >= (int)db->rows.size() || id == 0) return nullptr;
    for (LineCandidate& c : db->rows[row].candidate)
        if (c.id == id) return &c;
    return nullptr;
}

static void add_failure(RaceRobots* rr, Robot& robot, int section) {
    const int i = ring_slot(robot, section);
    if (i < 0) return;
    if (LineCandidate* c = candidate_by_id(&rr->lines, section, robot.picks[i])) c->failures++;
}

void race_robots_step(RaceRobots* rr, Race* race, Rider* r, int tick) {
    const int k = r->slot;
    if (k < 0 || k >= RIDER_SLOTS) return;
    Robot& robot = rr->robot[k];
    // A slot stepped without being added becomes a robot with the default personality.
    if (!rr->is_robot[k]) race_robots_add(rr, k, nullptr);
    RaceEntrant& e = race->entrant[k];
    if (e.timing.is_finished && !robot.is_finished) robot_finish(&robot);
    // A fall costs the line being ridden (and the one before it just after a gate).
    if (r->aid.has_fall_mark && !robot.is_finished && robot.picks[0] != 0 && race->now > race->gate_drop_tick) {
        const int c = rr->counted[k];
        add_failure(rr, robot, c - 1);
        // Within 128 ticks of the last counted gate, the section just finished also gets a
        // failure.
        if (tick - rr->counted_tick[k][0] < 128) add_failure(rr, robot, c - 2);
        robot_clear_picks(&robot);
        rr->crashes++;
    }
    // A hit from another rider (the contacts raised the collision timer):
    // this run of lines says nothing about them.
    if (race->scene) {
        const int timer = race->scene->contacts.rider[k].collision_timer;
        // A rise in the timer's magnitude marks a new hit; picks are dropped so the hit does not
        // count against the line.
        if (abs(timer) > abs(rr->collision_timer[k])) robot_clear_picks(&robot);
        rr->collision_timer[k] = timer;
    }
    RobotEnv env{};
    env.lines = rr->is_loaded ? &rr->lines : nullptr;
    env.now = tick;
    // The drop the robot waits for includes the spectator offset.
    env.gate_drop_tick = race->gate_drop_tick + race->drop_offset;
    env.skill = robot_skill(rr, race, k);
    env.is_past_first_gate = e.timing.steps > 0;
    env.slots = race->scene ? race->scene->slots : nullptr;
    env.ground = rr->ground;
    env.random = rr->random;
    (void)robot_drive(&robot, r, env);
    if (race->scene) scene_control_step(race->scene, r, tick);
}

void race_robots_after_control(RaceRobots* rr, Race* race, Rider* r, int tick) {
    const int k = r->slot;
    // Only present, non-robot riders feed the learner, and only while lines are loaded.
    if (k < 0 || k >= RIDER_SLOTS || rr->is_robot[k] || !rr->is_loaded || !race->entrant[k].is_present) return;
    if (race->is_practice || !race->gates || !race->gates->is_valid || race->entrant[k].timing.is_finished) return;
    const dBodyID frame = r->bike.body[BODY_FRAME];
    const dReal* p = dBodyGetPosition(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    float speed = (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // With both wheels off the ground, the sample's speed is negated to mark it as airborne; 30
    // ft/s becomes -30.
    if (r->bike.wheel[0].depth <= 0 && r->bike.wheel[1].depth <= 0) speed = -speed;
    const LinePoint sample{(float)p[0], (float)p[1], (float)p[2], speed, rider_lean_angle(dBodyGetRotation(frame))};
    line_learner_tick(&rr->learner[k], tick, sample, r->aid.has_fall_mark);
}

static void counted_passage(RaceRobots* rr, Race* race, int k, int tick) {
    const int c = rr->counted[k];  // this passage's index among the counted ones
    // t0 is the tick of the counted passage before the previous one, t1 is the previous one, and
    // tick is this one.
    const int t0 = rr->counted_tick[k][1], t1 = rr->counted_tick[k][0];
    if (rr->is_robot[k]) {
        Robot& robot = rr->robot[k];
        const int i = ring_slot(robot, c - 1);
        LineCandidate* cand = i >= 0 && !robot.is_finished ? candidate_by_id(&rr->lines, c - 1, robot.picks[i]) : nullptr;
        Rider* r = race->scene ? race->scene->slots->slot[k].rider : nullptr;
        if (cand && r && c >= 1 && !robot.path.empty()) {
            // On the path segment the bike is on: near it, and not faster than its ends allow.
            const dReal* p = dBodyGetPosition(r->bike.body[BODY_FRAME]);
            const dReal* v = dBodyGetLinearVel(r->bike.body[BODY_FRAME]);
            // The segment the bike is on: the nearest one up to the next point.
            const std::vector<LinePoint>& path = robot.path;
            const int last = std::min(robot.index, (int)path.size() - 1);
            float off = 1e30f;
            int on = std::max(last, 1);
            // At most the 30 segments ending at the robot's current index are searched, and the
            // distance is measured in x-z only.
            for (int j = std::max(1, last - 30); j <= last; j++) {
                const LinePoint &a = path[j - 1], &b = path[j];
                const float sx = b.x - a.x, sz = b.z - a.z, len2 = sx * sx + sz * sz;
                const float px = (float)p[0] - a.x, pz = (float)p[2] - a.z;
                const float f = len2 > 0 ? std::clamp((px * sx + pz * sz) / len2, 0.0f, 1.0f) : 0;
                const float d = hypotf(px - f * sx, pz - f * sz);
                if (d < off) off = d, on = j;
            }
            // A one-point path counts as on the line, and both ends of its segment are that single
            // point.
            if (path.size() < 2) off = 0, on = 0;
            const LinePoint& a = path[std::max(on - 1, 0)];
            const LinePoint& b = path[on];
            const float speed = (float)sqrt(v[0] * v[0] + v[2] * v[2]);
            // A failure is more than 4 units off the line, or 15/16 of the speed above both ends'
            // speeds. With end speeds of 20 and 18, a speed of 22 (20.625) fails and a speed of 21
            // (19.6875) passes.
            if (off > 4 || (0.9375f * speed > fabsf(a.speed) && 0.9375f * speed > fabsf(b.speed))) {
                cand->failures++;
            } else if (tick - t0 > 0) {
                cand->samples++;
                // For example, t0 = 1000, t1 = 1300 and tick = 1650 record a middle of 300 and an
                // end of 650.
                cand->best_middle = std::min(cand->best_middle, t1 - t0);
                cand->best_end = std::min(cand->best_end, tick - t0);
                // Totals are capped at 2^30 so that repeated samples cannot overflow int.
                cand->total_middle = (int)std::min((long long)cand->total_middle + (t1 - t0), (long long)1 << 30);
                cand->total_end = (int)std::min((long long)cand->total_end + (tick - t0), (long long)1 << 30);
            }
        }
    } else if (!race->is_practice && rr->is_loaded) {
        (void)line_learner_gate(&rr->lines, &rr->learner[k], c, t1, tick);
    }
    // The passage ticks shift down by one, so the next passage sees this one as t1.
    rr->counted[k] = c + 1;
    rr->counted_tick[k][1] = rr->counted_tick[k][0];
    rr->counted_tick[k][0] = tick;
}

void race_robots_passage(RaceRobots* rr, Race* race, int k, int step, int tick) {
    if (k < 0 || k >= RIDER_SLOTS || !race->gates) return;
    Rider* rider = race->scene ? race->scene->slots->slot[k].rider : nullptr;
    // Only counted gates advance the section count and judge lines.
    if (timing_step_entry(race->gates, step) < UNCOUNTED_GATE) counted_passage(rr, race, k, tick);
    // Every gate clears the fall mark, once the section it ended was judged.
    if (rider) rider->aid.has_fall_mark = false;
}

// Four samples past the point nearest (x, z) of the cheapest line of `row`.
static bool best_line_point(const LineDatabase* db, int row, const float at[3], double out[3]) {
    // A row outside the database, or one with no candidate that has points, gives no target.
    if (row < 0 || row >= (int)db->rows.size()) return false;
    const LineCandidate* best = nullptr;
    for (const LineCandidate& c : db->rows[row].candidate)
        if (!c.points.empty() && (!best || line_expected_cost(c) < line_expected_cost(*best))) best = &c;
    if (!best) return false;
    const LinePoint here{at[0], at[1], at[2], 0, 0};
    // The target lies 4 samples past the candidate's entry point nearest the bike; false when that
    // runs past the line's end.
    const int i = line_entry_index(*best, here) + 4;
    if (i >= (int)best->points.size()) return false;
    out[0] = best->points[i].x, out[1] = best->points[i].y, out[2] = best->points[i].z;
    return true;
}

bool race_robots_line_target(const RaceRobots* rr, const Race* race, const Rider* r, double out[3]) {
    const int k = r->slot;
    if (k < 0 || k >= RIDER_SLOTS || !rr->is_loaded) return false;
    // A robot aims at its own path, not at the database's cheapest line.
    if (rr->is_robot[k]) return robot_next_point(&rr->robot[k], out);
    (void)race;
    const dReal* p = dBodyGetPosition(r->bike.body[BODY_FRAME]);
    const float at[3] = {(float)p[0], (float)p[1], (float)p[2]};
    // A rider before its first counted gate uses section 0. When the current section gives no
    // point, the next section is tried.
    const int section = std::max(rr->counted[k] - 1, 0);
    return best_line_point(&rr->lines, lines_row_of_section(&rr->lines, section), at, out) ||
           best_line_point(&rr->lines, lines_row_of_section(&rr->lines, section + 1), at, out);
}
