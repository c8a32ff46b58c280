// Standings, the end of a race, the official results and what shows them.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "base/data_file.h"
#include "base/text_format.h"
#include "base/ticks.h"
#include "platform/log.h"
#include "race/demo.h"
#include "race/race.h"
#include "race/race_scene.h"
#include "race/robots.h"

// Resets every field to its default first, then sets what a fresh race needs: no target or halfway
// lap yet, leader_last_tick -1 (no leader has crossed the last step), and no local rider.
void race_init(Race* race) {
    *race = Race{};
    race->target_laps = 0;
    race->halfway_lap = 0;
    race->leader_last_tick = -1;
    race->local_slot = NO_LOCAL_RIDER;
}

// Only detaches the race from its scene; nothing else is released here.
void race_free(Race* race) { race_scene_detach(race); }


// E and D, the step counts of the first-lap and normal-lap lists; callers reach them only where
// gates exist.
static int first_lap_steps(const Race* race) { return (int)race->gates->first_lap.size(); }
static int normal_lap_steps(const Race* race) { return (int)race->gates->normal_lap.size(); }

// The last step of the race: the finish line of lap T.
static long long last_step(const Race* race) {
    // Zero-based step of lap T's finish line, e.g. E = 10, D = 8, T = 3 gives 10 + 16 - 1 = 25;
    // the long long keeps D (T - 1) from overflowing int when T is very large.
    return first_lap_steps(race) + (long long)normal_lap_steps(race) * (race->target_laps - 1) - 1;
}

// Ranks more steps first, then the earlier tick at the last step, then the lower slot, so equal
// riders still get a fixed order; it sorts both the live standings and the results.
static bool by_order(const StandingsEntry& a, const StandingsEntry& b) {
    if (a.steps != b.steps) return a.steps > b.steps;
    if (a.tick != b.tick) return a.tick < b.tick;
    return a.slot < b.slot;
}

// Rebuilds the live standings from every present entrant; an entry's tick is the passage of the
// rider's last step, or 0 when the rider has no steps or skipped that one.
static void collect_live(Race* race) {
    race->standings.clear();
    for (int k = 0; k < RIDER_SLOTS; k++) {
        const RaceEntrant& e = race->entrant[k];
        if (!e.is_present) continue;
        const int last = timing_passage(&e.timing, e.timing.steps - 1);
        race->standings.push_back(StandingsEntry{k, e.timing.steps, (double)(last < 0 ? 0 : last), 0, 0});
    }
    std::sort(race->standings.begin(), race->standings.end(), by_order);
}

// The earliest passage of step `step` over every rider; -1 when nobody passed it.
static int earliest_passage(const Race* race, long long step) {
    int best = -1;
    for (const StandingsEntry& s : race->standings) {
        // Steps a rider has not reached give -1, so they never count as the earliest.
        const int t = step < (long long)s.steps ? timing_passage(&race->entrant[s.slot].timing, (int)step) : -1;
        if (t >= 0 && (best < 0 || t < best)) best = t;
    }
    return best;
}

// When the time runs out the race goes on until the leader completes the lap
// under way, then for the configured number of further laps.
static void timed_race_rules(Race* race) {
    // Applies only to a timed race (race_ticks > 0) with a live leader and valid gates.
    if (race->race_ticks <= 0 || race->standings.empty() || !race->gates->is_valid) return;
    const int e = first_lap_steps(race), d = normal_lap_steps(race);
    const int leader_steps = race->standings[0].steps;
    // At half time the halfway lap is the leader's lap under way: with E = 10, D = 8 and the
    // leader at 20 steps, (20 - 10) / 8 + 2 = 3.
    if (race->halfway_lap == RACE_NO_LIMIT && race->now >= race->gate_drop_tick + race->race_ticks / 2)
        race->halfway_lap = leader_steps < e ? 1 : (leader_steps - e) / d + 2;
    const int end = race->gate_drop_tick + race->race_ticks;
    if (race->now < end) return;
    // The search starts at the leader's completed laps, held to 1..max(T, 1).
    int w = timing_laps_completed(race->gates, leader_steps);
    w = std::clamp(w, 1, std::max(race->target_laps, 1));
    // For each lap w, the first rider over its finish line decides: nobody yet means wait; first
    // crossed at or after the end tick means lap w was under way at time-out, so T is lowered to
    // at most laps + w; crossed before it means w ended in time, so T rises to at least laps + w +
    // 1. E.g. laps = 1, lap 2 first done before the end: T ≥ 4; lap 3 first done after it: T =
    // min(T, 4).
    for (; w < RACE_NO_LIMIT; w++) {
        const int passed = earliest_passage(race, e + (long long)d * (w - 1) - 1);
        if (passed < 0) return;
        if (passed >= end) {
            race->target_laps = std::min(race->target_laps, race->laps + w);
            return;
        }
        race->target_laps = std::max(race->target_laps, race->laps + w + 1);
    }
}

