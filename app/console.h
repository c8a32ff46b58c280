// The console: one typed line at a time, either chat for the race server or
// a command ("/" or "\" first) for the HUD toggles, camera key-framing, setup
// and key files, file transfer and tuning. Commands report through
// `show_message`. What lives in other parts of the program (the race, the
// server connection, demo recording, the engine sound, the cameras, the
// terrain's decals) is reached through ConsoleHooks; a null entry means that
// part is absent and the command says what it can. Main thread only.
#pragma once
#include <string>
#include <vector>

#include "render/keycam.h"

struct Settings;
struct Session;

// A keyframe of the automatic track camera: CameraKey of render/keycam.h
// (one type for the console's keys and the curve drawn through them).

struct WorldLabel {
    float position[3];
    std::string text;  // at most 1023 characters
};

struct ConsoleHooks {
    void* self;
    bool (*online)(void* self);
    void (*send_chat)(void* self, const char* text);  // queues a chat message (type 19)
    int (*current_tick)(void* self);
    // The loaded track's facts for "savetrackinfo"; false without a track.
    bool (*track_info)(void* self, std::string* folder, std::string* long_name, int* first_lap, int* normal_lap,
                       int* gate_count, unsigned char hash[20]);
    // Sum of the loaded ground's height samples; false without a track.
    bool (*height_sum)(void* self, double* sum);
    void (*force_reload)(void* self);
    // SEAM (demos): recording, and the name the demo being recorded is saved under.
    bool (*recording_demo)(void* self);
    void (*name_demo)(void* self, const char* file_name);
    // SEAM (sound): the viewed bike's pipe taps; false without a bike there.
    bool (*set_pipe)(void* self, const float values[3], const int taps[2], bool values_given[5]);
    // SEAM (drawing): whether a bike is viewed (camangle); the decals rebuilt.
    bool (*viewed_bike)(void* self);
    void (*rebuild_decals)(void* self, bool hide);
    // SEAM (online races): the file transfer (message type 24).
    bool (*transfer_running)(void* self);
    void (*stop_transfer)(void* self);
    void (*request_file_send)(void* self, const char* data_name);
    // The viewed bike takes the player's setup when driven from here.
    void (*apply_setup)(void* self);
    void (*setup_changed)(void* self);  // SEAM (online races): the server hears of it
};

struct Console {
    Settings* settings;
    Session* session;
    ConsoleHooks hooks;
    double last_chat_time;        // game clock; -1e9 before the first
    bool render_stats;            // the HUD's render statistics
    bool render_stats_reset;      // the HUD clears their maxima at its next draw
    bool suspension_graph;
    bool keycam;                  // key-framed camera playback
    bool hide_decals;
    std::vector<CameraKey> keys;  // sorted by tick
    std::vector<WorldLabel> labels;
    int label_mask;
    float label_spacing;
    // The free (automatic) track camera as the track-camera view leaves it
    // (app/race_view.cpp); "camangle" aims it.
    float camera_position[3];
    float camera_yaw, camera_pitch;  // rad
    bool camera_aimed;
};

void console_init(Console* c, Settings* settings, Session* session, const ConsoleHooks* hooks);
// Handles one line typed on the console screen.
void console_line(Console* c, const char* text);
// Flips `*flag` and shows "%.60s ON" or "%.60s OFF".
void toggle_message(const char* label, int* flag);
void toggle_message(const char* label, bool* flag);

// Keyframe files: one line each "%f %f %f %f %f %f %f %f %d"; false (keys
// unchanged) on a malformed line or an empty name.
bool read_camera_keys(const char* data_name, std::vector<CameraKey>* keys);
bool write_camera_keys(const char* data_name, const std::vector<CameraKey>& keys);
// A file name typed by the player for a file under one folder: not empty, no
// "..", no leading "/" or "\", no ":" and no "\".
bool safe_file_name(const char* name);
