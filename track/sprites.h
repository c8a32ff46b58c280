// Sprites: flat camera-facing pictures standing on the ground. One list holds
// them all in a fixed order: first a block kept for the roost particles (the
// pool draws those itself), then the flaggers, then the track's "billboards"
// file (trees, bushes, banners), then those made by scripts. Images reach the
// list through a table of functions and are kept as opaque texture handles
// with their names (the names are what the writer saves). Owned by the track
// (freed by the teardown). Units: feet, world frame, y up.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct DataStream;
struct Terrain;

// Loading a sprite's image. Null: nothing is loaded (texture 0).
struct sprite_image_ops {
    unsigned (*load_texture)(void* self, const char* name);  // 0 when it cannot be loaded
    void* self;
};

struct Sprite {
    float position[3];     // bottom centre; y = ground + given height
    float given_height;    // ft, as read (written back)
    float size;            // ft: the height of the quad
    float aspect;          // width / height
    uint8_t colour[4];     // r, g, b, a; white and opaque unless a "#rrggbb#" prefix tints it
    std::string image;     // the image's name without its colour prefix; empty: none
    unsigned texture;      // from the ops; 0: not drawn
};

struct TrackSprites {
    std::vector<Sprite> list;
    int roost_count;    // the first entries, kept for the roost particles
    int objects_start;  // the sprites from here on are billboards and scripts' (after the flaggers)
    sprite_image_ops ops;
};

void sprites_init(TrackSprites* s, const sprite_image_ops* ops);
// Forgets every sprite (the textures belong to their registry).
void sprites_free(TrackSprites* s);
// Appends `count` image-less sprites for the roost particles.
void sprites_reserve_roost(TrackSprites* s, int count);
// Everything made from now on belongs to the track objects and scripts.
void sprites_mark_objects(TrackSprites* s);

// "#rrggbb#name" (longer than 7 characters, six hexadecimal digits): the
// colour and the name after the second "#"; false (and `name` the whole
// text) otherwise.
bool sprite_colour_prefix(const char* text, uint8_t rgb[3], const char** name);
// Creates a sprite standing on `ground` (null: height 0) at (x, z), its
// bottom `given_height` above the ground; `texture` may carry a colour
// prefix. Returns its index in the list.
int sprite_create(TrackSprites* s, const Terrain* ground, float x, float given_height, float z, float size,
                  float aspect, const char* texture);

// Reads a "billboards" file: records "[x given-height z] size aspect image"
// until one does not read or holds a number that is not finite. Returns the
// number of sprites made.
int billboards_read(TrackSprites* s, const Terrain* ground, DataStream* stream);
// The "billboards" text of every sprite from `objects_start` on that has an
// image: "[x h z] size aspect name", the name with its "#rrggbb#" prefix
// unless the colour is white.
std::string billboards_text(const TrackSprites* s);
// Writes that text to `path` through a temporary file renamed over it; on
// failure shows "Can't open 'billboards'\n", the old file stays whole.
bool billboards_write(const TrackSprites* s, const char* path);
