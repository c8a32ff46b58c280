// Drawing the ground: the OpenGL side of the terrain's level of detail
// (track/terrain_lod.h). Chooses the texture build method, creates the
// ground, block and shading textures when a track loads, builds them by one
// of three methods (a table of functions: in memory, drawn into the back
// buffer and copied, drawn into a framebuffer object) and draws the fans.
// Called by the frame (set view, update textures, draw) and by the loader
// through the hook it is given. Main thread, GL context current.
#pragma once
#include "track/terrain.h"

// What the "Terrain Rendering Method" setting (0 Software, 1 Hardware/Copy,
// 2 Hardware/Direct, 3 Shaders/Copy, 4 Shaders/Direct) gives on this context.
struct TerrainRenderChoice {
    int method;            // 1 in memory, 2 copy from the back buffer, 3 framebuffer object
    bool normal_mapping;   // per-pixel normal and specular maps
    bool mipmaps;          // "Enable Ground Mipmaps"
};
// Method 3 needs the framebuffer-object extension and one framebuffer object
// created now; otherwise method 1. Normal mapping: a Shaders setting, shader
// programs in use, the track's dynamic lighting and method 2 or 3.
TerrainRenderChoice terrain_render_choose(int setting, bool dynamic_lighting);

// The load parameters that create the renderer with the terrain: the image
// loader of the method and the hook that builds the textures.
TerrainLoadParams terrain_render_load_params(const TerrainRenderChoice& choice);

// The viewer for the next texture update and draw (eye in ft, direction
// need not be unit length).
void terrain_set_view(Terrain* t, const float eye[3], const float dir[3]);
// The texture step of a frame, before anything of it is drawn (method 2
// draws into the back buffer).
void terrain_update_textures(Terrain* t);
// Draws the ground with the current view under the caller's projection and
// model view; texture state is restored afterwards.
void terrain_draw(Terrain* t);

// The GL texture of clipmap slot `slot` of `level` (0..5) or of block
// `slot` (level 6): kind 0 colour, 1 normal map, 2 specular; 0 when there
// is none. For tests and debugging.
unsigned terrain_ground_texture(const Terrain* t, int level, int slot, int kind);

// The side of the ground textures in effect (after caps and memory), 0
// without a renderer.
int terrain_texture_side(const Terrain* t);
