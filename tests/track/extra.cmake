# The level-of-detail tests draw the generated rabbithill.
if(TARGET track_tests AND TARGET content)
    add_dependencies(track_tests content)
endif()
