// A track's "flaggers" file: every sprite it makes is in the list, gate
// numbers stay within the checkpoints, and the picture rules pick pictures
// that exist at any time and step count.
#include <math.h>

#include "base/data_file.h"
#include "fuzz_support.h"
#include "track/flaggers.h"
#include "track/sprites.h"
#include "track/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built once and shared by every input.
    static Terrain* ground = terrain_create(3, 4, 1);
    const int checkpoints = 12;
    const std::string path = fuzz_home() + "/flaggers";
    if (!fuzz_write_file(path, data, size)) return 0;
    TrackSprites sprites;
    sprites_init(&sprites, nullptr);
    // Four roost sprites are put in the list first, so the flaggers' sprites start at index 4.
    // That is why the counts differ by four and why `listed` rejects indices below 4.
    sprites_reserve_roost(&sprites, 4);
    TrackFlaggers f;
    flaggers_init(&f);
    DataStream* stream = open_data_file(path.c_str(), "rb");
    if (!stream) return 0;
    const int made = flaggers_read(&f, &sprites, ground, stream, checkpoints);
    close_data_file(stream);
    fuzz_check(made + 4 == (int)sprites.list.size(), "flagger sprites made and listed differ");
    auto listed = [&](int k) { return k >= 4 && k < (int)sprites.list.size(); };
    // A negative sprite index means the file made no starter.
    if (f.starter.sprite >= 0) {
        fuzz_check(listed(f.starter.sprite), "a starter outside the list");
        fuzz_check(isfinite(f.starter.walk), "a starter walking forever");
        // The times run from 0 to far past the end of any walk, to cover the starter before,
        // during and long after it moves.
        for (double t : {0.0, 5.3, 6.0, 7.5, 1e6}) {
            const int p = starter_picture(t, f.starter.walk);
            fuzz_check(p >= 1 && p <= STARTER_PICTURES, "a starter picture that does not exist");
            float at[3];
            starter_place(f.starter, t, at);
            for (float v : at) fuzz_check(isfinite(v), "a starter off the map");
        }
    }
    if (f.lap_board.sprite >= 0) fuzz_check(listed(f.lap_board.sprite), "a lap board outside the list");
    for (const CourseFlagger& c : f.flaggers) {
        fuzz_check(listed(c.sprite), "a flagger outside the list");
        // A gate of -1 is accepted alongside 0 to 11.
        for (int g : c.gates) fuzz_check(g >= -1 && g < checkpoints, "a flagger watching no checkpoint");
    }
    for (const Sprite& sp : sprites.list)
        for (float v : sp.position) fuzz_check(isfinite(v), "a sprite off the map");
    // The lap board at extreme step counts.
    for (int steps : {0, 5, 2147483646}) {
        // The step counts are pushed to one below the int limit, with other fields at the limit
        // itself, and the last flag is true only for 5 steps.
        const int p = lap_board_picture(LapBoardInput{steps, 3, 4, 2147483647, 2147483647, 1, steps == 5});
        fuzz_check(p >= 1 && p <= LAP_BOARD_PICTURES, "a lap board picture that does not exist");
    }
    return 0;
}
