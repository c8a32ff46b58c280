// The track map inset of the riding views: the ground seen from straight
// above (north up), drawn with block textures only, and every rider as a
// dot, the viewed one in yellow. The map shows the whole track at scale 1;
// a larger scale zooms in round the viewed rider. Called by the riding
// views after the world frame, before the HUD. Main thread, GL context
// current.
#pragma once

struct Terrain;

// The square of ground the map shows (x0, z0, x1, z1, ft): side = track
// side / scale, centred on (cx, cz) but kept on the track while it fits
// (centred on the track when it does not). A scale that is not a positive
// number counts as 1.
void track_map_region(float track_side, float scale, float cx, float cz, float out[4]);

// The inset's pixels (x, y from the bottom left, and the side): a square of
// a quarter of the smaller window side, 8 pixels in from the top right
// corner.
struct MapInset {
    int x, y, side;
};
MapInset track_map_inset(int width, int height);

struct TrackMapView {
    Terrain* terrain;
    int width, height;       // drawable pixels
    float scale;             // "map_scale", 0.125..8
    float centre[2];         // x, z of the viewed rider (ft)
    const float (*dots)[3];  // riders' positions (ft)
    int dot_count;
    int viewed_dot;          // index into dots, -1 for none
};
// Draws the inset; the viewport, matrices and texturing are as before
// (modelview identity). The terrain's viewer is restored for its next frame.
void draw_track_map(const TrackMapView& v);