// Once the leader has passed the last step, everybody whose last finish
// line came at or after that moment has finished too.
static void finish_after_leader(Race* race) {
    if (race->standings.empty() || !race->gates->is_valid) return;
    const long long last = last_step(race);
    const StandingsEntry& leader = race->standings[0];
    // A leader at `last` steps or fewer has not passed the last step yet.
    if ((long long)leader.steps <= last) return;
    const int c = timing_passage(&race->entrant[leader.slot].timing, (int)last);
    // A leader who skipped the last step (passage -1) finishes nobody here.
    if (c < 0) return;
    race->leader_last_tick = c;
    for (const StandingsEntry& s : race->standings) {
        RiderTiming& t = race->entrant[s.slot].timing;
        if (t.is_finished) continue;
        // Walks back to the rider's most recent finish-line step that has a passage; only that one
        // decides. A rider crossing any finish line at or after the leader's tick c has finished,
        // so a lapped rider ends at their next line, e.g. c = 9000 and a lap-2 crossing at 9100.
        for (int step = t.steps - 1; step >= 0; step--) {
            if (!timing_step_is_finish(race->gates, step)) continue;
            const int tick = timing_passage(&t, step);
            if (tick < 0) continue;
            if (tick >= c) t.is_finished = true;
            break;
        }
    }
}

// Runs the crossing test for one rider at (x, z); the live leader's step count (0 before any
// standings) lets the test finish a rider once the leader has passed the last step.
void race_advance_timing(Race* race, int slot, float x, float z) {
    if (!race->gates || slot < 0 || slot >= RIDER_SLOTS) return;
    const int leader = race->standings.empty() ? 0 : race->standings[0].steps;
    const timing_race_view view = {race->target_laps, leader};
    const timing_advance_result r = timing_advance(race->gates, &race->entrant[slot].timing, x, z, race->now, &view);
    // A counted passage opens the rider's next line section.
    if (r.passed_step >= 0 && race->robots) race_robots_passage(race->robots, race, slot, r.passed_step, race->now);
    // Standings are rebuilt only when the passage completed a lap.
    if (r.is_lap_complete) race_update_standings(race);
}

bool race_is_finished(const Race* race, int slot) {
    return slot >= 0 && slot < RIDER_SLOTS && race->entrant[slot].timing.is_finished;
}

// Whether the official results must wait for this rider: never for a finished one, and offline not
// for a KIND_OTHER rider that the demo or the stale hook reports as stale.
static bool waits_for(const Race* race, int slot) {
    const RaceEntrant& e = race->entrant[slot];
    if (e.timing.is_finished) return false;
    if (!race->is_online && e.kind == KIND_OTHER &&
        (race_demo_is_stale(race, slot) || (race->hooks.is_stale && race->hooks.is_stale(race->hooks.self, slot))))
        return false;
    // Online: nobody waits for a remote rider not heard from for 1 s.
    if (race->is_online && slot != race->local_slot && race->hooks.is_stale &&
        race->hooks.is_stale(race->hooks.self, slot))
        return false;
    return true;
}

// Best lap among laps 2 and on; lap 1, from the gate drop, never counts. Laps without a full pair
// of passages time as 0 and are skipped; a tie keeps the earlier lap. Both outputs are 0 when no
// lap qualifies.
void race_best_lap(const Race* race, int slot, int* lap, int* ticks) {
    *lap = 0;
    *ticks = 0;
    if (!race->gates || slot < 0 || slot >= RIDER_SLOTS) return;
    const RiderTiming& t = race->entrant[slot].timing;
    const int laps = timing_laps_completed(race->gates, t.steps);
    for (int k = 2; k <= laps; k++) {
        const int time = timing_lap_ticks(race->gates, &t, k, race->gate_drop_tick);
        if (time > 0 && (*ticks == 0 || time < *ticks)) {
            *ticks = time;
            *lap = k;
        }
    }
}

