/*
 * Stores bone poses for each frame in flat float arrays and samples them at fractional frame
 * times. pose_sequence_make must succeed before pose_sequence_at is called; frame k starts at k x
 * bones x 3 in centres and at k x bones x 9 in rotations.
 */
#include "script/pose_sequence.h"

#include <math.h>

bool pose_sequence_make(PoseSequence* seq, int frames, int bones) {
    // Dividing instead of multiplying keeps frames x bones from overflowing int; with 300 frames,
    // bones may be at most 65536 / 300 = 218.
    if (frames < 1 || bones < 1 || frames > POSE_MAX_CELLS || bones > POSE_MAX_CELLS / frames) return false;
    seq->frames = frames;
    seq->bones = bones;
    seq->rest.assign((size_t)bones * 3, 0.0f);
    seq->centres.assign((size_t)frames * bones * 3, 0.0f);
    seq->rotations.assign((size_t)frames * bones * 9, 0.0f);
    // Offsets 0, 4 and 8 are the diagonal of each 9-number block, so every rotation starts as the
    // identity.
    for (size_t cell = 0; cell < (size_t)frames * bones; cell++)
        for (int i = 0; i < 3; i++) seq->rotations[cell * 9 + i * 4] = 1.0f;
    return true;
}

void pose_sequence_at(const PoseSequence* seq, double t, float* centres, float* rotations) {
    const int last = seq->frames - 1;
    const size_t b = (size_t)seq->bones;
    int k = 0;
    double f = 0;
    // Every comparison with NaN is false, so NaN also takes this branch.
    if (!(t > 0)) {
        k = 0;  // also NaN
    } else if (t >= last) {
        k = last;
    } else {
        k = (int)floor(t);
        f = t - k;
    }
    const float* c0 = &seq->centres[(size_t)k * b * 3];
    const float* r0 = &seq->rotations[(size_t)k * b * 9];
    if (f == 0) {
        for (size_t i = 0; i < b * 3; i++) centres[i] = c0[i];
        for (size_t i = 0; i < b * 9; i++) rotations[i] = r0[i];
        return;
    }
    // f is nonzero only when k < last, so frame k + 1 exists; t = 2.25 blends frames 2 and 3 with
    // weight 0.25.
    const float* c1 = c0 + b * 3;
    const float* r1 = r0 + b * 9;
    for (size_t i = 0; i < b * 3; i++) centres[i] = (float)(c0[i] + (c1[i] - c0[i]) * f);
    for (size_t i = 0; i < b * 9; i++) rotations[i] = (float)(r0[i] + (r1[i] - r0[i]) * f);
}
