/*
 * Builds the debug geometry of the world frame as plain data and sends it with immediate-mode GL.
 * draw_labels ties the label functions together: it takes label_order's back-to-front order, sizes
 * each bubble from the label's distance and the projection extents, outlines it with bubble_fan,
 * and lays draw_text's overlay units into the camera plane with a matrix. Every function reads the
 * camera matrix the same way: m[0], m[3], m[6] are the side axis, m[1], m[4], m[7] are up and
 * m[2], m[5], m[8] point back. The draw calls reset the colour to white when they finish.
 */
#include "render/debug_draw.h"

#include <GL/gl.h>
#include <math.h>

#include <algorithm>

#include "render/font.h"
#include "render/world_draw.h"
#include "sim/robot_lines.h"

float robot_line_alpha(float squared_distance) {
    // For example a squared distance of 500 gives 0.5, and anything from 937.5 up gives 0.0625.
    // Only a negative input exceeds 1 and is clamped.
    const float a = 1 - 0.001f * squared_distance;
    return a > 1 ? 1 : a > 0.0625f ? a : 0.0625f;  // a NaN distance gives the faintest line
}

// Builds a square of half side `half` around p in the xz plane, raised by dy. When `up` is false
// the corner order is reversed, so the square faces downward.
static void square(const LinePoint& p, float half, float dy, bool up, const float colour[3],
                   std::vector<DebugQuad>* out) {
    DebugQuad q;
    // Counter-clockwise seen from above when `up`.
    const float xs[4] = {-half, -half, half, half};
    const float zs[4] = {-half, half, half, -half};
    for (int i = 0; i < 4; i++) {
        const int k = up ? i : 3 - i;
        q.corner[i][0] = p.x + xs[k], q.corner[i][1] = p.y + dy, q.corner[i][2] = p.z + zs[k];
    }
    for (int c = 0; c < 3; c++) q.colour[c] = colour[c];
    out->push_back(q);
}

void robot_line_markers(const LinePoint* points, int count, int current, std::vector<DebugQuad>* out) {
    static const float black[3] = {0, 0, 0}, white[3] = {1, 1, 1};
    static const float ground[3] = {0.5f, 0.5f, 0.5f}, air[3] = {0.5f, 0.5f, 1};
    for (int i = 0; i < count; i++) {
        const LinePoint& p = points[i];
        const bool is_current = i == current;
        const float size = is_current ? 0.25f : 0.125f;
        const float* colour = is_current ? white : p.speed >= 0 ? ground : air;
        // The black 3 x 3 squares are drawn in both windings so they show from above and below.
        // The coloured 2 x 2 squares sit just above and below them, which leaves a 0.5 ft black
        // border.
        square(p, 1.5f, 0, true, black, out);
        square(p, 1.5f, 0, false, black, out);
        square(p, 1, size, true, colour, out);
        square(p, 1, -size, false, colour, out);
    }
}

void draw_debug_quads(const std::vector<DebugQuad>& quads) {
    if (quads.empty()) return;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // All the quads go out in one glBegin/glEnd, each with its own colour.
    glBegin(GL_QUADS);
    for (const DebugQuad& q : quads) {
        glColor3fv(q.colour);
        for (const auto& c : q.corner) glVertex3fv(c);
    }
    glEnd();
    glColor4f(1, 1, 1, 1);
}

void draw_robot_lines(const LineDatabase& lines, const float eye[3]) {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const LineRow& row : lines.rows)
        for (const LineCandidate& c : row.candidate) {
            // A strip needs at least two points. Shorter candidates are skipped.
            if (c.points.size() < 2) continue;
            glBegin(GL_LINE_STRIP);
            for (const LinePoint& p : c.points) {
                const float dx = p.x - eye[0], dy = p.y - eye[1], dz = p.z - eye[2];
                // Alpha is set per vertex, so a long line fades along its length as it leaves the
                // camera.
                glColor4f(1, 1, 1, robot_line_alpha(dx * dx + dy * dy + dz * dz));
                glVertex3f(p.x, p.y, p.z);
            }
            glEnd();
        }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
}

