#include "app/race_view.h"

#include <GL/gl.h>
#include <string.h>

#include <string>

#include "app/command_line.h"
#include "app/console.h"
#include "app/frame_loop.h"
#include "app/editor_view.h"
#include "app/free_camera.h"
#include "app/race_session.h"
#include "app/session.h"
#include "app/session_run.h"
#include "app/settings.h"
#include "app/track_script.h"
#include "base/render_options.h"
#include "base/ticks.h"
#include "render/debug_draw.h"
#include "render/keycam.h"
#include "render/texture.h"
#include "render/track_map.h"
#include "render/world_draw.h"
#include "sim/bike_body.h"
#include "sim/scene.h"
#include "track/terrain.h"

namespace {

struct RaceView {
    bool fugly;
    bool print_orientation;
    bool hidden_hud;
    float chase_centre[3];
    FirstPersonCamera first_person;
    const Rider* first_person_rider;  // whose body the gimbal state follows
    // The console's key-frame playback switch and keys; null: none.
    const bool* keycam;
    const std::vector<CameraKey>* camera_keys;
    const std::vector<WorldLabel>* world_labels;  // the console's; null: none
    // The console's record of the free camera ("camangle" aims it, "addkey"
    // reads it); null: none.
    Console* console;
    // The free camera (track camera -1) and the ground it was placed on.
    FreeCamera free_camera;
    const Terrain* free_ground;
    std::string free_folder;
};
RaceView view = {false, false, false, {0, 2.52f, 0.52f}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, {}, nullptr, {}};

// Spy mode's rider labels stand this far above each bike's frame.
constexpr float SPY_LABEL_HEIGHT = 4;

// Where the free camera starts: behind the viewed bike along its heading
// and above it, looking at it.
constexpr float FREE_START_BEHIND = 20, FREE_START_ABOVE = 8;

bool is_keycam_playing() { return view.keycam && *view.keycam && view.camera_keys && !view.camera_keys->empty(); }

void world_checkpoint(void*, const char* label) {
    if (FrameLoop* loop = running_frame_loop()) stutter_check(loop, label);
}

// The track map over the riding views: every rider a dot, the viewed one
// marked.
void draw_map(AppRace* a, int viewed_slot, int width, int height) {
    float dots[RIDER_SLOTS][3];
    int count = 0, viewed = -1;
    for (int k = 0; k < RIDER_SLOTS; k++) {
        const Rider* r = a->scene->slots->slot[k].rider;
        if (!r) continue;
        const dReal* p = dBodyGetPosition(r->bike.body[BODY_FRAME]);
        if (k == viewed_slot) viewed = count;
        dots[count][0] = (float)p[0], dots[count][1] = (float)p[1], dots[count][2] = (float)p[2];
        count++;
    }
    TrackMapView map{};
    map.terrain = a->session.track.terrain;
    map.width = width, map.height = height;
    map.scale = settings().map_scale;
    if (viewed >= 0) map.centre[0] = dots[viewed][0], map.centre[1] = dots[viewed][2];
    map.dots = dots;
    map.dot_count = count;
    map.viewed_dot = viewed;
    draw_track_map(map);
}


float ground_height(const void* ground, float x, float z) { return terrain_height((const Terrain*)ground, x, z); }

// The point the track cameras look at: the viewed bike's frame, else the
// first start slot on the ground, else the middle of the track.
void camera_target(const AppRace* a, const Rider* r, float target[3]) {
    const LoadedTrack& track = a->session.track;
    if (r) {
        const dReal* p = dBodyGetPosition(r->bike.body[BODY_FRAME]);
        for (int i = 0; i < 3; i++) target[i] = (float)p[i];
    } else if (!track.gates.slots.empty()) {
        for (int i = 0; i < 3; i++) target[i] = track.gates.slots[0].position[i];
        target[1] = terrain_height(track.terrain, target[0], target[2]);
    } else {
        target[0] = target[2] = track.terrain->size / 2;
        target[1] = terrain_height(track.terrain, target[0], target[2]);
    }
}

// The free camera on this track, placed behind the bike (or south of the
// target without one) the first time it is needed on a track.
FreeCamera* free_camera(const AppRace* a, const Rider* r, const float target[3]) {
    const LoadedTrack& track = a->session.track;
    if (view.free_ground != track.terrain || view.free_folder != track.folder) {
        // A new track: placed again, looking at the bike (an aim given on
        // the last track would look anywhere).
        view.free_camera.is_placed = false;
        if (view.console) view.console->camera_aimed = false;
        view.free_ground = track.terrain;
        view.free_folder = track.folder;
    }
    if (!view.free_camera.is_placed) {
        float heading[2] = {0, -1};
        if (r) {
            const dReal* m = dBodyGetRotation(r->bike.body[BODY_FRAME]);  // forward is the frame's -z
            heading[0] = (float)-m[2], heading[1] = (float)-m[10];
        }
        free_camera_place(&view.free_camera, target, heading, FREE_START_BEHIND, FREE_START_ABOVE, ground_height,
                          track.terrain);
    }
    return &view.free_camera;
}

// The selected track camera aimed at the viewed bike (at the first start
// slot, or the middle of the track, without one); camera -1 (and a number
// the track has no camera for) is the free camera, with the `fov` setting.
WorldCamera track_camera_camera(const AppRace* a, const Rider* r, float fov) {
    const TrackCameras& cams = a->session.track.cameras;
    const int k = session().track_camera;
    float target[3];
    camera_target(a, r, target);
    if (k >= 0 && k < (int)cams.cameras.size()) return track_camera_view(cams.cameras[k], target);
    // The free camera looks at the target unless "camangle" aimed it; the
    // console keeps where it is and where it looks.
    const FreeCamera* c = free_camera(a, r, target);
    Console* console = view.console;
    float yaw, pitch;
    if (console && console->camera_aimed) {
        yaw = console->camera_yaw, pitch = console->camera_pitch;
    } else {
        look_yaw_pitch(c->position, target, &yaw, &pitch);
        if (console) console->camera_yaw = yaw, console->camera_pitch = pitch;
    }
    if (console) memcpy(console->camera_position, c->position, sizeof console->camera_position);
    return yaw_pitch_camera(c->position, yaw, pitch, fov);
}

}  // namespace

