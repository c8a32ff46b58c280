// A race session on the generated content with the track scripts wired in as
// the program wires them: the natives' table on the session, the reset
// clearing the script's objects and loading the folder's script, the
// script's tick first in the race tick. What one test needs besides (an
// online table, statue assets that load real models) its `setup` adds to the
// table and the reset's ops before the host and the session start.
// Header only (the content folder is the test binary's RW_BINARY_DIR); used
// by the script and drawing tests.
#pragma once
#include <math.h>

#include <string>
#include <vector>

#include "base/data_index.h"
#include "base/messages.h"
#include "race/reset.h"
#include "script/race_game.h"
#include "script/script_host.h"
#include "sim/scene.h"
#include "support/data_home.h"
#include "support/message_sink.h"

struct ScriptRaceRig {
    using Setup = void (*)(ScriptRaceRig* rig, script_game_ops* ops, race_reset_ops* reset);

    TestDataHome home{RW_BINARY_DIR};  // the generated content is the game data
    physics_scene* scene = nullptr;
    RaceSession session;
    ScriptHost host;
    ScriptRaceGame game{};
    std::vector<std::string> messages;  // what the player was told

    explicit ScriptRaceRig(Setup setup = nullptr) {
        file_list();
        set_message_sink(collect_message, &messages);
        scene = scene_create(nullptr);
        game.session = &session;
        game.host = &host;
        game.statue_base = -1;
        game.sprite_base = -1;
        script_game_ops ops = script_race_game_ops(&game);
        race_reset_ops reset{};
        reset.clear_script = script_race_clear;
        reset.load_script = script_race_load;
        reset.self = &game;
        if (setup) setup(this, &ops, &reset);
        script_host_init(&host, &ops);
        race_session_init(&session, scene, &reset);
        session.race.hooks.script_tick = script_race_tick;
        session.race.hooks.self = &game;
    }
    ~ScriptRaceRig() {
        script_host_free(&host);
        race_session_free(&session);
        scene_destroy(scene);
        set_message_sink(nullptr, nullptr);
    }
    ScriptRaceRig(const ScriptRaceRig&) = delete;
    ScriptRaceRig& operator=(const ScriptRaceRig&) = delete;

    // Whether some message so far begins with `start`.
    bool said(const std::string& start) const {
        for (const std::string& m : messages)
            if (m.rfind(start, 0) == 0) return true;
        return false;
    }
    // The script's function `name` called with one argument; NaN when it fails.
    double call(const char* name, const char* arg) {
        double result = NAN;
        if (!script_host_call(&host, name, &arg, 1, &result)) return NAN;
        return result;
    }
};
