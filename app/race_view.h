// The riding views of the race: the rider camera (view mode 0, first person
// in the viewed rider's body) and the chase camera (view mode 3) drawing the
// world of the loaded track. The loop's `draw_scene` hook. Main thread.
#pragma once

#include <vector>

struct CommandLine;
struct CameraKey;
struct WorldLabel;
struct Console;

// Keeps the drawing options of the command line (--fugly,
// --print-orientation, --chase-center).
void race_view_init(const CommandLine& line);
// Key-frame playback for the track-camera view (view mode 4): while
// `*playing` and `keys` holds keys, the view flies the curve through them
// at the race's tick. Both stay owned by the caller (the console); null: none.
void race_view_set_camera_keys(const bool* playing, const std::vector<CameraKey>* keys);
// The texts placed in the world (the console's labels), drawn in every
// riding view; owned by the caller; null: none.
void race_view_set_labels(const std::vector<WorldLabel>* labels);
// The console whose free-camera record the track-camera view keeps (where
// the free camera is and looks, for "addkey") and follows ("camangle" aims
// it); null: none.
void race_view_set_console(Console* console);
// The free camera (track camera -1) flies `distance` ft towards the viewed
// bike (negative: away), never nearer than 2 ft, at least 2 ft above the
// ground.
struct AppRace;
void race_view_fly_free_camera(AppRace* a, float distance);
// `draw_scene` for the race (self: the AppRace).
void race_view_draw(void* self, int width, int height);
