// Drawing models: materials, display lists, vertex streams, immediate mode,
// CPU skinning, CPU environment mapping, render statistics and the POV-Ray
// export.
#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>

#include <algorithm>

#include "base/data_file.h"
#include "base/num.h"
#include "base/render_options.h"
#include "render/gl_ext.h"
#include "render/model.h"
#include "render/shader.h"

// Eye position that draw_model measures against when choosing a level of detail; set_model_camera
// and model_camera copy it in and out component by component.
static float camera_position[3];
// Read only by model_has_environment; none of the draw functions below consult it.
static bool reflections = true;
// Running totals added to by draw_part and by the shader-less path of draw_model_environment; they
// keep growing until reset_model_stats zeroes them.
static ModelStats stats;
// Resized to two floats per vertex for each environment part, so it only ever holds the
// coordinates of the part processed last.
static std::vector<float> env_uvs;  // frame scratch for the CPU environment mapping

void model_camera(float eye[3]) {
    for (int k = 0; k < 3; k++) eye[k] = camera_position[k];
}

void set_model_camera(const float eye[3]) {
    for (int k = 0; k < 3; k++) camera_position[k] = eye[k];
}
void set_model_reflections(bool on) { reflections = on; }
// Returned by value, so draws made after the call do not change the copy already taken.
ModelStats model_stats() { return stats; }
void reset_model_stats() { stats = ModelStats{}; }

// False for a null model, for a model without environment parts, or when reflections are switched
// off.
bool model_has_environment(const Model* model) { return model && model->has_environment && reflections; }

// The largest bone count over all parts; 0 for a null model or one with no parts.
int model_bone_count(const Model* model) {
    int bones = 0;
    if (model)
        for (const ModelPart& part : model->parts) bones = std::max(bones, part.bone_count);
    return bones;
}

// ---- skinning ------------------------------------------------------------

// out = R v with R given column by column.
static void rotate(const float* r, const float* v, float* out) {
    // out must be a different array from v, because out is written while v is still being read for
    // the later components.
    for (int i = 0; i < 3; i++) out[i] = r[i] * v[0] + r[3 + i] * v[1] + r[6 + i] * v[2];
}

static void normalise(float* v) {
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero-length vector is left as it is rather than divided by zero.
    if (length > 0)
        for (int k = 0; k < 3; k++) v[k] /= length;
}

// Each array holds two halves of vertex_count triples: the rest pose is read from the upper half
// and the posed result goes to the lower half, so every call starts again from the rest pose.
void skin_model_part(ModelPart* part, const ModelBones& bones) {
    size_t half = (size_t)part->vertex_count * 3;
    // Unskinned parts are left alone, and so are parts whose position array lacks the rest half;
    // only positions is checked for that half.
    if (part->bone_count == 0 || part->positions.size() < 2 * half) return;
    for (int i = 0; i < part->vertex_count; i++) {
        const float* x = &part->positions[half + (size_t)i * 3];
        const float* n = &part->normals[half + (size_t)i * 3];
        const float* t = &part->tangents[half + (size_t)i * 3];
        float p[3] = {0, 0, 0}, pn[3] = {0, 0, 0}, pt[3] = {0, 0, 0};
        // Up to four influences per vertex; a slot with weight ≤ 0 or a bone index outside
        // 0..count−1 adds nothing, and the weights are used as stored without rescaling.
        for (int slot = 0; slot < 4; slot++) {
            float w = part->weights[(size_t)i * 4 + slot];
            int b = part->bone_indices[(size_t)i * 4 + slot];
            if (w <= 0 || b < 0 || b >= bones.count) continue;
            const float* r = bones.rotation[b];
            float local[3], turned[3];
            for (int k = 0; k < 3; k++) local[k] = x[k] - bones.rest[b][k];
            rotate(r, local, turned);
            // Each bone moves the point from its rest centre to its posed centre and turns it
            // about that centre. Example: weight 1, rest (0,1,0), posed (0,2,0), identity
            // rotation, vertex (1,1,0) gives local (1,0,0) and result (1,2,0).
            for (int k = 0; k < 3; k++) p[k] += w * (bones.posed[b][k] + turned[k]);
            // Normals and tangents are only rotated, never translated, and are renormalised after
            // blending.
            rotate(r, n, turned);
            for (int k = 0; k < 3; k++) pn[k] += w * turned[k];
            rotate(r, t, turned);
            for (int k = 0; k < 3; k++) pt[k] += w * turned[k];
        }
        normalise(pn);
        normalise(pt);
        for (int k = 0; k < 3; k++) {
            part->positions[(size_t)i * 3 + k] = p[k];
            part->normals[(size_t)i * 3 + k] = pn[k];
            part->tangents[(size_t)i * 3 + k] = pt[k];
        }
    }
}

