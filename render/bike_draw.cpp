#include "render/bike_draw.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "render/gl_ext.h"
#include "render/model.h"
#include "render/number_plate_texture.h"
#include "render/rider_pose.h"
#include "render/shader.h"
#include "render/texture.h"
#include "sim/bike_info.h"
#include "sim/slots.h"

namespace {

// A slot's own plate texture, made for the rider and number it was made for.
struct SlotPlate {
    const Rider* rider;
    std::string number;
    int tid;
};
SlotPlate plates[RIDER_SLOTS];

// What one slot's draw has bound so far: the texture set of the opaque
// pass and the group of the environment pass (a set is bound once per run
// of models that share it).
constexpr int NOTHING_BOUND = -2;
struct ModelDraw {
    int slot;
    const char* number;
    int bound_set;          // a texture file, -1 the plate, NOTHING_BOUND
    int environment_group;  // likewise, in the environment pass
    BikeTextureSet units;   // what units 0 to 2 hold (-1: not known)
};

const ModelDrawSink* sink = nullptr;

// A slot's texture sets (diffuse, normal map, specular map), found once for
// the rider, the names and the track generation they were found in. The
// maps are looked for only while the shaders draw them.
constexpr int SET_FILES[4] = {BIKE_FILE_BIKE_TEXTURE, BIKE_FILE_WHEEL_TEXTURE, BIKE_FILE_RIDER_HEAD_TEXTURE,
                              BIKE_FILE_RIDER_BODY_TEXTURE};
struct SlotSets {
    const Rider* rider;
    int generation;
    bool maps;
    bool known[4];
    std::string names[4];
    BikeTextureSet sets[4];
};
SlotSets slot_sets[RIDER_SLOTS];

int set_index(int texture_file) {
    for (int i = 0; i < 4; i++)
        if (SET_FILES[i] == texture_file) return i;
    return -1;
}

BikeTextureSet find_set(const char* name, bool maps) {
    BikeTextureSet t{};
    if (!name || !*name) return t;
    t.diffuse = load_texture(name);
    if (!maps || t.diffuse <= 0) return t;
    t.normal = std::max(0, load_companion_texture(name, nullptr, "_norm"));
    // A specular map without a normal map is not used.
    if (t.normal) t.specular = std::max(0, load_companion_texture(name, nullptr, "_spec"));
    return t;
}

void unit_texture(int unit, int tid) {
    const GlCaps& gl = gl_caps();
    gl.active_texture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, (GLuint)tid);
    if (tid) glEnable(GL_TEXTURE_2D);
    else glDisable(GL_TEXTURE_2D);
}

// Units 1 and 2 unbound and off, unit 0 active.
void unbind_maps() {
    if (!shaders_active() || !gl_caps().active_texture) return;
    unit_texture(2, 0);
    unit_texture(1, 0);
    gl_caps().active_texture(GL_TEXTURE0);
}

int texture_file(int file) {
    switch (file) {
    case BIKE_FILE_FRONT_WHEEL_MODEL:
    case BIKE_FILE_REAR_WHEEL_MODEL:
        return BIKE_FILE_WHEEL_TEXTURE;
    case BIKE_FILE_RIDER_HEAD_MODEL:
        return BIKE_FILE_RIDER_HEAD_TEXTURE;
    case BIKE_FILE_RIDER_BODY_MODEL:
    case BIKE_FILE_RIDER_BODY_FP_MODEL:
        return BIKE_FILE_RIDER_BODY_TEXTURE;
    case BIKE_FILE_SIDE_PLATES_MODEL:
    case BIKE_FILE_FRONT_PLATE_MODEL:
    case BIKE_FILE_RIDER_PLATE_MODEL:
        return -1;  // the number plate
    default:
        return BIKE_FILE_BIKE_TEXTURE;
    }
}

int plate_texture(int slot, const Rider* r, const char* number) {
    if (slot < 0 || slot >= RIDER_SLOTS) return 0;
    SlotPlate& p = plates[slot];
    const char* n = number ? number : "";
    if (p.rider != r || p.number != n) {
        bike_draw_release(slot);
        p.rider = r;
        p.number = n;
        p.tid = number_plate_texture(n, r->bike.info->files[BIKE_FILE_BIKE_TEXTURE]);
    }
    return p.tid;
}

// The texture set of `file` bound (unless the run before bound it); null
// when the slot has no such model.
Model* prepare(ModelDraw* d, const Rider* r, int file) {
    const char* name = r->bike.info->files[file];
    if (!*name) return nullptr;
    Model* m = load_model(name);
    if (!m) return nullptr;
    const int set = texture_file(file);
    if (set == d->bound_set) return m;
    d->bound_set = set;
    if (set >= 0) bind_texture_set(bike_texture_set(d->slot, r, set), &d->units);
    else bind_texture_set(BikeTextureSet{plate_texture(d->slot, r, d->number), 0, 0}, &d->units);
    return m;
}