void race_view_fly_free_camera(AppRace* a, float distance) {
    if (!track_is_loaded(&a->session.track) || !a->scene) return;
    const int slot = session().viewed_bike - 1;
    const Rider* r = slot >= 0 && slot < RIDER_SLOTS ? a->scene->slots->slot[slot].rider : nullptr;
    float target[3];
    camera_target(a, r, target);
    FreeCamera* c = free_camera(a, r, target);
    if (view.console && view.console->camera_aimed) {
        float along[3];
        yaw_pitch_direction(view.console->camera_yaw, view.console->camera_pitch, along);
        free_camera_fly_along(c, along, distance, ground_height, a->session.track.terrain);
    } else {
        free_camera_fly(c, target, distance, ground_height, a->session.track.terrain);
    }
}

void race_view_set_console(Console* console) { view.console = console; }

void race_view_set_labels(const std::vector<WorldLabel>* labels) { view.world_labels = labels; }

void race_view_set_camera_keys(const bool* playing, const std::vector<CameraKey>* keys) {
    view.keycam = playing;
    view.camera_keys = keys;
}

void race_view_init(const CommandLine& line) {
    view.fugly = line.plain_rendering;
    view.print_orientation = line.print_orientation;
    view.hidden_hud = line.hidden_hud;
    memcpy(view.chase_centre, line.chase_center, sizeof view.chase_centre);
}

