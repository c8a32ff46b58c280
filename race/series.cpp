// Points series: files, round ranks, line-ups, recording and the screens' text.
#include "race/series.h"

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "base/data_file.h"
#include "base/data_index.h"
#include "base/text_format.h"
#include "base/ticks.h"
#include "platform/log.h"
#include "race/race.h"
#include "track/track_list.h"

// Closing a round sets every rider's running score to this same value, so the next round's moto
// points start from an equal base: the comparisons only look at differences, never at the value
// itself.
static constexpr long long SCORE_TAKEN = -1000000;  // a ranked rider's score
// The limit is checked before each 4096-byte read, so the last chunk may carry the text up to 4096
// bytes past it.
static constexpr int MAX_FILE_BYTES = 4 << 20;     // a longer series file is not read past this


// ---- fields ---------------------------------------------------------------------

struct Fields {
    // The whole text being parsed; `at` is the cursor that every next_ function advances.
    std::string text;
    size_t at;
};

// The same six characters that isspace accepts in the C locale, tested without depending on the
// locale or on the sign of char.
static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

static void skip_space(Fields* f) {
    const char* t = f->text.data();
    const size_t n = f->text.size();
    size_t at = f->at;
    while (at < n && is_space(t[at])) at++;
    f->at = at;
}

// A whitespace-separated word of at most 1023 characters.
static bool next_word(Fields* f, std::string* out) {
    // Fails at the end of the text or on a word longer than SERIES_TEXT_MAX; the cursor is then
    // already past the word, but every caller abandons the whole read on false.
    skip_space(f);
    const size_t start = f->at;
    while (f->at < f->text.size() && !is_space(f->text[f->at])) f->at++;
    if (f->at == start || f->at - start > SERIES_TEXT_MAX) return false;
    *out = f->text.substr(start, f->at - start);
    return true;
}

// A double-quoted string (quotes removed), else a word.
static bool next_text(Fields* f, std::string* out) {
    skip_space(f);
    if (f->at >= f->text.size() || f->text[f->at] != '"') return next_word(f, out);
    // Nothing escapes a quote, so a quoted field cannot contain '"'. Spaces and line breaks inside
    // the quotes are kept.
    const size_t close = f->text.find('"', f->at + 1);
    // The content length is close - at - 1: for `"Ab"` with the quote at 0, close is 3 and the
    // length is 2.
    if (close == std::string::npos || close - f->at - 1 > SERIES_TEXT_MAX) return false;
    *out = f->text.substr(f->at + 1, close - f->at - 1);
    f->at = close + 1;
    return true;
}

// A "%d" field: a whole word that is a decimal integer within int.
static bool next_int(Fields* f, int* out) {
    skip_space(f);
    const char* at = f->text.data() + f->at;
    const char* const end = f->text.data() + f->text.size();
    // The sign is consumed before the digits, so "-" or "+" alone fails below for having no
    // digits.
    const bool is_negative = at < end && *at == '-';
    if (at < end && (*at == '-' || *at == '+')) at++;
    const char* const digits = at;
    long long v = 0;
    // Subtracting '0' in unsigned wraps every character below '0' to a large value, so only
    // '0'..'9' pass.
    for (; at < end && (unsigned)(*at - '0') <= 9; at++) {
        v = v * 10 + (*at - '0');
        // Capping at INT_MAX + 1 keeps v from overflowing and still admits "-2147483648"; the
        // positive "2147483648" is rejected after the sign is applied.
        if (v > (long long)INT_MAX + 1) return false;
    }
    // The number must be the whole word: "12a" fails. On failure the cursor stays at the start of
    // the field.
    if (at == digits || (at < end && !is_space(*at))) return false;
    if (is_negative) v = -v;
    if (v > INT_MAX) return false;
    f->at = (size_t)(at - f->text.data());
    *out = (int)v;
    return true;
}

static std::string read_all(DataStream* s) {
    std::string text;
    char buffer[4096];
    int n;
    // data_read returns 0 or less at the end or on failure, which stops the loop.
    while ((int)text.size() < MAX_FILE_BYTES && (n = data_read(s, buffer, sizeof buffer)) > 0) {
        text.append(buffer, n);
        if (n < (int)sizeof buffer) break;  // a short read is the end (or an error)
    }
    return text;
}

