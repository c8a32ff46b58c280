// A script host on the in-memory game, with the messages it shows collected
// and a clock the test moves (1 ms per look by default).
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/messages.h"
#include "script/script_host.h"
#include "script/script_memory_game.h"
#include "support/message_sink.h"

struct ScriptFixture : ::testing::Test {
    MemoryGame game;
    ScriptHost host;
    std::vector<std::string> messages;
    double clock_s = 100;
    double step_s = 0.001;  // the clock moves this much at every look

    static double test_clock(void* self) {
        ScriptFixture* f = (ScriptFixture*)self;
        f->clock_s += f->step_s;
        return f->clock_s;
    }

    void SetUp() override {
        memory_game_init(&game);
        const script_game_ops ops = script_memory_game_ops(&game);
        script_host_init(&host, &ops);
        host.clock = test_clock;
        host.clock_self = this;
        set_message_sink(collect_message, &messages);
    }
    void TearDown() override {
        script_host_free(&host);
        set_message_sink(nullptr, nullptr);
    }

    // Loads `source` as "t.js" with an `ev` helper that evaluates an expression.
    void load(const std::string& source) {
        const std::string text = "function ev(e) { return eval(e); }\n" + source;
        ASSERT_TRUE(script_host_load(&host, "t.js", text.data(), text.size()));
    }
    // The expression's value as a number (NaN when the call failed).
    double ev(const char* expression) {
        double result = 0;
        if (!script_host_call(&host, "ev", &expression, 1, &result)) return NAN;
        return result;
    }
    // The expression's value as text (shown through rw.message).
    std::string text(const std::string& expression) {
        const std::string e = "rw.message(String(" + expression + ")), 0";
        const size_t before = messages.size();
        ev(e.c_str());
        return messages.size() > before ? messages.back() : "<no message>";
    }
    int errors_shown() const {
        int n = 0;
        for (const std::string& m : messages)
            if (m.find("javascript error") != std::string::npos) n++;
        return n;
    }
};
