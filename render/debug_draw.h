// The debug passes of the world frame: the robots' racing lines (with
// --super-debug), the markers along each robot rider's current line, and
// the text labels placed in the world (speech bubbles facing the camera).
// The geometry comes from plain functions the tests read; the GL calls only
// send it. Main thread, GL context current for the draw calls. World feet.
#pragma once
#include <vector>

struct LineDatabase;
struct LinePoint;
struct WorldCamera;

// Alpha of a racing-line vertex `squared_distance` ft² from the camera:
// 1 - 0.001 d², clamped to 0.0625..1.
float robot_line_alpha(float squared_distance);

// A flat quad of the markers (corners in order) and its colour.
struct DebugQuad {
    float corner[4][3];
    float colour[3];
};
// The markers of a robot line: for every point a black 3 x 3 square at the
// point, once each winding (seen from above and below), then 2 x 2 squares
// `size` above (facing up) and `size` below (facing down) in the marker
// colour: white with size 0.25 at the `current` point; else size 0.125,
// grey for a point on the ground (speed >= 0), blue-grey for one in the air.
void robot_line_markers(const LinePoint* points, int count, int current, std::vector<DebugQuad>* out);
// Sends the quads (texturing and blending off).
void draw_debug_quads(const std::vector<DebugQuad>& quads);
// Every racing line of the database as a line strip, white with each
// vertex's alpha from its distance to `eye`; blended, no depth writes.
void draw_robot_lines(const LineDatabase& lines, const float eye[3]);

// A text placed in the world.
struct SceneLabel {
    float position[3];
    const char* text;  // lines split at "\n"
};
// Label indices back to front: farthest along the viewing direction first
// (the billboards' order).
std::vector<int> label_order(const SceneLabel* labels, int count, const WorldCamera& camera);
// The outline of a label's speech bubble in the camera's plane through the
// label: a triangle fan (centre first, closed) whose pointer tip is the
// label position, a box of `width` x `height` ft above a pointer `pointer`
// ft high.
std::vector<float> bubble_fan(const float position[3], const WorldCamera& camera, float width, float height,
                              float pointer);
// Draws the labels back to front without depth and alpha tests: a white
// bubble each with its text in black above the pointer, the text half the
// size of the overlay's 30 lines to the screen (after `set_projection`).
void draw_labels(const SceneLabel* labels, int count, const WorldCamera& camera);