// ---- files ----------------------------------------------------------------------

static int skill_of(const std::string& word) {
    // Any other word, "Expert" or a misspelling alike, gives skill 2.
    if (word == "Novice") return 0;
    if (word == "Amateur") return 1;
    return 2;
}

// The fields come in this order: the title, the rider count N, the skill word and N numbers; then
// the event count, and for each event its title, track folder, minutes, laps, 40 moto points and
// 40 round points.
bool series_read(PointsSeries* out, DataStream* s, const char* file_name, const TrackList* tracks, bool verbose) {
    *out = PointsSeries{};
    out->file_name = file_name;
    // For "spring.series" this gives "@spring.series_standings".
    out->standings_name = std::string("@") + file_name + "_standings";
    Fields f{read_all(s), 0};
    if (!next_text(&f, &out->title)) return false;
    if (verbose) log("series %s (%s)\n", file_name, out->title.c_str());
    std::string skill;
    if (!next_int(&f, &out->rider_count) || !next_word(&f, &skill)) return false;
    if (out->rider_count < 0 || out->rider_count > SERIES_MAX_RIDERS) return false;
    out->skill = skill_of(skill);
    for (int i = 0; i < out->rider_count; i++) {
        int number;
        if (!next_int(&f, &number)) return false;
        out->numbers.push_back(number);
    }
    int events;
    if (!next_int(&f, &events) || events < 0 || events > SERIES_MAX_EVENTS) return false;
    // One more than N, because the player is rider N in every per-rider vector.
    const int riders = out->rider_count + 1;
    for (int k = 0; k < events; k++) {
        SeriesEvent e{};
        if (!next_text(&f, &e.title) || !next_text(&f, &e.track_folder)) return false;
        // With no track list every event gets -1, so a series with any events then fails.
        e.track = tracks ? track_list_find(tracks, e.track_folder.c_str()) : -1;
        if (verbose) log("  event %s (%s)\n", e.track_folder.c_str(), e.title.c_str());
        if (e.track < 0) return false;  // not installed: the series is not offered
        if (!next_int(&f, &e.minutes) || !next_int(&f, &e.laps)) return false;
        for (int& v : e.moto_points)
            if (!next_int(&f, &v)) return false;
        for (int& v : e.round_points)
            if (!next_int(&f, &v)) return false;
        // Every rider starts unplaced (position N) until standings are read or recorded.
        e.positions.assign(riders, out->rider_count);
        e.round_ranks.assign(riders, 0);
        out->events.push_back(std::move(e));
    }
    return true;
}

void series_read_standings(PointsSeries* p, DataStream* s) {
    const int n = p->rider_count;
    p->events_done = 0;
    // A null stream reads as empty text, which leaves no events done.
    const std::string text = s ? read_all(s) : std::string();
    size_t start = 0;
    // Each line is one done event; reading stops once every event has results.
    while (start < text.size() && p->events_done < (int)p->events.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        Fields f{text.substr(start, end - start), 0};
        start = end + 1;
        std::vector<int> positions;
        for (int i = 0; i <= n; i++) {
            int v;
            // The file is one-based; a value outside 1..N + 1 stops the line short, and the check
            // below then ends all reading.
            if (!next_int(&f, &v) || v < 1 || v > n + 1) break;
            positions.push_back(v - 1);
        }
        // A bad line ends the reading, so valid lines after it are ignored too.
        if ((int)positions.size() != n + 1) break;
        p->events[p->events_done++].positions = positions;
    }
    // Ranks are rebuilt from the positions just read, because they are not stored in the file.
    series_compute_ranks(p);
}

std::string series_standings_text(const PointsSeries* p) {
    std::string out;
    for (int k = 0; k < p->events_done; k++) {
        // Written one-based, in the same layout that series_read_standings reads back.
        for (int position : p->events[k].positions) out += text_format("%d ", position + 1);
        out += "\n";
    }
    return out;
}

static bool write_text(DataStream* s, void* self) {
    const std::string* text = (const std::string*)self;
    // True only when every byte was written.
    return data_write(s, text->data(), (int)text->size()) == (int)text->size();
}

bool series_write_standings(const PointsSeries* p) {
    std::string text = series_standings_text(p);
    if (write_data_file_safely(p->standings_name.c_str(), write_text, &text)) return true;
    log("Can't write '%s'\n", p->standings_name.c_str());
    return false;
}