// Returns while any rider in the standings is still waited for. Otherwise every row is copied,
// penalised for cutting against a field made of all the standings riders, and re-sorted.
static void official_results(Race* race) {
    for (const StandingsEntry& s : race->standings)
        if (waits_for(race, s.slot)) return;
    std::vector<const RiderTiming*> field;
    for (const StandingsEntry& s : race->standings) field.push_back(&race->entrant[s.slot].timing);
    race->results.clear();
    const int e = first_lap_steps(race), d = normal_lap_steps(race);
    for (const StandingsEntry& s : race->standings) {
        StandingsEntry r = s;
        const RiderTiming& t = race->entrant[s.slot].timing;
        // Without valid gates there is no cutting penalty.
        double p = race->gates->is_valid ? timing_cutting_penalty(race->gates, &t, field.data(), (int)field.size()) : 0;
        r.penalty = p;
        int lap, best;
        race_best_lap(race, s.slot, &lap, &best);
        // A penalty of more than a best lap costs whole laps first.
        while (best > 0 && p > best && r.steps > e && d > 0) {
            r.steps -= d;
            p -= best;
            r.laps_taken++;
        }
        r.penalty = p;
        // The penalty left over is added to the last passage's tick, so it orders riders who have
        // the same step count.
        r.tick += p;
        race->results.push_back(r);
    }
    std::sort(race->results.begin(), race->results.end(), by_order);
    // Results become final only once their leader has finished; until then the next update
    // recomputes them.
    if (race->results.empty() || !race_is_finished(race, race->results[0].slot)) return;
    race_write_results(race);
    race->is_results_final = true;
    if (race->hooks.results_final) race->hooks.results_final(race->hooks.results_self, race);
}

// Order matters: timed rules may change T, which finish_after_leader reads through last_step. Once
// the results are final they are no longer recomputed.
void race_update_standings(Race* race) {
    if (!race->gates) return;
    collect_live(race);
    timed_race_rules(race);
    finish_after_leader(race);
    if (!race->is_results_final) official_results(race);
}

// Seconds behind the row above, with row 0 compared with row 1; a negative gap becomes 0. With
// different step counts both riders are compared at the last step both reached, e.g. 20 and 22
// steps at step 19: 4100 - 3950 = 150 ticks. It is 0 when either rider skipped that step.
double race_gap(const Race* race, const std::vector<StandingsEntry>& rows, int row) {
    if (row < 0 || row >= (int)rows.size() || rows.size() < 2) return 0;
    const StandingsEntry& a = rows[row];
    const StandingsEntry& b = rows[row == 0 ? 1 : row - 1];
    double ticks;
    if (a.steps == b.steps) {
        ticks = a.tick - b.tick;
    } else {
        const int step = std::min(a.steps, b.steps) - 1;
        const int ta = timing_passage(&race->entrant[a.slot].timing, step);
        const int tb = timing_passage(&race->entrant[b.slot].timing, step);
        if (ta < 0 || tb < 0) return 0;
        ticks = ta - tb;
    }
    return ticks > 0 ? ticks * TICK : 0;
}

std::string race_length_text(const Race* race) {
    if (race->race_ticks <= 0) return text_format("%d laps", race->laps);
    // Race time rounded to the nearest whole minute.
    const int minutes = (int)(race->race_ticks * TICK / 60 + 0.5);
    if (race->laps <= 0) return text_format("%d minutes", minutes);
    return text_format("%d minutes + %d laps", minutes, race->laps);
}

// "m:ss.ttt" pieces of t seconds, the thousandths truncated.
static void split_time(double seconds, int* minutes, int* secs, int* thousandths) {
    // E.g. 83.4567 s gives 83456 ms, printed as 1:23.456.
    const long long ms = (long long)(seconds * 1000);
    *minutes = (int)(ms / 60000);
    *secs = (int)(ms / 1000 - 60LL * *minutes);
    *thousandths = (int)(ms % 1000);
}

