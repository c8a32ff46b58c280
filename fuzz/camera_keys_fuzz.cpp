// A camera keyframe file ("@keycam/<name>"): either every line is a whole
// keyframe and the list comes back sorted by tick, or the old list stays.
#include <math.h>

#include <filesystem>

#include "app/console.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_user_folder() + "keycam_input";
    if (!fuzz_write_file(path, data, size)) return 0;
    std::vector<CameraKey> keys(1, CameraKey{{1, 2, 3}, {0, 0, 0, 1}, 90, 7});
    if (!read_camera_keys(path.c_str(), &keys)) {
        fuzz_check(keys.size() == 1 && keys[0].tick == 7, "a bad file changed the keyframes");
        return 0;
    }
    for (size_t i = 0; i < keys.size(); i++) {
        fuzz_check(isfinite(keys[i].fov) && isfinite(keys[i].position[0]), "a keyframe that is not finite");
        fuzz_check(i == 0 || keys[i - 1].tick <= keys[i].tick, "keyframes out of order");
    }
    return 0;
}