static bool ends_with(const char* name, const char* suffix) {
    const size_t n = strlen(name), m = strlen(suffix);
    return n >= m && strcmp(name + n - m, suffix) == 0;
}

void series_list_load(SeriesList* list, const TrackList* tracks, bool verbose) {
    // Freeing first also clears the entered-event mark, since the series indices it refers to
    // change.
    series_list_free(list);
    for (const char* const* name = file_list(); name && *name; name++) {
        if (!ends_with(*name, ".series")) continue;
        DataStream* s = open_listed_data_file(*name);
        if (!s) continue;
        PointsSeries p;
        const bool ok = series_read(&p, s, *name, tracks, verbose);
        close_data_file(s);
        // A file that fails to parse is left out of the list, so series indices count only the
        // readable files.
        if (!ok) continue;
        DataStream* standings = open_data_file(p.standings_name.c_str(), "rb");
        series_read_standings(&p, standings);  // no file: no events done
        close_data_file(standings);
        list->series.push_back(std::move(p));
    }
}

void series_list_free(SeriesList* list) {
    list->series = std::vector<PointsSeries>();
    list->entered_series = -1;
    list->entered_event = -1;
}

// ---- points ---------------------------------------------------------------------

static int table_value(const int table[SERIES_POINTS], int index) {
    // An index outside 0..39 earns 0 points, for example an unplaced rider's position N when N is
    // 40 or more.
    return index >= 0 && index < SERIES_POINTS ? table[index] : 0;
}

void series_compute_ranks(PointsSeries* p) {
    const int riders = p->rider_count + 1;
    std::vector<long long> score(riders, 0);
    // Moto points build up over every done event; an event with round_points[0] == 0 only adds to
    // them.
    for (int k = 0; k < p->events_done && k < (int)p->events.size(); k++) {
        SeriesEvent& e = p->events[k];
        for (int i = 0; i < riders; i++) score[i] += table_value(e.moto_points, e.positions[i]);
        if (e.round_points[0] == 0) continue;
        // Picking the highest score again and again, equal scores to the
        // better position here and then the lower index, is this sort.
        std::vector<int> order(riders);
        for (int i = 0; i < riders; i++) order[i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            // Example: two riders on 25 each, placed 3rd and 1st in this event: the one placed 1st
            // gets the lower round rank.
            if (score[a] != score[b]) return score[a] > score[b];
            if (e.positions[a] != e.positions[b]) return e.positions[a] < e.positions[b];
            return a < b;
        });
        for (int rank = 0; rank < riders; rank++) {
            e.round_ranks[order[rank]] = rank;
            // After the ranking, every rider is set to the same base for the next round.
            score[order[rank]] = SCORE_TAKEN;
        }
    }
}

// The events keep their old positions, but every reader stops at events_done, so those positions
// no longer count.
void series_reset_points(PointsSeries* p) { p->events_done = 0; }

// ---- events ---------------------------------------------------------------------

