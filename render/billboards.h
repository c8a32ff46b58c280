// The billboard pass of the world frame: camera-facing quads standing on
// their ground point (roost sprites among them), sorted back to front by an
// integer depth key with a byte-wise radix sort, drawn without depth writes
// with one bind per run of the same texture. Main thread, GL context
// current, the camera's modelview loaded.
#pragma once
#include <stdint.h>

#include <vector>

struct Billboard {
    float position[3];  // ft, world: the bottom centre
    float size;         // ft: the height
    float aspect;       // width / height
    uint8_t colour[4];  // r, g, b, a
    unsigned texture;   // GL texture; 0: not drawn
};

// The depth key floor(1024 (p · v + extra) + 2^24) of a point along the
// camera's backward axis v (kept within 0 .. 2^32 - 1).
uint32_t billboard_key(const float p[3], const float v[3], float extra);

// The billboards in front of the camera at `eye` (backward axis `v`), back
// to front: indices into `list`. The first 2000 of the list count their
// width towards the key.
// `width_keyed` sets how many of the first entries do so instead.
std::vector<int> billboard_order(const std::vector<Billboard>& list, const float eye[3], const float v[3],
                                 int width_keyed = 2000);
// Sorts `keys` (and `values` with them) by a four-pass byte-wise radix sort,
// least significant byte first; stable.
void radix_sort(std::vector<uint32_t>* keys, std::vector<int>* values);

struct BillboardStats {
    int drawn;
    int binds;
};
// Draws `list` in `order` facing a camera whose side axis is `side`
// (world): quads upright, turned about the vertical only.
BillboardStats draw_billboards(const std::vector<Billboard>& list, const std::vector<int>& order,
                               const float side[3]);
