// The series screens' actions on the program's own race: "Practice Next
// Event" and "Enter Next Event" of the example series select the event's
// track and reset the race onto it with the series' line-up and length, the
// "Record Demo" setting deciding the recording; only entering marks the event.
#include "app/series_menu.h"

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/race_session.h"
#include "app/settings.h"
#include "render/model.h"
#include "sim/scene.h"
#include "sim/shape.h"
#include "support/data_home.h"
#include "track/track_list.h"

TEST(SeriesMenu, PracticeAndEnterStartTheNextEventOnItsTrack) {
    TestDataHome home{RW_BINARY_DIR};
    home.write_home("example.series_standings", "7 6 5 4 3 2 1 \n");
    TrackList tracks;
    ASSERT_TRUE(track_list_build(&tracks));
    ASSERT_TRUE(track_list_select(&tracks, "backyard"));
    SeriesList list;
    series_list_load(&list, &tracks, false);
    int index = -1;
    for (int i = 0; i < (int)list.series.size(); i++)
        if (list.series[i].file_name == "example.series") index = i;
    ASSERT_GE(index, 0);
    ASSERT_EQ(list.series[index].events_done, 1);

    physics_scene* scene = scene_create(nullptr);
    ASSERT_NE(scene, nullptr);
    AppRace race;
    app_race_init(&race, scene, &tracks, command_line_defaults());
    app_series_attach(&race, &list);
    const int saved_record = settings().record.index;
    settings().record.index = CHOICE_NO;

    ASSERT_TRUE(app_series_start(&race, &tracks, &list, index, false));
    EXPECT_EQ(tracks.tracks[tracks.selected].folder, "rabbithill");
    const Race& r = race.session.race;
    EXPECT_EQ(r.track, "rabbithill");
    EXPECT_FALSE(r.is_practice);
    EXPECT_EQ(r.laps, 1);
    EXPECT_EQ(r.race_ticks, 0);
    EXPECT_EQ(r.local_slot, 18) << "the winner of the first event picks last: gate 18";
    EXPECT_EQ(r.lineup[6], 1020) << "the last-placed picks first";
    EXPECT_EQ(list.entered_series, -1) << "practice enters nothing";
    EXPECT_NE(r.hooks.results_final, nullptr) << "the reset keeps the series hook";
    EXPECT_FALSE(race.record_demo);

    settings().record.index = CHOICE_YES;
    ASSERT_TRUE(app_series_start(&race, &tracks, &list, index, true));
    EXPECT_EQ(list.entered_series, index);
    EXPECT_EQ(list.entered_event, 1);
    EXPECT_TRUE(race.record_demo);
    settings().record.index = saved_record;

    app_race_free(&race);
    scene_destroy(scene);
    delete_unused_models(true);
    shape_cache_free();
}
