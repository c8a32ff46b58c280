#include "app/race_view.h"

#include <GL/gl.h>
#include <string.h>

#include <string>

#include "app/command_line.h"
#include "app/editor_view.h"
#include "app/race_session.h"
#include "app/session.h"
#include "app/settings.h"
#include "base/ticks.h"
#include "render/texture.h"
#include "render/world_draw.h"
#include "sim/scene.h"

namespace {

struct RaceView {
    bool fugly;
    bool print_orientation;
    float chase_centre[3];
    FirstPersonCamera first_person;
    const Rider* first_person_rider;  // whose body the gimbal state follows
};
RaceView view = {false, false, {0, 2.52f, 0.52f}, {}, nullptr};

}  // namespace

void race_view_init(const CommandLine& line) {
    view.fugly = line.plain_rendering;
    view.print_orientation = line.print_orientation;
    memcpy(view.chase_centre, line.chase_center, sizeof view.chase_centre);
}

void race_view_draw(void* self, int width, int height) {
    AppRace* a = (AppRace*)self;
    const Session& s = session();
    if (s.view_mode == VIEW_EDITOR && editor_view_draw(width, height)) return;
    const int slot = s.viewed_bike - 1;
    const Rider* r = a->scene && slot >= 0 && slot < RIDER_SLOTS ? a->scene->slots->slot[slot].rider : nullptr;
    if (!track_is_loaded(&a->session.track) || !r) {
        // SEAM (track cameras): view mode 4 and empty slots draw the title
        // picture until the track cameras are drawn.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_title_picture(width, height);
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
    scene.numbers = numbers;
    scene.tick = race.now;
    scene.width = width, scene.height = height;
    scene.fugly = view.fugly;
    scene.hide_rider = set.hide_rider.index == CHOICE_YES;
    scene.ghost_fade_distance = set.ghost_fade_distance.value;
    scene.online = race.is_online;
    const float fov = set.fov.value;
    if (s.view_mode == VIEW_ORBIT) {
        // SEAM (orbit camera): other riders' bikes are circled at the orbit
        // angle, distance and height; the chase camera follows them for now.
        ChaseCamera chase;
        chase.distance = set.third_person_distance.value;
        chase.height = set.third_person_height.value;
        chase.rigid = set.rigid_camera.index == CHOICE_YES;
        memcpy(chase.centre, view.chase_centre, sizeof chase.centre);
        draw_world(scene, chase_camera(chase, r, scene.terrain, fov), -1);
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
    draw_world(scene, camera, slot);
}
