#include "render/bike_draw.h"

#include <GL/gl.h>
#include <string.h>

#include <string>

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

struct ModelDraw {
    int slot;
    const char* number;
};

// Binds a texture set: the diffuse texture with the lit program (its maps
// wait for the texture-set records of the slot).
void bind_set(const char* name) {
    const int tid = name && *name ? load_texture(name) : 0;
    if (shaders_active()) use_program(PROGRAM_LIT);
    glBindTexture(GL_TEXTURE_2D, (GLuint)tid);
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

// The texture of `file`'s set bound; false when the slot has no such model.
Model* prepare(const ModelDraw* d, const Rider* r, int file) {
    const char* name = r->bike.info->files[file];
    if (!*name) return nullptr;
    Model* m = load_model(name);
    if (!m) return nullptr;
    const int set = texture_file(file);
    if (set >= 0) {
        bind_set(r->bike.info->files[set]);
    } else {
        if (shaders_active()) use_program(PROGRAM_LIT);
        glBindTexture(GL_TEXTURE_2D, (GLuint)plate_texture(d->slot, r, d->number));
    }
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
    Model* m = prepare((const ModelDraw*)self, r, file);
    if (!m) return;
    const BodyPose p = body_pose(r, body);
    const float at[3] = {(float)p.position[0], (float)p.position[1], (float)p.position[2]};
    glPushMatrix();
    multiply(p);
    draw_model_static(m, at);
    glPopMatrix();
}

void skinned_model(void* self, const Rider* r, int file, const RiderSkeleton& s) {
    Model* m = prepare((const ModelDraw*)self, r, file);
    if (!m) return;
    const ModelBones bones = {9, s.rest, s.posed, s.rotation};
    const BodyPose p = body_pose(r, BODY_RIDER);
    const float at[3] = {(float)p.position[0], (float)p.position[1], (float)p.position[2]};
    draw_model(m, at, &bones);
}

void head_model(void* self, const Rider* r, const BodyPose& frame) {
    Model* m = prepare((const ModelDraw*)self, r, BIKE_FILE_RIDER_HEAD_MODEL);
    if (!m) return;
    const float at[3] = {(float)frame.position[0], (float)frame.position[1], (float)frame.position[2]};
    glPushMatrix();
    multiply(frame);
    draw_model_static(m, at);
    glPopMatrix();
}

unsigned environment_texture = 0;
bool reflections = true;

// The mirror-like parts of `file`, drawn additively with the environment
// texture bound (the pass sets the blending).
void environment_model(void*, const Rider* r, int file, const BodyPose& pose, const RiderSkeleton* s) {
    const char* name = r->bike.info->files[file];
    if (!*name || !environment_texture || !reflections) return;
    Model* m = load_model(name);
    if (!m || !model_has_environment(m)) return;
    if (shaders_active()) use_program(PROGRAM_ENV);  // SEAM (texture sets): "norm_env" with a set's normal map
    glBindTexture(GL_TEXTURE_2D, environment_texture);
    const float at[3] = {(float)pose.position[0], (float)pose.position[1], (float)pose.position[2]};
    float rotation[9];  // column by column
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) rotation[3 * j + i] = (float)pose.rotation[3 * i + j];
    float eye[3];
    model_camera(eye);
    if (s) {
        const ModelBones bones = {9, s->rest, s->posed, s->rotation};
        draw_model_environment(m, eye, at, rotation, &bones);
        return;
    }
    glPushMatrix();
    multiply(pose);
    draw_model_environment(m, eye, at, rotation, nullptr);
    glPopMatrix();
}

thread_local ModelDraw current;

}  // namespace

BikeDrawOps bike_draw_models(int slot, const char* number) {
    current = ModelDraw{slot, number};
    return BikeDrawOps{rigid_model, skinned_model, head_model, &current, environment_model};
}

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
    if (shaders_active()) use_program(PROGRAM_FIXED);
    glDisable(GL_BLEND);
}

void bike_draw_release(int slot) {
    if (slot < 0 || slot >= RIDER_SLOTS) return;
    number_plate_texture_release(plates[slot].tid);
    plates[slot] = SlotPlate{nullptr, std::string(), 0};
}

void bike_draw_release_all() {
    for (int k = 0; k < RIDER_SLOTS; k++) bike_draw_release(k);
}
