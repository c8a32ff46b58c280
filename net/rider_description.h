// `RiderDescription`: the text that names a rider's bike, gear, graphics,
// number and name, shared by demo files and the race server. Three lines:
// "bike|gear|bike graphics|wheel graphics|helmet", the number (up to 3
// characters), the name. Pure text: no I/O.
#pragma once
#include <string>

struct RiderDescription {
    std::string bike, gear, bike_graphics, wheel_graphics, helmet;  // empty: none
    std::string number;  // up to 3 characters
    std::string name;
};

// The race-server form "%s|%s|%s|%s|%s\n%s\n%s"; when that would not fit in
// 982 characters, only "%s\n%s\n%s" (bike, number, name).
std::string rider_description_text(const RiderDescription& d);
// Reads either form (and the demo file's, with its trailing empty line). The
// first line splits at "|" into at most five fields (text after a sixth "|"
// is ignored); the number keeps its first 3 characters. False when the text
// has no line break after the first line.
[[nodiscard]] bool rider_description_parse(const std::string& text, RiderDescription* out);
