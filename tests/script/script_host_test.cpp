/*
 * Exercises the script host through the shared fixture: the prelude's lap arithmetic and
 * constants, handlers that get tic counts as seconds, calls by dotted name and their error texts,
 * file-and-line error messages, and the limits on run time, call depth and heap. Time limits are
 * measured on the fixture's clock, which moves step_s at every look. A test that sets step_s to
 * 1e-9 keeps its work clear of the time budget. Track folders and broadcasting are checked against
 * fields of the in-memory game.
 */
#include <math.h>

#include <string>

#include "script/script_host.h"
#include "script_fixture.h"
#include "support/temp_dir.h"

using HostTest = ScriptFixture;

// Reads the integer right after "stopped after " (14 characters); "...stopped after 51 ms..."
// gives 51, since atoi stops at the space. Returns -1 when the phrase is missing.
static int stopped_after_ms(const std::string& message) {
    const size_t at = message.find("stopped after ");
    return at == std::string::npos ? -1 : atoi(message.c_str() + at + 14);
}

TEST_F(HostTest, PreludeLapIndicesConstantsAndDefaultHandlers) {
    // With a first lap of 3 indices and laps of 4, indices 0 to 2 are lap 0, 3 to 6 are lap 1 and
    // 7 to 10 are lap 2. lap_to_index(2) is expected to give 6.
    game.first_lap = 3;
    game.normal_lap = 4;
    load("");  // no handlers of its own
    struct {
        const char* expression;
        double want;
    } cases[] = {
        {"rw.index_to_lap(0)", 0},      {"rw.index_to_lap(2)", 0},   {"rw.index_to_lap(3)", 1},
        {"rw.index_to_lap(6)", 1},      {"rw.index_to_lap(7)", 2},   {"rw.index_to_lap(10)", 2},
        {"rw.lap_to_index(0)", 0},      {"rw.lap_to_index(2)", 6},   {"rw.max_slots", 160},
        {"rw.tics_per_second", 128},    {"rw.seconds_per_tic", 1.0 / 128},
        {"rw.first_lap_length", 3},     {"rw.normal_lap_length", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_DOUBLE_EQ(ev(c.expression), c.want);
    }
    // No handlers were loaded, so these calls reach the prelude's defaults, which must run without
    // showing an error.
    script_host_tick(&host, 256);
    script_host_frame(&host, -5);
    script_host_message(&host, "hello");
    EXPECT_EQ(errors_shown(), 0);
    EXPECT_DOUBLE_EQ(ev("rw.seconds"), 0);  // the frame's display tick is at least 0
    // Ticks are counted in tics: 256 at 128 tics per second reads back as 2 seconds, replacing the
    // 0 the frame left.
    script_host_tick(&host, 256);
    EXPECT_DOUBLE_EQ(ev("rw.seconds"), 2);
    // The number of natives the host registers; adding or removing one changes it.
    EXPECT_EQ(script_native_count(), 61);
}

TEST_F(HostTest, NoLapsMeansLapZero) {
    game.first_lap = 3;
    load("");
    // Only first_lap is set; index 50, far past it, must still map to lap 0.
    EXPECT_DOUBLE_EQ(ev("rw.index_to_lap(50)"), 0);
}

TEST_F(HostTest, HandlersGetTheDisplayTickInSecondsAndMessages) {
    load("var seen = [];\n"
         "rw.tic_handler = function (s) { seen.push('t' + s); };\n"
         "rw.frame_handler = function (s) { seen.push('f' + s); };\n"
         "rw.script_message_handler = function (m) { seen.push('m' + m); };\n");
    // The tic and frame handlers get seconds (128 tics give 1, 64 give 0.5) and the message
    // handler gets the text as passed. The joined list shows they ran in call order.
    script_host_tick(&host, 128);
    script_host_frame(&host, 64);
    script_host_message(&host, "7 ping");
    EXPECT_EQ(text("seen.join(',')"), "t1,f0.5,m7 ping");
}

TEST_F(HostTest, RunningOrderFromTheStandings) {
    // Entries are slot, position and time in tics. The script sees the time in seconds (640 / 128
    // = 5, 700 / 128 = 5.46875), in the game's order.
    game.running = {{5, 9, 640}, {2, 8, 700}};
    load("");
    EXPECT_EQ(text("JSON.stringify(rw.get_running_order())"),
              "[{\"slot\":5,\"position\":9,\"time\":5},{\"slot\":2,\"position\":8,\"time\":5.46875}]");
}

TEST_F(HostTest, CallsFindFunctionsByDottedNames) {
    // Arguments arrive as strings, hence Number() to get 6 * 7 = 42.
    load("var a = {b: {c: function (x, y) { return Number(x) * Number(y); }, d: 3}, s: function () { return 'x'; }};\n"
         "function boom() { throw new Error('bad'); }\n");
    struct {
        const char* name;
        bool ok;
        double result;
        const char* error;
    } cases[] = {
        {"a.b.c", true, 42, ""},
        {"a.s", true, 0, ""},  // non-numbers give 0
        {"a.x.y", false, 0, "can't find y"},
        {"nothing.at.all", false, 0, "can't find at.all"},
        {"a.b.d", false, 0, "a.b.d is not a function"},
        {"boom", false, 0, "t.js:3: Error: bad"},
    };
    // result starts at -1 so each case shows it is written: 0 on failure and for a non-number
    // return. For a.x.y the error names what is left from y, the name looked up on the undefined
    // a.x; for nothing.at.all it is at.all. boom throws at t.js:3 because load puts the ev line
    // first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* args[] = {"6", "7"};
        double result = -1;
        EXPECT_EQ(script_host_call(&host, c.name, args, 2, &result), c.ok);
        EXPECT_DOUBLE_EQ(result, c.result);
        if (!c.ok) {
            EXPECT_STREQ(host.error, c.error);
        }
    }
    // A 2000-character name must not overrun host.error; the text stays under SCRIPT_ERROR_CHARS.
    const std::string long_name = "a." + std::string(2000, 'q');
    double result;
    EXPECT_FALSE(script_host_call(&host, long_name.c_str(), nullptr, 0, &result));
    EXPECT_LT(strlen(host.error), (size_t)SCRIPT_ERROR_CHARS);
}

