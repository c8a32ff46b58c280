// The frame loop and the tick. The order of the calls here is the program's
// frame order (docs/frame_order.md).
#include "app/frame_loop.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/alloc.h"
#include "base/num.h"
#include "base/messages.h"
#include "platform/log.h"
#include "app/free_camera.h"
#include "app/program_sound.h"
#include "app/screenshot.h"
#include "app/settings.h"

// A tick runs once its whole length is credited; this much (s) of rounding
// in the sums of frame steps is forgiven.
static const double TICK_EPSILON = 1e-9;
// Measured on the session's game clock, which grows by each frame's scaled step, so warp frames
// and online scaling change how often the periodic report runs in real time.
static const double PERIODIC_JOB_INTERVAL = 5;  // s of game clock
// Ticks credited per frame in warp mode, which also skips sleeping; it applies only offline.
static const int WARP_TICKS = 100;
// Compared with the raw event code, not through a binding, to cycle the view modes with
// next_view_mode.
static const int KEY_TAB = 9;

// Calls an optional hook, or returns `absent` when it isn't set; viewed_slot_empty defaults to
// true, so without that hook pick_view_mode always ends in the track-camera or no-track view.
static bool hook(bool (*fn)(void*), void* self, bool absent) { return fn ? fn(self) : absent; }
static bool track_loaded(const FrameLoop* l) { return hook(l->hooks.track_loaded, l->hooks.self, false); }
static bool viewed_bike_local(const FrameLoop* l) {
    return hook(l->hooks.viewed_bike_local, l->hooks.self, false);
}
static bool viewed_slot_empty(const FrameLoop* l) {
    return hook(l->hooks.viewed_slot_empty, l->hooks.self, true);
}
static bool online(const FrameLoop* l) { return hook(l->hooks.online, l->hooks.self, false); }

// Each menu change restarts the selection and marks the tick, so handle_event drops further menu
// keys until run_tick clears menu_changed at the next tick.
static void set_menu(FrameLoop* loop, int screen) {
    loop->session->menu_screen = screen;
    loop->session->menu_selection = 0;
    loop->menu_changed = true;
}

void frame_loop_init(FrameLoop* loop, Session* session, Settings* settings,
                     const LoopPlatform* platform, const InputOps* input,
                     const FrameLoopHooks* hooks, const FrameLoopOptions* options) {
    // Zeroing first means a null hooks or options pointer leaves every hook absent and every
    // option off.
    memset(loop, 0, sizeof *loop);
    loop->session = session;
    loop->settings = settings;
    loop->platform = platform;
    loop->input = input;
    if (hooks) loop->hooks = *hooks;
    if (options) loop->options = *options;
    // Both clocks start at the session's last frame time, so the first frame's elapsed time and
    // the first stutter gap count from the session start.
    loop->frame_now = session->last_frame_time;
    loop->last_stutter_check = session->last_frame_time;
    loop->next_periodic_time = session->game_time + PERIODIC_JOB_INTERVAL;
    // A key name the input table can't resolve gets code 0, which is_key and the Esc test below
    // ignore.
    const char* names[] = {"esc", "close", "cursor-left"};
    int* codes[] = {&loop->keys.esc, &loop->keys.close, &loop->keys.cursor_left};
    for (int i = 0; i < 3; i++)
        if (!input->key_code(input->self, names[i], codes[i])) *codes[i] = 0;
    // Baseline that the first periodic report is compared against.
    setup_watch_values(player_setup(), loop->watch_snapshot);
}

// ---- pacing -----------------------------------------------------------------

static int histogram_bin(double elapsed) {
    // Bins double from TICK: bin 0 holds frames shorter than TICK, bin k frames in [TICK·2^(k-1),
    // TICK·2^k), the last bin everything longer; e.g. 3·TICK passes the limits TICK and 2·TICK and
    // stops at 4·TICK, bin 2.
    int bin = 0;
    double limit = TICK;
    while (bin < FRAME_HISTOGRAM_BINS - 1 && elapsed >= limit) {
        bin++;
        limit *= 2;
    }
    return bin;
}

