/*
 * Lets the track editor change a loaded track's statues, billboards and timing gates through
 * index-based callbacks. editor_view_start fills an EditorObjectOps table with functions over the
 * LoadedTrack and starts the editor on the track's terrain. The frame loop reaches the editor
 * through the key and tick hooks that editor_view_hooks installs. Those hooks and editor_view_draw
 * act only while the editor's terrain is the track's. The pointer is read each time as two cursor
 * axes, which editor_view_free closes with the input table that opened them before it resets the
 * view. When the editor saves, write_objects writes the billboards, timing gates and statues into
 * a FileSet, and pov_objects writes them as POV-Ray scene text.
 */
#include "app/editor_view.h"

#include <algorithm>
#include <set>
#include <string>

#include "app/bindings.h"
#include "app/frame_loop.h"
#include "app/loop_tables.h"
#include "app/session_run.h"
#include "base/data_file.h"
#include "base/file_set.h"
#include "platform/platform.h"
#include "race/track.h"
#include "render/editor_draw.h"
#include "render/model.h"
#include "track/editor.h"
#include "track/sprites.h"
#include "track/terrain.h"

namespace {

struct EditorView {
    Editor editor;
    LoadedTrack* track = nullptr;  // borrowed; its ground is the editor's
    Axis* cursor[2] = {nullptr, nullptr};
    const InputOps* input = nullptr;  // that opened the cursor axes
};
// The single view that every function in this file uses.
EditorView view;

}  // namespace

// True only while the editor is working on this track's terrain; it is false before
// editor_view_start and after editor_view_free.
static bool editing() {
    return view.track && view.track->terrain && view.editor.t == view.track->terrain;
}

static bool write_gates(DataStream* s, void* self) { return timing_gates_write((const TimingGates*)self, s); }

// The statues a starting gate slot made.
static bool is_gate_statue(const LoadedTrack* t, int index) {
    // A statue counts as a gate statue when any start slot holds its index.
    for (const StartSlot& slot : t->gates.slots)
        if (slot.statue == index) return true;
    return false;
}

// Empty names are written as "null" so every field on a statue line is one word.
static const char* name_or_null(const std::string& name) { return name.empty() ? "null" : name.c_str(); }

// SEAM (track objects): the statues' own writer replaces this one when it lands.
static bool write_statues(DataStream* s, void* self) {
    // Writes one line per statue, leaving out gate statues: x, given height, z, angle, then the
    // model, texture and shape names. It uses the given height, not the placed y. Writing stops at
    // the first line that fails.
    const LoadedTrack* t = (const LoadedTrack*)self;
    for (int i = 0; i < (int)t->statues.statues.size(); i++) {
        if (is_gate_statue(t, i)) continue;
        const Statue& st = t->statues.statues[(size_t)i];
        if (data_printf(s, "[%f %f %f] %f %s %s %s\n", st.position[0], st.given_height, st.position[2], st.angle,
                        name_or_null(st.model_name), name_or_null(st.texture_name), name_or_null(st.shape_name)) <= 0)
            return false;
    }
    return true;
}

static bool write_text(DataStream* s, void* self) {
    const std::string* text = (const std::string*)self;
    // Only a complete write counts as success.
    return data_write(s, text->data(), (int)text->size()) == (int)text->size();
}

// Billboards and statues are always written. The timing_gates file is written only when there are
// slots or checkpoints. The first failed file stops the rest.
static bool write_objects(void* self, FileSet* set, const char* folder) {
    const LoadedTrack* t = (const LoadedTrack*)self;
    std::string billboards = billboards_text(&t->sprites);
    if (!file_set_write(set, terrain_file_name(folder, "billboards").c_str(), write_text, &billboards)) return false;
    if ((!t->gates.slots.empty() || !t->gates.checkpoints.empty()) &&
        !file_set_write(set, terrain_file_name(folder, "timing_gates").c_str(), write_gates, (void*)&t->gates))
        return false;
    return file_set_write(set, terrain_file_name(folder, "statues").c_str(), write_statues, (void*)t);
}