TEST_F(HostTest, LoadErrorsNameFileAndLineAndLoadingGoesOn) {
    struct {
        const char* name;
        const char* source;
        const char* shown;   // the start of the message
        const char* defined; // still defined afterwards
    } cases[] = {
        {"syntax", "var kept = 1;\nvar = ;\n", "javascript error: t.js:3: SyntaxError", nullptr},
        {"thrown", "var kept = 1;\nnull.x;\n", "javascript error: t.js:3: TypeError", "kept"},
        {"native misuse", "var kept = 1;\nrw.get_position_.call(null, 0, 0);\nundefined();\n",
         "javascript error: t.js:4: TypeError", "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        load(c.source);
        ASSERT_EQ(messages.size(), 1u);
        // rfind with position 0 is a starts-with test.
        EXPECT_EQ(messages[0].rfind(c.shown, 0), 0u) << messages[0];
        EXPECT_EQ(messages[0].back(), '\n');
        if (c.defined) {
            EXPECT_DOUBLE_EQ(ev(c.defined), 1);
        }
        const char* tick = "1";
        double result;
        // rw.tic_handler_ answers even after a failed load, showing the prelude is set up apart
        // from the script.
        EXPECT_TRUE(script_host_call(&host, "rw.tic_handler_", &tick, 1, &result));  // the prelude ran
    }
}

TEST_F(HostTest, HandlerErrorsShowOncePerTextAndTheRaceGoesOn) {
    load("var n = 0;\n"
         "rw.tic_handler = function (s) { n++; if (n % 2) throw new Error('odd'); throw new Error('even'); };\n");
    // Ten ticks alternate between two error texts. Each text is shown once, while handler_errors
    // counts every repeat, 5 for the odd one.
    for (int i = 0; i < 10; i++) script_host_tick(&host, i);
    ASSERT_EQ(errors_shown(), 2);
    EXPECT_EQ(messages[0], "javascript error: t.js:3: Error: odd\n");
    EXPECT_DOUBLE_EQ(ev("n"), 10);  // every tick still ran
    EXPECT_EQ(host.handler_errors["t.js:3: Error: odd"], 5);
}

// Each runaway, in each handler: the script stops with its message, the
// host stays usable (or is off after a timeout) and nothing crashes.
TEST_F(HostTest, RunawaysStopWithTheirMessage) {
    struct {
        const char* name;
        const char* body;
        const char* message;  // after "javascript error: t.js:<line>: "
        bool is_off;
    } cases[] = {
        {"infinite loop", "for (;;) {}", "script stopped after ", true},
        {"caught and looped again", "for (;;) { try { for (;;) {} } catch (e) {} }", "script stopped after ", true},
        {"runaway recursion", "(function f() { return f() + 1; })()", "RangeError: callstack limit", false},
        {"1 GiB", "var a = new Uint8Array(1024 * 1024 * 1024); a[5] = 1;", "alloc failed", false},
        {"1 GiB of text", "var s = 'x'; for (var i = 0; i < 30; i++) s = s + s; s.charAt(5);", "alloc failed",
         false},
    };
    const char* handlers[] = {"tic_handler", "frame_handler", "script_message_handler"};
    for (const auto& c : cases) {
        for (const char* handler : handlers) {
            SCOPED_TRACE(std::string(c.name) + " in " + handler);
            messages.clear();
            step_s = c.is_off ? 0.001 : 1e-9;  // only the loops run out of time
            // The handler body sits on the script's third line, which is t.js:4 once the ev line
            // is counted.
            load(std::string("var calls = 0;\nrw.") + handler + " = function () {\n  calls++; " + c.body + "\n};\n");
            // Only the chosen handler is replaced and the other two keep their defaults, so
            // exactly one error is expected.
            script_host_tick(&host, 1);
            script_host_frame(&host, 1);
            script_host_message(&host, "m");
            ASSERT_EQ(errors_shown(), 1);
            EXPECT_EQ(messages[0].rfind("javascript error: t.js:4: ", 0), 0u) << messages[0];
            EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
            if (c.is_off) {
                // At 1 ms per clock look, the handler budget shows as 50 to 53 ms.
                EXPECT_GE(stopped_after_ms(messages[0]), 50);
                EXPECT_LE(stopped_after_ms(messages[0]), 53);
            }
            EXPECT_EQ(host.is_off, c.is_off);
            // A second round. After a timeout the host is off and ev fails with NaN. After the
            // other faults the handler runs again, so calls reaches 2, and the failed allocations
            // leave under 8 MiB on the heap.
            script_host_tick(&host, 2);
            script_host_frame(&host, 2);
            script_host_message(&host, "m");
            if (c.is_off) {
                EXPECT_TRUE(std::isnan(ev("calls")));  // nothing runs any more
            } else {
                EXPECT_DOUBLE_EQ(ev("calls"), 2);
                EXPECT_LT(host.heap_bytes, (size_t)8 << 20);
            }
        }
    }
}

TEST_F(HostTest, ALoadThatNeverEndsIsStoppedAfterItsBudget) {
    const char* source = "var x = 1;\nwhile (true) { x++; }\n";
    // Loaded without the ev line, so the loop is t.js:2. The load budget shows as 2000 to 2003 ms
    // at 1 ms per look; after it the script is off, loading has ended, and later ticks add no
    // error.
    ASSERT_TRUE(script_host_load(&host, "t.js", source, strlen(source)));
    ASSERT_EQ(errors_shown(), 1);
    EXPECT_EQ(messages[0].rfind("javascript error: t.js:2: script stopped after ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(" ms, track script off\n"), std::string::npos);
    EXPECT_GE(stopped_after_ms(messages[0]), 2000);
    EXPECT_LE(stopped_after_ms(messages[0]), 2003);
    EXPECT_TRUE(host.is_off);
    EXPECT_FALSE(host.is_loading);
    script_host_tick(&host, 1);
    EXPECT_EQ(errors_shown(), 1);
    // A new load starts afresh.
    load("var y = 2;");
    EXPECT_FALSE(host.is_off);
    EXPECT_DOUBLE_EQ(ev("y"), 2);
}

TEST_F(HostTest, TheHeapStaysUnderItsLimit) {
    host.heap_limit = 4 << 20;
    step_s = 1e-9;
    // Each tick tries to keep 4000 strings of about 4 KB, some 16 MB against a 4 MiB limit, and
    // the tiny clock step leaves only the heap limit to stop it. Strings pushed before the failure
    // stay reachable.
    load("var keep = [];\n"
         "rw.tic_handler = function () { for (var i = 0; i < 4000; i++) keep.push(new Array(1000).join('abcd') + i); };\n");
    script_host_tick(&host, 1);
    EXPECT_EQ(errors_shown(), 1);
    EXPECT_LE(host.heap_bytes, host.heap_limit);
    EXPECT_GT(ev("keep.length"), 0);
}

TEST_F(HostTest, FrillsWinOverNoFrills) {
    TempDir dir;
    struct {
        const char* name;
        bool frills, nofrills;
        const char* shown;
        bool is_frills;
    } cases[] = {
        {"both", true, true, "frills", true},
        {"no frills only", false, true, "nofrills", false},
        {"frills only", true, false, "frills", true},
        {"none", false, false, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.path + "/" + c.name;
        if (c.frills) dir.write(std::string(c.name) + "/frills.js", "rw.message('frills');");
        if (c.nofrills) dir.write(std::string(c.name) + "/nofrills.js", "rw.message('nofrills');");
        // A stray desc file makes the folder exist when neither script does, so a false return can
        // only mean no script was found.
        if (!c.frills && !c.nofrills) dir.write(std::string(c.name) + "/desc", "x");
        messages.clear();
        // When both files are present only frills.js runs, and is_frills follows the file that was
        // chosen.
        EXPECT_EQ(script_host_load_track(&host, folder.c_str()), c.shown != nullptr);
        if (c.shown) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], c.shown);
        }
        EXPECT_EQ(host.is_frills, c.is_frills);
    }
}

TEST_F(HostTest, BroadcastOnlyWhileConnectedOnTheCheckedFile) {
    game.race_id = 77;
    struct {
        const char* file;
        bool connected;
        size_t sent;
    } cases[] = {
        {"nofrills.js", true, 1},
        {"frills.js", true, 0},
        {"nofrills.js", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        game.sent.clear();
        // The handler echoes each message through broadcast_script_message; a send is expected
        // only from nofrills.js while connected.
        const char* source = "rw.script_message_handler = function (m) { rw.broadcast_script_message('pong ' + m); };";
        ASSERT_TRUE(script_host_load(&host, c.file, source, strlen(source)));
        game.is_connected = c.connected;
        // A 300-character message comes out as the race id 77, a space, "pong " and only 123 of
        // the z's.
        script_host_message(&host, std::string(300, 'z').c_str());
        ASSERT_EQ(game.sent.size(), c.sent);
        if (c.sent) {
            EXPECT_EQ(game.sent[0], "77 pong " + std::string(123, 'z'));
        }
    }
}
