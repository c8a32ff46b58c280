/*
 * Draws the track editor's frame in three passes, in a fixed order. First the terrain is drawn
 * under an orthographic top-down camera. Then line overlays are drawn in world coordinates on that
 * same camera: gradients, decals, gates, statues, billboards and the brush. Last come the gradient
 * graph and the panel in a pixel overlay. draw_overlays relies on the modelview that draw_ground
 * leaves loaded, so it must run after it. Objects come through the callbacks in e->objects, and
 * each group is drawn only when its callbacks are non-null.
 */
#include "render/editor_draw.h"

#include <GL/gl.h>
#include <math.h>

#include "render/font.h"
#include "render/shader.h"
#include "render/terrain_render.h"
#include "track/editor.h"
#include "track/terrain.h"

// A circle in the horizontal plane at height y, made of 48 segments.
static void circle(float x, float z, float r, float y) {
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 48; i++) {
        const float a = (float)i * (float)(2 * M_PI / 48);
        glVertex3f(x + r * cosf(a), y, z + r * sinf(a));
    }
    glEnd();
}

// An axis-aligned square outline with half side r, used to mark a grab point.
static void handle(float x, float z, float r, float y) {
    glBegin(GL_LINE_LOOP);
    glVertex3f(x - r, y, z - r);
    glVertex3f(x + r, y, z - r);
    glVertex3f(x + r, y, z + r);
    glVertex3f(x - r, y, z + r);
    glEnd();
}

