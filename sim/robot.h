// A robot rider: it chains recorded line candidates (sim/robot_lines.h) into
// a path and produces controls to follow it: path upkeep, the start
// procedure at the gate, driving (target speed, jumps, traffic, curve
// speed, steering, throttle and brakes) and recovery when it stops making
// progress. The controls-to-forces step does the rest. Per robot state
// lives in `Robot`; the race fills in `RobotEnv` each tick. Main thread
// only. Units: feet, ft/s, radians, ticks of TICK (1/128 s).
#pragma once
#include <random>
#include <vector>

#include "sim/robot_lines.h"

struct Rider;
struct rider_slots;
struct Terrain;

struct RobotPersonality {
    const char* name;
    int normal_skill;
    int leading_skill;
    float gap_seconds;            // lead above which the leading skill applies
    float reaction_min, reaction_max;  // s, launch reaction after the drop
};
enum { ROBOT_PERSONALITIES = 4 };
// Personality 1..4.
const RobotPersonality& robot_personality(int personality);
// 1..4 for a name of the table; else logs "auto pilot personality '%s' not
// found" and returns 1.
int robot_personality_find(const char* name);

enum { ROBOT_PICK_RING = 4 };

struct Robot {
    int personality;             // 1..4
    std::vector<LinePoint> path;
    int index;                   // the next path point
    int recovery;                // 0 driving, 1..3 recovering
    int progress_tick;           // last path progress
    int picks[ROBOT_PICK_RING];  // ids of the last four picks, 0: none
    int pick_section[ROBOT_PICK_RING];  // the section each was picked for
    int section;                 // sections picked so far
    double launch_time;          // s of race time; negative before it is planned
    float throttle_memory;
    int speed_limit_tick;
    // The start procedure's throttle blips.
    double blip_at, blip_until;  // s of race time
    bool is_finished;            // took the flag: stops collecting, slows down
};

// What the race tells the robot each tick.
struct RobotEnv {
    LineDatabase* lines;          // null or empty: the robot holds at the start
    int now;                      // ticks since the race reset
    int gate_drop_tick;
    int skill;                    // 0..3, normal or leading
    bool is_past_first_gate;
    const rider_slots* slots;     // other riders, for traffic; null: none
    const Terrain* ground;        // surface grip; null: grip 1
    std::mt19937* random;         // the shared generator
};

// What happened in the tick that the race's statistics want to know.
struct RobotTickReport {
    bool traffic_slowed;          // the pick ring was cleared by traffic
};

void robot_init(Robot* robot, int personality);
// The pick ring emptied: the lines of this run get no sample or failure.
void robot_clear_picks(Robot* robot);
// Speeds of the remaining path scaled from 1 down to 0.25 at its end.
void robot_finish(Robot* robot);

// One robot tick: path upkeep, then the start procedure, driving or
// recovery; the controls go to the rider through `rider_take_controls`
// and its steering and aid parameters are set. The caller then runs the
// controls-to-forces step.
RobotTickReport robot_drive(Robot* robot, Rider* r, const RobotEnv& env);

// Path upkeep alone (advance, extend with a pick, the seam), for tests.
void robot_path_upkeep(Robot* robot, const Rider* r, const RobotEnv& env);
// Appends candidate `c` to the path with the seam; `bike` and `heading`
// (unit, ground plane) are where the bike is.
void robot_append_line(Robot* robot, const LineCandidate& c, const float bike[3], const float heading[2]);
// The path's next point, false when the path is empty.
bool robot_next_point(const Robot* robot, double out[3]);

// The traffic speed of another rider: the length of its velocity's
// component perpendicular to the line from the robot's turn centre to it (0
// when it points against the robot's velocity). With no lean (r infinite)
// the turn is straight: the other's velocity along the robot's heading.
float robot_traffic_speed(const float pos[2], const float vel[2], float turn_radius, const float other_pos[2],
                          const float other_vel[2]);
// The lean the ground allows at (x, z) for a bike heading along (dx, dz):
// the bank across that heading, as a lean (positive: to the left, as a
// berm raised on the right of a left turn), plus or minus the angle of the
// surface's first friction coefficient, never past 1.1780972 rad either
// way. With no ground: flat, with grip 1.
void robot_ground_lean_window(const Terrain* ground, float x, float z, float dx, float dz, float* lo, float* hi);
// Target speed for a curve of `radius` with an allowed lean: the square
// root of a negative is taken as 0.
float robot_curve_speed(float load, float radius, float allowed_lean);
