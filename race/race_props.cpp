/*
 * Sets the race props of a frame from the race state. The starter's place and picture follow the
 * seconds since the reset, and the lap board's picture follows the leader's step count and the
 * race length. Each course flagger's picture follows which checkpoints a fallen rider is heading
 * for. Every picture change goes through one helper, which skips unchanged textures and reports
 * the real changes to the caller's list.
 */
#include "race/race_props.h"

#include "base/ticks.h"
#include "race/race.h"
#include "race/track.h"
#include "sim/slots.h"
#include "track/terrain.h"

std::vector<bool> race_rider_down_gates(const Race* race, const rider_slots* slots, const bool* hidden) {
    const TimingGates* g = race->gates;
    // Sized to the checkpoints before the validity test, so invalid gates still give one false
    // flag per checkpoint; with no gates the result is empty.
    std::vector<bool> down(g ? g->checkpoints.size() : 0, false);
    if (!g || !g->is_valid || !slots) return down;
    for (const StandingsEntry& row : race->standings) {
        const int k = row.slot;
        if (k < 0 || k >= RIDER_SLOTS) continue;
        const Rider* r = slots->slot[k].rider;
        const RaceEntrant& e = race->entrant[k];
        if (!r || (hidden && hidden[k])) continue;
        if (race->is_online && e.kind == KIND_OTHER) continue;  // a remote rider
        if (!r->aid.has_fall_mark || e.timing.is_finished) continue;
        // The gate the rider's step count points to, which is the next one the fallen rider must
        // pass.
        const int gate = timing_step_gate(g, e.timing.steps);
        if (gate >= 0 && gate < (int)down.size()) down[gate] = true;
    }
    return down;
}

static void show(TrackSprites* sprites, int sprite, const FlaggerPicture& picture, std::vector<PropSwitch>* switched) {
    if (sprite < 0 || sprite >= (int)sprites->list.size()) return;
    Sprite& sp = sprites->list[sprite];
    // An unchanged texture returns here, so nothing is reported and the drawing side keeps its
    // animation running.
    if (sp.texture == picture.texture) return;
    if (switched) switched->push_back(PropSwitch{sp.texture, picture.texture});
    sp.texture = picture.texture;
    sp.image = picture.name;
}

void race_props_update(LoadedTrack* track, const Race* race, const rider_slots* slots, const bool* hidden,
                       std::vector<PropSwitch>* switched) {
    const TimingGates* g = race->gates;
    if (!g || !g->is_valid) return;
    TrackFlaggers& f = track->flaggers;
    TrackSprites& sprites = track->sprites;
    const double t = race->now * TICK;
    if (f.starter.sprite >= 0 && f.starter.sprite < (int)sprites.list.size()) {
        float at[3];
        starter_place(f.starter, t, at);
        Sprite& sp = sprites.list[f.starter.sprite];
        sp.position[0] = at[0];
        sp.position[2] = at[2];
        // The offset from the starter's place is kept as the sprite's own height. The drawn height
        // adds that offset to the ground under the new x and z, or to 0 without terrain.
        sp.given_height = at[1];
        sp.position[1] = (track->terrain ? terrain_height(track->terrain, at[0], at[2]) : 0) + at[1];
        const int picture = starter_picture(t, f.starter.walk);
        // Pictures are numbered from 1, hence the -1; the number shown is kept in the flaggers'
        // state.
        show(&sprites, f.starter.sprite, f.starter.pictures[picture - 1], switched);
        f.shown[0] = picture;
    }
    if (f.lap_board.sprite >= 0) {
        LapBoardInput in;
        in.leader_steps = race->standings.empty() ? 0 : race->entrant[race->standings[0].slot].timing.steps;
        in.first_lap = (int)g->first_lap.size();
        in.lap = (int)g->normal_lap.size();
        in.target_laps = race->target_laps;
        in.laps = race->laps;
        in.halfway_lap = race->halfway_lap;
        // Summed in long long so the drop tick plus the length cannot overflow int; a race on laps
        // only (race_ticks 0) never times out.
        in.time_out = race->race_ticks > 0 && (long long)race->now >= (long long)race->gate_drop_tick + race->race_ticks;
        const int picture = lap_board_picture(in);
        show(&sprites, f.lap_board.sprite, f.lap_board.pictures[picture - 1], switched);
        f.shown[1] = picture;
    }
    if (f.flaggers.empty()) return;
    const std::vector<bool> down = race_rider_down_gates(race, slots, hidden);
    for (const CourseFlagger& c : f.flaggers)
        show(&sprites, c.sprite, c.pictures[flagger_picture(c, down) - 1], switched);
}
