/*
 * Draws the overhead map inset at the top right of the window after the world frame.
 * track_map_inset sizes the square and track_map_region picks the ground shown in it.
 * draw_track_map then sets a top-down orthographic view, points the terrain's level of detail at
 * the map with block textures only, and draws the ground and the rider dots. Afterwards it
 * restores the terrain's viewer, the matrices, the viewport and the depth state.
 */
#include "render/track_map.h"

#include <GL/gl.h>

#include <algorithm>

#include "render/shader.h"
#include "render/terrain_render.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"

// Example on a 1000 ft track: scale 0.5 gives side 2000 and x0 = -500, so the whole track sits
// centred; scale 2 gives side 500, and a rider at x = 100 would start the region at -150, which is
// clamped to 0.
void track_map_region(float track_side, float scale, float cx, float cz, float out[4]) {
    if (!(scale > 0)) scale = 1;
    const float side = track_side / scale;
    float x0, z0;
    if (side >= track_side) {
        x0 = z0 = (track_side - side) / 2;
    } else {
        x0 = std::clamp(cx - side / 2, 0.0f, track_side - side);
        z0 = std::clamp(cz - side / 2, 0.0f, track_side - side);
        // std::clamp returns a NaN unchanged, and x0 == x0 fails only for a NaN.
        if (!(x0 == x0)) x0 = 0;  // a NaN rider position shows the corner
        if (!(z0 == z0)) z0 = 0;
    }
    out[0] = x0, out[1] = z0, out[2] = x0 + side, out[3] = z0 + side;
}

MapInset track_map_inset(int width, int height) {
    const int margin = 8;
    const int side = std::max(0, std::min(width, height) / 4);
    return MapInset{std::max(0, width - margin - side), std::max(0, height - margin - side), side};
}

namespace {

void dot(const float p[3], float size, float r, float g, float b) {
    glPointSize(size);
    glColor4f(r, g, b, 1);
    glBegin(GL_POINTS);
    glVertex3f(p[0], p[1], p[2]);
    glEnd();
}

}  // namespace

void draw_track_map(const TrackMapView& v) {
    Terrain* t = v.terrain;
    if (!t || v.width <= 0 || v.height <= 0) return;
    const MapInset inset = track_map_inset(v.width, v.height);
    // A window under 64 pixels on its smaller side gets no map.
    if (inset.side < 16) return;
    float region[4];
    track_map_region(t->size, v.scale, v.centre[0], v.centre[1], region);

    glViewport(inset.x, inset.y, inset.side, inset.side);
    glEnable(GL_SCISSOR_TEST);
    glScissor(inset.x, inset.y, inset.side, inset.side);
    glClearColor(0.1f, 0.1f, 0.1f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    // From above: screen right is +x, screen up is -z (north), the eye
    // 100 ft over the highest ground.
    const float eye_height = t->max_height + 100;
    const float depth = eye_height - t->min_height + 100;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Eye y is world -z, hence the negated and swapped z range; depth puts the far plane 100 ft
    // below the lowest ground.
    glOrtho(region[0], region[2], -region[3], -region[1], 1, depth);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Column-major: eye x = x, eye y = -z, eye z = y - eye_height.
    const float view[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, -eye_height, 1};
    glLoadMatrixf(view);
    if (shaders_active()) set_shader_camera(view);

    TerrainLod* lod = t->lod;
    if (lod) {
        float eye[3], dir[3];
        std::copy(lod->eye, lod->eye + 3, eye);
        std::copy(lod->dir, lod->dir + 3, dir);
        const int first = lod->params.first_level;
        const float map_eye[3] = {(region[0] + region[2]) / 2, eye_height, (region[1] + region[3]) / 2};
        const float down[3] = {0, -1, 0};
        // The rider's saved eye, direction and first level are set back after the draw, so the
        // next frame's texture update serves the rider again.
        terrain_set_view(t, map_eye, down);
        lod->params.first_level = 6;  // block textures only: the clipmaps stay round the rider
        terrain_draw(t);
        lod->params.first_level = first;
        terrain_set_view(t, eye, dir);
    }

    // The riders over the ground, the viewed one last.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    for (int k = 0; k < v.dot_count; k++) {
        if (k == v.viewed_dot) continue;
        // Black under white gives each dot a dark rim.
        dot(v.dots[k], 6, 0, 0, 0);
        dot(v.dots[k], 4, 1, 1, 1);
    }
    if (v.viewed_dot >= 0 && v.viewed_dot < v.dot_count) {
        dot(v.dots[v.viewed_dot], 8, 0, 0, 0);
        dot(v.dots[v.viewed_dot], 6, 1, 0.85f, 0);
    }
    glPointSize(1);
    glColor4f(1, 1, 1, 1);

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, v.width, v.height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
}