static int statue_count(void* self) { return (int)((LoadedTrack*)self)->statues.statues.size(); }

static EditorStatue statue(void* self, int index) {
    const Statue& st = ((LoadedTrack*)self)->statues.statues[(size_t)index];
    EditorStatue s;
    for (int k = 0; k < 3; k++) s.position[k] = st.position[k];
    s.angle = st.angle;
    s.model = st.model_name;
    // A statue with no collision shape reports radius 0.
    s.shape_radius = st.shape ? st.shape_radius : 0;
    return s;
}

// Made anew at its new place (the ground's slope and the angle give its
// orientation), keeping its collision shape.
static void move_statue(void* self, int index, float x, float z, float angle) {
    // statue_create places a fresh copy at x, z. The code takes that copy to be the last statue,
    // copies it over the old index and pops it off, so the statue keeps its index. The copy gets
    // an empty shape name, and the old shape, radius and contact tick are carried across instead.
    // The grid is rebuilt afterwards.
    LoadedTrack* t = (LoadedTrack*)self;
    TrackStatues* s = &t->statues;
    const Statue old = s->statues[(size_t)index];
    const int made = statue_create(s, t->terrain, x, old.given_height, z, angle, old.model_name.c_str(),
                                   old.texture_name.c_str(), "");
    Statue& moved = s->statues[(size_t)made];
    moved.shape_name = old.shape_name, moved.shape = old.shape, moved.shape_radius = old.shape_radius;
    moved.contact_tick = old.contact_tick;
    s->statues[(size_t)index] = moved;
    s->statues.pop_back();
    statues_rebuild_grid(s, t->terrain->size);
}

// The track's billboards: the sprites from the first of the file on.
static Sprite& sprite_of(void* self, int index) {
    // Billboard index 0 is list[objects_start]; the entries before it are not billboards.
    TrackSprites& s = ((LoadedTrack*)self)->sprites;
    return s.list[(size_t)(s.objects_start + index)];
}

static int billboard_count(void* self) {
    const TrackSprites& s = ((LoadedTrack*)self)->sprites;
    // If the list is shorter than objects_start there are no billboards, not a negative count.
    return std::max(0, (int)s.list.size() - s.objects_start);
}

static EditorBillboard billboard(void* self, int index) {
    const Sprite& sp = sprite_of(self, index);
    EditorBillboard b;
    for (int k = 0; k < 3; k++) b.position[k] = sp.position[k];
    b.given_height = sp.given_height, b.size = sp.size, b.aspect = sp.aspect;
    b.texture = sp.image;
    return b;
}

// The copy stands at x, z at the ground's height plus its given height. The returned value is a
// billboard index: with objects_start 5 and a list of 8 after the push, it is 2.
static int copy_billboard(void* self, int index, float x, float z) {
    LoadedTrack* t = (LoadedTrack*)self;
    Sprite copy = sprite_of(self, index);
    copy.position[0] = x, copy.position[2] = z;
    copy.position[1] = terrain_height(t->terrain, x, z) + copy.given_height;
    t->sprites.list.push_back(copy);
    return (int)t->sprites.list.size() - 1 - t->sprites.objects_start;
}

static void set_billboard_height(void* self, int index, float given_height) {
    Sprite& sp = sprite_of(self, index);
    sp.given_height = given_height;
    // The placed y is worked out again from the ground under the billboard.
    sp.position[1] = terrain_height(((LoadedTrack*)self)->terrain, sp.position[0], sp.position[2]) + given_height;
}

static bool remove_billboard(void* self, int index) {
    TrackSprites& s = ((LoadedTrack*)self)->sprites;
    // Always succeeds; later billboards move down one index.
    s.list.erase(s.list.begin() + s.objects_start + index);
    return true;
}

// The copy keeps the angle and the shape name, which makes its own collision shape, unlike
// move_statue.
static int copy_statue(void* self, int index, float x, float z) {
    LoadedTrack* t = (LoadedTrack*)self;
    const Statue from = t->statues.statues[(size_t)index];
    const int made = statue_create(&t->statues, t->terrain, x, from.given_height, z, from.angle,
                                   from.model_name.c_str(), from.texture_name.c_str(), from.shape_name.c_str());
    statues_rebuild_grid(&t->statues, t->terrain->size);
    return made;
}

