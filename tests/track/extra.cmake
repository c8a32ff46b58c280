# The level-of-detail tests draw the generated rabbithill.
if(TARGET track_tests AND TARGET content)
    add_dependencies(track_tests content)
endif()

# The track editor in the real program: hills raised, ground painted, saves
# and undos compared file by file.
add_test(NAME track.e2e.editor
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/track/editor_e2e.sh $<TARGET_FILE:rutwise> ${CMAKE_BINARY_DIR})
set_tests_properties(track.e2e.editor PROPERTIES
    LABELS "track;e2e" ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 120 RESOURCE_LOCK key_presses)
