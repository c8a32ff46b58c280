// The track editor: the loaded track seen from above, its heights shaped
// with brushes and with height profiles ("gradients") laid along a line, its
// tile map painted with automatic transitions, eight levels of undo of the
// heights, and saving the track folder's files all or nothing. Everything
// here works on the Terrain without drawing (render/editor_draw.h draws it);
// the objects of the floors above (billboards, timing gates, statues) are
// reached through a table of functions set by app/. Units: feet in the world
// frame, window pixels for the cursor and the panel. Main thread only.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct Terrain;
struct FileSet;
struct FileSetFault;
struct DataStream;

enum EditorMode {
    EDIT_RAISE,
    EDIT_LOWER,
    EDIT_SMOOTH,
    EDIT_SMUDGE,
    EDIT_SNAP,
    EDIT_GRADIENT_LINEAR_PAINT,
    EDIT_GRADIENT_LINEAR_ADD,
    EDIT_GRADIENT_RADIAL_PAINT,
    EDIT_GRADIENT_RADIAL_ADD,
    EDIT_GRADIENT_PLACEMENT,
    EDIT_GRADIENT_EDIT,
    EDIT_TIMING_GATE,
    EDIT_BILLBOARDS,
    EDIT_STATUES,
    EDIT_TILEMAP,
    EDIT_DECALS,
    EDIT_MODE_COUNT
};
extern const char* const EDITOR_MODE_NAMES[EDIT_MODE_COUNT];

enum { EDITOR_UNDO_LEVELS = 8 };
enum EditorSubMode { SUBMODE_ASSIGN, SUBMODE_RAISE_ONLY, SUBMODE_LOWER_ONLY };

// ---- gradients ------------------------------------------------------------

struct ProfilePoint {
    float distance;  // ft along the gradient from its start
    float height;    // ft
    bool curve;      // the segment to the next point is a cubic
};

struct Gradient {
    float a[2], b[2];  // start and end (x, z)
    std::vector<ProfilePoint> profile;  // ascending distance
};

// The profile's height at distance x: the first point's height before it,
// the last one's beyond it, 0 with no points.
float profile_height(const std::vector<ProfilePoint>& p, float x);
// The slope at point i (the slope of the segment at an end; inner points
// follow their segments' types).
float profile_slope(const std::vector<ProfilePoint>& p, int i);
// Two straight points at height 0, at distances 0 and |B - A|.
void gradient_reset_profile(Gradient* g);

// "edinfo": parses the text (one gradient per "add_gradient" line and its
// "add_point" lines) and writes it back in the same form.
std::vector<Gradient> edinfo_parse(const char* text, size_t size);
std::string edinfo_format(const std::vector<Gradient>& gradients);

// ---- parameters and the panel -----------------------------------------------

struct EditorParams {
    float radius = 64;        // screen pixels
    float focus = 0.5f;       // inner radius / radius
    float strength = 3;       // the brush strength is 2^strength
    float zoom = 1;           // the visible side is S * 2^-zoom
    int sub_mode = SUBMODE_ASSIGN;
    float billboard_spacing = 1, billboard_height = 0;
    int segment_type = 0;     // 0 Line, 1 Curve
    float granularity = 0;
    int tile = 0, tile_max = 0;
    int show_collidable = 0;
    float decal_spacing = 0.75f;
    int decal_level = 2;      // Top, Under Current, Over Current, Bottom
    int hide_different = 0;
    int orientation = 2;      // Copy, Random, Flow, Flow2, Uphill
};

enum EditorRowKind { ROW_MODE, ROW_NUMBER, ROW_CHOICE, ROW_BUTTON, ROW_TEXT };

struct EditorPanelRow {
    int kind;           // EditorRowKind
    int id;             // the mode, or the parameter / button number
    std::string text;   // as drawn
    float x, y, w, h;   // pixels from the window's top left
    bool highlighted;   // the current mode
    unsigned swatch = 0;  // a texture shown at the row's right end (the painted surface's); 0: none
};

// ---- the editor ---------------------------------------------------------------

// A timing gate as the editor moves it: the centre on the ground, the unit
// direction of travel through it and its radius (ft).
struct EditorGate {
    float centre[3];
    float direction[3];
    float radius;
};

// A statue as the editor sees it: its position, angle (3.25 and more: kept
// unrotated; -2 pi or less: upright), model and collision reach.
struct EditorStatue {
    float position[3];
    float angle;
    std::string model;
    float shape_radius = 0;  // ft: the collision shape's reach; 0: nothing to collide with
};

// A billboard as the editor sees it: bottom centre, given height above the
// ground, size and aspect (its width is size x aspect) and image name.
struct EditorBillboard {
    float position[3];
    float given_height;
    float size, aspect;
    std::string texture;
};

