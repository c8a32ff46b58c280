# End-to-end runs of the real program: start-up, close and shutdown; the
# missing-data message; command-line errors; no window; no tracks; --open-home.
foreach(mode run no-data bad-option no-window no-tracks open-home)
    add_test(NAME app.e2e.startup.${mode}
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/startup_e2e.sh ${mode}
                $<TARGET_FILE:rutwise> $<TARGET_FILE:rw_saf>)
    set_tests_properties(app.e2e.startup.${mode} PROPERTIES
        LABELS "app;e2e" ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 60)
endforeach()

# The real program on the title screen: settings read at start, a screenshot
# through a real key press, clean shutdown with the settings written.
add_test(NAME app.e2e.frame_loop.title_screen
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/app/frame_loop_e2e.sh
                 $<TARGET_FILE:rutwise> $<TARGET_FILE:rw_saf>)
# Runs that type keys into their window take turns: two windows on the one
# X server would take each other's focus and keys.
set_tests_properties(app.e2e.frame_loop.title_screen PROPERTIES
    LABELS "app;e2e" ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 60 RESOURCE_LOCK key_presses)

# The race by keys runs on the generated compact track.
if(TARGET app_tests AND TARGET content)
    add_dependencies(app_tests content)
endif()

# The real program on the generated content: the start-up race reset with
# its loading steps in the log, riding keys, clean shutdown.
add_test(NAME app.e2e.race_start
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/app/race_start_e2e.sh $<TARGET_FILE:rutwise> ${CMAKE_BINARY_DIR})
set_tests_properties(app.e2e.race_start PROPERTIES
    LABELS "app;e2e" ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 90 RESOURCE_LOCK key_presses)

# Rabbithill from a track camera, with and without its billboards.
add_test(NAME app.e2e.track_camera
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/app/track_camera_e2e.sh $<TARGET_FILE:rutwise> ${CMAKE_BINARY_DIR})
set_tests_properties(app.e2e.track_camera PROPERTIES
    LABELS "app;e2e" ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 120 RESOURCE_LOCK key_presses)

# Rabbithill from the free camera, before and after flying it in.
add_test(NAME app.e2e.free_camera
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/app/free_camera_e2e.sh $<TARGET_FILE:rutwise> ${CMAKE_BINARY_DIR})
set_tests_properties(app.e2e.free_camera PROPERTIES
    LABELS "app;e2e" ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 90 RESOURCE_LOCK key_presses)

# The real program playing a cut demo named on the command line on its track.
add_test(NAME app.e2e.demo_playback
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/app/demo_e2e.sh $<TARGET_FILE:rutwise> ${CMAKE_BINARY_DIR})
set_tests_properties(app.e2e.demo_playback PROPERTIES
    LABELS "app;e2e" ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 90 RESOURCE_LOCK key_presses)
# The real program recording its mix with --record-audio while riding, and
# running without any audio device under --nosound.
foreach(mode record nosound)
    add_test(NAME app.e2e.audio.${mode}
             COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/app/record_audio_e2e.sh $<TARGET_FILE:rutwise> ${CMAKE_BINARY_DIR} ${mode})
    set_tests_properties(app.e2e.audio.${mode} PROPERTIES
        LABELS "app;e2e" ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 90 RESOURCE_LOCK key_presses)
endforeach()
# The real program loading rabbithill with the ground's options: the build
# method's log line and the ground's loading steps, for two methods. It types
# no key, but its window would take the focus of the runs that do.
add_test(NAME app.e2e.ground_load
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/app/ground_load_e2e.sh $<TARGET_FILE:rutwise> ${CMAKE_BINARY_DIR})
set_tests_properties(app.e2e.ground_load PROPERTIES
    LABELS "app;e2e" ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 90 RESOURCE_LOCK key_presses)
# Counts white pixels in a rectangle of a PNG, for the screenshot checks.
add_executable(png_probe ${CMAKE_CURRENT_SOURCE_DIR}/app/png_probe.cpp)
target_link_libraries(png_probe PRIVATE rw_base)

# The game played from its own screens: New Race through the menus, the
# HUD, the console's commands and the files they write.
add_test(NAME app.e2e.menus
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/app/menus_e2e.sh $<TARGET_FILE:rutwise> ${CMAKE_BINARY_DIR}
                 $<TARGET_FILE:png_probe>)
set_tests_properties(app.e2e.menus PROPERTIES
    LABELS "app;e2e" ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 180 RESOURCE_LOCK key_presses)

# The real program lists the example points series at start-up (--debug logs
# it); from the menus, Practice Next Event starts its second event on its
# track, and the standings file stays as it was.
add_test(NAME app.e2e.series_list
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/app/series_e2e.sh $<TARGET_FILE:rutwise> ${CMAKE_BINARY_DIR})
set_tests_properties(app.e2e.series_list PROPERTIES
    LABELS "app;e2e" ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 120 RESOURCE_LOCK key_presses)

# The riding view on rabbithill after the reset, and the throttle moving the rider.
add_test(NAME app.e2e.riding_view
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/app/riding_view_e2e.sh $<TARGET_FILE:rutwise> ${CMAKE_BINARY_DIR})
# The gate drops 13 to 15 s into the race: slow (sanitized) builds get room.
set_tests_properties(app.e2e.riding_view PROPERTIES
    LABELS "app;e2e" ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 150 RESOURCE_LOCK key_presses)

# --warp: two robots race two laps of rabbithill at 100 ticks a frame and the
# race restarts once the leader has done them (through bench/warp/run.sh).
add_test(NAME app.e2e.warp
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/app/warp_e2e.sh $<TARGET_FILE:rutwise> ${CMAKE_BINARY_DIR})
set_tests_properties(app.e2e.warp PROPERTIES
    LABELS "app;e2e" ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 240 RESOURCE_LOCK key_presses)
