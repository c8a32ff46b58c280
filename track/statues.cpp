/*
 * Holds the track's statues and a coarse grid over the track for finding shaped statues near a
 * point. statue_create loads the named assets through the ops table, places the statue on the
 * ground, and orients it by its angle. statues_read creates statues from file records, and
 * statues_text writes them back. statue_move and statue_remove change the list, but only
 * statues_rebuild_grid refreshes the grid, so it must be called after them. statue_set_pose stores
 * skeletal poses, which statues_clear_poses drops.
 */
#include "track/statues.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "base/data_file.h"
#include "base/messages.h"
#include "track/terrain.h"

static constexpr float TWO_PI_F = 6.28318530717958f;

void statues_init(TrackStatues* s, const statue_asset_ops* ops) {
    s->statues.clear();
    for (auto& square : s->grid) square.clear();
    s->track_size = 0;
    s->ops = ops ? *ops : statue_asset_ops{};
}

void statues_free(TrackStatues* s) {
    // Shapes are freed through the ops before the list is reset; models and textures are not freed
    // here.
    for (Statue& st : s->statues)
        if (st.shape && s->ops.free_shape) s->ops.free_shape(s->ops.self, st.shape);
    const statue_asset_ops ops = s->ops;
    statues_init(s, &ops);
}

// Null, empty and the word "null" all mean no asset. statues_text writes "null" for an empty name,
// so a written file reads back the same.
static bool names_something(const char* name) { return name && name[0] && strcmp(name, "null") != 0; }

static float ground_at(const Terrain* ground, float x, float z) { return ground ? terrain_height(ground, x, z) : 0; }

static void identity(float m[9]) {
    static const float one[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(m, one, sizeof one);
}

// `out` must not be `a` or `b`, since it is written while they are still read.
static void multiply(const float a[9], const float b[9], float out[9]) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
}

// The rotation taking the vertical (0, 1, 0) onto the unit vector n, about
// their common perpendicular.
static void tilt_to(const float n[3], float m[9]) {
    // Axis y x n = (n.z, 0, -n.x); Rodrigues' formula with cos = n.y.
    const float ax = n[2], az = -n[0];
    // s is the sine of the angle between the vertical and n. Near zero, n is already vertical
    // (orient's normal always has positive y), so no turn is made. Example: n = (-0.6, 0.8, 0)
    // gives kx = 0, kz = 1, c = 0.8, and r maps (0, 1, 0) to n.
    const float s = sqrtf(ax * ax + az * az);
    if (s < 1e-9f) {
        identity(m);
        return;
    }
    const float kx = ax / s, kz = az / s, c = n[1], t = 1 - c;
    const float r[9] = {
        t * kx * kx + c, -s * kz,  t * kx * kz,
        s * kz,          c,        -s * kx,
        t * kx * kz,     s * kx,   t * kz * kz + c,
    };
    memcpy(m, r, sizeof r);
}

static void orient(Statue* st, const Terrain* ground) {
    const float angle = st->angle;
    st->facing_distance = 0;
    // Example: angle 10 keeps the statue unrotated and sets facing_distance to 2^10 = 1024 ft.
    if (angle >= 3.25f) {
        identity(st->orientation);
        st->facing_distance = exp2f(angle);
        return;
    }
    const float c = cosf(angle), s = sinf(angle);
    // Turned by the angle about the vertical: local -z faces (-sin, 0, -cos).
    const float yaw[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
    // With no ground, or an angle at or below -2 pi, the statue only yaws.
    if (angle <= -TWO_PI_F || !ground) {
        memcpy(st->orientation, yaw, sizeof yaw);
        return;
    }
    // The ground normal from the heights one foot along x and along z.
    const float x = st->position[0], z = st->position[2];
    const float h = terrain_height(ground, x, z);
    // The normal is (-dh/dx, 1, -dh/dz) from one-foot steps. Ground rising 0.5 ft per foot along x
    // gives (-0.5, 1, 0) before normalising. Its y is 1, so the length is at least 1.
    float n[3] = {-(terrain_height(ground, x + 1, z) - h), 1, -(terrain_height(ground, x, z + 1) - h)};
    const float length = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& v : n) v /= length;
    float tilt[9];
    tilt_to(n, tilt);
    // tilt * yaw: the body is first turned about its own vertical, then leaned onto the slope.
    multiply(tilt, yaw, st->orientation);
}