double pace_frame(FrameLoop* loop) {
    Session* s = loop->session;
    const LoopPlatform* p = loop->platform;
    double now = p->clock(p->self);
    double elapsed = now - s->last_frame_time;
    // The histogram takes the raw elapsed time, before any sleep below.
    s->frame_time_histogram[histogram_bin(elapsed)]++;
    double step;
    bool offline = !online(loop);
    // Lock-fps and warp apply only offline; online frames always take the real-time branch.
    if (offline && loop->options.lock_fps > 0) {
        double period = 1 / loop->options.lock_fps;
        if (elapsed < period) p->sleep(p->self, period - elapsed);
        // The step is the full period even when the frame ran longer, so a slow frame slows the
        // simulation rather than running extra ticks; the clock is read again after the sleep.
        step = period;
        s->last_frame_time = p->clock(p->self);
    } else if (offline && loop->options.warp) {
        step = WARP_TICKS * TICK;
        s->last_frame_time = now;
    } else {
        // Sleep may return early, so it repeats until a whole TICK has passed; this branch never
        // returns less than one tick.
        while (elapsed < TICK) {
            p->sleep(p->self, TICK - elapsed);
            now = p->clock(p->self);
            elapsed = now - s->last_frame_time;
        }
        // Capping at MAX_FRAME_STEP bounds the ticks a long stall can trigger; time beyond the cap
        // is dropped, not carried over.
        step = elapsed < MAX_FRAME_STEP ? elapsed : MAX_FRAME_STEP;
        s->last_frame_time = now;
    }
    loop->frame_now = s->last_frame_time;
    // These extremes only ever widen here and are kept for the statistics.
    if (step < s->min_frame_step) s->min_frame_step = step;
    if (step > s->max_frame_step) s->max_frame_step = step;
    return step;
}


double online_step_scale(int server_ticks, int local_ticks, int last_state_tick) {
    // f is how far, in seconds, the local ticks trail the server by more than one tick.
    double f = (server_ticks - local_ticks - 1) * TICK;
    // Local ahead (f < 0) slows the step into [0.5, 1); e.g. f = -0.5 gives (0.5 + 1) / 2 = 0.75,
    // and f at or below -1 gives 0.5.
    if (f < 0) return (clamp_keep_nan(f + 1, 0, 1) + 1) / 2;
    // Before the tick of the last server state the catch-up is strong, up to 4; e.g. f = 0.5 gives
    // 1 + 0.5·3 = 2.5.
    if (local_ticks < last_state_tick) return clamp_keep_nan(f, 0, 1) * 3 + 1;
    // Otherwise the catch-up is gentle, up to 1.125; e.g. f = 0.05 gives 1 + 0.4 / 8 = 1.05.
    return clamp_keep_nan(8 * f, 0, 1) / 8 + 1;
}

void stutter_check(FrameLoop* loop, const char* stage) {
    double threshold = loop->session->stutter_threshold;
    // Written as !(threshold > 0) so a zero, negative or NaN threshold turns the check off before
    // the clock is read.
    if (!(threshold > 0)) return;
    double now = loop->platform->clock(loop->platform->self);
    // The gap runs from the previous check of any stage, so each message times only the work since
    // the stage before it.
    double gap = now - loop->last_stutter_check;
    if (gap > threshold) show_messagef("Stutter in %s - %f seconds", stage, gap);
    loop->last_stutter_check = now;
}

// ---- events and the state machine ---------------------------------------------

int next_view_mode(int view_mode, bool editor) {
    // Tab order: editor, orbit, track cameras, rider, then editor again or orbit when the editor
    // option is off; the default also catches VIEW_NO_TRACK, though riding_key returns before Tab
    // in that view.
    switch (view_mode) {
    case VIEW_EDITOR: return VIEW_ORBIT;
    case VIEW_ORBIT: return VIEW_TRACK_CAMERAS;
    case VIEW_RIDER: return editor ? VIEW_EDITOR : VIEW_ORBIT;
    default: return VIEW_RIDER;
    }
}

static bool is_key(const Binding* bindings, int index, int code) {
    // Code 0 never matches, so a binding left at key code 0 can't fire on an unresolved key.
    return code != 0 && bindings[index].key_code == code;
}

