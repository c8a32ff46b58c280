/*
 * Connects the points series to the race: attach installs a final-results hook that records each
 * race into the list, and start selects the next event's track and resets the race onto it.
 */
#include "app/series_menu.h"

#include "app/race_session.h"
#include "app/settings.h"
#include "track/track_list.h"

static void record_series(void* self, const Race* race) { series_record((SeriesList*)self, race); }

void app_series_attach(AppRace* a, SeriesList* list) {
    a->session.race.hooks.results_final = record_series;
    a->session.race.hooks.results_self = list;
}

bool app_series_start(AppRace* a, TrackList* tracks, SeriesList* list, int index, bool enter) {
    SeriesStart start;
    if (!series_next_event(list, index, enter, &start)) return false;
    // An index outside the track list leaves the current selection untouched.
    if (start.track < 0 || start.track >= (int)tracks->tracks.size()) return false;
    tracks->selected = start.track;
    a->record_demo = settings().record.index == CHOICE_YES;
    return app_race_reset(a, start.lineup, start.race_ticks, start.laps, start.robot_skill);
}
