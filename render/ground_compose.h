// Ground textures composed in memory (the software build method): surface
// images of the tiles, decals blended over them and the ground's shading,
// then the halved levels. Pure functions on byte buffers; the terrain
// renderer uploads the result. Units: tiles, grid vertices, texels.
#pragma once
#include <stdint.h>

#include <vector>

struct CpuImage;
struct Terrain;

// The images the composer reads: one per surface entry and one per decal,
// null where there is none (the tile stays black, the decal is skipped).
struct GroundImages {
    std::vector<const CpuImage*> surfaces;
    std::vector<const CpuImage*> decals;
};

// Composes the D x D RGB texture (rows along z) of `tiles` x `tiles` tiles
// from tile (tile_x, tile_z) into `out` (3 * D * D bytes). Reshades the
// area's marked vertices first. Returns the work done: tiles plus decals.
int ground_compose(Terrain* t, const GroundImages& images, int tile_x, int tile_z, int tiles, int side, uint8_t* out);

// Decals whose grid squares meet the tile area, ascending, without repeats.
std::vector<int> ground_decals_over(const Terrain* t, int tile_x, int tile_z, int tiles);

// The next level of an RGB picture: each texel the mean of its 2 x 2 parents
// (integer division by 4); side halves (at least 1).
void ground_halve(const uint8_t* in, int side, uint8_t* out);

// Pieces per side of a decal drawn with the decal workaround: the smallest
// power of two (at least 2) for which size / pieces <= 256; 1 when it fits.
int ground_decal_pieces(float size);