// What the editor needs from the floors above. Every entry may be null.
struct EditorObjectOps {
    // The statues: count, read, move (keeping its given height), a copy at
    // (x, z) (the new index, or -1), removal (false when refused).
    int (*statue_count)(void* self);
    EditorStatue (*statue)(void* self, int index);
    void (*move_statue)(void* self, int index, float x, float z, float angle);
    int (*copy_statue)(void* self, int index, float x, float z);
    bool (*remove_statue)(void* self, int index);
    // The timing gates (checkpoints): count, read, write back, and their
    // switch points (0 not referenced, 1 yes, 2 no, 3 mixed).
    int (*gate_count)(void* self);
    EditorGate (*gate)(void* self, int index);
    void (*set_gate)(void* self, int index, const EditorGate* g);
    int (*switch_point)(void* self, int index);
    void (*set_switch_point)(void* self, int index, bool on);
    // The track's billboards (not the roost particles and flaggers before
    // them): count, read, a copy of `index` standing at (x, z) (the new
    // index, or -1), its given height set (it moves to that height above
    // the ground), removal (false when refused).
    int (*billboard_count)(void* self);
    EditorBillboard (*billboard)(void* self, int index);
    int (*copy_billboard)(void* self, int index, float x, float z);
    void (*set_billboard_height)(void* self, int index, float given_height);
    bool (*remove_billboard)(void* self, int index);
    // Adds the billboards, timing gates and statues files of `folder` to a
    // save's group; false when one could not be written.
    bool (*write_objects)(void* self, FileSet* set, const char* folder);
    // Writes "track.pov"'s statue and billboard parts; false when a write failed.
    bool (*pov_objects)(void* self, DataStream* s);
    void* self;
};

struct EditorUndoSlot {
    std::vector<float> heights;
    std::vector<uint8_t> shading;
    std::vector<uint8_t> normals;  // with normal mapping only
};

struct Editor {
    Terrain* t = nullptr;
    std::string folder;
    EditorObjectOps objects{};
    EditorParams p;
    int mode = EDIT_RAISE;
    float pan[2] = {0, 0};
    // The window and the cursor in it (pixels), set before each key and tick.
    int width = 640, height = 480;
    float cursor[2] = {0, 0};
    float pan_grab[2] = {0, 0};  // cursor where the pan last moved
    bool pan_held = false;
    bool button_held = false;     // the left button, on the ground
    unsigned tick = 0;            // editor ticks since the button went down
    float anchor[2] = {-1, -1};   // stroke anchor; negative = none
    float smudge[2] = {0, 0};
    std::vector<float> reference;  // heights at the last checkpoint
    bool heights_changed = false;  // since the last checkpoint
    EditorUndoSlot ring[EDITOR_UNDO_LEVELS];
    int ring_index = 0, ring_count = 0;
    std::vector<Gradient> gradients;
    int selected_gradient = -1, selected_point = -1;
    int drag = 0;  // 0 none, 1 first handle, 2 second handle
    int selected_decal = -1;
    int selected_gate = -1;
    int selected_statue = -1;
    int selected_billboard = -1;
    // The copy a billboard drag placed last (-1: none this drag).
    int placed_billboard = -1;
    std::string status = "OK";
    bool modified = false;
    uint32_t random = 12345;
    FileSetFault* save_fault = nullptr;  // tests: a save's file that fails
};

// Starts editing `t`, whose files are in `folder`: the reference heights,
// the undo ring, the view at the track's centre, the gradients of "edinfo",
// and a first checkpoint holding the loaded state.
void editor_start(Editor* e, Terrain* t, const char* folder, const EditorObjectOps* objects);
// Keys and mouse buttons (platform key codes); true when the key was used.
// Tab is never used.
bool editor_key(Editor* e, int code, bool pressed);
// Once per simulation tick in the editor view.
void editor_tick(Editor* e);
void editor_set_cursor(Editor* e, float x, float y, int width, int height);

void editor_checkpoint(Editor* e);
void editor_undo(Editor* e);
void editor_set_mode(Editor* e, int mode);
// Writes every file of the track all or nothing; "Saved!" or "Save failed!".
bool editor_save(Editor* e);
// "track.pov" in the track folder; "Pov!".
bool editor_export_pov(Editor* e);

// The visible side (ft) and the world point under a window point.
float editor_visible_side(const Editor* e);
void editor_screen_to_world(const Editor* e, float px, float py, float* x, float* z);
void editor_world_to_screen(const Editor* e, float x, float z, float* px, float* py);
float editor_pick_radius(const Editor* e);
// The brush radius in world units.
float editor_brush_radius(const Editor* e);

// One application of the current brush along the segment from (x0, z0) to
// (x1, z1) (modes Raise ... Smudge and the four gradient modes), or one
// tile-map paint in Tilemap Edit.
void editor_apply_brush(Editor* e, float x0, float z0, float x1, float z1);
// Snaps the square of 2^k cells under (x, z) to the coarser grid.
void editor_snap(Editor* e, float x, float z);
// Paints surface `surface` on the tiles within `radius` of the segment.
void editor_paint_tiles(Editor* e, float x0, float z0, float x1, float z1, float radius, int surface);

// Gradient Edit's graph of the selected profile: its rectangle in the
// window (pixels, below the view's centre, clear of the panel) and the
// distance and height ranges it shows.
struct EditorGraph {
    float x, y, w, h;
    float d0, d1, h0, h1;
};
EditorGraph editor_graph(const Editor* e, const Gradient& g);

// Decals mode: a copy of the selected decal at (x, z), its angle after
// "Orientation", entered into the list after "Level"; it becomes the
// selected decal. False without a selection.
bool editor_place_decal(Editor* e, float x, float z);

// The panel's rows for the current mode, the status line last; the panel
// keeps to the left quarter of the window.
std::vector<EditorPanelRow> editor_panel_rows(const Editor* e);
// A click in the panel: true when it hit a row (and acted on it).
bool editor_panel_click(Editor* e, float px, float py, bool right_button);

// The name of a file as a POV-Ray identifier: without a leading "@", the
// folder and the extension; every character but letters and digits as "_";
// "_" in front of a leading digit.
std::string pov_identifier(const std::string& name);
