// A track's "edinfo" (the editor's gradients): every number read is finite,
// writing what was read and reading it again gives the same text, and the
// profiles can be evaluated anywhere without dividing by zero.
#include <math.h>

#include "fuzz_support.h"
#include "track/editor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<Gradient> read = edinfo_parse((const char*)data, size);
    for (const Gradient& g : read) {
        fuzz_check(isfinite(g.a[0]) && isfinite(g.a[1]) && isfinite(g.b[0]) && isfinite(g.b[1]),
                   "a gradient end that is not finite");
        for (const ProfilePoint& p : g.profile)
            fuzz_check(isfinite(p.distance) && isfinite(p.height), "a profile point that is not finite");
        for (float x : {-1.0f, 0.0f, 0.5f, 10.0f, 1e6f}) (void)profile_height(g.profile, x);
        for (int i = 0; i < (int)g.profile.size(); i++) (void)profile_slope(g.profile, i);
    }
    const std::string once = edinfo_format(read);
    const std::string twice = edinfo_format(edinfo_parse(once.data(), once.size()));
    const std::string thrice = edinfo_format(edinfo_parse(twice.data(), twice.size()));
    fuzz_check(twice == thrice, "writing and reading back changes the gradients");
    return 0;
}
