/*
 * Builds the track's starter, lap board and course flaggers from a data stream, creating one
 * sprite per record, and maps race numbers to the 1-based picture each one shows. flaggers_init
 * resets the set, with sprite -1 marking an absent starter or board. flaggers_read then fills it
 * in file order and stops at the first record that does not parse. The picture functions keep no
 * state of their own.
 */
#include "track/flaggers.h"

#include <math.h>

#include <algorithm>

#include "base/data_file.h"
#include "track/sprites.h"

void flaggers_init(TrackFlaggers* f) {
    f->starter = Starter{};
    f->starter.sprite = -1;
    f->starter.walk = 1;
    f->lap_board = LapBoard{};
    f->lap_board.sprite = -1;
    f->flaggers.clear();
    f->shown[0] = f->shown[1] = 0;
}

namespace {

bool all_finite(const float* v, int n) {
    for (int i = 0; i < n; i++)
        if (!isfinite(v[i])) return false;
    return true;
}

// `count` picture names; false when one does not read.
bool read_pictures(DataStream* stream, TrackSprites* sprites, FlaggerPicture* out, int count) {
    // Shared static buffer, overwritten for each name; each name is copied into a std::string
    // before the next read, and the 1023 width leaves room for the terminator.
    static char name[1024];
    for (int i = 0; i < count; i++) {
        if (data_scanf(stream, " %1023s ", name) != 1) return false;
        out[i].name = name;
        const sprite_image_ops& ops = sprites->ops;
        // Without a load_texture op the texture stays 0, meaning none.
        out[i].texture = ops.load_texture ? ops.load_texture(ops.self, name) : 0;
    }
    return true;
}

// Keeps a gate in -1 .. checkpoints - 1: with 5 checkpoints, 9 becomes 4 and -7 becomes -1, and
// with no checkpoints every gate becomes -1.
int clamp_gate(int gate, int checkpoints) { return std::clamp(gate, -1, std::max(checkpoints - 1, -1)); }

}  // namespace

int flaggers_read(TrackFlaggers* f, TrackSprites* sprites, const Terrain* ground, DataStream* stream,
                  int checkpoints) {
    int made = 0;
    // The starter: start, end, size, aspect and walking time.
    float v[9];
    // Default walking time, kept when the record ends after the aspect and only eight numbers
    // read.
    v[8] = 1;
    const int got = data_scanf(stream, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4],
                               &v[5], &v[6], &v[7], &v[8]);
    if (got < 8 || !all_finite(v, 9)) return made;
    Starter starter{};
    if (!read_pictures(stream, sprites, starter.pictures, STARTER_PICTURES)) return made;
    for (int i = 0; i < 3; i++) starter.start[i] = v[i], starter.end[i] = v[3 + i];
    starter.walk = v[8];
    // The sprite starts at the start position, with the first picture.
    starter.sprite = sprite_create(sprites, ground, v[0], v[1], v[2], v[6], v[7], starter.pictures[0].name.c_str());
    f->starter = starter;
    made++;

    // The lap board.
    if (data_scanf(stream, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5 || !all_finite(v, 5))
        return made;
    LapBoard board{};
    if (!read_pictures(stream, sprites, board.pictures, LAP_BOARD_PICTURES)) return made;
    board.sprite = sprite_create(sprites, ground, v[0], v[1], v[2], v[3], v[4], board.pictures[0].name.c_str());
    f->lap_board = board;
    made++;

    // Course flaggers until one does not read.
    for (;;) {
        int gates[FLAGGER_GATES];
        if (data_scanf(stream, " [ %f %f %f ] %f %f %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &gates[0],
                       &gates[1], &gates[2], &gates[3]) != 9 ||
            !all_finite(v, 5))
            break;
        CourseFlagger flagger{};
        if (!read_pictures(stream, sprites, flagger.pictures, FLAGGER_PICTURES)) break;
        for (int i = 0; i < FLAGGER_GATES; i++) flagger.gates[i] = clamp_gate(gates[i], checkpoints);
        flagger.sprite =
            sprite_create(sprites, ground, v[0], v[1], v[2], v[3], v[4], flagger.pictures[0].name.c_str());
        f->flaggers.push_back(flagger);
        made++;
    }
    return made;
}

int starter_picture(double t, float walk) {
    if (t < 5.1) return 1;
    if (t < 5.4) return 2;
    if (t < 6) return 3;
    if (t < 6 + (double)walk) return 4;
    return 5;
}

void starter_place(const Starter& s, double t, float out[3]) {
    double u;
    if (t <= 6) u = 0;
    else if (!(s.walk > 0)) u = 1;  // no walk: there at once
    else u = std::min((t - 6) / s.walk, 1.0);
    // In double: the way between two far-apart floats may not fit a float.
    for (int i = 0; i < 3; i++) out[i] = (float)(s.start[i] + ((double)s.end[i] - s.start[i]) * u);
}

int lap_board_laps(const LapBoardInput& in) {
    const long long s = in.leader_steps;
    // Example with E = 100 and D = 80: s = 98 gives 0, s = 99 gives 1, and s = 179 gives (180 -
    // 100) / 80 + 1 = 2.
    if (s + 1 < in.first_lap) return 0;
    // Without a normal lap every finish after the first lap is the last.
    if (in.lap <= 0) return 1;
    // Capped at 1 << 30 so that the long long result fits an int.
    return (int)std::min<long long>((s + 1 - in.first_lap) / in.lap + 1, 1 << 30);
}

int lap_board_picture(const LapBoardInput& in) {
    const int done = lap_board_laps(in);
    long long target = in.target_laps;
    // Applies only when s + 1 lands exactly on the end of lap `done`: with E = 100, D = 80 and
    // done = 2 at s = 179, 100 + 80 * 1 = 180.
    if (in.time_out && done >= 1 &&
        (long long)in.leader_steps + 1 == (long long)in.first_lap + (long long)in.lap * (done - 1))
        target = std::min<long long>(target, (long long)in.laps + done);
    if (target <= done) return 4;
    if (target - 1 == done) return 3;
    if (in.halfway_lap == done) return 2;
    return 1;
}

int flagger_picture(const CourseFlagger& f, const std::vector<bool>& down) {
    for (int g : f.gates)
        if (g >= 0 && g < (int)down.size() && down[g]) return 2;
    return 1;
}