// ---- sending triangles -----------------------------------------------------

static bool is_skinned(const ModelPart& part) { return part.bone_count > 0; }

// The halves of the arrays a draw streams: with shaders on, skinned parts
// send their rest pose (the card skins it), whatever the CPU last posed.
struct PartStreams {
    const float* positions;
    const float* normals;
    const float* tangents;
};
static PartStreams part_streams(const ModelPart& part) {
    // An offset of vertex_count*3 selects the rest half and 0 the lower half, which for skinned
    // parts holds whatever skin_model_part last wrote. Example: 100 vertices give an offset of 300
    // floats.
    size_t half = is_skinned(part) && shaders_active() ? (size_t)part.vertex_count * 3 : 0;
    return {part.positions.data() + half, part.normals.data() + half, part.tangents.data() + half};
}

// Corner by corner: tangent and bone attributes (shaders on), then normal,
// texture coordinate and position.
static void send_immediate(const ModelPart& part, const float* uvs) {
    const GlCaps& gl = gl_caps();
    // Tangents, weights and bone indices travel as texture coordinates on units 1 to 3, and only
    // when shaders are on and the multi-texture entry point is available.
    bool attributes = shaders_active() && gl.multi_tex_coord_4f;
    PartStreams streams = part_streams(part);
    glBegin(GL_TRIANGLES);
    // triangles is a flat list of vertex indices, three per triangle, sent in order.
    for (int index : part.triangles) {
        size_t i = (size_t)index;
        if (attributes) {
            const float* t = &streams.tangents[i * 3];
            gl.multi_tex_coord_4f(GL_TEXTURE1, t[0], t[1], t[2], 1);
            if (is_skinned(part)) {
                const float* w = &part.weights[i * 4];
                const int* b = &part.bone_indices[i * 4];
                gl.multi_tex_coord_4f(GL_TEXTURE2, w[0], w[1], w[2], w[3]);
                gl.multi_tex_coord_4f(GL_TEXTURE3, (float)b[0], (float)b[1], (float)b[2], (float)b[3]);
            }
        }
        // Normal and texture coordinate must be set before glVertex3fv, because the vertex call
        // emits the corner with the attribute values current at that moment.
        glNormal3fv(&streams.normals[i * 3]);
        glTexCoord2fv(&uvs[i * 2]);
        glVertex3fv(&streams.positions[i * 3]);
    }
    glEnd();
}

