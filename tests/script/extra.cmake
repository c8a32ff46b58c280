# The scripted races run on the generated backyard.
if(TARGET script_tests AND TARGET content)
    add_dependencies(script_tests content)
endif()