void multiply(const BodyPose& p) {
    double m[16] = {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m[4 * j + i] = p.rotation[3 * i + j];
    for (int i = 0; i < 3; i++) m[12 + i] = p.position[i];
    m[15] = 1;
    glMultMatrixd(m);
}

void rigid_model(void* self, const Rider* r, int file, int body) {
    Model* m = prepare((ModelDraw*)self, r, file);
    if (!m) return;
    const BodyPose p = body_pose(r, body);
    const float at[3] = {(float)p.position[0], (float)p.position[1], (float)p.position[2]};
    glPushMatrix();
    multiply(p);
    if (sink) sink->draw(sink->self, m, false);
    else draw_model_static(m, at);
    glPopMatrix();
}

void skinned_model(void* self, const Rider* r, int file, const RiderSkeleton& s) {
    Model* m = prepare((ModelDraw*)self, r, file);
    if (!m) return;
    const ModelBones bones = {9, s.rest, s.posed, s.rotation};
    const BodyPose p = body_pose(r, BODY_RIDER);
    const float at[3] = {(float)p.position[0], (float)p.position[1], (float)p.position[2]};
    if (sink) sink->draw(sink->self, m, false);
    else draw_model(m, at, &bones);
}

void head_model(void* self, const Rider* r, const BodyPose& frame) {
    Model* m = prepare((ModelDraw*)self, r, BIKE_FILE_RIDER_HEAD_MODEL);
    if (!m) return;
    const float at[3] = {(float)frame.position[0], (float)frame.position[1], (float)frame.position[2]};
    glPushMatrix();
    multiply(frame);
    if (sink) sink->draw(sink->self, m, false);
    else draw_model_static(m, at);
    glPopMatrix();
}

unsigned environment_texture = 0;
bool reflections = true;

// The mirror-like parts of `file`, drawn additively with the environment
// texture bound (the pass sets the blending). Before the first model of
// each group (the models sharing a texture set; the plates have none) the
// group's normal map goes on unit 1 with "norm_env", or unit 1 is off with
// "env".
void environment_model(void* self, const Rider* r, int file, const BodyPose& pose, const RiderSkeleton* s) {
    ModelDraw* d = (ModelDraw*)self;
    const char* name = r->bike.info->files[file];
    if (!*name || !environment_texture || !reflections) return;
    Model* m = load_model(name);
    const float at[3] = {(float)pose.position[0], (float)pose.position[1], (float)pose.position[2]};
    float eye[3];
    model_camera(eye);
    // The level of detail drawn decides: far levels have no mirror parts.
    if (!m || !model_has_environment(choose_model_lod(m, at, eye))) return;
    const int group = texture_file(file);
    if (d->environment_group == NOTHING_BOUND) {
        begin_environment_pass(environment_texture);  // the pass's first model
        d->bound_set = NOTHING_BOUND;
        d->units = BikeTextureSet{-1, -1, -1};
    }
    if (group != d->environment_group) {
        d->environment_group = group;
        bind_environment_group(group >= 0 && shaders_active() ? bike_texture_set(d->slot, r, group).normal : 0);
    }
    float rotation[9];  // column by column
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) rotation[3 * j + i] = (float)pose.rotation[3 * i + j];
    if (s) {
        const ModelBones bones = {9, s->rest, s->posed, s->rotation};
        if (sink) sink->draw(sink->self, m, true);
        else draw_model_environment(m, eye, at, rotation, &bones);
        return;
    }
    glPushMatrix();
    multiply(pose);
    if (sink) sink->draw(sink->self, m, true);
    else draw_model_environment(m, eye, at, rotation, nullptr);
    glPopMatrix();
}

thread_local ModelDraw current;

}  // namespace

BikeDrawOps bike_draw_models(int slot, const char* number) {
    current = ModelDraw{slot, number, NOTHING_BOUND, NOTHING_BOUND, {-1, -1, -1}};
    return BikeDrawOps{rigid_model, skinned_model, head_model, &current, environment_model};
}

BikeTextureSet bike_texture_set(int slot, const Rider* r, int texture_file) {
    const bool maps = shaders_active();
    const int i = set_index(texture_file);
    if (!r || !r->bike.info || i < 0) return BikeTextureSet{};
    const char* name = r->bike.info->files[texture_file];
    if (slot < 0 || slot >= RIDER_SLOTS) return find_set(name, maps);
    SlotSets& s = slot_sets[slot];
    if (s.rider != r || s.generation != texture_generation() || s.maps != maps) {
        s = SlotSets{};
        s.rider = r, s.generation = texture_generation(), s.maps = maps;
    }
    if (!s.known[i] || s.names[i] != name) {
        s.names[i] = name;
        s.sets[i] = find_set(name, maps);
        s.known[i] = true;
    }
    return s.sets[i];
}

