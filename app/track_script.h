// The program's side of the track scripts: the real table of game functions
// behind the natives of "rw" (the race, the riders, the ground, the track's
// statues, textures, effect sounds, the race server), and the hooks that
// load the script at every reset, run its tick handler first in the race
// tick, its frame handler once the camera is set and its message handler for
// every script message from the server or a played demo. Main thread.
#pragma once

struct AppRace;
struct race_reset_ops;

// Sets the host up on the program's race and fills the reset's script
// entries (call before the session is made from `ops`).
void track_script_init(AppRace* a, race_reset_ops* ops);
// The online race's and the race tick's hooks (once the session exists).
void track_script_hook(AppRace* a);
// Unloads the script (exit).
void track_script_free(AppRace* a);
// The frame handler, with the camera of this frame (position ft, rotation
// body to world, row-major).
void track_script_frame(AppRace* a, const float position[3], const float rotation[9]);
