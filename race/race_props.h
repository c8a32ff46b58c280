// The race props of one frame: the starter walking off after the drop, the
// lap board's count, the course flaggers waving for fallen riders. Called by
// the frame before the billboards are drawn; a changed picture is reported so
// that the drawing side restarts its animation. Main thread.
#pragma once
#include <vector>

struct LoadedTrack;
struct Race;
struct rider_slots;

// A sprite whose picture changed this frame.
struct PropSwitch {
    unsigned from, to;  // textures
};

// The gates with a rider down: the next lap-step gate of every rider of the
// live standings simulated here (offline, or not a remote rider), not
// `hidden` (per slot; null: none hidden), carrying the fall mark and not
// finished. One flag per checkpoint.
std::vector<bool> race_rider_down_gates(const Race* race, const rider_slots* slots, const bool* hidden);

// Sets the starter's place and picture, the lap board's picture and every
// course flagger's picture in `track`'s sprites; pictures that changed are
// appended to `switched` (may be null). Nothing happens on a track without
// valid timing gates.
void race_props_update(LoadedTrack* track, const Race* race, const rider_slots* slots, const bool* hidden,
                       std::vector<PropSwitch>* switched);
