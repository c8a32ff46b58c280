# The scripted races run on the generated backyard.
if(TARGET script_tests AND TARGET content)
    add_dependencies(script_tests content)
endif()

# The real program on backyard runs the track's script without an error.
add_test(NAME script.e2e.backyard
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/script/track_script_e2e.sh $<TARGET_FILE:rutwise> ${CMAKE_BINARY_DIR})
set_tests_properties(script.e2e.backyard PROPERTIES
    LABELS "script;e2e" ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 90 RESOURCE_LOCK key_presses)