std::vector<int> label_order(const SceneLabel* labels, int count, const WorldCamera& camera) {
    const float* m = camera.matrix;
    // Depth along the viewing direction (-m2, -m5, -m8): larger is farther.
    std::vector<std::pair<float, int>> depth;
    for (int i = 0; i < count; i++) {
        const float* p = labels[i].position;
        // This is the label's offset dotted with the back axis, negated, so larger values lie
        // farther ahead.
        float d = -((p[0] - camera.position[0]) * m[2] + (p[1] - camera.position[1]) * m[5] +
                    (p[2] - camera.position[2]) * m[8]);
        // NaN compares false both ways, which would break the sort's ordering. It is set to 0
        // instead.
        if (!(d == d)) d = 0;
        depth.push_back({d, i});
    }
    // The sort is descending, so the farthest label comes first. The stable sort keeps equal
    // depths in input order.
    std::stable_sort(depth.begin(), depth.end(),
                     [](const std::pair<float, int>& a, const std::pair<float, int>& b) { return a.first > b.first; });
    std::vector<int> order;
    for (const auto& d : depth) order.push_back(d.second);
    return order;
}

std::vector<float> bubble_fan(const float position[3], const WorldCamera& camera, float width, float height,
                              float pointer) {
    const float* m = camera.matrix;
    const float side[3] = {m[0], m[3], m[6]}, up[3] = {m[1], m[4], m[7]};
    // Outline in the camera plane (s along the side axis, u up), pointer tip at 0.
    const float w = width / 2, p = pointer, h = height, notch = std::min(pointer / 2, w / 2);
    // The first point is the fan centre, halfway up the box. The outline runs from the tip around
    // the box and back to the tip, which closes the fan: 9 points, 27 floats.
    const float outline[][2] = {{0, p + h / 2}, {0, 0},      {notch, p},   {w, p},    {w, p + h},
                                {-w, p + h},   {-w, p},     {-notch, p}, {0, 0}};
    std::vector<float> fan;
    for (const auto& o : outline)
        for (int c = 0; c < 3; c++) fan.push_back(position[c] + side[c] * o[0] + up[c] * o[1]);
    return fan;
}

void draw_labels(const SceneLabel* labels, int count, const WorldCamera& camera) {
    if (count <= 0) return;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    const float* m = camera.matrix;
    float horizontal, vertical;  // tangent extents of the frame's projection
    projection_extents(&horizontal, &vertical);
    for (int i : label_order(labels, count, camera)) {
        const SceneLabel& l = labels[i];
        const char* text = l.text ? l.text : "";
        const float* p = l.position;
        const float dx = p[0] - camera.position[0], dy = p[1] - camera.position[1], dz = p[2] - camera.position[2];
        // Half the size of the overlay's text (30 lines to the screen's
        // height) whatever the distance: a line is 1/60 of the view's height
        // at the label (never below 0.05 ft).
        float line = 2 * vertical * sqrtf(dx * dx + dy * dy + dz * dz) / 60;
        // Written negated so that NaN also takes the 0.05 ft floor.
        if (!(line >= 0.05f)) line = 0.05f;
        if (line > 1e4f) line = 1e4f;
        const TextSize size = text_width(text);
        const float margin = line / 2;
        // The box is the text's size in lines, scaled to feet, plus a half-line margin on each
        // side.
        const float width = size.width * line + 2 * margin, height = size.lines * line + 2 * margin;
        const float pointer = 2 * line;
        const std::vector<float> fan = bubble_fan(p, camera, width, height, pointer);
        glDisable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        glBegin(GL_TRIANGLE_FAN);
        for (size_t v = 0; v + 2 < fan.size(); v += 3) glVertex3f(fan[v], fan[v + 1], fan[v + 2]);
        glEnd();
        // The text's overlay units (x right, y down, one unit a line) laid
        // into the camera plane from the bubble's top-left corner.
        const float side[3] = {m[0], m[3], m[6]}, up[3] = {m[1], m[4], m[7]}, back[3] = {m[2], m[5], m[8]};
        float origin[3];
        for (int c = 0; c < 3; c++)
            origin[c] = p[c] + side[c] * (-width / 2 + margin) + up[c] * (pointer + height - margin);
        // The matrix is column-major. Overlay x runs along side * line and overlay y along -up *
        // line, because overlay y points down. The translation is the origin, so text at (0, 0)
        // with scale 1 starts at the bubble's inner top-left.
        const float place[16] = {side[0] * line, side[1] * line, side[2] * line, 0,
                                 -up[0] * line,  -up[1] * line,  -up[2] * line,  0,
                                 back[0] * line, back[1] * line, back[2] * line, 0,
                                 origin[0],      origin[1],      origin[2],      1};
        glPushMatrix();
        glMultMatrixf(place);
        // Drawn in black at scale 1, so one overlay unit is one line of `line` ft.
        draw_text(0, 0, 0, 1, 0, 0, text, TEXT_LEFT, 1);
        glPopMatrix();
    }
    // Only the depth test comes back. Alpha test, culling and lighting stay off for whatever is
    // drawn next.
    glEnable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
}
