#include "app/race_view.h"

#include <GL/gl.h>
#include <string.h>

#include <string>

#include "app/command_line.h"
#include "app/frame_loop.h"
#include "app/editor_view.h"
#include "app/race_session.h"
#include "app/session.h"
#include "app/session_run.h"
#include "app/settings.h"
#include "app/track_script.h"
#include "base/ticks.h"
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
};
RaceView view = {false, false, false, {0, 2.52f, 0.52f}, {}, nullptr, nullptr, nullptr};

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


// The selected track camera aimed at the viewed bike (at the first start
// slot, or the middle of the track, without one). The automatic camera (-1)
// shows the camera of the viewed bike's gate, else the first.
// SEAM (free camera): the automatic camera's own free view.
WorldCamera track_camera_camera(const AppRace* a, const Rider* r) {
    const LoadedTrack& track = a->session.track;
    const TrackCameras& cams = track.cameras;
    int k = session().track_camera;
    if (k < 0 || k >= (int)cams.cameras.size()) {
        k = 0;
        const Race& race = a->session.race;
        const int slot = session().viewed_bike - 1;
        if (race.gates && race.gates->is_valid && slot >= 0 && slot < RIDER_SLOTS) {
            const int g = track_camera_for_gate(&cams, timing_step_gate(race.gates, race.entrant[slot].timing.steps));
            if (g >= 0) k = g;
        }
    }
    float target[3] = {0, 0, 0};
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
    return track_camera_view(cams.cameras[k], target);
}

}  // namespace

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
    const bool track_cameras = s.view_mode == VIEW_TRACK_CAMERAS && a->scene &&
                               (!a->session.track.cameras.cameras.empty() || is_keycam_playing());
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
    const float fov = set.fov.value;
    if (track_cameras) {
        // Key-frame playback flies the curve through the console's keys;
        // otherwise the chosen track camera looks at the viewed bike.
        WorldCamera camera;
        if (is_keycam_playing()) {
            const CameraKey k = keycam_view(*view.camera_keys, race.now);
            camera = quaternion_camera(k.position, k.quaternion, k.fov);
        } else {
            camera = track_camera_camera(a, r);
        }
        track_script_frame(a, camera.position, camera.matrix);
        draw_world(scene, camera, -1);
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
