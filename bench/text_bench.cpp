// Text and menus drawn under the GL of the machine (Mesa in CI): a thousand
// characters of HUD text, the New Race screen (45 rows) and the console (50
// lines), each finished with glFinish so that the figure is the whole cost.
// Needs an X display (xvfb-run build/rw_bench --benchmark_filter=Text).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <string>

#include "app/menus.h"
#include "app/session.h"
#include "app/settings.h"
#include "base/data_index.h"
#include "base/messages.h"
#include "render/font.h"
#include "render/gl_ext.h"
#include "support/data_home.h"
#include "support/gl_context.h"

namespace {

bool fonts_ready() {
    static bool ready = [] {
        if (!test_gl_context()) return false;
        detect_gl(test_gl_proc_address);
        static TestDataHome home{RW_BINARY_DIR};
        file_list();  // the data index, as start-up builds it
        load_fonts();
        return font(FONT_TEXT).texture > 0;
    }();
    return ready;
}

void BM_DrawText1000Characters(benchmark::State& state) {
    if (!fonts_ready()) return state.SkipWithError("no GL context or fonts");
    std::string lines[10];
    for (int i = 0; i < 1000; i++) lines[i / 100] += (char)('A' + i % 26);
    int quads = 0;
    for (auto _ : state) {
        begin_overlay(640, 480, 36);
        quads = 0;
        for (int i = 0; i < 10; i++) quads += draw_text(1, 1, 1, 1, 0, (float)i, lines[i].c_str(), TEXT_LEFT, 1);
        end_overlay();
        glFinish();
    }
    state.counters["quads"] = quads;
}
BENCHMARK(BM_DrawText1000Characters)->Unit(benchmark::kMicrosecond);

void draw_screen(benchmark::State& state, int screen) {
    if (!fonts_ready()) return state.SkipWithError("no GL context or fonts");
    static Settings settings;
    settings_set_defaults(&settings);
    static Session session;
    session_init(&session, 0);
    session.game_time = 20;
    session.menu_screen = screen;
    static Menus menus;
    menus_init(&menus, &session, &settings, nullptr, nullptr, nullptr, MenuKeys{});
    std::vector<std::string> said;
    for (int i = 0; i < 60; i++) show_messagef("\033[1;33mRider %d\033[0m passed gate %d at 1:%02d.%d", i, i % 7, i % 60, i % 10);
    for (auto _ : state) {
        draw_menu(&menus, 640, 480);
        glFinish();
    }
    state.counters["quads"] = menus.quads_drawn;
    state.counters["rows"] = screen == MENU_CONSOLE ? (double)CONSOLE_SHOWN_LINES : (double)menus.items.size();
}

void BM_DrawNewRaceScreen(benchmark::State& state) { draw_screen(state, MENU_NEW_RACE); }
BENCHMARK(BM_DrawNewRaceScreen)->Unit(benchmark::kMicrosecond);

void BM_DrawConsoleScreen(benchmark::State& state) { draw_screen(state, MENU_CONSOLE); }
BENCHMARK(BM_DrawConsoleScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