// The starting gates' statues stay; later ones move down one place.
static bool remove_statue(void* self, int index) {
    LoadedTrack* t = (LoadedTrack*)self;
    TrackStatues* s = &t->statues;
    if (is_gate_statue(t, index)) return false;
    const Statue& st = s->statues[(size_t)index];
    // Frees the statue's shape first, when a free_shape op is set.
    if (st.shape && s->ops.free_shape) s->ops.free_shape(s->ops.self, st.shape);
    s->statues.erase(s->statues.begin() + index);
    // Slots after the removed statue move down so they still name the same statues: removing 3
    // turns slot statue 5 into 4.
    for (StartSlot& slot : t->gates.slots)
        if (slot.statue > index) slot.statue--;
    statues_rebuild_grid(s, t->terrain->size);
    return true;
}

// The editor's gates are the checkpoints; start slots are left out.
static int gate_count(void* self) { return (int)((LoadedTrack*)self)->gates.checkpoints.size(); }

static EditorGate gate(void* self, int index) {
    const Checkpoint& c = ((LoadedTrack*)self)->gates.checkpoints[(size_t)index];
    EditorGate g;
    for (int k = 0; k < 3; k++) g.centre[k] = c.centre[k], g.direction[k] = c.direction[k];
    g.radius = c.radius;
    return g;
}

static void set_gate(void* self, int index, const EditorGate* g) {
    Checkpoint& c = ((LoadedTrack*)self)->gates.checkpoints[(size_t)index];
    for (int k = 0; k < 3; k++) c.centre[k] = g->centre[k], c.direction[k] = g->direction[k];
    c.radius = g->radius;
}

static int switch_point(void* self, int index) { return timing_switch_point(&((LoadedTrack*)self)->gates, index); }

static void set_switch_point(void* self, int index, bool on) {
    timing_set_switch_point(&((LoadedTrack*)self)->gates, index, on);
}

// "track.pov": each statue model once, the statues placed, then the billboards.
static bool pov_objects(void* self, DataStream* s) {
    // Each model is declared only once, keyed by its name, since insert returns false for a name
    // already seen. The statues union then places each statue that has a model, and the billboards
    // union places each billboard that has an image. Only the declarations check each write; the
    // later writes are caught by the final data_error.
    const LoadedTrack* t = (const LoadedTrack*)self;
    std::set<std::string> declared;
    for (const Statue& st : t->statues.statues) {
        if (!st.model || !declared.insert(st.model_name).second) continue;
        if (data_printf(s, "#declare %s = ", pov_identifier(st.model_name).c_str()) <= 0 ||
            !export_povray((const Model*)st.model, s))
            return false;
    }
    data_puts(s, "#declare statues = union {\n");
    for (const Statue& st : t->statues.statues) {
        if (!st.model) continue;
        data_printf(s, "\tobject {\n\t\t%s\n", pov_identifier(st.model_name).c_str());
        if (!st.texture_name.empty()) {
            const std::string& n = st.texture_name;
            // A ".ppm" texture gets the ppm image type and anything else png; a leading '@' is
            // dropped from the path.
            const bool ppm = n.size() >= 4 && n.compare(n.size() - 4, 4, ".ppm") == 0;
            data_printf(s, "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale <1,-1,1> }\n",
                        ppm ? "ppm" : "png", n.c_str() + (n[0] == '@' ? 1 : 0));
        }
        // POV-Ray multiplies row vectors: the transpose of body-to-world.
        const float* m = st.orientation;
        // The 3x3 orientation is stored row by row. Printing m[0], m[3], m[6] first writes its
        // columns as rows, then a zero translation.
        data_printf(s, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", m[0], m[3], m[6], m[1], m[4], m[7], m[2],
                    m[5], m[8]);
        data_printf(s, "\t\ttranslate <%f,%f,%f>\n\t}\n", st.position[0], st.position[1], st.position[2]);
    }
    data_puts(s, "}\n");
    data_puts(s, "#declare billboards = union {\n");
    const TrackSprites& sprites = t->sprites;
    // A negative objects_start is read as 0.
    for (size_t i = (size_t)std::max(sprites.objects_start, 0); i < sprites.list.size(); i++) {
        const Sprite& b = sprites.list[i];
        if (b.image.empty()) continue;
        data_printf(s, "object {\n\t%s()\n\ttranslate <%f,%f,%f>\n}\n", pov_identifier(b.image).c_str(),
                    b.position[0], b.position[1], b.position[2]);
    }
    data_puts(s, "}\n");
    return !data_error(s);
}

