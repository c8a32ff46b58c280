// The track generator: a new, rideable track from a seed. It designs a course
// of the chosen style on a grid of the chosen size, builds it with the content
// generator's track builder, checks the limits every generated track keeps and
// retries with the next sub-seed when one fails. Pure and deterministic: the
// same params give the same track on every machine. Lengths in feet.
#pragma once
#include <cstdint>
#include <string>

#include "tools/content/track.h"

enum TrackgenStyle {
    TRACKGEN_OUTDOOR,  // rolling land, hills, jumps of every kind, berms, sand, water
    TRACKGEN_STADIUM,  // a tight course on a flat floor: rhythm lanes, triples, whoops, tight berms
};

struct TrackgenParams {
    std::string name;       // folder name, also the description
    uint32_t seed;
    int size;               // vertices per side: 513, 1025 or 2049; 0 = the style's own
    TrackgenStyle style;
    float length;           // ft, the wanted lap length; 0 = the style's default for the size
    int attempts;           // sub-seeds tried before giving up
};
TrackgenParams trackgen_default_params();
// The grid used when `size` is 0: 2049 outdoors, 513 for a stadium.
int trackgen_default_size(TrackgenStyle style);
// The lap length used when `length` is 0.
float trackgen_default_length(TrackgenStyle style, int size);

// The limits every generated track keeps (the shipped tracks keep them too).
struct TrackgenLimits {
    float max_grade;          // rise over run between centre points 2 ft apart
    float max_grade_change;   // change of grade from one 2 ft step to the next
    float max_cross_slope;    // across the riding width, 1 ft inside each edge
    float min_clearance;      // ft between parts of the course far apart along it
    float clearance_apart;    // ft along the course beyond which parts count as far apart
    float min_jump_radius;    // ft, the tightest curve within a jump or bumps
    float edge_margin;        // ft between the course's outer shoulder and the ground's edge
};
TrackgenLimits trackgen_limits();

// What a check found: `limit` names the first limit broken (null when all
// hold), `detail` says by how much.
struct TrackgenCheck {
    const char* limit;
    std::string detail;
};
// Checks a built track: slopes, clearance, jumps on straights, checkpoints
// on the course and spanning it, start slots on the pad, closed lap, room on
// the ground and robot lines for every skill.
TrackgenCheck trackgen_check(const Track& track);

// A generated track. Built in place and never copied or moved: the design
// points at the strings and the track at the design.
struct TrackgenResult {
    std::string folder, description;
    TrackDesign design;
    Track track;
    int attempt;             // 0-based index of the sub-seed that passed
    uint32_t sub_seed;
    TrackgenCheck last_failure;  // the last attempt's broken limit when none passed
};

// Progress lines go through this hook (null: silent).
using trackgen_progress_fn = void (*)(void* self, const char* line);

// Designs the course for one sub-seed; false when the style cannot fit the
// wanted length on the grid (`why` says so).
bool trackgen_design(const TrackgenParams& params, uint32_t sub_seed, TrackDesign* design, std::string* why);
// Designs, builds and checks up to params.attempts sub-seeds. False when none
// passed: out->last_failure names the limit.
[[nodiscard]] bool trackgen_build(const TrackgenParams& params, TrackgenResult* out, trackgen_progress_fn progress,
                                  void* self);
// The sub-seed of attempt k.
uint32_t trackgen_sub_seed(uint32_t seed, int attempt);

// Features of the design by kind, as "3 tabletops, 1 double, ...".
std::string trackgen_feature_summary(const TrackDesign& design);
// Name checks for a track folder: null when fine, else the reason.
const char* trackgen_name_problem(const std::string& name);
