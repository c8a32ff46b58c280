// A track's "cameras" file: every camera stands at a finite place with a
// field of view that is a number, and every gate maps to a camera that
// exists or to none.
#include <math.h>

#include "base/data_file.h"
#include "fuzz_support.h"
#include "track/cameras.h"
#include "track/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Terrain* ground = terrain_create(3, 4, 1);
    const std::string path = fuzz_home() + "/cameras";
    if (!fuzz_write_file(path, data, size)) return 0;
    TrackCameras c;
    cameras_init(&c);
    DataStream* stream = open_data_file(path.c_str(), "rb");
    if (!stream) return 0;
    const int made = cameras_read(&c, ground, stream, false);
    close_data_file(stream);
    fuzz_check(made == (int)c.cameras.size(), "cameras made and counted differ");
    for (const TrackCamera& cam : c.cameras) {
        for (float v : cam.position) fuzz_check(isfinite(v), "a camera off the map");
        fuzz_check(cam.fov >= 0 && isfinite(cam.fov), "a field of view that is no angle");
        fuzz_check(cam.auto_fov_size >= 0 && isfinite(cam.auto_fov_size), "a negative framed size");
        for (float d : {0.0f, 1.0f, 1e30f}) fuzz_check(!isnan(track_camera_fov(cam, d)), "a field of view that is no number");
    }
    for (int g = 0; g < CAMERA_GATES; g++) {
        const int k = c.gate_camera[g];
        fuzz_check(k >= -1 && k <= (int)c.cameras.size(), "a gate mapped past the next camera");
        const int shown = track_camera_for_gate(&c, g);
        fuzz_check(shown >= -1 && shown < (int)c.cameras.size(), "a gate shown by no camera");
    }
    return 0;
}
