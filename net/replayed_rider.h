// Riders shown from their state histories (demo riders and remote riders of
// an online race): the state shown at a display tick, interpolated field by
// field between the two history entries around it, and its application to
// the rider's bodies. One path for the demo player and the network client.
// Times are ticks. Main thread only.
#pragma once
#include <stdint.h>

#include "sim/packed_state.h"

struct Rider;
struct StateHistory;
struct ground_ops;

// The state between `older` (f = 0) and `newer` (f = 1); f above 1
// extrapolates positions and 16-bit values, orientations stop at 1. The
// controls come from the older state and no integrity bit is carried.
PackedRiderState packed_state_interpolate(const PackedRiderState* older, const PackedRiderState* newer, double f);

// The display tick of a shown rider: `now` less 127 ticks when watching an
// online race without a rider of one's own, never below 0.
int32_t replay_display_tick(int32_t now, bool is_watching_online);

// The state to show at `display_tick` from `h`, and the entries around it
// (older, newer, their tick distance). False when the history is empty.
// With `is_version4` the older state is shown as it is.
bool replay_shown_state(const StateHistory* h, int32_t display_tick, bool is_version4, PackedRiderState* shown,
                        int* older, int* newer);

// Shows the rider of a history at `display_tick`: the shown state is placed
// (or followed) through `rider_apply_snapshot`. False when nothing is shown.
bool replay_show_rider(Rider* r, const StateHistory* h, int32_t display_tick, const packed_state_ranges* ranges,
                       const ground_ops* ground, bool is_version4);