int statue_create(TrackStatues* s, const Terrain* ground, float x, float given_height, float z, float angle,
                  const char* model, const char* texture, const char* shape) {
    Statue st{};
    const statue_asset_ops& ops = s->ops;
    if (names_something(model)) {
        st.model_name = model;
        if (ops.load_model) st.model = ops.load_model(ops.self, model);
        // Bones are asked for only when the model loaded, so model_bones stays 0 for a missing
        // model and statue_set_pose refuses it.
        if (st.model && ops.model_bones) st.model_bones = ops.model_bones(ops.self, st.model);
    }
    if (names_something(texture)) {
        st.texture_name = texture;
        // A texture is loaded only when the model loaded, and companions only when the texture
        // did. The model name passed along is empty when no model was named.
        if (st.model && ops.load_texture) st.texture = ops.load_texture(ops.self, texture);
        if (st.texture && ops.load_companion) {
            const char* model_name = st.model_name.c_str();
            st.normal_map = ops.load_companion(ops.self, texture, model_name, "_norm");
            st.specular_map = ops.load_companion(ops.self, texture, model_name, "_spec");
        }
    }
    if (names_something(shape)) {
        st.shape_name = shape;
        if (ops.load_shape) {
            st.shape = ops.load_shape(ops.self, shape, &st.shape_radius);
            // The warning appears only when a loader exists and returns null.
            if (!st.shape) show_messagef("Warning: missing shape file %.900s", shape);
        }
    }
    st.given_height = given_height;
    st.angle = angle;
    st.position[0] = x;
    st.position[1] = ground_at(ground, x, z) + given_height;
    st.position[2] = z;
    st.contact_tick = -1;
    // orient runs after the position is set, because it reads x and z from it.
    orient(&st, ground);
    s->statues.push_back(st);
    return (int)s->statues.size() - 1;
}

int statues_read(TrackStatues* s, const Terrain* ground, DataStream* stream) {
    static char names[3][1024];
    int made = 0;
    for (;;) {
        float x, h, z, angle;
        if (data_scanf(stream, "[ %f %f %f ] %f %1023s %1023s %1023s ", &x, &h, &z, &angle, names[0], names[1],
                       names[2]) != 7)
            break;
        // A non-finite number also ends reading, just like a record that does not parse.
        if (!isfinite(x) || !isfinite(h) || !isfinite(z) || !isfinite(angle)) break;
        statue_create(s, ground, x, h, z, angle, names[0], names[1], names[2]);
        made++;
    }
    return made;
}

// The eight squares span from size/8 to 7/8 of the size, each 3/32 of it wide; points outside fall
// into the edge squares. Example: size 1024, c = 512 gives floor(32/3 * 0.375) = 4. c = 100 gives
// 0, and c = 1000 gives floor(9.08), clamped to 7. A non-positive size puts everything in square
// 0.
static int grid_index(float size, float c) {
    if (!(size > 0)) return 0;
    const float f = floorf((float)STATUE_GRID * (4.0f / 3.0f) * (c / size - 0.125f));
    if (!(f > 0)) return 0;  // NaN too
    return f >= STATUE_GRID - 1 ? STATUE_GRID - 1 : (int)f;
}

int statues_grid_square(const TrackStatues* s, float x, float z) {
    return grid_index(s->track_size, x) + STATUE_GRID * grid_index(s->track_size, z);
}