static void riding_key(FrameLoop* loop, int code) {
    Session* s = loop->session;
    const Binding* b = loop->settings->bindings;
    const FrameLoopHooks& h = loop->hooks;
    // The editor sees every key first and swallows those it handles, console and screenshot keys
    // included.
    if (s->view_mode == VIEW_EDITOR && h.editor_key && h.editor_key(h.self, code, true)) return;
    if (is_key(b, BIND_CONSOLE, code)) {
        set_menu(loop, MENU_CONSOLE);
        return;
    }
    // The screenshot needs no track: it is taken on the title screen too.
    if (is_key(b, BIND_SCREENSHOT, code) && s->view_mode != VIEW_EDITOR) {
        loop->screenshot_requested = true;  // read back from the next frame drawn
        return;
    }
    if (s->view_mode == VIEW_NO_TRACK) return;
    if (is_key(b, BIND_PAUSE, code)) {
        // Pause toggles only offline; run_tick also clears it on every online tick.
        if (!online(loop)) s->paused = !s->paused;
    } else if (is_key(b, BIND_STEP, code)) {
        // Single stepping works only while paused and runs exactly one race step, counted like a
        // ticked one.
        if (s->paused && loop->hooks.race_step) {
            loop->hooks.race_step(loop->hooks.self);
            if (loop->hooks.race_stepped) loop->hooks.race_stepped(loop->hooks.self);
            loop->race_steps++;
        }
    } else if (code == KEY_TAB) {
        // Leaving the editor view by Tab calls leave_editor before the mode changes.
        if (s->view_mode == VIEW_EDITOR && h.leave_editor) h.leave_editor(h.self);
        s->view_mode = next_view_mode(s->view_mode, loop->options.editor);
    } else if (is_key(b, BIND_REWIND, code) || is_key(b, BIND_SKIP, code)) {
        // Skip seeks the demo forward (+1), rewind backward (-1).
        if (h.demo_seek) h.demo_seek(h.self, is_key(b, BIND_SKIP, code) ? 1 : -1);
    } else if (is_key(b, BIND_PREV, code) || is_key(b, BIND_NEXT, code)) {
        // One's own bike keeps the camera, except in warm-up or spy mode.
        bool may_switch = !viewed_bike_local(loop) || loop->settings->spy ||
                          hook(h.server_warmup, h.self, false);
        if (may_switch && h.running_order_step)
            s->viewed_bike =
                h.running_order_step(h.self, s->viewed_bike, is_key(b, BIND_NEXT, code) ? 1 : -1);
    } else if (code >= '0' && code <= '9') {
        int cameras = h.track_camera_count ? h.track_camera_count(h.self) : 0;
        int digit = code - '0';
        // The digit picks camera digit - 1, held to the last camera; e.g. with 3 cameras '0' gives
        // -1, '2' gives 1 and '7' gives 2; with no cameras every digit gives -1.
        s->track_camera = (digit < cameras ? digit : cameras) - 1;
    }
}

void handle_event(FrameLoop* loop, int code, bool pressed) {
    Session* s = loop->session;
    // Checked before the capture and menus, so the close key acts in every state.
    if (code == loop->keys.close && pressed) s->close_requested = true;
    // Held keys follow every event, even those the capture or a menu consumes, so a key released
    // under a menu isn't left held.
    held_keys_event(&loop->held_keys, loop->settings->bindings, code, pressed);
    if (code == loop->keys.cursor_left) loop->mouse_left_held = pressed;
    if (capture_running(&loop->capture)) {
        // The capture takes the key: Esc cancels it, any other key is a candidate.
        if (!pressed) return;
        // Releases already returned above, so only presses reach the capture.
        if (code == loop->keys.esc)
            cancel_capture(&loop->capture, loop->input);
        else
            capture_key(&loop->capture, code, s->game_time);
        return;
    }
    bool esc = code != 0 && code == loop->keys.esc;
    if (esc && pressed) {
        // Esc with no menu only opens the main menu; with one open it closes it and goes on as a
        // pressed key.
        if (s->menu_screen == MENU_NONE) {
            set_menu(loop, MENU_MAIN);
            return;
        }
        set_menu(loop, MENU_NONE);  // and on as a riding key
    } else if (s->menu_screen != MENU_NONE) {
        // Releases, and any press after the menu changed within this tick, are dropped: within one
        // tick only presses before the first menu change reach the menu.
        if (!pressed || loop->menu_changed) return;
        if (s->menu_screen == MENU_QUIT_CONFIRM) {
            s->close_requested = true;  // any key but Esc: leave
        } else if (loop->hooks.menu_key) {
            loop->hooks.menu_key(loop->hooks.self, code);
        }
        return;
    }
    if (!pressed) {
        // The editor sees releases too: a stroke ends with its button.
        const FrameLoopHooks& h = loop->hooks;
        // Outside menus and the capture, releases go only to the editor, and only in its view.
        if (s->view_mode == VIEW_EDITOR && h.editor_key) h.editor_key(h.self, code, false);
        return;
    }
    riding_key(loop, code);
}

// ---- the tick -------------------------------------------------------------------