// The ground seen from above: world x to the right, z down the window.
static void draw_ground(Editor* e, int width, int height, float top) {
    Terrain* t = e->t;
    const float side = editor_visible_side(e);
    const float aspect = (float)width / (float)height;
    // The eye hangs straight above the pan point at height `top`.
    const float eye[3] = {e->pan[0], top, e->pan[1]};
    const float down[3] = {0, -1, 0};
    terrain_set_view(t, eye, down);
    terrain_update_textures(t);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With top = max_height + 100, the far plane reaches 100 ft below min_height. For example max
    // 50 and min -30 give top 150 and depth 280, so the far plane sits at y = -130.
    const float depth = t->max_height - t->min_height + 200;
    // The view is `side` ft tall and aspect times that wide, centred on the eye.
    glOrtho(-aspect * side / 2, aspect * side / 2, -side / 2, side / 2, 1, depth);
    glMatrixMode(GL_MODELVIEW);
    // Eye x = world x, eye y = -world z, eye z = world y: looking down.
    const float view[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    glLoadMatrixf(view);
    if (shaders_active()) set_shader_camera(view);
    glTranslatef(-eye[0], -eye[1], -eye[2]);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Depth test is off: seen from straight above, the terrain is a single layer and the line
    // overlays must show over it.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glColor4f(1, 1, 1, 1);
    terrain_draw(t);
    // Returns to the fixed pipeline so that the overlays' plain glColor lines are not drawn
    // through the terrain program.
    if (shaders_active()) use_program(PROGRAM_FIXED);
}

static void draw_overlays(Editor* e, float top) {
    // The lines lie 2 ft below the eye, past the near plane at 1 ft and above every terrain point.
    const float y = top - 2;
    const float pick = editor_pick_radius(e);
    glDisable(GL_TEXTURE_2D);
    glLineWidth(1);
    for (int i = 0; i < (int)e->gradients.size(); i++) {
        const Gradient& g = e->gradients[i];
        const bool chosen = i == e->selected_gradient;
        glColor4f(chosen ? 1.0f : 0.6f, chosen ? 1.0f : 0.6f, 0.2f, 1);
        glBegin(GL_LINES);
        glVertex3f(g.a[0], y, g.a[1]);
        glVertex3f(g.b[0], y, g.b[1]);
        glEnd();
        // A square at end a and a circle at end b tell the gradient's two ends apart.
        handle(g.a[0], g.a[1], pick, y);
        circle(g.b[0], g.b[1], pick, y);
    }
    if (e->mode == EDIT_DECALS) {
        for (int i = 0; i < (int)e->t->decals.size(); i++) {
            const Decal& d = e->t->decals[i];
            if (i == e->selected_decal) glColor4f(0.3f, 1, 1, 1);
            else glColor4f(0.2f, 0.6f, 0.6f, 1);
            circle(d.x, d.z, pick, y);
            // The facing marker is a half-size square 4 pick radii from the decal, with sin giving
            // x and cos giving z.
            handle(d.x + sinf(d.angle) * 4 * pick, d.z + cosf(d.angle) * 4 * pick, pick / 2, y);
        }
    }
    // Gates are drawn in every mode, but only when both callbacks exist; otherwise the count is 0.
    const int gates = e->objects.gate_count && e->objects.gate ? e->objects.gate_count(e->objects.self) : 0;
    for (int i = 0; i < gates; i++) {
        const EditorGate g = e->objects.gate(e->objects.self, i);
        if (i == e->selected_gate) glColor4f(0.3f, 1, 0.3f, 1);
        else glColor4f(0.2f, 0.7f, 0.2f, 1);
        circle(g.centre[0], g.centre[2], g.radius, y);
        // The end of the direction line sits one radius out along the gate's direction in x and z,
        // and carries its own handle.
        const float hx = g.centre[0] + g.direction[0] * g.radius, hz = g.centre[2] + g.direction[2] * g.radius;
        glBegin(GL_LINES);
        glVertex3f(g.centre[0], y, g.centre[2]);
        glVertex3f(hx, y, hz);
        glEnd();
        handle(g.centre[0], g.centre[2], pick, y);
        handle(hx, hz, pick, y);
    }
    if (e->mode == EDIT_STATUES && e->objects.statue_count && e->objects.statue) {
        const int n = e->objects.statue_count(e->objects.self);
        for (int i = 0; i < n; i++) {
            const EditorStatue st = e->objects.statue(e->objects.self, i);
            if (i == e->selected_statue) glColor4f(1, 0.5f, 1, 1);
            else glColor4f(0.6f, 0.3f, 0.6f, 1);
            handle(st.position[0], st.position[2], pick, y);
            // Statues are marked the other way round from decals: a square at the position and a
            // small circle marking the facing.
            circle(st.position[0] + sinf(st.angle) * 4 * pick, st.position[2] + cosf(st.angle) * 4 * pick, pick / 2, y);
            // Show Collidable: how far a statue's shape reaches.
            if (e->p.show_collidable == 1 && st.shape_radius > 0) {
                glColor4f(1, 0.2f, 0.2f, 1);
                circle(st.position[0], st.position[2], st.shape_radius, y);
            }
        }
    }
    if (e->mode == EDIT_BILLBOARDS && e->objects.billboard_count && e->objects.billboard) {
        const int n = e->objects.billboard_count(e->objects.self);
        for (int i = 0; i < n; i++) {
            const EditorBillboard b = e->objects.billboard(e->objects.self, i);
            if (i == e->selected_billboard) glColor4f(0.4f, 1, 0.4f, 1);
            else glColor4f(0.2f, 0.6f, 0.2f, 1);
            handle(b.position[0], b.position[2], pick, y);
        }
    }
    float x, z;
    // The cursor is held in window pixels and mapped to the world point under it.
    editor_screen_to_world(e, e->cursor[0], e->cursor[1], &x, &z);
    const float r = editor_brush_radius(e);
    glColor4f(1, 0.3f, 0.3f, 1);
    circle(x, z, r, y);
    glColor4f(1, 0.7f, 0.3f, 1);
    // The inner circle is the brush's focus, a fraction of its radius.
    circle(x, z, r * e->p.focus, y);
    glColor4f(1, 1, 1, 1);
}

// Gradient Edit: the selected profile as a graph, its points as squares.
static void draw_graph(const Editor* e) {
    // Drawn only in Gradient Edit mode and with a valid selection; otherwise nothing.
    if (e->mode != EDIT_GRADIENT_EDIT || e->selected_gradient < 0 || e->selected_gradient >= (int)e->gradients.size())
        return;
    const Gradient& g = e->gradients[e->selected_gradient];
    const EditorGraph r = editor_graph(e, g);
    draw_box(0, 0, 0, 0.6f, r.x, r.y, r.x + r.w, r.y + r.h);
    // px and py map the graph's distance and height ranges into its box. py flips the height,
    // because overlay y grows downward, so higher ground rises on screen.
    auto px = [&](float d) { return r.x + (d - r.d0) / (r.d1 - r.d0) * r.w; };
    auto py = [&](float h) { return r.y + r.h - (h - r.h0) / (r.h1 - r.h0) * r.h; };
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 0.3f, 1);
    glBegin(GL_LINE_STRIP);
    // 257 samples, both ends of the distance range included.
    for (int i = 0; i <= 256; i++) {
        const float d = r.d0 + (r.d1 - r.d0) * (float)i / 256;
        glVertex2f(px(d), py(profile_height(g.profile, d)));
    }
    glEnd();
    for (int i = 0; i < (int)g.profile.size(); i++) {
        const float x = px(g.profile[i].distance), y = py(g.profile[i].height);
        if (i == e->selected_point) glColor4f(1, 0.3f, 0.3f, 1);
        else glColor4f(1, 1, 1, 1);
        glBegin(GL_LINE_LOOP);
        // The squares are 8 units across, which is 8 pixels in this overlay.
        glVertex2f(x - 4, y - 4);
        glVertex2f(x + 4, y - 4);
        glVertex2f(x + 4, y + 4);
        glVertex2f(x - 4, y + 4);
        glEnd();
    }
    glColor4f(1, 1, 1, 1);
}