// Leaves the client active texture unit at `unit`, so callers switch back to unit 0 afterwards; a
// null data pointer disables the array on that unit.
static void unit_array(int unit, int size, GLenum type, const void* data) {
    const GlCaps& gl = gl_caps();
    gl.client_active_texture(GL_TEXTURE0 + unit);
    if (data) {
        glTexCoordPointer(size, type, 0, data);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

// One indexed draw of 32-bit triangle lists from the part's streams.
static void send_arrays(const ModelPart& part, const float* uvs) {
    const GlCaps& gl = gl_caps();
    // Gated on the client-unit entry point because unit_array calls it unconditionally.
    bool attributes = shaders_active() && gl.client_active_texture;
    PartStreams streams = part_streams(part);
    glVertexPointer(3, GL_FLOAT, 0, streams.positions);
    glEnableClientState(GL_VERTEX_ARRAY);
    glNormalPointer(GL_FLOAT, 0, streams.normals);
    glEnableClientState(GL_NORMAL_ARRAY);
    if (attributes) {
        unit_array(1, 3, GL_FLOAT, streams.tangents);
        if (is_skinned(part)) {
            unit_array(2, 4, GL_FLOAT, part.weights.data());
            unit_array(3, 4, GL_INT, part.bone_indices.data());
        }
        // Unit 0 has to be active again before the texture coordinate pointer below, since that
        // pointer binds to the active client unit.
        gl.client_active_texture(GL_TEXTURE0);
    }
    glTexCoordPointer(2, GL_FLOAT, 0, uvs);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Draws triangle_count*3 indices, so triangles must hold at least that many entries.
    glDrawElements(GL_TRIANGLES, part.triangle_count * 3, GL_UNSIGNED_INT, part.triangles.data());
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // The extra arrays are disabled again so later draws without shaders, or of unskinned parts,
    // do not read them.
    if (attributes) {
        unit_array(1, 0, GL_FLOAT, nullptr);
        if (is_skinned(part)) {
            unit_array(2, 0, GL_FLOAT, nullptr);
            unit_array(3, 0, GL_FLOAT, nullptr);
        }
        gl.client_active_texture(GL_TEXTURE0);
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

static void send_part(const ModelPart& part, const float* uvs) {
    if (render_options().no_vertex_arrays) send_immediate(part, uvs);
    else send_arrays(part, uvs);
}

// Plain files always; JM parts with shaders on, or rigid and not self-lit or
// mirror-like. The others change every frame (CPU skinning, environment
// coordinates) or need their material around them.
static bool uses_display_list(const Model& model, const ModelPart& part) {
    // Example: a skinned part of a non-plain model with shaders off gives false and is streamed
    // every draw; with shaders on it gives true, because the rest half it sends never changes.
    return model.is_plain || shaders_active() || (part.bone_count == 0 && part.shininess >= 0);
}

static void draw_part(const Model& model, ModelPart* part) {
    if (part->triangle_count == 0) return;
    // Counted on every draw, including draws that only replay a display list.
    stats.triangles += part->triangle_count;
    stats.vertices += part->vertex_count;
    if (!uses_display_list(model, *part)) {
        send_part(*part, part->uvs.data());
        return;
    }
    // Compiled once on first draw and cached in the part; replaying the list does not pick up
    // later changes to the arrays or to shader state.
    if (!part->display_list) {
        part->display_list = glGenLists(1);
        // glGenLists gives 0 on failure; the part is then sent directly, and since display_list
        // stays 0 compilation is tried again next draw.
        if (!part->display_list) {
            send_part(*part, part->uvs.data());
            return;
        }
        glNewList(part->display_list, GL_COMPILE);
        send_part(*part, part->uvs.data());
        glEndList();
    }
    glCallList(part->display_list);
}

// ---- lit and self-lit parts ----------------------------------------------

static void set_bone_uniforms(const ModelBones* bones) {
    // Nothing is uploaded without shaders; a null or empty bone set uploads a count of zero.
    if (!shaders_active()) return;
    if (bones && bones->count > 0) set_bones(bones->count, bones->rest, bones->posed, bones->rotation);
    else set_bones(0, nullptr, nullptr, nullptr);
}

static bool skin_on_cpu(const ModelPart& part, const ModelBones* bones) {
    // CPU skinning runs only with shaders off and only when the part's bone count equals the
    // supplied count exactly; otherwise the lower half is drawn as it stands.
    return !shaders_active() && bones && part.bone_count > 0 && part.bone_count == bones->count;
}

static Model* pick_lod(Model* model, const float position[3]) {
    // Chooses against the stored camera position; the const result is cast back to mutable because
    // parts get skinned and cache display lists.
    return (Model*)choose_model_lod(model, position, camera_position);
}

void draw_model(Model* model, const float position[3], const ModelBones* bones) {
    if (!model) return;
    model = pick_lod(model, position);
    set_bone_uniforms(bones);
    static const float BLACK[4] = {0, 0, 0, 1}, WHITE[4] = {1, 1, 1, 1};
    for (ModelPart& part : model->parts) {
        // The first environment part ends the loop, so no part stored after it is drawn here;
        // environment parts are drawn by draw_model_environment.
        if (part.shininess == MODEL_ENVIRONMENT) break;
        bool self_lit = part.shininess == MODEL_SELF_LIT;
        float saved_model_ambient[4], saved_light_ambient[4];
        // Self-lit parts are lit through ambient alone: global ambient black, light 0 ambient set
        // to the part colour, diffuse and specular black. The previous ambient values are saved
        // first so they can be put back after the draw.
        if (self_lit) {
            glGetFloatv(GL_LIGHT_MODEL_AMBIENT, saved_model_ambient);
            glGetLightfv(GL_LIGHT0, GL_AMBIENT, saved_light_ambient);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, BLACK);
            glLightfv(GL_LIGHT0, GL_AMBIENT, part.colour);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, BLACK);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, BLACK);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 1);
        } else {
            // Other parts take the part colour as specular; a shininess of 200 is clamped to 128
            // and 0 to 0.125.
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, part.colour);
            // OpenGL refuses exponents above 128.
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(part.shininess, 0.125f, 128.0f));
        }
        if (skin_on_cpu(part, bones)) skin_model_part(&part, *bones);
        draw_part(*model, &part);
        if (self_lit) {
            glLightfv(GL_LIGHT0, GL_AMBIENT, saved_light_ambient);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, saved_model_ambient);
            // Diffuse is set to white here rather than to a saved value.
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, WHITE);
        }
    }
}

