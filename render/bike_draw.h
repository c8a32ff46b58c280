// Drawing one rider slot: the bike's rigid models under their physics
// bodies, the rider body skinned on the skeleton posed from the bodies, the
// head and the number plates. Modes: 0 the whole bike and rider (seen from
// outside), 1 the camera's own bike with the rider hidden, 2 the camera's
// own bike and first-person body without the head. Called by the world
// frame per slot. Main thread, GL context current, the camera's modelview
// loaded (world feet).
#pragma once

struct Rider;
struct Terrain;

enum BikeDrawMode { BIKE_DRAW_FULL = 0, BIKE_DRAW_HIDDEN_RIDER = 1, BIKE_DRAW_FIRST_PERSON = 2 };

// What one draw asks of the models: a table so tests can record the calls.
// Null entries draw nothing.
struct BikeDrawOps {
    // A rigid model `file` (a BikeFile) under body `body`'s transform.
    void (*rigid)(void* self, const Rider* r, int file, int body);
    // A skinned model `file` on the posed skeleton.
    void (*skinned)(void* self, const Rider* r, int file, const struct RiderSkeleton& skeleton);
    // The head model under the head frame.
    void (*head)(void* self, const Rider* r, const struct BodyPose& frame);
    void* self;
    // The environment pass of model `file`: rigid under `pose` when
    // `skeleton` is null, else skinned on it (`pose` the rider body's).
    void (*environment)(void* self, const Rider* r, int file, const struct BodyPose& pose,
                        const struct RiderSkeleton* skeleton);
};
// The frame's environment texture (the lighting's sixth sky image; 0: none)
// and the "reflections" setting, for the environment pass of every slot.
void bike_draw_set_environment(unsigned texture, bool reflections);
// The models the real drawing uses (textures bound per set).
BikeDrawOps bike_draw_models(int slot, const char* number);

// Draws slot `r` in `mode` with object alpha `alpha` through `ops`: the
// opaque pass, then (additively, whatever the alpha) the mirror-like parts
// in the environment pass. A rider who is not crashed is drawn in reduced
// view in modes 1 and 2 (no swingarm, no rear wheel; in the environment
// pass no fork lower and no wheels either). The bodies are left as they were. A dabbing foot reaches
// for `ground` (null: it stays at the pegs' height).
void draw_bike_and_rider(const Rider* r, int mode, float alpha, const BikeDrawOps& ops, const Terrain* ground = nullptr);

// The slot's plate textures go when its rider does (every slot at exit).
void bike_draw_release(int slot);
void bike_draw_release_all();
