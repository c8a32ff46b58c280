// What a track script reaches in the game: the table of functions the
// natives of "rw" call. The script host checks every argument first (slots
// 0..159, indices in range, finite numbers, safe data names), so an entry
// sees only sound values. The program sets the real table (app/); the
// in-memory table (script/script_memory_game.h) stands in for tests and
// fuzzing. Any entry may be null: the native then gives its failure value.
// Units: feet, seconds, ticks of TICK.
#pragma once

// Which wheel and which reading of the tire contact.
enum { SCRIPT_FRONT_WHEEL = 0, SCRIPT_REAR_WHEEL = 1 };
enum { SCRIPT_CONTACT_POSITION = 0, SCRIPT_CONTACT_VELOCITY = 1, SCRIPT_CONTACT_SLIP = 2 };
// Rider texts.
enum { SCRIPT_RIDER_NUMBER = 0, SCRIPT_RIDER_NAME = 1, SCRIPT_RIDER_BIKE = 2 };

// One track sound as the script set it.
struct ScriptSound {
    int data;             // the game's sound (shared by sounds of one file)
    float position[3];    // ft
    float velocity[3];    // ft/s
    float frequency;      // factor, 1 = as recorded
    float volume;         // 0..1
    bool is_looping;
    bool is_playing;
};

struct script_game_ops {
    void* self;

    // Online races: the switch, the race id and the sending of a script
    // message (kind 32) to the server.
    bool (*is_connected)(void* self);
    int (*race_id)(void* self);
    void (*send_script_message)(void* self, const char* text);

    // Textures: an id (0 when the file cannot be loaded) and custom frames.
    // `rect` holds src x, y, dst x, y, width and height as fractions of the
    // texture, already clamped so both rectangles lie inside it.
    int (*read_texture)(void* self, const char* name);
    bool (*begin_custom_frame)(void* self, int tid);
    bool (*end_custom_frame)(void* self, int tid);
    bool (*paste_custom_frame)(void* self, int tid, int frame, const double rect[6]);

    // The race.
    int (*running_count)(void* self);
    // Slot, passage count and standings tick of the i-th rider of the
    // running order (0 <= i < running_count).
    void (*running_entry)(void* self, int i, int* slot, int* position, int* tick);
    bool (*is_rider_present)(void* self, int slot);
    bool (*is_rider_down)(void* self, int slot);
    void (*lap_lengths)(void* self, int* first, int* normal);
    int (*lap_step_count)(void* self);
    int (*lap_step)(void* self, int list_index);       // gate number as listed
    int (*timing_position)(void* self, int slot);      // passages made (slot present)
    int (*passage_tick)(void* self, int slot, int index);  // index < timing_position
    const char* (*rider_text)(void* self, int slot, int which);  // null or "": none
    double (*elevation)(void* self, double x, double z);
    int (*tile_number)(void* self, double x, double z);
    bool (*bike_frame)(void* self, int slot, double position[3], double velocity[3]);
    int (*finish_laps)(void* self);
    double (*finish_seconds)(void* self);
    int (*now_tick)(void* self);
    int (*gate_drop_tick)(void* self);
    int (*player_slot)(void* self);                    // -1: none
    // The tire's penetration (ft, 0 without contact) and, when `out` is not
    // null and the depth is above 0, one of its readings.
    double (*wheel_contact)(void* self, int slot, int wheel, int reading, double out[3]);
    // The camera's position and rotation, element (i, j) at rotation[3j + i].
    bool (*camera)(void* self, double position[3], double rotation[9]);

    // Statues and billboards of the track, counted from 0.
    int (*statue_count)(void* self);
    int (*billboard_count)(void* self);
    bool (*pose_statue)(void* self, int statue, int bones, const float* rest, const float* centres,
                        const float* rotations);
    bool (*move_statue)(void* self, int statue, double x, double height, double z, double heading);
    bool (*move_statue_absolute)(void* self, int statue, const double position[3], const double rotation[9]);
    bool (*move_billboard)(void* self, int billboard, double x, double y, double z, bool is_above_ground);
    bool (*size_billboard)(void* self, int billboard, double size);
    bool (*color_billboard)(void* self, int billboard, const unsigned char rgba[4]);
    int (*find_statue)(void* self, const char* model, const char* texture, int first);
    int (*add_statue)(void* self, double x, double y, double z, double heading, const char* model,
                      const char* texture);
    int (*find_billboard)(void* self, const char* texture, int first);
    int (*add_billboard)(void* self, double x, double y, double z, double size, double angle,
                         const char* texture);

    // Track sounds: loading a file's data (-1: cannot), and passing a
    // sound's changed settings to the mixer.
    int (*load_sound)(void* self, const char* name);
    void (*update_sound)(void* self, int index, const ScriptSound* sound);
};
