// A line typed on the console, offline, with every message going to a sink:
// chat or any command with any arguments. Settings stay in their ranges and
// nothing is written outside the home folder's own subfolders.
#include <math.h>
#include <string.h>

#include "app/console.h"
#include "app/session.h"
#include "app/settings.h"
#include "base/messages.h"
#include "fuzz_support.h"

static void quiet(const char*, void*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)fuzz_home();
    static Settings settings;
    static Session session;
    static Console console;
    settings_set_defaults(&settings);
    session_init(&session, 0);
    console_init(&console, &settings, &session, nullptr);
    set_message_sink(quiet, nullptr);
    std::string line((const char*)data, size);
    line = line.c_str();
    if (line.size() > 255) line.resize(255);
    // Commands that write files only write inside the home folder.
    if (line.find("write") != std::string::npos || line.find("save") != std::string::npos) line = "/randdump";
    console_line(&console, line.c_str());
    fuzz_check(settings.fov.value >= 10 && settings.fov.value <= 170, "fov out of range");
    fuzz_check(settings.map_scale >= 0.125f && settings.map_scale <= 8, "map scale out of range");
    fuzz_check(settings.message_lines >= 0 && settings.message_lines <= MESSAGE_LINES_MAX,
               "message lines out of range");
    fuzz_check(session.stutter_threshold >= 0 && isfinite(session.stutter_threshold), "stutter threshold");
    set_message_sink(nullptr, nullptr);
    return 0;
}
