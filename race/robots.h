// The race's robot riders and their lines: the track's line database for
// the chosen skill (read at "Analyzing lines", written back at "Remembering
// lines" and at shutdown only with --learn), a robot per robot slot, the
// statistics robots gather at the counted gates, learning from every rider
// without a personality, and the realign target along the lines. Owned by
// the race session (race/reset.h); the race borrows it. Main thread only.
#pragma once
#include <random>
#include <string>

#include "sim/robot.h"
#include "sim/robot_lines.h"
#include "sim/slots.h"

struct Race;
struct Rider;
struct TimingGates;
struct Terrain;

extern const char* const LINES_FILE_NAMES[3];  // "lines_novice", "lines_amateur", "lines_expert"

struct RaceRobots {
    LineDatabase lines;
    bool is_loaded;             // a lines file was read for `folder` and `skill`
    std::string folder;         // the track folder the lines belong to
    int skill;                  // 0..2: the file
    bool is_learning;           // --learn: the file is written back
    bool is_robot[RIDER_SLOTS];
    Robot robot[RIDER_SLOTS];
    LineLearner learner[RIDER_SLOTS];
    int counted[RIDER_SLOTS];          // counted passages so far
    int counted_tick[RIDER_SLOTS][2];  // ticks of the last two counted passages (newest first)
    const Terrain* ground;      // borrowed
    std::mt19937* random;       // borrowed: the shared generator
    int crashes;                // robot crashes seen this race (fall marks that cost a line)
    int collision_timer[RIDER_SLOTS];  // the contacts' timer at the last robot step
};

void race_robots_init(RaceRobots* rr);
// "Remembering lines": the file is written back with --learn; then the
// database is emptied. Safe to call with nothing loaded.
void race_robots_remember(RaceRobots* rr);
// "Analyzing lines": the skill's file of the track folder is read into a
// database of the gates' rows and planned. A missing or mismatching file
// leaves it empty (robots hold at the start).
void race_robots_load(RaceRobots* rr, const char* folder, int skill, const TimingGates* gates, bool verbose);
// A new race: every slot forgets its robot and learner.
void race_robots_reset(RaceRobots* rr, int gate_drop_tick);
// Slot k holds a robot of this personality name (null: "tester").
void race_robots_add(RaceRobots* rr, int k, const char* personality);

// The robot step of slot r->slot: its controls, then the controls-to-forces step.
void race_robots_step(RaceRobots* rr, Race* race, Rider* r, int tick);
// After a rider's controls step: learning from riders without a personality.
void race_robots_after_control(RaceRobots* rr, Race* race, Rider* r, int tick);
// A rider passed lap step `step` at `tick`.
void race_robots_passage(RaceRobots* rr, Race* race, int slot, int step, int tick);
// Where a rider is to turn to along the lines; false: use the gate.
bool race_robots_line_target(const RaceRobots* rr, const Race* race, const Rider* r, double out[3]);