void statues_rebuild_grid(TrackStatues* s, float track_size) {
    s->track_size = track_size;
    for (auto& square : s->grid) square.clear();
    for (int i = 0; i < (int)s->statues.size(); i++) {
        const Statue& st = s->statues[i];
        // Statues without a shape are skipped. Each shaped statue is listed in every square its
        // position ± radius box touches, so a square's indices come in increasing order.
        if (!st.shape) continue;
        const float b = st.shape_radius;
        const int x0 = grid_index(track_size, st.position[0] - b), x1 = grid_index(track_size, st.position[0] + b);
        const int z0 = grid_index(track_size, st.position[2] - b), z1 = grid_index(track_size, st.position[2] + b);
        for (int gz = z0; gz <= z1; gz++)
            for (int gx = x0; gx <= x1; gx++) s->grid[gx + STATUE_GRID * gz].push_back(i);
    }
}

static const char* or_null(const std::string& name) { return name.empty() ? "null" : name.c_str(); }

std::string statues_text(const TrackStatues* s, int first) {
    std::string out;
    char numbers[512];
    // A negative `first` counts from 0.
    for (size_t i = first > 0 ? (size_t)first : 0; i < s->statues.size(); i++) {
        const Statue& st = s->statues[i];
        snprintf(numbers, sizeof numbers, "[%f %f %f] %f ", st.position[0], st.given_height, st.position[2], st.angle);
        out += numbers;
        out += or_null(st.model_name);
        out += " ";
        out += or_null(st.texture_name);
        out += " ";
        out += or_null(st.shape_name);
        out += "\n";
    }
    return out;
}

static bool write_text(DataStream* stream, void* self) {
    const std::string& text = *(const std::string*)self;
    return data_write(stream, text.data(), (int)text.size()) == (int)text.size();
}

bool statues_write(const TrackStatues* s, int first, const char* path) {
    std::string text = statues_text(s, first);
    if (write_data_file_safely(path, write_text, &text)) return true;
    show_message("Can't open 'statues'\n");
    return false;
}

bool statue_move(TrackStatues* s, const Terrain* ground, int index, float x, float given_height, float z,
                 float angle) {
    if (index < 0 || index >= (int)s->statues.size()) return false;
    Statue& st = s->statues[index];
    st.given_height = given_height;
    st.angle = angle;
    st.position[0] = x;
    st.position[1] = ground_at(ground, x, z) + given_height;
    st.position[2] = z;
    // The statue is placed and oriented exactly as in statue_create; its grid entries are left as
    // they were.
    orient(&st, ground);
    return true;
}

bool statue_remove(TrackStatues* s, int index) {
    if (index < 0 || index >= (int)s->statues.size()) return false;
    const Statue& st = s->statues[index];
    if (st.shape && s->ops.free_shape) s->ops.free_shape(s->ops.self, st.shape);
    // Later statues shift down one index, so grid entries for them are wrong until
    // statues_rebuild_grid runs.
    s->statues.erase(s->statues.begin() + index);
    return true;
}

bool statue_set_pose(TrackStatues* s, int index, int bones, const float* rest, const float* centres,
                     const float* rotations) {
    if (index < 0 || index >= (int)s->statues.size() || bones < 1 || bones > STATUE_MAX_BONES) return false;
    Statue& st = s->statues[(size_t)index];
    // Refused when the model has no skinned parts, or when an earlier pose fixed a different bone
    // count. The count is not compared with model_bones.
    if (st.model_bones <= 0 || (st.pose.bones && st.pose.bones != bones)) return false;
    st.pose.bones = bones;
    // Reads 3 * bones floats from `rest` and `centres` and 9 * bones from `rotations`; the caller
    // must supply that many.
    st.pose.rest.assign(rest, rest + 3 * bones);
    st.pose.centres.assign(centres, centres + 3 * bones);
    st.pose.rotations.assign(rotations, rotations + 9 * bones);
    return true;
}

void statues_clear_poses(TrackStatues* s) {
    // With bones back at 0, the next statue_set_pose may choose any count.
    for (Statue& st : s->statues) st.pose = StatuePose{};
}