static void orbit_controls(Session* s) {
    const float* c = s->controls;
    // A full steer (1.0) turns the orbit by 2π/1024 rad a tick; the angle is then wrapped into
    // [-π, π].
    s->orbit_angle += c[CHANNEL_STEER] * (float)(2 * PI / 1024);
    if (s->orbit_angle > (float)PI) s->orbit_angle -= (float)(2 * PI);
    if (s->orbit_angle < (float)-PI) s->orbit_angle += (float)(2 * PI);
    // Throttle pulls the orbit in by 1/64 a tick down to 0.25, front brake pushes it out with no
    // upper limit, and shift moves the height by its value times TICK.
    if (c[CHANNEL_THROTTLE] > 0.5f) s->orbit_distance = fmaxf(s->orbit_distance - 1.0f / 64, 0.25f);
    if (c[CHANNEL_FRONT_BRAKE] > 0.5f) s->orbit_distance += 1.0f / 64;
    s->orbit_height += c[CHANNEL_SHIFT] * (float)TICK;
}

// Sit/dab rising through 0.5 toggles the automatic choice, which follows
// the camera of the viewed bike's current gate. Throttle and front brake
// steer the free camera's zoom speed.
static void track_camera_controls(FrameLoop* loop) {
    Session* s = loop->session;
    const FrameLoopHooks& h = loop->hooks;
    const bool high = s->controls[CHANNEL_DAB] > 0.5f;
    if (high && !s->was_sit_high) s->is_auto_camera = !s->is_auto_camera;
    s->was_sit_high = high;
    if (s->is_auto_camera && h.viewed_gate_camera) {
        const int k = h.viewed_gate_camera(h.self);
        // A negative gate camera leaves the current track camera as it is.
        if (k >= 0) s->track_camera = k;
    }
    const float distance =
        free_zoom_tick(&s->free_zoom_speed, s->controls[CHANNEL_THROTTLE], s->controls[CHANNEL_FRONT_BRAKE]);
    // The zoom law runs every tick, automatic choice or not; a zero distance skips the hook.
    if (distance != 0 && h.fly_free_camera) h.fly_free_camera(h.self, distance);
}

static void take_events(FrameLoop* loop, double tick_time) {
    const LoopPlatform* p = loop->platform;
    // The last tick of a frame takes whatever is queued.
    double until = tick_time >= loop->frame_now ? INFINITY : tick_time;
    int code;
    bool pressed;
    while (p->next_event_until(p->self, until, &code, &pressed)) handle_event(loop, code, pressed);
}

// A binding the capture has just given a new key or axis holds nothing until
// that key's next event.
static void capture_step(FrameLoop* loop) {
    const Binding* b = loop->capture.binding;
    // The binding is read before capture_tick, which may end the capture; when it returns true,
    // that binding's held value is zeroed.
    if (!capture_tick(&loop->capture, loop->session->game_time, loop->input)) return;
    for (int i = 0; i < BINDING_COUNT; i++)
        if (&loop->settings->bindings[i] == b) loop->held_keys.value[i] = 0;
}