static void draw_panel(const Editor* e, int width, int height) {
    // Passing the height as the line count makes one overlay unit equal one pixel.
    begin_overlay(width, height, (float)height);  // one unit a pixel
    draw_graph(e);
    const std::vector<EditorPanelRow> rows = editor_panel_rows(e);
    if (!rows.empty()) {
        const EditorPanelRow& last = rows.back();
        // One dark backing box reaches to the last row's right end and bottom, plus 2 px.
        draw_box(0, 0, 0, 0.5f, 0, 0, last.x + last.w, last.y + last.h + 2);
    }
    for (const EditorPanelRow& row : rows) {
        if (row.highlighted) draw_box(0.2f, 0.3f, 0.6f, 0.8f, row.x, row.y, row.x + row.w, row.y + row.h);
        // Text rows are light grey, buttons yellow (blue 0.5) and other rows white.
        const float c = row.kind == ROW_TEXT ? 0.8f : 1.0f;
        const float b = row.kind == ROW_BUTTON ? 0.5f : c;
        draw_text(c, c, b, 1, row.x + 2, row.y, row.text.c_str(), TEXT_LEFT, row.h * 0.9f);
        if (row.swatch) {
            // The surface's texture as a square at the row's right end.
            const float x1 = row.x + row.w - 1, x0 = x1 - (row.h - 2), y0 = row.y + 1, y1 = row.y + row.h - 1;
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, row.swatch);
            glColor4f(1, 1, 1, 1);
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0), glVertex2f(x0, y0);
            glTexCoord2f(1, 0), glVertex2f(x1, y0);
            glTexCoord2f(1, 1), glVertex2f(x1, y1);
            glTexCoord2f(0, 1), glVertex2f(x0, y1);
            glEnd();
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
        }
    }
    end_overlay();
}

void editor_draw(Editor* e, int width, int height) {
    // With no terrain or an empty window nothing is drawn and the size is not stored.
    if (!e->t || width <= 0 || height <= 0) return;
    // The size is stored first, ahead of every editor helper called by the passes below.
    e->width = width, e->height = height;
    const float top = e->t->max_height + 100;
    draw_ground(e, width, height, top);
    draw_overlays(e, top);
    draw_panel(e, width, height);
    // The caller gets an identity modelview back.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
