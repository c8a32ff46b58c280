/*
 * Builds and draws the world's billboard pass. billboard_key turns a position along the camera's
 * backward axis into an integer, and billboard_order keys every textured billboard, drops those at
 * or behind the camera's own key and radix-sorts the rest, farthest first. draw_billboards then
 * walks that index list, so the list must not change between the two calls. At the end the draw
 * restores colour, depth writes and blending, and leaves culling and lighting off and texturing
 * on.
 */
#include "render/billboards.h"

#include <GL/gl.h>
#include <math.h>

#include <algorithm>

uint32_t billboard_key(const float p[3], const float v[3], float extra) {
    // The 2^24 offset keeps the key positive for dot products down to -16384 ft, and the factor
    // 1024 gives 1/1024 ft steps. For example p · v + extra = 1.5 gives floor(1536 + 16777216) =
    // 16778752.
    const double k = floor(1024.0 * ((double)p[0] * v[0] + (double)p[1] * v[1] + (double)p[2] * v[2] + extra) + 16777216.0);
    // One test catches zero, negative results and NaN, which all map to key 0.
    if (!(k > 0)) return 0;  // NaN too
    if (k >= 4294967295.0) return 4294967295u;
    return (uint32_t)k;
}

// Each pass is a stable counting sort on one byte, so entries with equal keys keep their list
// order. The four passes swap the buffers an even number of times, which leaves the result in the
// caller's vectors. `values` must be at least as long as `keys`.
void radix_sort(std::vector<uint32_t>* keys, std::vector<int>* values) {
    const size_t n = keys->size();
    std::vector<uint32_t> k2(n);
    std::vector<int> v2(n);
    for (int pass = 0; pass < 4; pass++) {
        const int shift = 8 * pass;
        size_t count[257] = {};
        // Counts go one bucket up, so that after the prefix sum below count[b] is where bucket b
        // starts.
        for (uint32_t k : *keys) count[((k >> shift) & 255) + 1]++;
        for (int b = 0; b < 256; b++) count[b + 1] += count[b];
        for (size_t i = 0; i < n; i++) {
            const size_t at = count[((*keys)[i] >> shift) & 255]++;
            k2[at] = (*keys)[i];
            v2[at] = (*values)[i];
        }
        keys->swap(k2);
        values->swap(v2);
    }
}

std::vector<int> billboard_order(const std::vector<Billboard>& list, const float eye[3], const float v[3],
                                 int width_keyed) {
    const uint32_t camera = billboard_key(eye, v, 0);
    std::vector<uint32_t> keys;
    std::vector<int> order;
    for (int i = 0; i < (int)list.size(); i++) {
        const Billboard& b = list[i];
        if (!b.texture) continue;
        // The width extra moves a key towards the camera, so a wider billboard sorts nearer and is
        // drawn later than a narrow one at the same spot.
        const uint32_t k = billboard_key(b.position, v, i < width_keyed ? b.size * b.aspect : 0);
        // A smaller key lies farther in front of the camera. Keys equal to the camera's key,
        // within 1/1024 ft of its plane, are dropped too.
        if (k >= camera) continue;  // behind the camera
        keys.push_back(k);
        order.push_back(i);
    }
    radix_sort(&keys, &order);
    return order;
}

BillboardStats draw_billboards(const std::vector<Billboard>& list, const std::vector<int>& order,
                               const float side[3]) {
    BillboardStats stats = {0, 0};
    if (order.empty()) return stats;
    // Only the horizontal part of the side axis is used, so quads stay upright. A side axis with
    // no horizontal part falls back to world x.
    float rx = side[0], rz = side[2];
    const float len = sqrtf(rx * rx + rz * rz);
    if (len > 1e-6f) rx /= len, rz /= len;
    else rx = 1, rz = 0;
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    unsigned bound = 0;
    bool open = false;
    for (int i : order) {
        const Billboard& b = list[i];
        // glBindTexture is not allowed between glBegin and glEnd, so a change of texture closes
        // the open batch first. A run of one texture stays in a single batch.
        if (b.texture != bound || !open) {
            if (open) glEnd();
            if (b.texture != bound || stats.binds == 0) {
                glBindTexture(GL_TEXTURE_2D, b.texture);
                stats.binds++;
                bound = b.texture;
            }
            glBegin(GL_QUADS);
            open = true;
        }
        // For example size 4 and aspect 0.5 give hw 1: a quad 2 ft wide and 4 ft high.
        const float hw = 0.5f * b.size * b.aspect;
        const float* p = b.position;
        glColor4ubv(b.colour);
        // Texture t is 1 at the bottom edge and 0 at the top.
        glTexCoord2f(0, 1), glVertex3f(p[0] - rx * hw, p[1], p[2] - rz * hw);
        glTexCoord2f(1, 1), glVertex3f(p[0] + rx * hw, p[1], p[2] + rz * hw);
        glTexCoord2f(1, 0), glVertex3f(p[0] + rx * hw, p[1] + b.size, p[2] + rz * hw);
        glTexCoord2f(0, 0), glVertex3f(p[0] - rx * hw, p[1] + b.size, p[2] - rz * hw);
        stats.drawn++;
    }
    if (open) glEnd();
    glColor4f(1, 1, 1, 1);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    return stats;
}
