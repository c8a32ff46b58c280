// The example points series: a championship of six robots over both
// generated tracks, the first round of two motos, the others of one.
#include <string>

#include "tools/content/assets.h"

namespace {

struct ExampleEvent {
    const char* title;
    const char* track;
    int minutes, laps;
    bool closes_round;
};

const ExampleEvent EVENTS[] = {
    {"Round 1 Moto 1", "backyard", 0, 2, false},
    {"Round 1 Moto 2", "rabbithill", 0, 1, true},
    {"Round 2", "backyard", 0, 3, true},
    {"Round 3", "rabbithill", 0, 1, true},
};

const int POINTS[20] = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

std::string points_line(bool is_zero) {
    std::string line;
    for (int k = 0; k < 40; k++) line += text_printf(k ? " %d" : "%d", is_zero || k >= 20 ? 0 : POINTS[k]);
    return line + "\n";
}

}  // namespace

void add_example_series(ContentFiles* files) {
    std::string out = "\"Backyard and Rabbit Hill Cup\"\n6 Amateur\n20 27 33 41 58 76\n";
    out += text_printf("%d\n", (int)(sizeof EVENTS / sizeof EVENTS[0]));
    for (const ExampleEvent& e : EVENTS) {
        out += text_printf("\"%s\" %s\n%d %d\n", e.title, e.track, e.minutes, e.laps);
        out += points_line(false);
        out += points_line(!e.closes_round);
    }
    content_add(files, "example.series", out);
}