static void run_tick(FrameLoop* loop) {
    Session* s = loop->session;
    const FrameLoopHooks& h = loop->hooks;
    // Advanced before the events are taken, so tick_time below is this tick's end.
    s->simulated_time += TICK;
    // Channels restart from zero each tick and are rebuilt by fill_controls, so no value carries
    // over.
    for (float& c : s->controls) c = 0;
    loop->menu_changed = false;
    // This tick's end on the frame's clock: frame_now less the credited time not yet simulated;
    // e.g. frame_now 10 and credited 5.03 make the tick ending at simulated 5.01 take events
    // stamped up to 9.98.
    double tick_time = loop->frame_now - s->credited_time + s->simulated_time;
    take_events(loop, tick_time);
    stutter_check(loop, "processmessage");

    if (capture_running(&loop->capture)) capture_step(loop);
    fill_controls(loop->settings->bindings, &loop->held_keys, loop->input, s->controls);

    bool local = viewed_bike_local(loop);
    if (s->menu_screen == MENU_NONE) {
        if (s->view_mode == VIEW_EDITOR) {
            if (h.editor_tick) h.editor_tick(h.self);
            // Offline, the editor tick replaces the rest of the tick: no network or race step
            // runs.
            if (!online(loop)) return;
        }
        // One's own bike gets the controls in any track view; orbit and track-camera controls
        // apply only while viewing another bike.
        if (s->view_mode != VIEW_NO_TRACK && local) {
            if (h.apply_rider_channels) h.apply_rider_channels(h.self, s->controls);
        } else if (s->view_mode == VIEW_ORBIT && !local) {
            orbit_controls(s);
        } else if (s->view_mode == VIEW_TRACK_CAMERAS && !local) {
            track_camera_controls(loop);
        }
    } else {
        // Offline, an open menu stops the race of one's own bike.
        if (local && !online(loop)) return;
        if (s->view_mode == VIEW_EDITOR) {
            if (h.editor_tick) h.editor_tick(h.self);
            if (!online(loop)) return;
        }
    }
    stutter_check(loop, "action");

    // Online there is no pause: one left from offline play is cleared every tick.
    if (online(loop)) s->paused = false;
    if (h.network_step) h.network_step(h.self);
    stutter_check(loop, "net");
    // Without a track the tick ends after the network step and the view drops to no-track;
    // pick_view_mode restores a view once a track loads.
    if (!track_loaded(loop)) {
        s->view_mode = VIEW_NO_TRACK;
        return;
    }
    // race_stepped follows each race step, here and in the single-step key, and race_steps counts
    // both.
    if (!s->paused && s->view_mode != VIEW_NO_TRACK && h.race_step) {
        h.race_step(h.self);
        if (h.race_stepped) h.race_stepped(h.self);
        loop->race_steps++;
    }
    stutter_check(loop, "tic");
}

int run_ticks(FrameLoop* loop) {
    Session* s = loop->session;
    int n = 0;
    // Runs every whole tick that fits in the credited time; e.g. 2.5 ticks credited run 2 and the
    // half carries to the next frame, while TICK_EPSILON lets a sum landing a hair under a whole
    // tick still run it.
    while (s->simulated_time + TICK <= s->credited_time + TICK_EPSILON) {
        run_tick(loop);
        n++;
    }
    return n;
}

// ---- the frame ----------------------------------------------------------------

static void pick_view_mode(FrameLoop* loop) {
    // A newly loaded track starts in the rider view, or track cameras when the viewed slot is
    // empty; otherwise later rules overwrite earlier ones: one's own bike forces the rider view
    // except in editor, orbit or spy-mode track cameras, an empty slot forces track cameras, and
    // no track forces no-track.
    Session* s = loop->session;
    bool track = track_loaded(loop);
    bool empty = viewed_slot_empty(loop);
    if (track && s->view_mode == VIEW_NO_TRACK) {
        s->view_mode = empty ? VIEW_TRACK_CAMERAS : VIEW_RIDER;
        return;
    }
    bool spying = loop->settings->spy && s->view_mode == VIEW_TRACK_CAMERAS;
    if (!spying && viewed_bike_local(loop) && s->view_mode != VIEW_EDITOR && s->view_mode != VIEW_ORBIT)
        s->view_mode = VIEW_RIDER;
    if (empty) s->view_mode = VIEW_TRACK_CAMERAS;
    if (!track) s->view_mode = VIEW_NO_TRACK;
}

static void record_video_frame(FrameLoop* loop, int width, int height) {
    // Three bytes a pixel; a failed allocation or read skips the frame silently, and only a failed
    // write is logged.
    unsigned char* rgb = (unsigned char*)mem_alloc((size_t)width * height * 3);
    if (!rgb) return;
    if (loop->platform->read_pixels(loop->platform->self, width, height, rgb) &&
        !write_ppm_frame(stdout, rgb, width, height))
        log("Can't write the video frame to standard output\n");
    mem_free(rgb);
}

// Renders the frame; false when presenting failed.
static bool render(FrameLoop* loop) {
    Session* s = loop->session;
    const LoopPlatform* p = loop->platform;
    const FrameLoopHooks& h = loop->hooks;
    int width = 0, height = 0;
    // A frame that can't begin counts as presented, so the loop goes on without drawing.
    if (!p->begin_frame(p->self, &width, &height)) return true;
    // In windowed mode the settings' resolution follows the drawable size every frame.
    if (loop->settings->video_mode.index == VIDEO_MODE_WINDOWED) {
        loop->settings->xres = width;
        loop->settings->yres = height;
    }
    // Title and scene exclude each other by view; the menu draws over either.
    if (s->view_mode == VIEW_NO_TRACK && h.draw_title) h.draw_title(h.self, width, height);
    if (s->view_mode != VIEW_NO_TRACK && h.draw_scene) h.draw_scene(h.self, width, height);
    if (s->menu_screen != MENU_NONE && h.draw_menu) h.draw_menu(h.self, width, height);
    stutter_check(loop, "draw");
    if (loop->options.record_video && s->view_mode != VIEW_NO_TRACK && width > 0 && height > 0)
        record_video_frame(loop, width, height);
    // The request waits while the drawable has no area, and is read before end_frame, from the
    // frame just drawn.
    if (loop->screenshot_requested && width > 0 && height > 0) {
        take_screenshot(s, p, width, height);
        loop->screenshot_requested = false;
    }
    if (loop->options.glfinish && p->finish) p->finish(p->self);
    bool presented = p->end_frame(p->self);
    stutter_check(loop, "flip");
    return presented;
}