void bind_texture_set(const BikeTextureSet& set, BikeTextureSet* bound) {
    const int diffuse = std::max(0, set.diffuse);
    if (shaders_active() && gl_caps().active_texture) {
        const int normal = std::max(0, set.normal), specular = normal ? std::max(0, set.specular) : 0;
        const bool changed = !bound || bound->normal != normal || bound->specular != specular;
        if (changed) {
            unit_texture(2, specular);
            unit_texture(1, normal);
            gl_caps().active_texture(GL_TEXTURE0);
        }
        use_program(normal && specular ? PROGRAM_NORM_SPEC_LIT : normal ? PROGRAM_NORM_LIT : PROGRAM_LIT);
        if (bound) bound->normal = normal, bound->specular = specular;
    }
    if (!bound || bound->diffuse != diffuse) glBindTexture(GL_TEXTURE_2D, (GLuint)diffuse);
    if (bound) bound->diffuse = diffuse;
}

void unbind_texture_maps() { unbind_maps(); }

void begin_environment_pass(unsigned environment) {
    if (shaders_active() && gl_caps().active_texture) {
        unit_texture(2, 0);
        gl_caps().active_texture(GL_TEXTURE0);
    }
    glBindTexture(GL_TEXTURE_2D, environment);
}

void bind_environment_group(int normal_map) {
    if (!shaders_active() || !gl_caps().active_texture) return;
    unit_texture(1, std::max(0, normal_map));
    gl_caps().active_texture(GL_TEXTURE0);
    use_program(normal_map > 0 ? PROGRAM_NORM_ENV : PROGRAM_ENV);
}

unsigned frame_environment_texture() { return reflections ? environment_texture : 0; }

void set_model_draw_sink(const ModelDrawSink* s) { sink = s; }
const ModelDrawSink* model_draw_sink() { return sink; }

void bike_draw_set_environment(unsigned texture, bool on) {
    environment_texture = texture;
    reflections = on;
}

void draw_bike_and_rider(const Rider* r, int mode, float alpha, const BikeDrawOps& ops, const Terrain* ground) {
    if (!r || !r->bike.info) return;
    const float material[4] = {1, 1, 1, alpha};
    glMaterialfv(GL_FRONT, GL_AMBIENT, material);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, material);
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    auto rigid = [&](int file, int body) {
        if (ops.rigid) ops.rigid(ops.self, r, file, body);
    };
    rigid(BIKE_FILE_FRAME_MODEL, BODY_FRAME);
    rigid(BIKE_FILE_FORK_UPPER_MODEL, BODY_FORK_UPPER);
    rigid(BIKE_FILE_FORK_LOWER_MODEL, BODY_FORK_LOWER);
    const bool reduced = mode != BIKE_DRAW_FULL && r->crash_timer == 0;
    if (!reduced) rigid(BIKE_FILE_SWINGARM_MODEL, BODY_SWINGARM);
    rigid(BIKE_FILE_FRONT_WHEEL_MODEL, BODY_FRONT_WHEEL);
    if (!reduced) rigid(BIKE_FILE_REAR_WHEEL_MODEL, BODY_REAR_WHEEL);

    // The rider body's drawing pose (a copy: the body itself is not moved).
    const BodyPose rider_body = lean_back_pose(r, body_pose(r, BODY_RIDER));
    RiderSkeleton skeleton;
    bool has_skeleton = false;
    const char* body_model = r->bike.info->files[BIKE_FILE_RIDER_BODY_MODEL];
    if (mode != BIKE_DRAW_HIDDEN_RIDER && *body_model) {
        build_skeleton(r, rider_body, &skeleton, ground);
        has_skeleton = true;
        const bool own = mode == BIKE_DRAW_FIRST_PERSON && *r->bike.info->files[BIKE_FILE_RIDER_BODY_FP_MODEL];
        if (ops.skinned)
            ops.skinned(ops.self, r, own ? BIKE_FILE_RIDER_BODY_FP_MODEL : BIKE_FILE_RIDER_BODY_MODEL, skeleton);
    }
    const bool has_head = mode == BIKE_DRAW_FULL && *r->bike.info->files[BIKE_FILE_RIDER_HEAD_MODEL];
    const BodyPose head = has_head ? head_frame(r, rider_body) : rider_body;
    if (has_head && ops.head) ops.head(ops.self, r, head);
    rigid(BIKE_FILE_FRONT_PLATE_MODEL, BODY_FORK_UPPER);
    rigid(BIKE_FILE_SIDE_PLATES_MODEL, BODY_FRAME);
    if (mode == BIKE_DRAW_FULL && has_skeleton && ops.skinned)
        ops.skinned(ops.self, r, BIKE_FILE_RIDER_PLATE_MODEL, skeleton);

    // The environment pass: mirror-like parts added on top, group by group.
    if (ops.environment) {
        glDisable(GL_LIGHTING);
        glBlendFunc(GL_ONE, GL_ONE);
        auto body = [&](int file, int k) { ops.environment(ops.self, r, file, body_pose(r, k), nullptr); };
        body(BIKE_FILE_FRAME_MODEL, BODY_FRAME);
        body(BIKE_FILE_FORK_UPPER_MODEL, BODY_FORK_UPPER);
        if (!reduced) {
            body(BIKE_FILE_FORK_LOWER_MODEL, BODY_FORK_LOWER);
            body(BIKE_FILE_SWINGARM_MODEL, BODY_SWINGARM);
            body(BIKE_FILE_FRONT_WHEEL_MODEL, BODY_FRONT_WHEEL);
            body(BIKE_FILE_REAR_WHEEL_MODEL, BODY_REAR_WHEEL);
        }
        if (has_skeleton) {
            const bool own = mode == BIKE_DRAW_FIRST_PERSON && *r->bike.info->files[BIKE_FILE_RIDER_BODY_FP_MODEL];
            ops.environment(ops.self, r, own ? BIKE_FILE_RIDER_BODY_FP_MODEL : BIKE_FILE_RIDER_BODY_MODEL, rider_body,
                            &skeleton);
        }
        if (has_head) ops.environment(ops.self, r, BIKE_FILE_RIDER_HEAD_MODEL, head, nullptr);
        body(BIKE_FILE_FRONT_PLATE_MODEL, BODY_FORK_UPPER);
        body(BIKE_FILE_SIDE_PLATES_MODEL, BODY_FRAME);
        if (mode == BIKE_DRAW_FULL && has_skeleton)
            ops.environment(ops.self, r, BIKE_FILE_RIDER_PLATE_MODEL, rider_body, &skeleton);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_LIGHTING);
    }
    unbind_maps();
    if (shaders_active()) use_program(PROGRAM_FIXED);
    glDisable(GL_BLEND);
}