// The first argument is unused. ops.self is the track, and each callback casts it back to a
// LoadedTrack.
void editor_view_start(void*, LoadedTrack* t) {
    view.track = t;
    EditorObjectOps ops{};
    ops.statue_count = statue_count;
    ops.statue = statue;
    ops.move_statue = move_statue;
    ops.copy_statue = copy_statue;
    ops.remove_statue = remove_statue;
    ops.billboard_count = billboard_count;
    ops.billboard = billboard;
    ops.copy_billboard = copy_billboard;
    ops.set_billboard_height = set_billboard_height;
    ops.remove_billboard = remove_billboard;
    ops.gate_count = gate_count;
    ops.gate = gate;
    ops.set_gate = set_gate;
    ops.switch_point = switch_point;
    ops.set_switch_point = set_switch_point;
    ops.write_objects = write_objects;
    ops.pov_objects = pov_objects;
    ops.self = t;
    editor_start(&view.editor, t->terrain, t->folder.c_str(), &ops);
}

// The pointer in window pixels, read through the loop's input table.
static void read_cursor() {
    // With no frame loop or input the cursor keeps its last place. Each axis is opened once and
    // kept open, and the input table is stored so editor_view_free can close them.
    FrameLoop* loop = running_frame_loop();
    const InputOps* in = loop ? loop->input : nullptr;
    if (!in) return;
    view.input = in;
    if (!view.cursor[0]) view.cursor[0] = in->open_axis(in->self, "cursor-x");
    if (!view.cursor[1]) view.cursor[1] = in->open_axis(in->self, "cursor-y");
    if (!view.cursor[0] || !view.cursor[1]) return;
    editor_set_cursor(&view.editor, (float)in->read_axis(in->self, view.cursor[0]),
                      (float)in->read_axis(in->self, view.cursor[1]), 0, 0);
}

// Not editing returns false, leaving the key unhandled. The pointer is read first so the key acts
// where the pointer is now.
static bool key(void*, int code, bool pressed) {
    if (!editing()) return false;
    read_cursor();
    return editor_key(&view.editor, code, pressed);
}

// Reads the pointer, ends a stroke whose release the editor missed, then runs the editor's tick.
static void tick(void*) {
    if (!editing()) return;
    read_cursor();
    // A release the editor did not see (a menu had the keys) still ends the stroke.
    FrameLoop* loop = running_frame_loop();
    if (view.editor.button_held && loop && !loop->mouse_left_held) editor_key(&view.editor, KEY_MOUSE_LEFT, false);
    editor_tick(&view.editor);
}

void editor_view_hooks(FrameLoopHooks* hooks) {
    hooks->editor_key = key;
    hooks->editor_tick = tick;
}

// Not editing returns false and draws nothing.
bool editor_view_draw(int width, int height) {
    if (!editing()) return false;
    editor_draw(&view.editor, width, height);
    return true;
}

void editor_view_free() {
    // Axes are closed only when an input table was stored; either way the pointers are cleared, so
    // a later read_cursor opens new ones.
    for (Axis*& a : view.cursor) {
        if (a && view.input) view.input->close_axis(view.input->self, a);
        a = nullptr;
    }
    view.track = nullptr;
    view.editor = Editor{};
}

// Unsaved changes count only while the editor is on this track.
bool editor_view_modified() { return editing() && view.editor.modified; }
