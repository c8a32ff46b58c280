/*
 * Draws one frame of the 3D world for a given camera, and builds the cameras that feed it.
 * draw_world runs a fixed sequence: race props and animations, the terrain's view and texture
 * step, projection and view rotation, sky or black clear, fog, the eye translation and sun,
 * ground, opaque riders, statues, billboards, ghost riders, debug lines, labels and lens flares.
 * The scene's checkpoint hook is called between these stages. set_projection stores the view
 * extents that lens flares and bike culling read, and the stored view keeps the last camera for
 * world_view. The first-person, chase, orbit, quaternion and yaw/pitch builders write the rotation
 * with column r holding the side, up and backward axes.
 */
#include "render/world_draw.h"

#include <GL/gl.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/log.h"
#include "race/race.h"
#include "race/race_props.h"
#include "race/track.h"
#include "race/roost.h"
#include "race/robots.h"
#include "render/billboards.h"
#include "render/bike_draw.h"
#include "render/debug_draw.h"
#include "render/keycam.h"
#include "render/model.h"
#include "render/rider_pose.h"
#include "render/shader.h"
#include "render/terrain_render.h"
#include "render/texture.h"
#include "sim/bike_body.h"
#include "sim/slots.h"
#include "track/lighting.h"
#include "track/statues.h"
#include "track/terrain.h"

