// The in-memory game behind the script natives: riders, timing, statues,
// billboards, textures and sounds as plain data, for tests, fuzzing and the
// benchmarks. `script_memory_game_ops` gives its table.
#pragma once
#include <string>
#include <vector>

#include "script/script_game.h"
#include "sim/slots.h"

struct MemoryRider {
    bool is_present, is_down;
    std::vector<int> passages;   // tick of each gate passage made
    std::string number, name, bike;
    double position[3], velocity[3];
    double contact_depth[2];     // front, rear (ft)
    double contact[2][3][3];     // wheel, reading, xyz
};

struct MemoryStatue {
    std::string model, texture;
    double position[3];
    double heading;
    double rotation[9];
    int bones;                   // 0: not posed
    std::vector<float> rest, centres, rotations;
};

struct MemoryBillboard {
    std::string texture;         // with any colour prefix
    double position[3];
    bool is_above_ground;        // the last move gave a height above the ground
    double size;
    unsigned char rgba[4];
};

struct MemoryRunning {
    int slot, position, tick;
};

struct MemoryGame {
    bool is_connected;
    int race_id;
    std::vector<std::string> sent;          // script messages sent to the server
    std::vector<std::string> textures;      // id = index + 1; names ending ".missing" fail
    int custom_frame_calls;
    double last_paste[6];
    std::vector<MemoryRunning> running;
    MemoryRider riders[RIDER_SLOTS];
    int first_lap, normal_lap;
    std::vector<int> lap_steps;
    int finish_laps;
    double finish_seconds;
    int now, gate_drop;
    int player_slot;
    double camera_position[3], camera_rotation[9];
    std::vector<MemoryStatue> statues;
    std::vector<MemoryBillboard> billboards;
    std::vector<std::string> sound_files;   // per loaded sound; names ending ".missing" fail
    std::vector<ScriptSound> sounds;        // as last updated
    int statue_changes;                     // moves seen
};

// Empty track, nobody present, gate drop at tick 1664 (13 s), player slot -1.
void memory_game_init(MemoryGame* g);
script_game_ops script_memory_game_ops(MemoryGame* g);
// Elevation of the in-memory ground: 0.5 x - 0.25 z + 10.
double memory_game_elevation(double x, double z);
