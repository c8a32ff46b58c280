/*
 * Builds and reads the rider description text: a line of five "|"-separated look fields, then the
 * number, then the name. Building falls back to the short form when the full one is too long, and
 * reading accepts both forms.
 */
#include "net/rider_description.h"

#include "net/wire.h"

std::string rider_description_text(const RiderDescription& d) {
    // The full form is kept only while it is shorter than NET_DESCRIPTION_MAX; at that length or
    // more, the short form is returned without a length check of its own.
    const std::string full = d.bike + "|" + d.gear + "|" + d.bike_graphics + "|" + d.wheel_graphics + "|" + d.helmet +
                             "\n" + d.number + "\n" + d.name;
    if (full.size() < NET_DESCRIPTION_MAX) return full;
    return d.bike + "\n" + d.number + "\n" + d.name;
}

bool rider_description_parse(const std::string& text, RiderDescription* out) {
    *out = RiderDescription{};
    const size_t first = text.find('\n');
    if (first == std::string::npos) return false;
    const std::string looks = text.substr(0, first);
    std::string* fields[5] = {&out->bike, &out->gear, &out->bike_graphics, &out->wheel_graphics, &out->helmet};
    size_t at = 0;
    // A short form has no bar, so the whole first line lands in bike and the loop stops. The fifth
    // field ends at a fifth bar, and anything after that bar is dropped.
    for (int i = 0; i < 5; i++) {
        const size_t bar = looks.find('|', at);
        *fields[i] = looks.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    const size_t second = text.find('\n', first + 1);
    // Without a second line break, the number runs to the end of the text and the name stays
    // empty.
    out->number = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (out->number.size() > 3) out->number.resize(3);
    if (second != std::string::npos) {
        const size_t third = text.find('\n', second + 1);
        // A trailing empty line, as in the demo form, ends the name at the third break.
        out->name = text.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
    }
    return true;
}