static void periodic_jobs(FrameLoop* loop) {
    Session* s = loop->session;
    // The next deadline counts from now, so a long jump in game time runs the job once, not once
    // per missed interval.
    if (s->game_time < loop->next_periodic_time) return;
    loop->next_periodic_time = s->game_time + PERIODIC_JOB_INTERVAL;
    float now[SETUP_WATCH_COUNT];
    setup_watch_values(player_setup(), now);
    char report[128];
    // A report goes out only when setup_watch_report returns true: online as chat when the send
    // hook exists, otherwise as a local message.
    if (setup_watch_report(loop->watch_snapshot, now, report, sizeof report)) {
        if (online(loop) && loop->hooks.send_chat)
            loop->hooks.send_chat(loop->hooks.self, report);
        else
            show_message(report);
    }
    // The snapshot moves on every run, so each comparison is with the previous run, whether or not
    // a report was sent.
    memcpy(loop->watch_snapshot, now, sizeof now);
}

bool run_frame(FrameLoop* loop) {
    Session* s = loop->session;
    // Pacing comes after drawing and sound, so the frame's elapsed time includes them.
    pick_view_mode(loop);
    // A failed present ends the loop at once, before the frame's time is credited.
    if (!render(loop)) return false;
    if (loop->hooks.sounds) {
        const bool menu = s->menu_screen != MENU_NONE;
        loop->hooks.sounds(loop->hooks.self, sound_volume_factor(s->paused, s->view_mode == VIEW_EDITOR, menu,
                                                                 viewed_bike_local(loop)));
        stutter_check(loop, "sound");
    }
    double step = pace_frame(loop);
    int server_ticks, local_ticks, last_state_tick;
    if (online(loop) && loop->hooks.server_clock &&
        loop->hooks.server_clock(loop->hooks.self, &server_ticks, &local_ticks, &last_state_tick))
        step *= online_step_scale(server_ticks, local_ticks, last_state_tick);
    s->credited_time += step;
    s->game_time += step;
    run_ticks(loop);
    stutter_check(loop, "update");
    if (s->view_mode != VIEW_NO_TRACK && loop->options.warp && loop->hooks.warp_check)
        loop->hooks.warp_check(loop->hooks.self);
    if (s->view_mode != VIEW_NO_TRACK && loop->hooks.erode) {
        loop->hooks.erode(loop->hooks.self);
        stutter_check(loop, "erode");
    }
    // terrain_refresh fires once, on the first frame whose view after the ticks is no longer the
    // editor.
    if (loop->was_editor_view && s->view_mode != VIEW_EDITOR && loop->hooks.terrain_refresh)
        loop->hooks.terrain_refresh(loop->hooks.self);
    loop->was_editor_view = s->view_mode == VIEW_EDITOR;
    if (s->view_mode != VIEW_NO_TRACK && loop->hooks.terrain_tick) {
        // 2^delay - 1 frames between shading refreshes; every frame in the editor view.
        const double value = loop->settings->reshade_delay.value;
        // The delay is clamped to 0..20 and truncated; e.g. 3.7 gives 7 frames between refreshes,
        // and a negative or NaN value gives 0.
        const int delay = value > 0 ? (value < 20 ? (int)value : 20) : 0;
        loop->hooks.terrain_tick(loop->hooks.self, s->view_mode == VIEW_EDITOR ? 0 : (1 << delay) - 1);
    }
    if (s->view_mode != VIEW_NO_TRACK && loop->hooks.expire_messages)
        loop->hooks.expire_messages(loop->hooks.self, s->game_time);
    periodic_jobs(loop);
    // The loop ends once any event set close_requested.
    return !s->close_requested;
}

void run_frame_loop(FrameLoop* loop) {
    while (run_frame(loop)) {
    }
}
