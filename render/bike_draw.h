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

// A texture set: the diffuse texture and its companion normal ("_norm") and
// specular ("_spec") maps; 0 when absent. The maps are looked for only while
// the shaders are on, and a specular map only beside a normal map.
struct BikeTextureSet {
    int diffuse, normal, specular;
};
// Slot `slot`'s set of texture file `texture_file` (a BikeFile texture),
// found once per rider, name and track generation.
BikeTextureSet bike_texture_set(int slot, const Rider* r, int texture_file);
// Binds a set. Shaders on: the specular map on unit 2 and the normal map on
// unit 1 with "norm_spec_lit", the normal map alone with "norm_lit", or
// neither (units 1 and 2 off) with "lit". The diffuse texture on unit 0,
// which is left active. `bound` (null: unknown) is what the units hold and
// is updated; a unit that already holds its texture is not bound again.
void bind_texture_set(const BikeTextureSet& set, BikeTextureSet* bound = nullptr);
// Shaders on: units 1 and 2 unbound and off, unit 0 active.
void unbind_texture_maps();
// The environment pass begins: shaders on, unit 2 unbound and off; the
// environment image on unit 0.
void begin_environment_pass(unsigned environment);
// Shaders on: a group's normal map on unit 1 with "norm_env", or without
// one (0) unit 1 off with "env"; unit 0 active.
void bind_environment_group(int normal_map);
// The frame's environment texture while "reflections" is on, else 0.
unsigned frame_environment_texture();

// Where the real bike and statue drawing sends each model once its textures
// and program are set, in place of the model drawing (tests record the GL
// state there). Null: the models are drawn.
struct ModelDrawSink {
    void (*draw)(void* self, const struct Model* model, bool environment);
    void* self;
};
void set_model_draw_sink(const ModelDrawSink* sink);
const ModelDrawSink* model_draw_sink();

// Whether a sphere may show in a camera's view: `eye`, the view rotation
// `view` (column by column; the viewing direction is (-v2, -v5, -v8)), the
// tangent extents of the projection and its near and far planes. False only
// when the sphere lies wholly outside one plane of the frustum.
bool sphere_in_view(const float centre[3], float radius, const float eye[3], const float view[9], float extent_h,
                    float extent_v, float near_plane, float far_plane);
// The same for slot `r`'s bike and rider: a sphere about the frame body
// that holds every body of the bike with the reach of its models round them.
bool bike_in_view(const Rider* r, const float eye[3], const float view[9], float extent_h, float extent_v,
                  float near_plane, float far_plane);

// The slot's plate textures go when its rider does (every slot at exit).
void bike_draw_release(int slot);
void bike_draw_release_all();
