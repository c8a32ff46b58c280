// Flaggers: sprites that change their picture with the race. The starter
// stands before the gate, raises his boards and walks off after the drop;
// the lap board shows how many laps the leader has left; course flaggers
// wave their flag while a rider is down before one of the gates they watch.
// Read from the track's "flaggers" file into sprites of the track's list;
// the picture rules are plain arithmetic on the race's numbers. Owned by the
// track. Units: feet, seconds.
#pragma once
#include <string>
#include <vector>

struct DataStream;
struct Terrain;
struct TrackSprites;

enum { STARTER_PICTURES = 5, LAP_BOARD_PICTURES = 4, FLAGGER_PICTURES = 2, FLAGGER_GATES = 4 };

struct FlaggerPicture {
    std::string name;
    unsigned texture;  // from the sprites' image ops; 0: none
};

struct Starter {
    int sprite;                   // index in the sprite list; -1: no starter
    FlaggerPicture pictures[STARTER_PICTURES];
    float start[3], end[3];       // x, given height, z
    float walk;                   // s, the walk from start to end
};

struct LapBoard {
    int sprite;  // -1: no lap board
    FlaggerPicture pictures[LAP_BOARD_PICTURES];
};

struct CourseFlagger {
    int sprite;
    FlaggerPicture pictures[FLAGGER_PICTURES];  // standing, waving
    int gates[FLAGGER_GATES];                   // checkpoints watched; -1: none
};

struct TrackFlaggers {
    Starter starter;
    LapBoard lap_board;
    std::vector<CourseFlagger> flaggers;
    int shown[2];  // the starter's and the lap board's picture last set (1-based); 0: none yet
};

void flaggers_init(TrackFlaggers* f);
// Reads a "flaggers" file: the starter (start and end position, size,
// aspect, walking time, five pictures), the lap board (position, size,
// aspect, four pictures), then course flaggers (position, size, aspect,
// four gate numbers clamped to -1 .. checkpoints - 1, two pictures) until a
// record does not read. A missing part, or a number that is not finite,
// ends the file; what was read stays. Returns the number of sprites made.
int flaggers_read(TrackFlaggers* f, TrackSprites* sprites, const Terrain* ground, DataStream* stream,
                  int checkpoints);

// The starter's picture (1 .. 5) `t` seconds after the race reset: 1 until
// 5.1, 2 until 5.4, 3 until 6, 4 until 6 + walk, then 5.
int starter_picture(double t, float walk);
// Where the starter stands (x, given height, z) at `t`: the start until 6 s,
// moving evenly to the end over the walking time.
void starter_place(const Starter& s, double t, float out[3]);

// What the lap board reads off the race.
struct LapBoardInput {
    int leader_steps;  // s, the leader's step count
    int first_lap;     // E, steps of the first lap
    int lap;           // D, steps of a normal lap
    int target_laps;   // T
    int laps;          // the race's laps (after the time, in a timed race)
    int halfway_lap;
    bool time_out;     // a timed race whose time has run out
};
// The leader's completed laps: 0 while s + 1 < E, else (s + 1 - E) / D + 1.
int lap_board_laps(const LapBoardInput& in);
// 4 chequered when the target is reached, 3 on the last lap, 2 on the
// halfway lap, else 1. Once the time has run out the board's target is capped
// at laps + L when the leader's next gate is a finish line.
int lap_board_picture(const LapBoardInput& in);

// A course flagger's picture: 2 (waving) when one of its gates is marked in
// `down` (one flag per checkpoint), else 1.
int flagger_picture(const CourseFlagger& f, const std::vector<bool>& down);