// With no bones, set_bone_uniforms clears the bone count and no part is skinned on the CPU.
void draw_model_static(Model* model, const float position[3]) { draw_model(model, position, nullptr); }

// ---- environment-mapped parts --------------------------------------------

// Sphere-map coordinates of the view direction reflected at each vertex,
// turned into world space (y up).
static void environment_coordinates(const ModelPart& part, const float eye[3], const float position[3],
                                    const float r[9]) {
    env_uvs.resize((size_t)part.vertex_count * 2);
    float offset[3], local_eye[3];
    for (int k = 0; k < 3; k++) offset[k] = position[k] - eye[k];
    // r is given column by column, so this applies its transpose to the eye-to-model offset,
    // giving that offset in the model's own frame.
    for (int j = 0; j < 3; j++) local_eye[j] = r[3 * j] * offset[0] + r[3 * j + 1] * offset[1] + r[3 * j + 2] * offset[2];
    const float TWO_PI = 2 * PI_F;
    for (int i = 0; i < part.vertex_count; i++) {
        const float* p = &part.positions[(size_t)i * 3];
        const float* n = &part.normals[(size_t)i * 3];
        float d[3], reflected[3], w[3];
        // d runs from the eye to the vertex in model space and is reflected about the normal,
        // which is taken to be unit length.
        for (int k = 0; k < 3; k++) d[k] = local_eye[k] + p[k];
        float dn = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
        for (int k = 0; k < 3; k++) reflected[k] = d[k] - 2 * dn * n[k];
        // Turned back into world space so the lookup stays fixed to the world with y up.
        rotate(r, reflected, w);
        normalise(w);
        float horizontal = sqrtf(w[0] * w[0] + w[2] * w[2]);
        float* uv = &env_uvs[(size_t)i * 2];
        // Guards the division by horizontal below; near-vertical directions get fixed coordinates
        // instead.
        if (horizontal < 1e-6f) {
            uv[0] = w[1] < 0 ? 1.0f : 0.5f;  // straight down lies on the rim, straight up at the centre
            uv[1] = 0.5f;
            continue;
        }
        // The radius from the centre is the angle from straight up divided by 2π: up maps to the
        // centre, horizontal to 0.25, down to the rim at 0.5. Example: w = (1,0,0) gives acos 0 =
        // π/2, scale 0.25, uv (0.75, 0.5).
        float scale = acosf(std::clamp(w[1], -1.0f, 1.0f)) / TWO_PI / horizontal;
        uv[0] = 0.5f + w[0] * scale;
        uv[1] = 0.5f + w[2] * scale;
    }
}