// A header line, a table of the finished riders in results order, then each one's passage times
// with one line per lap. Total time runs from the gate drop to the penalised tick.
std::string race_results_text(const Race* race, long long date) {
    std::string out = text_format("Time=%.2f|Laps=%d|Track=%s|Date=%lld\r\n", race->race_ticks * TICK, race->laps,
                             race->track.c_str(), date);
    out += text_format("%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap", "Best Time");
    int m, s, t;
    for (const StandingsEntry& r : race->results) {
        if (!race_is_finished(race, r.slot)) continue;
        const RaceEntrant& e = race->entrant[r.slot];
        split_time((r.tick - race->gate_drop_tick) * TICK, &m, &s, &t);
        out += text_format("%4s | %12s | %4d | %3d:%02d.%03d | ", e.number.c_str(), e.bike.c_str(),
                      timing_laps_completed(race->gates, r.steps), m, s, t);
        int lap, best;
        race_best_lap(race, r.slot, &lap, &best);
        split_time(best * TICK, &m, &s, &t);
        out += text_format("%4d | %3d:%02d.%03d\r\n", lap, m, s, t);
    }
    const int e = first_lap_steps(race), d = normal_lap_steps(race);
    for (const StandingsEntry& r : race->results) {
        if (!race_is_finished(race, r.slot)) continue;
        const RiderTiming& timing = race->entrant[r.slot].timing;
        out += "\r\n";
        out += text_format("%d\r\n", timing.steps);
        for (int step = 0; step < timing.steps; step++) {
            const int tick = timing_passage(&timing, step);
            // A skipped step is printed as -1 instead of a time.
            out += tick < 0 ? text_format("%8d", -1) : text_format("%8.3f", (tick - race->gate_drop_tick) * TICK);
            // E.g. E = 10, D = 8: the lines break after steps 9, 17, 25 and after the rider's last
            // step.
            const bool lap_end = step == e - 1 || (step >= e && d > 0 && (step - e + 1) % d == 0);
            out += lap_end || step == timing.steps - 1 ? "\r\n" : " ";
        }
    }
    return out;
}

// Succeeds only when every byte of the text was written.
static bool write_text(DataStream* s, void* self) {
    const std::string* text = (const std::string*)self;
    return data_write(s, text->data(), (int)text->size()) == (int)text->size();
}

bool race_write_results(const Race* race) {
    // The current wall-clock time becomes the Date field.
    std::string text = race_results_text(race, (long long)time(nullptr));
    if (write_data_file_safely("@results.txt", write_text, &text)) return true;
    log("Can't write the race results to results.txt\n");
    return false;
}

// Final results list the penalised rows. Before that, only finished riders are listed, in live
// order. A final screen also gets the winner's total time and one line per rider with a penalty or
// laps taken.
ResultsScreen race_results_screen(const Race* race) {
    ResultsScreen screen;
    screen.title = race->is_results_final ? "Final Results" : "Unofficial Results";
    static const char* const HEADINGS[RESULTS_COLUMNS] = {"Pos.", "No.", "Lap", "Gap", "Best Time", "BLap"};
    for (int c = 0; c < RESULTS_COLUMNS; c++) screen.headings[c] = HEADINGS[c];
    std::vector<StandingsEntry> rows;
    if (race->is_results_final) {
        rows = race->results;
    } else {
        for (const StandingsEntry& s : race->standings)
            if (race_is_finished(race, s.slot)) rows.push_back(s);
    }
    int m, s, t;
    for (int i = 0; i < (int)rows.size(); i++) {
        const StandingsEntry& r = rows[i];
        int lap, best;
        race_best_lap(race, r.slot, &lap, &best);
        split_time(best * TICK, &m, &s, &t);
        screen.rows.push_back({text_format("%d", i + 1), text_format("%3s", race->entrant[r.slot].number.c_str()),
                               text_format("L%d", race->gates ? timing_laps_completed(race->gates, r.steps) : 0),
                               text_format("%7.3f", race_gap(race, rows, i)), text_format("%d:%02d.%03d", m, s, t),
                               text_format("(%d)", lap)});
        screen.row_slots.push_back(r.slot);
    }
    if (!race->is_results_final || rows.empty()) return screen;
    split_time((rows[0].tick - race->gate_drop_tick) * TICK, &m, &s, &t);
    screen.total = text_format("Total Race Time: %d:%02d.%03d", m, s, t);
    for (const StandingsEntry& r : rows) {
        if (!(r.penalty > 0) && r.laps_taken == 0) continue;
        std::string line = text_format("%3s penalized ", race->entrant[r.slot].number.c_str());
        if (r.laps_taken > 0) line += text_format("%d %s ", r.laps_taken, r.laps_taken == 1 ? "lap" : "laps");
        // This is the remainder after whole laps were taken, not the full penalty.
        line += text_format("%.2f seconds for cutting track", r.penalty * TICK);
        screen.penalties.push_back(line);
    }
    return screen;
}
