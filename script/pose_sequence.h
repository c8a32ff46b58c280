// Pose sequences of the track scripts: F frames of B bones, each bone with a
// rest centre, per frame a centre and a 3x3 rotation (9 numbers as the
// script gives them: element (i, j) at 3j + i, the layout the skinning reads). New sequences have every centre at 0 and every
// rotation the identity. Posing at a time in frames interpolates linearly
// between the two frames around it; rotations are not renormalised.
#pragma once
#include <vector>

enum {
    POSE_MAX_SEQUENCES = 1024,   // per track
    POSE_MAX_CELLS = 65536,      // frames x bones of one sequence
    POSE_MAX_BONES = 32,         // of a statue's pose
    POSE_MAX_TOTAL_CELLS = 1 << 20,  // of all sequences of a track: 48 MiB
};

struct PoseSequence {
    int frames, bones;
    std::vector<float> rest;       // 3 per bone
    std::vector<float> centres;    // 3 per bone per frame
    std::vector<float> rotations;  // 9 per bone per frame
};

// False (nothing made) unless 1 <= frames, 1 <= bones and frames x bones <= POSE_MAX_CELLS.
bool pose_sequence_make(PoseSequence* seq, int frames, int bones);
// The pose at `t` frames into `centres` (3 per bone) and `rotations` (9 per
// bone): t <= 0 (or NaN) is frame 0, t >= F - 1 the last frame.
void pose_sequence_at(const PoseSequence* seq, double t, float* centres, float* rotations);
