// The robot riders' knowledge of a track: recorded lines cut at the track's
// counted timing gates, 45 candidates per row, with what robots learned
// riding them. Rows: F for the sections of the first lap, then L for those
// of every later lap. A candidate spans two gate intervals (from the gate
// where its section starts, past the middle gate, to the end gate), so the
// candidates of consecutive rows overlap. Here: the rows, the costs, the
// "lines_*" text files, learning a new line, the per-skill plan and the
// pick of a robot's next candidate. Plain data; main thread only. Units:
// feet, ft/s, radians, ticks of TICK.
#pragma once
#include <stddef.h>

#include <string>
#include <vector>

enum {
    LINE_CANDIDATES = 45,
    LINE_SAMPLE_TICKS = 32,       // ticks between the points of a line
    LINE_MAX_POINTS = 8192,       // a candidate of a file holds at most this many points
    LINE_MAX_ROWS = 4096,
    LINE_NEVER = 1000000,         // best times before any sample; "no chain" cost
    LINE_SKILLS = 3,              // planned skills: novice, amateur, expert
    LINE_EXPLORING = 3,           // the test personality's skill
};

struct LinePoint {
    float x, y, z;
    float speed;  // ft/s; negative: both wheels were in the air
    float lean;   // rad
};

struct LineCandidate {
    std::vector<LinePoint> points;  // empty: the slot is free
    int time_middle, time_end;      // ticks from the section's start, as learned
    int samples;                    // robot runs that completed the line
    int best_middle, best_end;      // LINE_NEVER before the first sample
    int total_middle, total_end;    // sums over the samples
    int failures;
    int last_picked;                // tick
    int id;                         // unique within the database, from 1
};

struct LineRow {
    LineCandidate candidate[LINE_CANDIDATES];
};

struct LineDatabase {
    int first_rows = 0;   // F
    int lap_rows = 0;     // L
    std::vector<LineRow> rows;  // F + L
    // The plan per skill: a candidate id per row, 0 where the chosen
    // candidate has fewer than 5 samples (or there is no chain).
    std::vector<int> plan[LINE_SKILLS];
    int next_id = 0;      // the next id to give
    bool verbose = false; // "--debug": the "auto pilot:" texts and the plan's lap times go to the log
};

// An empty database of F + L rows (both at least 0, the sum capped).
void lines_init(LineDatabase* db, int first_rows, int lap_rows);
// Every slot free, the plan cleared; the row counts stay.
void lines_clear(LineDatabase* db);
// The row of section index i (counting from the race start).
int lines_row_of_section(const LineDatabase* db, int section);
// A free slot: no points, statistics reset, never picked.
void line_candidate_clear(LineCandidate* c);

// Expected cost for eviction and acceptance (integer ticks).
int line_expected_cost(const LineCandidate& c);
// The cost for planning and picking at skill 0..3.
int line_skill_cost(const LineCandidate& c, int skill);

// The "lines_*" file: reads `size` bytes of text. A file whose row count
// differs from F + L, or that does not start with "ct03", leaves the
// database empty and returns false. Candidates past 45 in a row are read and
// dropped; a candidate whose points do not parse gets none, and reading
// stops there (what was read stays). Every kept line gets a new id.
bool lines_read(LineDatabase* db, const char* text, size_t size);
// The file's text for `db`.
std::string lines_write(const LineDatabase* db);

// Learning one section closed at a gate: the points and the gate times t0
// (section start), t1 (middle), t2 (end).
enum LearnResult { LEARN_ACCEPTED, LEARN_DUPLICATE, LEARN_TOO_SLOW, LEARN_CANCELED, LEARN_BAD_ROW };
LearnResult lines_learn(LineDatabase* db, int row, const std::vector<LinePoint>& points, int t0, int t1, int t2);
// The slot a new line would take in `row`: the first free one, else the
// eviction choice.
int lines_eviction_slot(const LineDatabase* db, int row);

// Circle in the ground plane (x, z) through three points. Collinear points
// (or coincident ones) give a line: `is_line`, with (cx, cz) a point on it
// and (nx, nz) its unit normal.
struct GroundCircle {
    bool is_line;
    double cx, cz, radius;
    double nx, nz;
};
GroundCircle ground_circle(const LinePoint& a, const LinePoint& b, const LinePoint& c);
// Distance of (x, z) from the circle's centre; for a line, the distance
// from the line (and the radius is 0).
double ground_circle_distance(const GroundCircle& g, double x, double z);

// Where a candidate joins a path ending at `end`: the index of its point
// nearest `end` horizontally (0 for an empty candidate).
int line_entry_index(const LineCandidate& c, const LinePoint& end);
// Whether candidate j may follow candidate k (the rows' chaining rules).
bool lines_can_follow(const LineCandidate& k, const LineCandidate& j);

// Planning: the cheapest chain per skill 0..2 over all rows. Returns the
// expected first-lap and later-lap times (s) of the expert chain through
// `first_lap` and `normal_lap` (negative: no chain). With verbose logging
// prints "First lap: %f" and "Normal lap: %f" per skill.
void lines_plan(LineDatabase* db, double* first_lap, double* normal_lap);

// What the pick needs to know of the robot.
struct LinePickInput {
    int section;          // the section the pick is for
    int skill;            // 0..3
    int now;              // tick
    double race_seconds;  // since the gate drop
    const LinePoint* tail;  // the path's last points, oldest first (may be null)
    int tail_count;         // 0..3 used
    float bike[3];          // frame position
};
// Picks the candidate for the input's section: its index in the row, or -1
// when the row holds no line. Updates the last-picked ticks.
int lines_pick(LineDatabase* db, const LinePickInput& in);
// The score and match terms of every candidate, for tests: `score` and
// `match` get LINE_CANDIDATES entries.
void lines_pick_terms(const LineDatabase* db, const LinePickInput& in, float* score, float* match);

// Learning from a rider without a personality: two buffers of points, one
// per section parity, each open from its section's start gate to its end
// gate (so both collect between two gates), and whether the rider's fall
// mark was set while each was open.
struct LineLearner {
    std::vector<LinePoint> buffer[2];
    bool is_open[2];
    bool has_fallen[2];
    int start_tick[2];  // t0 of the section the buffer collects
};
// At the race reset: section 0's buffer opens at `start_tick` (the gate drop).
void line_learner_reset(LineLearner* l, int start_tick);
// Every tick: a point every LINE_SAMPLE_TICKS ticks (tick mod 32 = 0) and
// the fall mark.
void line_learner_tick(LineLearner* l, int tick, const LinePoint& sample, bool fall_mark);
// The rider passed counted gate `k` (0-based among the counted passages) at
// `tick`; `middle_tick` is the passage of counted gate k - 1. Section k - 1
// closes and is learned (or canceled); its buffer opens again for section
// k + 1. Returns the result for section k - 1 (LEARN_BAD_ROW for k = 0).
LearnResult line_learner_gate(LineDatabase* db, LineLearner* l, int k, int middle_tick, int tick);
