// One frame of the world: projection, the sky box of the track's lighting,
// fog and the sun light, the ground, every rider slot's bike and rider; and
// the cameras that feed it (first person in the viewed rider's body, the
// chase camera behind the viewed bike). Called by the program's riding
// views once per frame. Main thread, GL context current. World feet, y up.
#pragma once
#include <vector>

struct Lighting;
struct LoadedTrack;
struct Race;
struct RoostPool;
struct Rider;
struct SceneLabel;
struct Terrain;
struct rider_slots;

// A camera: position, the 3 x 3 view rotation (column by column: m0, m1, m2
// form the first column; the viewing direction is (-m2, -m5, -m8)) and the
// vertical field of view of a 4:3 view in degrees.
struct WorldCamera {
    float position[3];
    float matrix[9];
    float fov;
};

// What the world frame draws.
struct WorldScene {
    Terrain* terrain;           // null: no ground
    const Lighting* lighting;   // null: the defaults
    const rider_slots* slots;   // null: no riders
    const Race* race;           // its statues and starting gates; null: none
    const RoostPool* roost;     // the dirt the wheels throw; null: none
    LoadedTrack* track;         // its sprites and flaggers (set by the race props); null: none
    const char* const* numbers; // RIDER_SLOTS plate numbers; null: none
    int tick;                   // the race's tick (texture animations)
    int width, height;          // drawable pixels
    bool fugly;                 // --fugly: clear colour and draw no sky
    bool hide_rider;            // "hide_rider": the camera's own rider shows the bike only
    float ghost_fade_distance;  // "ghost_fade_distance" F (ft)
    bool online;                // replayed riders are remote riders, never ghosts
    bool lens_flare;            // "lens_flare": the lighting's flares over the frame
    bool reflections;           // "reflections": the environment pass of mirror-like parts
    float camera_velocity[3];   // ft/s, the bike velocity of the camera's rider (0: none)
    const SceneLabel* labels;   // texts placed in the world (render/debug_draw.h); null: none
    int label_count;
    // 2 (--super-debug): the robots' racing lines and the markers along
    // each robot rider's current line.
    int debug_level;
    // Called after each step of the frame with its label ("js",
    // "rendertex", "drawterrain", "drawbikes", "drawstatues",
    // "drawbillboards", "drawghosts"); null: none.
    void (*checkpoint)(void* self, const char* label);
    void* checkpoint_self;
};

// The camera of the last world frame, kept for the rest of the frame and
// after it: the level of detail, the track script and the sound listener
// read it.
struct WorldView {
    WorldCamera camera;
    float velocity[3];  // ft/s
    bool is_set;        // false until a frame is drawn, and after world_view_forget
};
const WorldView& world_view();
// No world camera (the riding views are not drawn).
void world_view_forget();

// Viewport (0, 0, width, height) and the frustum: t = tan(fov π / 360); wider
// than 4:3 keeps the vertical extent 0.75 t and widens the horizontal one,
// otherwise the horizontal extent is t. The extents (tangents) are kept.
void set_projection(int width, int height, float fov, float near_plane, float far_plane);
// The horizontal and vertical tangent extents of the last projection.
void projection_extents(float* horizontal, float* vertical);

// Draws one frame from `camera`; `own_slot` is the rider slot the camera
// sits in (-1: none), drawn without its head (or without its rider with
// `hide_rider`).
void draw_world(const WorldScene& scene, const WorldCamera& camera, int own_slot);
// The statues of the race's track with their models and textures, the
// starting gates turned up about their local x axis by their openness times
// 3 pi / 16 (as their collision shapes are), under the camera at `eye`.
void draw_statues(const Race* race, const float eye[3]);
// The turn of a gate statue at `openness` (0 down as placed, 1 up), row-major.
void gate_turn(float openness, float out[9]);

// How bright a lens flare shows (0 hidden .. 1) from the frame's pixel
// under its point: shown only when all three channels exceed 223 and
// nothing in the depth buffer is nearer than the flare's own depth (both
// 0..1 from the near to the far plane); faded out within 1/32 of the
// smaller screen side of every edge. (px, py) are window pixels.
float flare_intensity(const unsigned char rgb[3], float scene_depth, float flare_depth, float px, float py, int width,
                      int height);

// The object alpha of a replayed rider d ft from the local rider's frame:
// clamp((d - F/2) / (F - F/2), 0, 1); 1 when F is 0 or less (no fading).
float ghost_alpha(float d, float fade_distance);

// What the last frame's billboard pass drew and bound.
struct BillboardStats world_billboard_stats();

// The same from a position and an orientation quaternion (x, y, z, w).
void draw_world_quaternion(const WorldScene& scene, const float position[3], const float quaternion[4], float fov);
// The camera of a position and an orientation quaternion (x, y, z, w; the
// camera's axes turned into the world).
WorldCamera quaternion_camera(const float position[3], const float quaternion[4], float fov);
// A fixed or free camera turned by `yaw` about the vertical, then `pitch`
// about its side axis (radians; yaw 0 pitch 0 looks along -z, positive yaw
// turns towards -x, positive pitch looks up): the rotation the console's
// keys store.
WorldCamera yaw_pitch_camera(const float position[3], float yaw, float pitch, float fov);
// The key-frame view: with key-frame playback (`keys` not null and not
// empty) the curve through the keys at `tick`, drawn from its quaternion;
// otherwise the `fixed` camera (a track camera or the free camera).
void draw_keycam(const WorldScene& scene, const std::vector<struct CameraKey>* keys, double tick,
                 const WorldCamera& fixed);

// First-person camera settings ("first_person_height", "first_person_angle",
// "first_person_gimbal") and the state the gimbal lag keeps between calls.
struct FirstPersonCamera {
    float height;
    float angle;   // degrees, pitched down
    float gimbal;  // 0..100; above 0.5 the pitch lags behind the body's
    bool has_previous;
    double previous_time;
    double previous_back[3];
};
// The camera in the rider body of `r` at race time `time` (s); with `print`
// the "t=..." orientation line is logged.
WorldCamera first_person_camera(FirstPersonCamera* c, const Rider* r, double time, float fov, bool print);

// The chase camera: the eye behind the bike at `distance` and `height`
// along its heading, blended towards the direction of travel below a speed
// of 30 (unless `rigid`), at least 5 ft above the ground under it.
struct ChaseCamera {
    float distance, height;
    bool rigid;
    float centre[3];  // --chase-center: the point looked at, a bike catalogue point carried by the frame
};
WorldCamera chase_camera(const ChaseCamera& c, const Rider* r, const Terrain* ground, float fov);

// The orbit camera of the chase view on a bike not ridden from this
// computer: the eye circles the same centre point at `angle` (0 south of
// it, on +z; positive turns towards +x), `distance` across the ground and
// `height` above it, at least 5 ft above the ground under it.
struct OrbitCamera {
    float angle, distance, height;
    float centre[3];
};
WorldCamera orbit_camera(const OrbitCamera& c, const Rider* r, const Terrain* ground, float fov);
