// Rider description texts from servers and demo files: any bytes parse or
// are refused; what parses writes back in a form that parses to the same
// bike, number (cut to 3) and name.
#include <string>

#include "fuzz_support.h"
#include "net/rider_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text((const char*)data, size);
    RiderDescription d;
    if (!rider_description_parse(text, &d)) return 0;
    fuzz_check(d.number.size() <= 3, "a number longer than 3 characters");
    const std::string again = rider_description_text(d);
    RiderDescription back;
    fuzz_check(rider_description_parse(again, &back), "a written description that does not parse");
    // Bike, number and name survive both written forms.
    fuzz_check(back.bike == d.bike && back.number == d.number && back.name == d.name,
               "a description that changed on the way round");
    return 0;
}