void race_view_draw(void* self, int width, int height) {
    AppRace* a = (AppRace*)self;
    const Session& s = session();
    if (s.view_mode == VIEW_EDITOR && editor_view_draw(width, height)) return;
    const int slot = s.viewed_bike - 1;
    const Rider* r = a->scene && slot >= 0 && slot < RIDER_SLOTS ? a->scene->slots->slot[slot].rider : nullptr;
    const bool track_cameras = s.view_mode == VIEW_TRACK_CAMERAS && a->scene;
    if (!track_is_loaded(&a->session.track) || (!r && !track_cameras)) {
        // No track, or no bike to follow and no track camera: the title picture.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_title_picture(width, height);
        world_view_forget();
        return;
    }
    const Settings& set = settings();
    const Race& race = a->session.race;
    const char* numbers[RIDER_SLOTS];
    for (int k = 0; k < RIDER_SLOTS; k++) numbers[k] = race.entrant[k].number.c_str();
    WorldScene scene{};
    scene.terrain = a->session.track.terrain;
    scene.lighting = &a->session.track.lighting;
    scene.slots = a->scene->slots;
    scene.race = &race;
    scene.roost = &a->session.deformation.roost;
    scene.track = &a->session.track;
    scene.numbers = numbers;
    scene.tick = race.now;
    scene.width = width, scene.height = height;
    scene.fugly = view.fugly;
    scene.hide_rider = set.hide_rider.index == CHOICE_YES;
    scene.ghost_fade_distance = set.ghost_fade_distance.value;
    scene.online = race.is_online;
    scene.lens_flare = set.lens_flare.index == CHOICE_YES;
    scene.reflections = set.reflections.index == CHOICE_YES;
    if (r) {  // a track camera may show an empty slot's ground
        const dReal* velocity = dBodyGetLinearVel(r->bike.body[BODY_FRAME]);
        for (int i = 0; i < 3; i++) scene.camera_velocity[i] = (float)velocity[i];
    }
    scene.checkpoint = world_checkpoint;
    scene.debug_level = render_options().debug_level;
    // The labels of the frame: the console's, then in spy mode every other
    // rider's number over its bike.
    std::vector<SceneLabel> labels;
    if (view.world_labels)
        for (const WorldLabel& l : *view.world_labels)
            labels.push_back({{l.position[0], l.position[1], l.position[2]}, l.text.c_str()});
    if (set.spy)
        for (int k = 0; k < RIDER_SLOTS; k++) {
            const Rider* other = a->scene->slots->slot[k].rider;
            if (!other || (k == slot && s.view_mode == VIEW_RIDER) || race.entrant[k].number.empty()) continue;
            const dReal* p = dBodyGetPosition(other->bike.body[BODY_FRAME]);
            labels.push_back({{(float)p[0], (float)p[1] + SPY_LABEL_HEIGHT, (float)p[2]}, numbers[k]});
        }
    scene.labels = labels.data();
    scene.label_count = (int)labels.size();
    const float fov = set.fov.value;
    if (track_cameras) {
        // Key-frame playback flies the curve through the console's keys;
        // otherwise the chosen track camera looks at the viewed bike.
        WorldCamera camera;
        if (is_keycam_playing()) {
            const CameraKey k = keycam_view(*view.camera_keys, race.now);
            camera = quaternion_camera(k.position, k.quaternion, k.fov);
        } else {
            camera = track_camera_camera(a, r, fov);
        }
        track_script_frame(a, camera.position, camera.matrix);
        draw_keycam(scene, is_keycam_playing() ? view.camera_keys : nullptr, race.now, camera);
        return;
    }
    if (s.view_mode == VIEW_ORBIT) {
        // One's own bike is followed from behind; any other is circled.
        WorldCamera camera;
        if (a->scene->slots->slot[slot].status == RIDER_LOCAL) {
            ChaseCamera chase;
            chase.distance = set.third_person_distance.value;
            chase.height = set.third_person_height.value;
            chase.rigid = set.rigid_camera.index == CHOICE_YES;
            memcpy(chase.centre, view.chase_centre, sizeof chase.centre);
            camera = chase_camera(chase, r, scene.terrain, fov);
        } else {
            OrbitCamera orbit;
            orbit.angle = s.orbit_angle;
            orbit.distance = s.orbit_distance;
            orbit.height = s.orbit_height;
            memcpy(orbit.centre, view.chase_centre, sizeof orbit.centre);
            camera = orbit_camera(orbit, r, scene.terrain, fov);
        }
        track_script_frame(a, camera.position, camera.matrix);
        draw_world(scene, camera, -1);
        if (!view.hidden_hud) draw_map(a, slot, width, height);
        return;
    }
    if (view.first_person_rider != r) {
        view.first_person = FirstPersonCamera{};
        view.first_person_rider = r;
    }
    view.first_person.height = set.first_person_height.value;
    view.first_person.angle = set.first_person_angle.value;
    view.first_person.gimbal = set.first_person_gimbal.value;
    const WorldCamera camera =
        first_person_camera(&view.first_person, r, race.now * TICK, fov, view.print_orientation);
    track_script_frame(a, camera.position, camera.matrix);
    draw_world(scene, camera, slot);
    if (!view.hidden_hud) draw_map(a, slot, width, height);
}
