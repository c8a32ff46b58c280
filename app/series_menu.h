// What the points-series screens do, below their drawing: the series list
// and standings table as rows of text (race/series.h), and the two actions
// that start the next event on its track. Owned by start-up with the series
// list it is given. Main thread only.
#pragma once
#include "race/series.h"

struct AppRace;
struct TrackList;

// Records the entered event whenever the race's official results become final.
void app_series_attach(AppRace* a, SeriesList* list);
// "Enter Next Event" (`enter`) or "Practice Next Event" of series `index`:
// selects the event's track and resets the race onto it with the event's
// line-up, length and skill, recording a demo per the "Record Demo" setting.
// False when every event is done or the track cannot be loaded.
bool app_series_start(AppRace* a, TrackList* tracks, SeriesList* list, int index, bool enter);