namespace {

// Half-width and half-height of the view at distance 1, as set_projection last computed them; lens
// flares and bike culling read them, so set_projection must run earlier in the same frame.
float extent_h = 1, extent_v = 0.75f;
// Camera and velocity of the latest draw_world, read through world_view until world_view_forget
// clears is_set.
WorldView stored_view = {};

void checkpoint(const WorldScene& scene, const char* label) {
    if (scene.checkpoint) scene.checkpoint(scene.checkpoint_self, label);
}
BillboardStats last_billboards = {0, 0};

// The billboard pass: the flying roost particles' sprites, then the track's.
void billboard_pass(const WorldScene& scene, const WorldCamera& camera) {
    last_billboards = BillboardStats{0, 0};
    std::vector<Billboard> list;
    // Texture ids by image name for this call only; a failed load is stored as 0, so it is tried
    // once per call.
    std::unordered_map<std::string, unsigned> textures;
    // Walks the roost's linked list of active particles from active_head through next; a negative
    // or out-of-range index ends the walk.
    for (int i = scene.roost ? scene.roost->active_head : -1; i >= 0 && i < (int)scene.roost->particles.size();
         i = scene.roost->particles[i].next) {
        const RoostSprite& s = scene.roost->particles[i].sprite;
        if (!s.is_visible || s.texture.empty()) continue;
        auto found = textures.find(s.texture);
        if (found == textures.end()) {
            const int tid = load_texture(s.texture.c_str());
            found = textures.emplace(s.texture, tid > 0 ? (unsigned)tid : 0u).first;
        }
        Billboard b;
        // Centred on the particle: the quad stands on a point half its size lower.
        b.position[0] = s.position[0], b.position[1] = s.position[1] - s.size / 2, b.position[2] = s.position[2];
        b.size = s.size;
        b.aspect = 1;
        memcpy(b.colour, s.colour, sizeof b.colour);
        b.texture = found->second;
        list.push_back(b);
    }
    // Then the track's sprites after the roost block: flaggers, billboards, scripts'.
    const int roost_drawn = (int)list.size();
    if (scene.track) {
        const TrackSprites& sprites = scene.track->sprites;
        // The first roost_count entries of the track's list are skipped; of the rest, sprites with
        // no texture or zero alpha are dropped.
        for (size_t i = (size_t)sprites.roost_count; i < sprites.list.size(); i++) {
            const Sprite& sp = sprites.list[i];
            if (!sp.texture || sp.colour[3] == 0) continue;
            Billboard b;
            memcpy(b.position, sp.position, sizeof b.position);
            b.size = sp.size;
            b.aspect = sp.aspect;
            memcpy(b.colour, sp.colour, sizeof b.colour);
            b.texture = sp.texture;
            list.push_back(b);
        }
    }
    const float* m = camera.matrix;
    // Column 2 of the camera's row-major rotation is its backward axis and column 0 its side axis,
    // as set_axes lays them out.
    const float v[3] = {m[2], m[5], m[8]}, side[3] = {m[0], m[3], m[6]};
    last_billboards = draw_billboards(list, billboard_order(list, camera.position, v, roost_drawn), side);
}

struct V {
    double x, y, z;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(V a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Returns the fallback when the length is at most 1e-9, so a zero vector is never divided.
V unit(V a, V fallback) {
    const double l = sqrt(dot(a, a));
    return l > 1e-9 ? a * (1 / l) : fallback;
}
// Column j of the pose's row-major rotation: the body's j-th axis in world coordinates, as the
// chase and first-person cameras use it.
V column(const BodyPose& p, int j) { return {p.rotation[j], p.rotation[3 + j], p.rotation[6 + j]}; }

// The camera's rotation from its side, up and backward axes (world vectors).
void set_axes(WorldCamera* c, V x, V y, V z) {
    // Axis r goes to column r, so the rows are the world axes in eye coordinates; this is the
    // rotation draw_world loads as the view.
    const V axes[3] = {x, y, z};
    for (int r = 0; r < 3; r++) {
        c->matrix[r] = (float)axes[r].x;
        c->matrix[3 + r] = (float)axes[r].y;
        c->matrix[6 + r] = (float)axes[r].z;
    }
}

// A camera at `eye` (kept 5 ft above the ground under it) looking at
// `target`; `along` is the view direction when the two meet.
WorldCamera look_at(V eye, V target, V along, const Terrain* ground, float fov) {
    // The eye is lifted to 5 ft above the terrain at its x, z, but never lowered.
    if (ground) eye.y = std::max(eye.y, (double)terrain_height(ground, (float)eye.x, (float)eye.z) + 5);
    const V f = unit(target - eye, along);
    // Looking straight up or down makes the cross product vanish, and +x is taken as the side.
    const V side = unit(cross(f, V{0, 1, 0}), V{1, 0, 0});
    const V up = cross(side, f);
    WorldCamera cam;
    cam.position[0] = (float)eye.x, cam.position[1] = (float)eye.y, cam.position[2] = (float)eye.z;
    set_axes(&cam, side, up, f * -1);
    cam.fov = fov;
    return cam;
}

// Five faces of the cube around the eye: north (z = -1), east, south, west
// and the top, each image seen from inside with row 0 up; the top face has
// north at row 0 and east to the right.
void sky_direction(int face, float u, float v, float d[3]) {
    // u and v run from -1 to 1 across the face; v is negated on the four walls so the image's row
    // 0 lands at the top.
    switch (face) {
    case SKY_N: d[0] = u, d[1] = -v, d[2] = -1; break;
    case SKY_E: d[0] = 1, d[1] = -v, d[2] = u; break;
    case SKY_S: d[0] = -u, d[1] = -v, d[2] = 1; break;
    case SKY_W: d[0] = -1, d[1] = -v, d[2] = -u; break;
    default: d[0] = u, d[1] = 1, d[2] = v; break;
    }
}

// Called with only the view rotation loaded, before the eye translation, so the unit cube stays
// centred on the eye. Depth writes are off so later geometry passes the depth test over it, and
// GL_DECAL shows the image unlit.
void draw_sky(const Lighting& l) {
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    const float lo = 1.0f / 128, hi = 127.0f / 128;
    for (int face = SKY_N; face <= SKY_U; face++) {
        if (l.sky[face].empty()) continue;
        const int tid = load_texture(l.sky[face].c_str());
        if (tid <= 0) continue;
        glBindTexture(GL_TEXTURE_2D, (GLuint)tid);
        glBegin(GL_QUADS);
        // The corners at the cube's edges; the texture coordinates stop half
        // a pixel of a 64-pixel image short of the image's edges.
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (const auto& uv : corners) {
            float d[3];
            sky_direction(face, uv[0], uv[1], d);
            glTexCoord2f(uv[0] < 0 ? lo : hi, uv[1] < 0 ? lo : hi);
            glVertex3fv(d);
        }
        glEnd();
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDepthMask(GL_TRUE);
}

void set_fog(const Lighting& l) {
    const float colour[4] = {l.fog_colour[0], l.fog_colour[1], l.fog_colour[2], 1};
    glFogi(GL_FOG_MODE, GL_EXP);
    // Exponential fog; a density of zero or below leaves fog off, and a negative density is passed
    // as 0.
    glFogf(GL_FOG_DENSITY, std::max(0.0f, l.fog_density));
    glFogfv(GL_FOG_COLOR, colour);
    if (l.fog_density > 0) glEnable(GL_FOG);
    else glDisable(GL_FOG);
}

void set_light(const Lighting& l) {
    // w = 0 makes the sun a directional light. Its direction goes through the modelview in effect
    // at this call, so only the view rotation affects it. The sun colour is also used as the
    // specular colour.
    const float position[4] = {l.sun[0], l.sun[1], l.sun[2], 0};
    const float ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1};
    const float diffuse[4] = {l.sun_colour[0], l.sun_colour[1], l.sun_colour[2], 1};
    const float global[4] = {l.global_ambient[0], l.global_ambient[1], l.global_ambient[2], 1};
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, diffuse);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
}

// Multiplies the modelview by a row-major rotation and a position.
void multiply(const float rotation[9], const float position[3]) {
    // m[4 * j + i] is row i, column j in OpenGL's column-major order, so the matrix equals the
    // rotation with the position as translation: body points go to world points.
    float m[16] = {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m[4 * j + i] = rotation[3 * i + j];
    for (int i = 0; i < 3; i++) m[12 + i] = position[i];
    m[15] = 1;
    glMultMatrixf(m);
}

// Object alpha per slot: 0 for empty and absent slots, the ghost fade for
// replayed riders offline with a local rider, 1 for the rest.
void rider_alphas(const WorldScene& scene, float alpha[RIDER_SLOTS]) {
    // scene.slots must not be null. Only the first slot holding a local rider counts.
    const rider_slots* slots = scene.slots;
    const Rider* local = nullptr;
    for (int k = 0; k < RIDER_SLOTS && !local; k++)
        if (slots->slot[k].rider && slots->slot[k].status == RIDER_LOCAL) local = slots->slot[k].rider;
    for (int k = 0; k < RIDER_SLOTS; k++) {
        const rider_slot& s = slots->slot[k];
        // SEAM (demos): replayed riders without history near the current tick are hidden.
        alpha[k] = s.rider && s.rider->bike.presence > 0.25f ? 1.0f : 0.0f;
        // The distance fade applies only offline, only with a local rider present, and only to
        // RIDER_SHOWN slots; the local rider's own slot keeps 1.
        if (alpha[k] > 0 && local && !scene.online && s.status == RIDER_SHOWN) {
            const dReal* a = dBodyGetPosition(s.rider->bike.body[BODY_FRAME]);
            const dReal* b = dBodyGetPosition(local->bike.body[BODY_FRAME]);
            const double d = sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
            alpha[k] = ghost_alpha((float)d, scene.ghost_fade_distance);
        }
    }
}

// The race props: the starter, the lap board and the flaggers get this
// frame's place and pictures; a switched picture restarts its animation.
void race_props_step(const WorldScene& scene) {
    if (!scene.track || !scene.race) return;
    // Without slots, no rider counts as hidden.
    bool hidden[RIDER_SLOTS] = {};
    if (scene.slots) {
        float alpha[RIDER_SLOTS];
        rider_alphas(scene, alpha);
        for (int k = 0; k < RIDER_SLOTS; k++) hidden[k] = !(alpha[k] > 0);
    }
    std::vector<PropSwitch> switched;
    race_props_update(scene.track, scene.race, scene.slots, hidden, &switched);
    // Each switched prop stops its old animation and restarts the new one at this tick; a zero id
    // on either side is skipped.
    for (const PropSwitch& p : switched) {
        if (p.from) stop_animation((int)p.from);
        if (p.to) restart_animation((int)p.to, scene.tick);
    }
}

}  // namespace

float ghost_alpha(float d, float fade_distance) {
    // Example with fade_distance 40: d of 20 or less gives 0, d = 30 gives 0.5, and d of 40 or
    // more gives 1. A fade distance that is zero, negative or NaN leaves riders fully shown.
    if (!(fade_distance > 0)) return 1;
    return std::clamp((d - fade_distance / 2) / (fade_distance - fade_distance / 2), 0.0f, 1.0f);
}

BillboardStats world_billboard_stats() { return last_billboards; }

const WorldView& world_view() { return stored_view; }
void world_view_forget() { stored_view.is_set = false; }

void gate_turn(float openness, float out[9]) {
    const float a = openness * 0.5890486f, c = cosf(a), s = sinf(a);  // 3 pi / 16 when fully up
    // Row-major rotation about the body's x axis by that angle; openness 0 gives the identity.
    const float turn[9] = {1, 0, 0, 0, c, -s, 0, s, c};
    memcpy(out, turn, sizeof turn);
}

namespace {

struct StatueBones {
    float rest[STATUE_MAX_BONES][3], posed[STATUE_MAX_BONES][3], rotation[STATUE_MAX_BONES][9];
};

// The bones a skinned statue is drawn with, as many as its model has: the
// script's pose (in the model's own coordinates), and the rest place for
// every bone it did not pose. A statue never posed gets the rest pose, so it
// does not show the pose another statue of the same model left in the
// model's skinned half.
// The environment pass of a skinned statue's mirror-like parts takes these
// same bones.
ModelBones statue_bones(const Statue& st, StatueBones* b) {
    // Bones past STATUE_MAX_BONES are dropped, and at most pose.bones of the rest take the
    // script's pose.
    const int count = std::min((int)st.model_bones, (int)STATUE_MAX_BONES);
    const int posed = std::min(st.pose.bones, count);
    for (int k = 0; k < count; k++) {
        if (k < posed) {
            memcpy(b->rest[k], &st.pose.rest[3 * (size_t)k], sizeof b->rest[k]);
            memcpy(b->posed[k], &st.pose.centres[3 * (size_t)k], sizeof b->posed[k]);
            memcpy(b->rotation[k], &st.pose.rotations[9 * (size_t)k], sizeof b->rotation[k]);
        } else {
            static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            for (int i = 0; i < 3; i++) b->rest[k][i] = b->posed[k][i] = 0;
            memcpy(b->rotation[k], identity, sizeof identity);
        }
    }
    // The returned pointers point into *b, so b must outlive the draw that uses them.
    return ModelBones{count, b->rest, b->posed, b->rotation};
}

// A statue with mirror-like parts, as the opaque pass placed it.
struct MirrorStatue {
    // Points into the race's statue list, which must not change before the environment pass.
    const Statue* statue;
    float rotation[9];  // row-major, body to world
};
MirrorStatue mirror_statue(const Statue& st, const float rotation[9]) {
    MirrorStatue m{&st, {}};
    memcpy(m.rotation, rotation, sizeof m.rotation);
    return m;
}

// The statues' mirror-like parts added on top, lighting off, with the
// frame's environment image; with shaders on each with its normal map on
// unit 1 ("norm_env") or without ("env").
void statue_environment_pass(const std::vector<MirrorStatue>& mirrors, const float eye[3]) {
    const unsigned environment = frame_environment_texture();
    // With no mirror-like parts or no environment image this frame, nothing is drawn.
    if (mirrors.empty() || !environment) return;
    glDisable(GL_LIGHTING);
    // Additive blending, so the reflection only brightens what the opaque pass drew; the blend
    // function and lighting go back to draw_statues' settings afterwards.
    glBlendFunc(GL_ONE, GL_ONE);
    begin_environment_pass(environment);
    for (const MirrorStatue& m : mirrors) {
        const Statue& st = *m.statue;
        bind_environment_group((int)st.normal_map);
        float columns[9];  // column by column
        // Transposed layout: columns[3j..3j+2] is column j of the rotation.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) columns[3 * j + i] = m.rotation[3 * i + j];
        glPushMatrix();
        multiply(m.rotation, st.position);
        // A model draw sink, when set, takes the model with the environment flag true instead of
        // any GL drawing.
        if (const ModelDrawSink* sink = model_draw_sink()) {
            sink->draw(sink->self, (const Model*)st.model, true);
        } else if (st.model_bones > 0) {
            StatueBones b;
            const ModelBones bones = statue_bones(st, &b);
            draw_model_environment((Model*)st.model, eye, st.position, columns, &bones);
        } else {
            draw_model_environment((Model*)st.model, eye, st.position, columns, nullptr);
        }
        glPopMatrix();
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LIGHTING);
}

}  // namespace

void draw_statues(const Race* race, const float eye[3]) {
    if (!race || !race->statues) return;
    const std::vector<Statue>& statues = race->statues->statues;
    // -1 marks a statue that no gate drives; when two gates name the same statue, the later gate
    // wins.
    std::vector<float> openness(statues.size(), -1);
    if (race->gates)
        for (size_t g = 0; g < race->gates->slots.size() && g < race->gate_openness.size(); g++) {
            const int k = race->gates->slots[g].statue;
            if (k >= 0 && k < (int)statues.size()) openness[k] = race->gate_openness[g];
        }
    const float white[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (shaders_active()) use_program(PROGRAM_LIT);
    BikeTextureSet bound = {-1, -1, -1};
    std::vector<MirrorStatue> mirrors;
    for (size_t k = 0; k < statues.size(); k++) {
        const Statue& st = statues[k];
        if (!st.model || !st.texture) continue;
        // With shaders on, its normal map on unit 1 and specular map on unit 2.
        bind_texture_set(BikeTextureSet{(int)st.texture, (int)st.normal_map, (int)st.specular_map}, &bound);
        float rotation[9];
        memcpy(rotation, st.orientation, sizeof rotation);
        // Gate statues get rotation = orientation × turn, so the turn is applied in the statue's
        // own axes; a gate never gets the facing turn.
        if (openness[k] >= 0) {
            float turn[9];
            gate_turn(openness[k], turn);
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    rotation[3 * r + c] = st.orientation[3 * r] * turn[c] + st.orientation[3 * r + 1] * turn[3 + c] +
                                          st.orientation[3 * r + 2] * turn[6 + c];
        } else if (st.facing_distance > 0) {
            // Turned about the vertical towards a viewer farther away.
            const float dx = eye[0] - st.position[0], dz = eye[2] - st.position[2];
            // The yaw replaces the orientation entirely and sends the body's +z towards the
            // viewer: a = atan2(dx, dz) maps (0, 0, 1) to (sin a, 0, cos a), the unit vector of
            // (dx, dz). Within facing_distance the statue keeps its own orientation.
            if (dx * dx + dz * dz > st.facing_distance * st.facing_distance) {
                const float a = atan2f(dx, dz), c = cosf(a), s = sinf(a);
                const float yaw[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
                memcpy(rotation, yaw, sizeof rotation);
            }
        }
        glPushMatrix();
        multiply(rotation, st.position);
        if (const ModelDrawSink* sink = model_draw_sink()) {
            sink->draw(sink->self, (const Model*)st.model, false);
        } else if (st.model_bones > 0) {
            StatueBones b;
            const ModelBones bones = statue_bones(st, &b);
            draw_model((Model*)st.model, st.position, &bones);
        } else {
            draw_model_static((Model*)st.model, st.position);
        }
        glPopMatrix();
        // The level of detail chosen for this eye decides whether the statue joins the environment
        // pass, with the same rotation it was drawn with, gate turn or yaw included.
        if (model_has_environment(choose_model_lod((const Model*)st.model, st.position, eye)))
            mirrors.push_back(mirror_statue(st, rotation));
    }
    statue_environment_pass(mirrors, eye);
    unbind_texture_maps();
    if (shaders_active()) use_program(PROGRAM_FIXED);
    glDisable(GL_BLEND);
}

void set_projection(int width, int height, float fov, float near_plane, float far_plane) {
    glViewport(0, 0, width, height);
    // fov is in degrees and t is the tangent of half of it. The fov spans the width of a 4:3
    // frame: wider windows keep the vertical extent and grow the horizontal one, narrower windows
    // keep the horizontal and grow the vertical. Example with fov 90: 16:9 gives h = 1.33, v =
    // 0.75; 5:4 gives h = 1, v = 0.8. A zero height counts as 4:3.
    const double t = tan(fov * M_PI / 360);
    const double aspect = height > 0 ? (double)width / height : 4.0 / 3;
    double h, v;
    if (aspect > 4.0 / 3) {
        v = 0.75 * t;
        h = aspect * v;
    } else {
        h = t;
        v = t / aspect;
    }
    extent_h = (float)h, extent_v = (float)v;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-h * near_plane, h * near_plane, -v * near_plane, v * near_plane, near_plane, far_plane);
    glMatrixMode(GL_MODELVIEW);
}

void projection_extents(float* horizontal, float* vertical) {
    *horizontal = extent_h;
    *vertical = extent_v;
}

float flare_intensity(const unsigned char rgb[3], float scene_depth, float flare_depth, float px, float py, int width,
                      int height) {
    // A flare shows only on a pixel whose three channels are all above 223.
    if (rgb[0] <= 223 || rgb[1] <= 223 || rgb[2] <= 223) return 0;
    if (!(scene_depth >= flare_depth)) return 0;  // something nearer stands in front
    const float margin = std::min(width, height) / 32.0f;
    const float edge = std::min(std::min(px, width - px), std::min(py, height - py));
    if (!(margin > 0)) return 0;
    // The flare fades out over the last margin pixels before the window edge: 1024 by 768 gives a
    // margin of 24, so a flare 12 pixels from the edge gets 0.5.
    return std::clamp(edge / margin, 0.0f, 1.0f);
}

namespace {

// The lens flares of the lighting over the finished frame: each flare whose
// point lies in view on a bright, unhidden pixel draws its elements at
// z = -1 in view space, additively.
void draw_lens_flares(const Lighting& l, const WorldCamera& camera, int width, int height, float near_plane,
                      float far_plane) {
    const float* m = camera.matrix;
    struct Shown {
        const LensFlare* flare;
        float sx, sy, intensity;
    };
    std::vector<Shown> shown;
    for (const LensFlare& f : l.flares) {
        float p[3];
        // A direction is used as it is; a point is taken relative to the eye.
        for (int i = 0; i < 3; i++) p[i] = f.is_direction ? f.at[i] : f.at[i] - camera.position[i];
        float eye[3];
        // eye[i] is axis i dotted with p, giving view coordinates in which the camera looks down
        // -z.
        for (int i = 0; i < 3; i++) eye[i] = m[i] * p[0] + m[3 + i] * p[1] + m[6 + i] * p[2];
        // A point must lie beyond the near plane; a direction only needs to be in front of the
        // camera.
        if (!(eye[2] < -near_plane) && !(f.is_direction && eye[2] < 0)) continue;
        // Tangent-plane coordinates at distance 1, in the same units as extent_h and extent_v;
        // outside those extents the flare is off screen.
        const float sx = eye[0] / -eye[2], sy = eye[1] / -eye[2];
        if (!(fabsf(sx) < extent_h && fabsf(sy) < extent_v)) continue;
        if (!f.is_direction && -eye[2] > far_plane) continue;
        const float px = (sx / extent_h + 1) / 2 * width, py = (sy / extent_v + 1) / 2 * height;
        const int ix = std::clamp((int)px, 0, width - 1), iy = std::clamp((int)py, 0, height - 1);
        unsigned char rgb[3] = {0, 0, 0};
        float depth = 1;
        // These reads take the finished frame's colour and depth at the flare's pixel, so this
        // must run after everything that may hide the flare.
        glReadPixels(ix, iy, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        glReadPixels(ix, iy, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        // The depth buffer's value as a distance, then 0..1 from near to far.
        const double n = near_plane, fp = far_plane, ndc = 2.0 * depth - 1;
        // Inverts glFrustum's perspective depth: ndc -1 gives the near distance and ndc 1 the far
        // distance.
        const double distance = 2 * n * fp / (fp + n - ndc * (fp - n));
        const float scene_depth = (float)std::clamp((distance - n) / (fp - n), 0.0, 1.0);
        // A direction counts as depth 0.4; a point's own depth grows with its distance and is
        // clamped to 0..1.
        const float own = f.is_direction ? 0.4f : std::clamp((-0.25f - eye[2]) * 0.00020001f, 0.0f, 1.0f);
        const float intensity = flare_intensity(rgb, scene_depth, own, px, py, width, height);
        if (intensity > 0) shown.push_back(Shown{&f, sx, sy, intensity});
    }
    if (shown.empty()) return;
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Drawn with an identity modelview at z = -1, so element x, y are in the same tangent-plane
    // units as sx, sy and land at the matching screen place.
    for (const Shown& s : shown)
        for (const FlareElement& e : s.flare->elements) {
            const int tid = e.image.empty() ? 0 : load_texture(e.image.c_str());
            if (tid <= 0) continue;
            glBindTexture(GL_TEXTURE_2D, (GLuint)tid);
            const float a = e.placement[0], b = e.placement[1], h = e.size;
            // b moves an element along the line from the screen centre through the flare, and a
            // moves it across that line. b = 1, a = 0 puts the element on the flare; b = -1
            // mirrors it through the centre, so sx 0.2, sy 0.1 gives x -0.2, y -0.1.
            const float x = s.sy * a + s.sx * b, y = s.sy * b - s.sx * a;
            // The colour is scaled by intensity; with additive blending, a fading flare dims
            // rather than turning transparent.
            glColor4f(e.colour[0] * s.intensity, e.colour[1] * s.intensity, e.colour[2] * s.intensity, 1);
            glBegin(GL_QUADS);
            glTexCoord2f(0, 1), glVertex3f(x - h, y - h, -1);
            glTexCoord2f(1, 1), glVertex3f(x + h, y - h, -1);
            glTexCoord2f(1, 0), glVertex3f(x + h, y + h, -1);
            glTexCoord2f(0, 0), glVertex3f(x - h, y + h, -1);
            glEnd();
        }
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
}

}  // namespace

void draw_world(const WorldScene& scene, const WorldCamera& camera, int own_slot) {
    // A copy, with defaults used when the scene has no lighting.
    const Lighting lighting = scene.lighting ? *scene.lighting : lighting_defaults();
    reset_model_stats();
    race_props_step(scene);
    update_animations(scene.tick);
    set_model_camera(camera.position);
    stored_view.camera = camera;
    memcpy(stored_view.velocity, scene.camera_velocity, sizeof stored_view.velocity);
    stored_view.is_set = true;
    const float* m = camera.matrix;
    const float dir[3] = {-m[2], -m[5], -m[8]};
    // The terrain's viewer is set before the script checkpoint, and its texture step runs before
    // the clear, because the texture update may draw into the back buffer.
    if (scene.terrain) terrain_set_view(scene.terrain, camera.position, dir);
    // SEAM (track scripts): the script's frame handler runs here.
    checkpoint(scene, "js");
    if (scene.terrain) terrain_update_textures(scene.terrain);
    checkpoint(scene, "rendertex");
    set_projection(scene.width, scene.height, camera.fov, lighting.near_plane, lighting.far_plane);
    // Rotation only, loaded as the GL view; the eye translation is added after the sky so the sky
    // cube stays on the eye.
    const float view[16] = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, 0, 0, 0, 1};
    glLoadMatrixf(view);
    if (shaders_active()) set_shader_camera(view);

    glEnable(GL_DEPTH_TEST);
    // Depth func is ALWAYS while clearing and drawing the sky, and LEQUAL from the ground on.
    glDepthFunc(GL_ALWAYS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glColor4f(1, 1, 1, 1);
    // A fugly scene, or lighting without a file, gets a black clear and no sky.
    if (scene.fugly || !lighting.has_file) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        glClear(GL_DEPTH_BUFFER_BIT);
        draw_sky(lighting);
    }
    set_fog(lighting);
    glTranslatef(-camera.position[0], -camera.position[1], -camera.position[2]);
    set_light(lighting);
    glDepthFunc(GL_LEQUAL);
    if (scene.terrain) {
        glDisable(GL_LIGHTING);
        glColor4f(1, 1, 1, 1);
        terrain_draw(scene.terrain);
    }
    // The ground goes to the card now: a software rasteriser starts on it
    // while the bikes are sent.
    glFlush();
    checkpoint(scene, "drawterrain");

    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    // Fragments with alpha 0.75 or less are discarded for riders and statues.
    glAlphaFunc(GL_GREATER, 0.75f);
    glEnable(GL_CULL_FACE);
    // Riders: each slot's object alpha (replayed riders fade out near the
    // local rider offline); the opaque ones now, the ghosts after the billboards.
    float alpha[RIDER_SLOTS];
    // alpha is filled and read only when scene.slots is set.
    if (scene.slots) rider_alphas(scene, alpha);
    const int environment = lighting.sky[SKY_ENV].empty() ? 0 : load_texture(lighting.sky[SKY_ENV].c_str());
    bike_draw_set_environment(environment > 0 ? (unsigned)environment : 0u, scene.reflections);
    // own_slot is never culled and is drawn first-person or with the rider hidden; -1, which the
    // free cameras pass, culls and fully draws every rider.
    auto draw_rider = [&](int k, float a) {
        const Rider* r = scene.slots->slot[k].rider;
        // Bikes wholly outside the view send nothing to the card.
        if (k != own_slot && !bike_in_view(r, camera.position, m, extent_h, extent_v, lighting.near_plane,
                                           lighting.far_plane))
            return;
        const int mode = k != own_slot ? BIKE_DRAW_FULL
                                       : scene.hide_rider ? BIKE_DRAW_HIDDEN_RIDER : BIKE_DRAW_FIRST_PERSON;
        const char* number = scene.numbers ? scene.numbers[k] : nullptr;
        draw_bike_and_rider(r, mode, a, bike_draw_models(k, number), scene.terrain);
    };
    // The opaque pass takes only alpha 1. Slots at 0 are never drawn, and those between 0 and 1 go
    // to the ghost pass.
    if (scene.slots)
        for (int k = 0; k < RIDER_SLOTS; k++)
            if (alpha[k] >= 1) draw_rider(k, 1);
    const RaceRobots* robots = scene.race ? scene.race->robots : nullptr;
    if (scene.debug_level >= 2 && robots && scene.slots) {
        // Markers along every robot rider's current line, the next point white.
        glDisable(GL_LIGHTING);
        std::vector<DebugQuad> quads;
        for (int k = 0; k < RIDER_SLOTS; k++) {
            if (!scene.slots->slot[k].rider || !robots->is_robot[k]) continue;
            const Robot& robot = robots->robot[k];
            robot_line_markers(robot.path.data(), (int)robot.path.size(), robot.index, &quads);
        }
        draw_debug_quads(quads);
    }
    // The riders go to the card too: it rasterises them while the statues,
    // billboards and the HUD are sent.
    glFlush();
    checkpoint(scene, "drawbikes");
    draw_statues(scene.race, camera.position);
    checkpoint(scene, "drawstatues");
    // Alpha test is switched off before the billboards and stays off for the ghost riders.
    glDisable(GL_ALPHA_TEST);
    billboard_pass(scene, camera);
    checkpoint(scene, "drawbillboards");
    glEnable(GL_CULL_FACE);
    // Ghosts are drawn after the billboards, with culling back on.
    if (scene.slots)
        for (int k = 0; k < RIDER_SLOTS; k++)
            if (alpha[k] > 0 && alpha[k] < 1) draw_rider(k, alpha[k]);
    checkpoint(scene, "drawghosts");
    glDisable(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_LIGHTING);
    if (shaders_active()) use_program(PROGRAM_FIXED);
    if (scene.debug_level >= 2 && robots) draw_robot_lines(robots->lines, camera.position);
    glDisable(GL_FOG);
    draw_labels(scene.labels, scene.label_count, camera);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Identity modelview and depth func ALWAYS: the flares cover everything, since whether they
    // are hidden was already decided from the pixels read back.
    glDepthFunc(GL_ALWAYS);
    if (scene.lens_flare)
        draw_lens_flares(lighting, camera, scene.width, scene.height, lighting.near_plane, lighting.far_plane);
    glDepthFunc(GL_LESS);
}

WorldCamera quaternion_camera(const float position[3], const float q[4], float fov) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // The rotation of the quaternion, transposed into the view rotation.
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                         2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                         2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
    WorldCamera c;
    memcpy(c.position, position, sizeof c.position);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) c.matrix[3 * j + i] = (float)r[3 * j + i];  // column j of the view = row j of r
    c.fov = fov;
    return c;
}

void draw_world_quaternion(const WorldScene& scene, const float position[3], const float q[4], float fov) {
    draw_world(scene, quaternion_camera(position, q, fov), -1);
}

WorldCamera yaw_pitch_camera(const float position[3], float yaw, float pitch, float fov) {
    const float hy = yaw / 2, hp = pitch / 2;
    // The product of a yaw about y and a pitch about x, with the pitch applied in the camera's own
    // axes; yaw 0 and pitch 0 give the identity, a camera looking down -z.
    const float q[4] = {cosf(hy) * sinf(hp), sinf(hy) * cosf(hp), -sinf(hy) * sinf(hp), cosf(hy) * cosf(hp)};
    return quaternion_camera(position, q, fov);
}

void draw_keycam(const WorldScene& scene, const std::vector<CameraKey>* keys, double tick, const WorldCamera& fixed) {
    // Without key frames the fixed camera is used; otherwise the keys are sampled at tick. Neither
    // path passes an own slot.
    if (!keys || keys->empty()) {
        draw_world(scene, fixed, -1);
        return;
    }
    const CameraKey k = keycam_view(*keys, tick);
    draw_world_quaternion(scene, k.position, k.quaternion, k.fov);
}

WorldCamera first_person_camera(FirstPersonCamera* c, const Rider* r, double time, float fov, bool print) {
    const BodyPose body = body_pose(r, BODY_RIDER);
    const float h = c->height;
    // The eye's offset in the rider body, scaled by the camera height.
    const float local[3] = {0, 0.558383f * h + 0.5f, -0.79336953f * h - 0.4f};
    double at[3];
    pose_point(body, local, at);
    const V x = column(body, 0), y = column(body, 1), z = column(body, 2);
    V back = z;
    if (c->gimbal > 0.5f) {
        const V previous = c->has_previous ? V{c->previous_back[0], c->previous_back[1], c->previous_back[2]} : z;
        // a is the previous backward axis's tilt about the body's x axis, measured in the body's
        // y-z plane and held within ±45 degrees.
        double a = std::clamp(atan2(dot(previous, y), dot(previous, z)), -M_PI / 4, M_PI / 4);
        const double dt = c->has_previous ? time - c->previous_time : 0;
        if (dt > 0) {
            const double g = 1 - 0.01 * c->gimbal;
            // Each frame keeps a fraction 1 - (100 g³ + 5)·dt of the tilt, with dt capped at
            // 0.125. At gimbal 50: g = 0.5, factor 17.5, and at dt 1/60 about 71% remains. At
            // gimbal 100: factor 5, and about 92% remains. If the fraction would flip the sign,
            // the tilt snaps to 0; with dt 0 the tilt is kept.
            const double lagged = a * (1 - (100 * g * g * g + 5) * std::min(dt, 0.125));
            a = (lagged > 0) == (a > 0) ? lagged : 0;
        }
        // The backward axis tilted by a away from the body's z, falling back to z when the result
        // is degenerate.
        back = unit(z + y * tan(a), z);
    }
    if (!c->has_previous || time != c->previous_time) c->previous_time = time;
    c->has_previous = true;
    c->previous_back[0] = back.x, c->previous_back[1] = back.y, c->previous_back[2] = back.z;
    // back × x, which is the body's y when back is z.
    const V up = cross(back, x);
    if (print)
        log("t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", time, at[0], at[1], at[2], x.x, x.y, x.z,
            back.x, back.y, back.z);
    const double pitch = c->angle * M_PI / 180;
    // Turns up and back about x by angle degrees; a positive angle tilts the view down.
    const V up2 = up * cos(pitch) - back * sin(pitch), back2 = back * cos(pitch) + up * sin(pitch);
    WorldCamera cam;
    for (int i = 0; i < 3; i++) cam.position[i] = (float)at[i];
    set_axes(&cam, x, up2, back2);
    cam.fov = fov;
    return cam;
}

WorldCamera chase_camera(const ChaseCamera& c, const Rider* r, const Terrain* ground, float fov) {
    const BodyPose frame = body_pose(r, BODY_FRAME);
    double target_d[3];
    bike_body_catalogue_point(&r->bike, BODY_FRAME, c.centre, target_d);
    const V target = {target_d[0], target_d[1], target_d[2]};
    // The heading: the frame's forward (-z) along the ground.
    const V forward = column(frame, 2) * -1;
    // The frame's forward flattened onto the ground; when it points straight up or down, the
    // heading falls back to -z.
    V heading = unit(V{forward.x, 0, forward.z}, V{0, 0, -1});
    const dReal* v = dBodyGetLinearVel(r->bike.body[BODY_FRAME]);
    const V travel = {v[0], 0, v[2]};
    const double speed = sqrt(dot(travel, travel));
    if (!c.rigid && speed > 1e-3) {
        const V along = travel * (1 / speed);
        // Weight of the travel direction: 0 at speed 10 or less, 0.5 at 20, 1 from 30; a rigid
        // camera ignores travel.
        const double w = speed >= 30 ? 1 : std::clamp((speed - 10) * 0.05, 0.0, 1.0);
        // If heading and travel cancel each other, the frame's heading is kept.
        heading = unit(heading * (1 - w) + along * w, heading);
    }
    // The eye sits distance behind the target along the heading and height above it, and look_at
    // keeps it 5 ft over the ground.
    return look_at(target - heading * c.distance + V{0, c.height, 0}, target, heading, ground, fov);
}

WorldCamera orbit_camera(const OrbitCamera& c, const Rider* r, const Terrain* ground, float fov) {
    double target_d[3];
    bike_body_catalogue_point(&r->bike, BODY_FRAME, c.centre, target_d);
    const V target = {target_d[0], target_d[1], target_d[2]};
    // angle is in radians: 0 puts the eye on the +z side of the target, looking along -z.
    const V out = {sin(c.angle), 0, cos(c.angle)};
    return look_at(target + out * c.distance + V{0, c.height, 0}, target, out * -1, ground, fov);
}
