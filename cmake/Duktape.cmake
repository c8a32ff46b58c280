# The script engine is built from Debian's duktape-dev source, not linked
# from its shared library: that build has no execution timeout. The three
# files are copied into the build tree at configure time (a duk_config.h
# beside duktape.c wins over any include path) and the copies patched:
#  - the interrupt counter and our own timeout check (rw_script_exec_timeout,
#    script/script_host.cpp) are switched on,
#  - the check runs every 256 instructions instead of every 256k,
#  - a regular expression gives up after 5e6 steps instead of 1e9 (14 s).
# Any text that is not where it is expected stops the configure step.
set(RW_DUKTAPE_SOURCE_DIR /usr/share/duktape CACHE PATH "Folder holding duktape.c, duktape.h and duk_config.h")
set(RW_DUKTAPE_DIR ${CMAKE_BINARY_DIR}/duktape)
file(MAKE_DIRECTORY ${RW_DUKTAPE_DIR})

function(rw_duktape_patch file)
    set(path ${RW_DUKTAPE_SOURCE_DIR}/${file})
    if(NOT EXISTS ${path})
        message(FATAL_ERROR "${path} is missing: install Debian's duktape-dev (scripts/install-deps).")
    endif()
    file(READ ${path} text)
    math(EXPR last "${ARGC} - 1")
    if(last GREATER 0)
        foreach(i RANGE 1 ${last} 2)
            math(EXPR j "${i} + 1")
            set(from "${ARGV${i}}")
            set(to "${ARGV${j}}")
            string(FIND "${text}" "${from}" at)
            if(at EQUAL -1)
                message(FATAL_ERROR "${path}: \"${from}\" not found; the script engine cannot be patched.")
            endif()
            string(REPLACE "${from}" "${to}" text "${text}")
        endforeach()
    endif()
    # Written only when it changed, so a new configure does not rebuild it.
    file(WRITE ${RW_DUKTAPE_DIR}/${file}.new "${text}")
    configure_file(${RW_DUKTAPE_DIR}/${file}.new ${RW_DUKTAPE_DIR}/${file} COPYONLY)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
endfunction()

rw_duktape_patch(duktape.h)
rw_duktape_patch(duk_config.h
    "/* __OVERRIDE_DEFINES__ */"
    "/* __OVERRIDE_DEFINES__ */
#define DUK_USE_INTERRUPT_COUNTER
#if defined(__cplusplus)
extern \"C\" int rw_script_exec_timeout(void *udata);
#else
extern int rw_script_exec_timeout(void *udata);
#endif
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) rw_script_exec_timeout((udata))")
rw_duktape_patch(duktape.c
    "#define DUK_HTHREAD_INTCTR_DEFAULT (256L * 1024L)"
    "#define DUK_HTHREAD_INTCTR_DEFAULT 256L"
    "#define DUK_RE_EXECUTE_STEPS_LIMIT 1000000000L /* 1e9 */"
    "#define DUK_RE_EXECUTE_STEPS_LIMIT 5000000L /* 5e6 */")

# The header is the truth about the series (Debian's pkg-config file reports
# a stale version).
file(READ ${RW_DUKTAPE_DIR}/duktape.h _rw_duk_h)
string(REGEX MATCH "#define DUK_VERSION +([0-9]+)L" _rw_duk_version "${_rw_duk_h}")
if(NOT CMAKE_MATCH_1 OR CMAKE_MATCH_1 LESS 20000 OR NOT CMAKE_MATCH_1 LESS 30000)
    message(FATAL_ERROR "Duktape 2.x is required (DUK_VERSION in duktape.h).")
endif()
unset(_rw_duk_h)

add_library(rw_duktape STATIC ${RW_DUKTAPE_DIR}/duktape.c)
set_target_properties(rw_duktape PROPERTIES LINKER_LANGUAGE C)
target_include_directories(rw_duktape SYSTEM PUBLIC ${RW_DUKTAPE_DIR})
# Third-party C: its warnings are not ours to fix.
target_compile_options(rw_duktape PRIVATE -w)
target_link_libraries(rw_duktape PUBLIC m)
if(RW_SANITIZE)
    # AddressSanitizer checks the engine's memory like ours; its own
    # arithmetic tricks are left out of UndefinedBehaviorSanitizer.
    target_compile_options(rw_duktape PRIVATE -fno-sanitize=undefined -fno-sanitize=float-cast-overflow)
endif()