bool sphere_in_view(const float centre[3], float radius, const float eye[3], const float view[9], float extent_h,
                    float extent_v, float near_plane, float far_plane) {
    float d[3], v[3];
    for (int i = 0; i < 3; i++) d[i] = centre[i] - eye[i];
    for (int i = 0; i < 3; i++) v[i] = view[i] * d[0] + view[3 + i] * d[1] + view[6 + i] * d[2];
    const float depth = -v[2];  // along the viewing direction
    if (depth + radius < near_plane || depth - radius > far_plane) return false;
    // The side planes through the eye: outward normals (±1, 0, -t) / sqrt(1 + t²)
    // in view space for the left and right, likewise up and down.
    const float h = sqrtf(1 + extent_h * extent_h), u = sqrtf(1 + extent_v * extent_v);
    if ((v[0] - extent_h * depth) > radius * h || (-v[0] - extent_h * depth) > radius * h) return false;
    if ((v[1] - extent_v * depth) > radius * u || (-v[1] - extent_v * depth) > radius * u) return false;
    return true;
}

bool bike_in_view(const Rider* r, const float eye[3], const float view[9], float extent_h, float extent_v,
                  float near_plane, float far_plane) {
    if (!r) return false;
    // The models reach at most this far (ft) from their bodies' origins: the
    // frame from the steering head to the fender's tail, the rider's limbs
    // from the rider body to the hands and feet.
    const double REACH = 5;
    const BodyPose frame = body_pose(r, BODY_FRAME);
    double radius = 0;
    for (int k = 0; k < BIKE_BODY_COUNT; k++) {
        const BodyPose p = body_pose(r, k);
        double d2 = 0;
        for (int i = 0; i < 3; i++) d2 += (p.position[i] - frame.position[i]) * (p.position[i] - frame.position[i]);
        radius = std::max(radius, sqrt(d2));
    }
    const float centre[3] = {(float)frame.position[0], (float)frame.position[1], (float)frame.position[2]};
    // A body flung out of reach (not a number, or far off) keeps the bike drawn.
    if (!(radius < 1e6)) return true;
    return sphere_in_view(centre, (float)(radius + REACH), eye, view, extent_h, extent_v, near_plane, far_plane);
}

void bike_draw_release(int slot) {
    if (slot < 0 || slot >= RIDER_SLOTS) return;
    number_plate_texture_release(plates[slot].tid);
    plates[slot] = SlotPlate{nullptr, std::string(), 0};
    slot_sets[slot] = SlotSets{};
}

void bike_draw_release_all() {
    for (int k = 0; k < RIDER_SLOTS; k++) bike_draw_release(k);
}
