# The client's digest of the bike shapes is pinned to the generated content.
if(TARGET net_tests AND TARGET content)
    add_dependencies(net_tests content)
endif()

# The race server's own logic, built as the server is: no window, drawing,
# physics or script library.
add_executable(server_tests ${CMAKE_CURRENT_SOURCE_DIR}/net/server_tests.cpp)
target_link_libraries(server_tests PRIVATE rw_server_core GTest::gtest_main)
target_compile_definitions(server_tests PRIVATE RW_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(server_tests content rutwise-server)
gtest_discover_tests(server_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS net ENVIRONMENT "${RW_TEST_ENV}")

# The server links none of the libraries a server has no use for.
add_test(NAME net.server_links_no_window_gl_physics_or_scripts
    COMMAND sh -c "! ldd \"$1\" | grep -E 'libSDL|libGL|libode|libduktape'" -- $<TARGET_FILE:rutwise-server>)
set_tests_properties(net.server_links_no_window_gl_physics_or_scripts PROPERTIES LABELS net)

# Acceptance, on 127.0.0.1 only: the real server and two headless game
# clients racing on the generated compact track.
add_executable(online_race_tests ${CMAKE_CURRENT_SOURCE_DIR}/net/online_race_acceptance.cpp)
target_link_libraries(online_race_tests PRIVATE rw_race rw_test_support rw_content_lib GTest::gtest_main)
target_compile_definitions(online_race_tests PRIVATE
    RW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" RW_BINARY_DIR="${CMAKE_BINARY_DIR}"
    RW_SERVER="$<TARGET_FILE:rutwise-server>")
add_dependencies(online_race_tests content rutwise-server)
gtest_discover_tests(online_race_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS net ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 300)

# The real program under Xvfb with --connect races on a local rutwise-server.
add_test(NAME net.e2e.connect
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/net/connect_e2e.sh
                 $<TARGET_FILE:rutwise> $<TARGET_FILE:rutwise-server> ${CMAKE_BINARY_DIR})
set_tests_properties(net.e2e.connect PROPERTIES
    LABELS "net;e2e" ENVIRONMENT "${RW_TEST_ENV}" TIMEOUT 120)