// The order in which riders pick gates for a later event.
static int pick_gate(int riders, int k) {
    // The k-th pick takes WIDE[k]: the first rider to pick, the worst of the last event, gets gate
    // 10.
    static const int WIDE[40] = {10, 9,  11, 8,  12, 7,  13, 6,  14, 5,  15, 4,  16, 3,  17, 2,  18, 1,  19, 0,
                                 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
    // With 5 riders the gates are 6, 8, 10, 12 and 14.
    if (riders <= 15) return 6 + 2 * k;  // every second gate from 6
    return k < 40 ? WIDE[k] : k;         // past the table: the gates after it in order
}

void series_next_lineup(const PointsSeries* p, int lineup[RIDER_SLOTS]) {
    for (int k = 0; k < RIDER_SLOTS; k++) lineup[k] = LINEUP_EMPTY;
    const int n = p->rider_count;
    // A number no plate can carry (negative, or so large that the code would
    // overflow) rides as an unnumbered robot, whose result is not recorded.
    const auto code = [&](int rider) {
        // Index N is always the player.
        if (rider == n) return (int)LINEUP_HUMAN;
        const int number = p->numbers[rider];
        // A valid number is encoded as LINEUP_NUMBERED + number, which series_record later
        // compares against the race's line-up.
        return number >= 0 && number <= SERIES_MAX_NUMBER ? LINEUP_NUMBERED + number : (int)LINEUP_ROBOT;
    };
    if (p->events_done == 0) {
        // The first event uses file order: robot i on gate i and the player on gate N.
        for (int i = 0; i <= n; i++) lineup[i] = code(i);
        return;
    }
    const std::vector<int>& last = p->events[p->events_done - 1].positions;
    int taken = 0;
    // Worst first: unplaced riders (position N) pick first, then positions N - 1 down to 0; equal
    // positions pick in index order. Example with N = 2 and last positions robot0 1, robot1 2,
    // player 0: robot1 takes gate 6, robot0 gate 8 and the player gate 10.
    for (int position = n; position >= 0; position--)
        for (int i = 0; i <= n; i++)
            if (std::min(last[i], n) == position) lineup[pick_gate(n + 1, taken++)] = code(i);
}

bool series_next_event(SeriesList* list, int index, bool enter, SeriesStart* start) {
    if (index < 0 || index >= (int)list->series.size()) return false;
    const PointsSeries& p = list->series[index];
    if (p.events_done >= (int)p.events.size()) return false;
    const SeriesEvent& e = p.events[p.events_done];
    series_next_lineup(&p, start->lineup);
    start->track = e.track;
    // The minutes are clamped to 0..1440 and multiplied in long long; 20 minutes gives 1200 ·
    // TICKS_PER_SECOND ticks.
    const long long ticks = 60LL * TICKS_PER_SECOND * std::clamp(e.minutes, 0, 24 * 60);
    start->race_ticks = (int)ticks;
    start->laps = std::clamp(e.laps, 0, 1000);
    start->robot_skill = p.skill;
    // Entering again keeps the mark, unless the series has moved on from the
    // marked event (its points were reset): then nothing would ever match it.
    if (enter && (list->entered_series != index || list->entered_event != p.events_done)) {
        list->entered_series = index;
        list->entered_event = p.events_done;
    }
    // Practising clears the mark only when it belongs to this series; a mark on another series
    // stays.
    if (!enter && list->entered_series == index) list->entered_series = list->entered_event = -1;
    return true;
}

void series_record(SeriesList* list, const Race* race) {
    if (!list || list->entered_series < 0 || list->entered_series >= (int)list->series.size()) return;
    // Only the final results of a race that is not practice count.
    if (!race->is_results_final || race->is_practice) return;
    PointsSeries& p = list->series[list->entered_series];
    // A mark left from before a points reset, or for an event already recorded, no longer matches
    // events_done.
    if (p.events_done != list->entered_event || p.events_done >= (int)p.events.size()) return;
    SeriesEvent& e = p.events[p.events_done];
    // Another race than the entered event (New Race, another series' event) is not recorded.
    int lineup[RIDER_SLOTS];
    series_next_lineup(&p, lineup);
    // The line-up that this event would start with is rebuilt; a different track folder or any
    // different gate code means the race was not this event.
    if (race->track != e.track_folder || memcmp(lineup, race->lineup, sizeof lineup) != 0) return;
    const int n = p.rider_count;
    // Every rider starts unplaced, so riders who are skipped below keep position N.
    e.positions.assign(n + 1, n);
    int next = 0;
    // `next` hands out 0-based positions in the order of race->results, and only to riders who are
    // placed.
    for (const StandingsEntry& r : race->results) {
        const RaceEntrant& who = race->entrant[r.slot];
        if (r.slot == race->local_slot) {
            // The player is placed only when finished with no penalty and laps_taken of 0;
            // otherwise the player stays at position N.
            if (race_is_finished(race, r.slot) && r.penalty <= 0 && r.laps_taken == 0) e.positions[n] = next++;
            continue;
        }
        if (who.kind != KIND_ROBOT) continue;
        for (int i = 0; i < n; i++) {
            // Robots are matched by the decimal text of their number. Only riders still unplaced
            // can match, so robots sharing a number fill successive entries.
            if (e.positions[i] != n || std::to_string(p.numbers[i]) != who.number) continue;
            e.positions[i] = next++;
            break;
        }
    }
    // The event counts as done, the ranks are rebuilt, and the mark is cleared so the same race
    // cannot be recorded twice.
    p.events_done++;
    series_compute_ranks(&p);
    list->entered_series = list->entered_event = -1;
    (void)series_write_standings(&p);
}

// ---- what the screens show ------------------------------------------------------

std::vector<std::string> series_list_page(const SeriesList* list, int page, int* pages) {
    const int count = (int)list->series.size();
    *pages = std::max(1, (count + SERIES_LIST_PAGE - 1) / SERIES_LIST_PAGE);
    page = std::clamp(page, 0, *pages - 1);
    std::vector<std::string> titles;
    for (int i = page * SERIES_LIST_PAGE; i < count && i < (page + 1) * SERIES_LIST_PAGE; i++)
        titles.push_back(list->series[i].title);
    return titles;
}

// Done events first..last; the round is closed when `last` has nonzero round_points[0].
struct Round {
    int first, last;  // done events
    bool is_closed;
};

// Example: 5 done events where only events 1 and 3 close rounds give the closed rounds 0–1 and 2–3
// and the open round 4–4.
static std::vector<Round> rounds_of(const PointsSeries* p) {
    std::vector<Round> rounds;
    int first = 0;
    for (int k = 0; k < p->events_done; k++) {
        if (p->events[k].round_points[0] == 0) continue;
        rounds.push_back(Round{first, k, true});
        first = k + 1;
    }
    if (first < p->events_done) rounds.push_back(Round{first, p->events_done - 1, false});
    return rounds;
}

SeriesTable series_table(const PointsSeries* p, int page) {
    SeriesTable t;
    const bool is_over = p->events_done >= (int)p->events.size();
    t.title = is_over ? text_format("%.900s Final Standings", p->title.c_str())
                      : text_format("Next Event: %.900s", p->events[p->events_done].title.c_str());
    const std::vector<Round> rounds = rounds_of(p);
    t.pages = std::max(1, ((int)rounds.size() + SERIES_TABLE_ROUNDS - 1) / SERIES_TABLE_ROUNDS);
    page = std::clamp(page, 0, t.pages - 1);
    const int riders = p->rider_count + 1;
    std::vector<long long> total(riders, 0);
    int latest = -1;  // the latest closed round's event
    for (const Round& r : rounds) {
        if (!r.is_closed) continue;
        latest = r.last;
        const SeriesEvent& e = p->events[r.last];
        // Totals come only from closed rounds, through each closing event's round ranks.
        for (int i = 0; i < riders; i++) total[i] += table_value(e.round_points, e.round_ranks[i]);
    }
    std::vector<int> order(riders);
    for (int i = 0; i < riders; i++) order[i] = i;
    // Equal totals are ordered by rank in the latest closed round. With no closed round, the
    // stable sort keeps index order, so the player comes last.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (total[a] != total[b]) return total[a] > total[b];
        return latest >= 0 && p->events[latest].round_ranks[a] < p->events[latest].round_ranks[b];
    });
    t.headings = {"No.", "Total"};
    const int from = page * SERIES_TABLE_ROUNDS;
    const int to = std::min((int)rounds.size(), from + SERIES_TABLE_ROUNDS);
    for (int r = from; r < to; r++) t.headings.push_back(text_format("Rd %d", r + 1));
    for (int row = 0; row < riders; row++) {
        const int i = order[row];
        // The player's row shows SERIES_PLAYER_NUMBER in place of a plate number.
        std::vector<std::string> cells = {text_format("%d", i == p->rider_count ? (int)SERIES_PLAYER_NUMBER : p->numbers[i]),
                                          text_format("%lld", total[i])};
        for (int r = from; r < to; r++) {
            std::string motos;
            for (int k = rounds[r].first; k <= rounds[r].last; k++)
                motos += text_format(k == rounds[r].first ? "%d" : "-%d", p->events[k].positions[i] + 1);
            const SeriesEvent& closing = p->events[rounds[r].last];
            // A closed round shows its points, for example "20 (3-1)". An open round shows "-
            // (3-1-)", where the trailing dash marks that the round goes on.
            cells.push_back(rounds[r].is_closed
                                ? text_format("%d (%s)", table_value(closing.round_points, closing.round_ranks[i]), motos.c_str())
                                : "- (" + motos + "-)");
        }
        t.rows.push_back(std::move(cells));
        t.is_shaded.push_back(row % 2 == 1);
    }
    return t;
}