void draw_model_environment(Model* model, const float eye[3], const float position[3], const float rotation[9],
                            const ModelBones* bones) {
    if (!model) return;
    // Unlike draw_model, the level of detail is chosen against the eye passed in rather than the
    // stored camera.
    model = (Model*)choose_model_lod(model, position, eye);
    if (!model->has_environment) return;
    set_bone_uniforms(bones);
    for (ModelPart& part : model->parts) {
        if (part.shininess != MODEL_ENVIRONMENT || part.triangle_count == 0) continue;
        // Colour premultiplied by the part's alpha, with alpha set to 1; for example (1, 0.5, 0,
        // 0.5) becomes (0.5, 0.25, 0, 1).
        glColor4f(part.colour[0] * part.colour[3], part.colour[1] * part.colour[3], part.colour[2] * part.colour[3], 1);
        if (skin_on_cpu(part, bones)) skin_model_part(&part, *bones);
        // With shaders on the part goes through draw_part with its stored uvs and may use a
        // display list.
        if (shaders_active()) {
            draw_part(*model, &part);
            continue;
        }
        // Without shaders the coordinates are recomputed on every draw and sent directly; stats
        // are added here because draw_part is bypassed.
        environment_coordinates(part, eye, position, rotation);
        stats.triangles += part.triangle_count;
        stats.vertices += part.vertex_count;
        send_part(part, env_uvs.data());
    }
}

// ---- POV-Ray --------------------------------------------------------------

static void write_vectors(DataStream* f, const char* title, const float* values, int count, int size) {
    // Writes a POV-Ray block: the title, the element count, then the vectors separated by commas
    // with none after the last; any size other than 3 writes pairs.
    data_printf(f, "\t%s {\n", title);
    data_printf(f, "\t\t%d\n", count);
    for (int i = 0; i < count; i++) {
        const float* v = values + (size_t)i * size;
        const char* suffix = i + 1 < count ? "," : "";
        if (size == 3) data_printf(f, "\t\t<%f,%f,%f>%s\n", v[0], v[1], v[2], suffix);
        else data_printf(f, "\t\t<%f,%f>%s\n", v[0], v[1], suffix);
    }
    data_puts(f, "\t}\n");
}

bool export_povray(const Model* model, DataStream* f) {
    // model must not be null. More than one part is wrapped in a union so the output stays a
    // single object.
    bool several = model->parts.size() > 1;
    if (several) data_puts(f, "union {\n");
    for (const ModelPart& part : model->parts) {
        data_puts(f, "mesh2 {\n");
        // Positions and normals come from the lower half of each array, vertex_count entries each.
        write_vectors(f, "vertex_vectors", part.positions.data(), part.vertex_count, 3);
        write_vectors(f, "normal_vectors", part.normals.data(), part.vertex_count, 3);
        write_vectors(f, "uv_vectors", part.uvs.data(), part.vertex_count, 2);
        data_puts(f, "\tface_indices {\n");
        data_printf(f, "\t\t%d\n", part.triangle_count);
        for (int t = 0; t < part.triangle_count; t++) {
            const int* tri = &part.triangles[(size_t)t * 3];
            data_printf(f, "\t\t<%d,%d,%d>%s\n", tri[0], tri[1], tri[2], t + 1 < part.triangle_count ? "," : "");
        }
        data_puts(f, "\t}\n");
        data_puts(f, "}\n");
    }
    if (several) data_puts(f, "}\n");
    // Success needs both a successful flush and no error recorded on the stream.
    return data_flush(f) && !data_error(f);
}
