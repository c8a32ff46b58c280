/*
 * Routes each typed line either to chat or to one console command. console_line sends text with a
 * leading "/" or "\" to command; anything else goes to chat, which is rate-limited on the
 * session's game clock. command tries each command name in a fixed order through match and calls a
 * helper that changes the Console, the Settings or the Session, or calls a ConsoleHooks entry.
 * Camera keyframes live in Console::keys sorted by tick; they can be added, deleted, listed and
 * read from or written to files under "@keycam/". A hook left null makes its command report a
 * message or do nothing.
 */
#include "app/console.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "app/session.h"
#include "app/settings.h"
#include "base/data_file.h"
#include "base/data_index.h"
#include "base/messages.h"
#include "base/num.h"
#include "base/ticks.h"
#include "net/demo_recorder.h"
#include "sim/setup.h"

static const double CHAT_INTERVAL = 2;        // s of game clock between chat messages
static const int CHAT_MAX_TEXT = 477;         // type byte + text + NUL within 479 bytes
static const int DEMO_NAME_MAX = 1016;
static const int SEND_NAME_MAX = 1013;
// The spacing that "log" falls back on when no usable number follows the word.
static const float DEFAULT_LABEL_SPACING = 10;

// The Console is zeroed first, so a null hooks pointer leaves every hook null. The hooks are
// copied by value. last_chat_time -1e9 keeps the first chat from ever meeting the rate limit.
void console_init(Console* c, Settings* settings, Session* session, const ConsoleHooks* hooks) {
    *c = Console{};
    c->settings = settings;
    c->session = session;
    if (hooks) c->hooks = *hooks;
    c->last_chat_time = -1e9;
    c->label_spacing = DEFAULT_LABEL_SPACING;
}

// %.60s caps the label at 60 characters in the message.
void toggle_message(const char* label, int* flag) {
    *flag = !*flag;
    show_messagef("%.60s %s", label, *flag ? "ON" : "OFF");
}

// The bool form goes through the int form so both show the same message.
void toggle_message(const char* label, bool* flag) {
    int v = *flag;
    toggle_message(label, &v);
    *flag = v != 0;
}

// A "/" after the first character is allowed, so names may reach subfolders. ".." anywhere is
// refused, even inside "a..b". For example "keys/lap1" passes, while "../x", "C:x" and "a\b" fail.
bool safe_file_name(const char* name) {
    if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
    if (strstr(name, "..") || strchr(name, ':') || strchr(name, '\\')) return false;
    return true;
}

// ---- keyframe files ----------------------------------------------------------------

bool read_camera_keys(const char* data_name, std::vector<CameraKey>* keys) {
    // Lines go into a local vector, so on any bad line *keys is left as it was. Reading stops at
    // the first bad line. Blank lines are skipped.
    DataStream* s = open_data_file(data_name, "r");
    if (!s) return false;
    std::vector<CameraKey> read;
    std::string line;
    bool ok = true;
    while (ok && data_read_line(s, &line)) {
        const char* p = line.c_str();
        while (isspace((unsigned char)*p)) p++;
        if (!*p) continue;
        CameraKey k{};
        // All nine fields are needed; text after the tick is ignored. The tick is not
        // range-checked, only the floats below are checked to be finite.
        ok = sscanf(p, "%f %f %f %f %f %f %f %f %d", &k.position[0], &k.position[1], &k.position[2],
                    &k.quaternion[0], &k.quaternion[1], &k.quaternion[2], &k.quaternion[3], &k.fov, &k.tick) == 9;
        for (float v : {k.position[0], k.position[1], k.position[2], k.quaternion[0], k.quaternion[1], k.quaternion[2],
                        k.quaternion[3], k.fov})
            if (!std::isfinite(v)) ok = false;
        if (ok) read.push_back(k);
    }
    close_data_file(s);
    if (!ok) return false;
    // stable_sort gives the sorted-by-tick order that Console::keys keeps and leaves keys with
    // equal ticks in file order.
    std::stable_sort(read.begin(), read.end(), [](const CameraKey& a, const CameraKey& b) { return a.tick < b.tick; });
    keys->swap(read);
    return true;
}

// Writing stops at the first failed line. %.4f rounds positions and rotations, so a file read back
// differs slightly from the keys written.
static bool write_keys_callback(DataStream* s, void* self) {
    for (const CameraKey& k : *(const std::vector<CameraKey>*)self)
        if (data_printf(s, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.2f %d\n", k.position[0], k.position[1],
                        k.position[2], k.quaternion[0], k.quaternion[1], k.quaternion[2], k.quaternion[3], k.fov,
                        k.tick) < 0)
            return false;
    return true;
}

bool write_camera_keys(const char* data_name, const std::vector<CameraKey>& keys) {
    // The const_cast is needed only because the callback takes void*; write_keys_callback only
    // reads the vector.
    return write_data_file_safely(data_name, write_keys_callback, const_cast<std::vector<CameraKey>*>(&keys));
}

// ---- helpers -------------------------------------------------------------------------

static bool online(const Console* c) { return c->hooks.online && c->hooks.online(c->hooks.self); }
// Without the hook every keyframe gets tick 0, and delete_key counts the time as 0.
static int current_tick(const Console* c) {
    return c->hooks.current_tick ? c->hooks.current_tick(c->hooks.self) : 0;
}

// The argument without surrounding white space.
static std::string trimmed(const char* s) {
    while (isspace((unsigned char)*s)) s++;
    std::string t = s;
    while (!t.empty() && isspace((unsigned char)t.back())) t.pop_back();
    return t;
}

// Only the first word is used: "readkeys  lap 1" reads "lap" and drops the rest.
static std::string first_word(const char* s) {
    while (isspace((unsigned char)*s)) s++;
    const char* e = s;
    while (*e && !isspace((unsigned char)*e)) e++;
    return std::string(s, e);
}

static bool ends_with(const std::string& s, const char* tail) {
    const size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// EXACT needs the whole rest to equal the name and gives empty arguments. PREFIX accepts any
// continuation, so "fov90" works like "fov 90". WORD skips leading white space and needs a space
// or the end after the name, so "logging" does not match "log".
enum Match { EXACT, PREFIX, WORD };

// The arguments of `name` in the command `rest` when it matches; null otherwise.
static const char* match(const char* rest, const char* name, Match how) {
    const size_t n = strlen(name);
    switch (how) {
    case EXACT: return strcmp(rest, name) == 0 ? rest + n : nullptr;
    case PREFIX: return strncmp(rest, name, n) == 0 ? rest + n : nullptr;
    case WORD: {
        while (isspace((unsigned char)*rest)) rest++;
        if (strncmp(rest, name, n) != 0) return nullptr;
        const char after = rest[n];
        return after == 0 || isspace((unsigned char)after) ? rest + n : nullptr;
    }
    }
    return nullptr;
}

// ---- chat ------------------------------------------------------------------------------

static void chat(Console* c, const char* text) {
    // Without a session the clock reads 0. The time is stored before the connection check, so a
    // refused attempt also starts the CHAT_INTERVAL wait.
    const double now = c->session ? c->session->game_time : 0;
    if (now - c->last_chat_time < CHAT_INTERVAL) {
        show_message("No one likes a spammer");
        return;
    }
    c->last_chat_time = now;
    if (!online(c) || !c->hooks.send_chat) {
        show_message("Not connected to server");
        return;
    }
    // Text longer than CHAT_MAX_TEXT bytes is cut before it is sent.
    char cut[CHAT_MAX_TEXT + 1];
    snprintf(cut, sizeof cut, "%s", text);
    c->hooks.send_chat(c->hooks.self, cut);
}

// ---- the commands --------------------------------------------------------------------

static bool write_trackinfo(DataStream* s, void* self) {
    return data_puts(s, ((const std::string*)self)->c_str()) >= 0;
}

// Asks the hook for the track's facts and writes them as key=value lines to "@<folder>.trackinfo",
// with the 20-byte hash as 40 lowercase hex digits. The folder and long name are capped at 1000
// characters in the file and 900 in the messages; head has room for both caps plus the fixed text
// and numbers.
static void save_track_info(Console* c) {
    std::string folder, long_name;
    int first = 0, normal = 0, gates = 0;
    unsigned char hash[20];
    if (!c->hooks.track_info || !c->hooks.track_info(c->hooks.self, &folder, &long_name, &first, &normal, &gates, hash))
        return;
    char head[3 * 1100];
    snprintf(head, sizeof head, "dir=%.1000s\nlongname=%.1000s\nfirstlap=%d\nnormallap=%d\ngatecount=%d\nhash=",
             folder.c_str(), long_name.c_str(), first, normal, gates);
    std::string text = head;
    for (unsigned char b : hash) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", b);
        text += hex;
    }
    text += "\n";
    const std::string name = "@" + folder + ".trackinfo";
    if (!write_data_file_safely(name.c_str(), write_trackinfo, &text)) {
        show_messagef("Can't write %.900s.trackinfo", folder.c_str());
        return;
    }
    show_messagef("Track info saved to %.900s.trackinfo", folder.c_str());
}

// Shows each bin as "128>>i=count", that is 128, 64, 32 and so on, and clears it as it goes. Each
// call so shows only the frames since the last call.
static void fps_histogram(Console* c) {
    if (!c->session) return;
    char text[256] = "";
    int at = 0;
    for (int i = 0; i < FRAME_HISTOGRAM_BINS; i++) {
        at += snprintf(text + at, sizeof text - (size_t)at, "%d=%d ", 128 >> i, c->session->frame_time_histogram[i]);
        c->session->frame_time_histogram[i] = 0;
    }
    show_message(text);
}

// Works only while a demo is being recorded. The length limit is checked before ".rwdemo" is
// added, so "race1" becomes "race1.rwdemo". demo_name_is_safe then checks the full name.
static void name_demo(Console* c, const char* args) {
    if (!c->hooks.recording_demo || !c->hooks.recording_demo(c->hooks.self)) {
        show_message("Not currently recording a demo");
        return;
    }
    std::string name = first_word(args);
    if ((int)name.size() > DEMO_NAME_MAX) {
        show_message("Name too long");
        return;
    }
    if (!ends_with(name, ".rwdemo")) name += ".rwdemo";
    if (!demo_name_is_safe(name)) {
        show_message("Bad demo name");
        return;
    }
    if (c->hooks.name_demo) c->hooks.name_demo(c->hooks.self, name.c_str());
    show_message("Demo name updated");
}

// Parses up to three floats then two ints; given[i] marks which were read. "pipe 1.5 2" gives n =
// 2, so only the first two are marked. With no arguments sscanf returns EOF (-1), and none are
// marked.
static void pipe(Console* c, const char* args) {
    float v[3];
    int taps[2];
    int n = sscanf(args, "%f %f %f %d %d", &v[0], &v[1], &v[2], &taps[0], &taps[1]);
    bool given[5];
    for (int i = 0; i < 5; i++) given[i] = i < n;
    if (c->hooks.set_pipe && c->hooks.set_pipe(c->hooks.self, v, taps, given)) show_message("Pipe updated");
}

// Needs a viewed bike and two finite numbers in degrees, stored as radians: "camangle 90 0" gives
// yaw π/2. camera_aimed is set for the track camera to pick up.
static void camangle(Console* c, const char* args) {
    float yaw, pitch;
    const bool bike = c->hooks.viewed_bike && c->hooks.viewed_bike(c->hooks.self);
    if (!bike || sscanf(args, "%f %f", &yaw, &pitch) != 2 || !std::isfinite(yaw) || !std::isfinite(pitch)) {
        show_message("Usage: camangle <yaw> <pitch>");
        return;
    }
    c->camera_yaw = (float)(yaw * PI / 180);
    c->camera_pitch = (float)(pitch * PI / 180);
    c->camera_aimed = true;
    show_message("Camera aimed");
}

static void fov(Console* c, const char* args) {
    float degrees;
    if (sscanf(args, "%f", &degrees) != 1 || !std::isfinite(degrees)) {
        show_message("Usage: fov <degrees>");
        return;
    }
    // Degrees outside 10..170 are clamped: "fov 200" sets 170.
    c->settings->fov.value = clamp_keep_nan(degrees, 10, 170);
    show_message("fov set");
}

// A name refused by safe_file_name gets a message. If setup_read_file returns false, nothing more
// happens here. Once a read succeeds, setup_changed runs before apply_setup.
static void read_setup(Console* c, const char* args) {
    const std::string name = trimmed(args);
    if (!safe_file_name(name.c_str())) {
        show_message("Error reading setup");
        return;
    }
    if (!setup_read_file(player_setup(), name.c_str())) return;
    if (c->hooks.setup_changed) c->hooks.setup_changed(c->hooks.self);
    if (c->hooks.apply_setup) c->hooks.apply_setup(c->hooks.self);
}

static void write_setup(const char* args) {
    const std::string name = trimmed(args);
    if (!safe_file_name(name.c_str())) {
        show_message("Error writing setup");
        return;
    }
    (void)setup_write_file(player_setup(), name.c_str());
}

// Builds a keyframe from the free camera's position, yaw, pitch and the current fov. yaw π/2 and
// pitch 0 give (0, 0.707, 0, 0.707). upper_bound places it after any key with the same tick, so
// keys stays sorted and equal ticks stay in the order they were added.
static void add_key(Console* c) {
    CameraKey k{};
    memcpy(k.position, c->camera_position, sizeof k.position);
    // The rotation of yaw about y, then pitch about x.
    const float hy = c->camera_yaw / 2, hp = c->camera_pitch / 2;
    k.quaternion[0] = cosf(hy) * sinf(hp);
    k.quaternion[1] = sinf(hy) * cosf(hp);
    k.quaternion[2] = -sinf(hy) * sinf(hp);
    k.quaternion[3] = cosf(hy) * cosf(hp);
    k.fov = (float)c->settings->fov.value;
    k.tick = current_tick(c);
    auto at = std::upper_bound(c->keys.begin(), c->keys.end(), k.tick,
                               [](int tick, const CameraKey& e) { return tick < e.tick; });
    c->keys.insert(at, k);
    show_message("Keyframe added");
}

// With fewer than two keys all are cleared. Otherwise it removes the last key whose tick is at or
// before now: with ticks 0, 100, 200 and now 150, the key at 100 goes. If every key is later than
// now, none is removed, yet the message still shows.
static void delete_key(Console* c) {
    if (c->keys.size() < 2) {
        c->keys.clear();
    } else {
        const int now = current_tick(c);
        int in_effect = -1;
        for (int i = 0; i < (int)c->keys.size(); i++)
            if (c->keys[i].tick <= now) in_effect = i;
        if (in_effect >= 0) c->keys.erase(c->keys.begin() + in_effect);
    }
    show_message("Keyframe deleted");
}

// Each line shows the key's time as tick times TICK. The fov is not shown.
static void list_keys(const Console* c) {
    for (const CameraKey& k : c->keys)
        show_messagef("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f", k.position[0],
                      k.position[1], k.position[2], k.quaternion[0], k.quaternion[1], k.quaternion[2], k.quaternion[3],
                      k.tick * TICK);
}

static void read_keys(Console* c, const char* args) {
    const std::string name = first_word(args);
    // Files live under "@keycam/". A refused name or a failed read leaves keys unchanged.
    if (!safe_file_name(name.c_str()) || !read_camera_keys(("@keycam/" + name).c_str(), &c->keys)) {
        show_message("Error reading camera keys");
        return;
    }
    show_message("Camera keys updated");
}

static void write_keys(Console* c, const char* args) {
    const std::string name = first_word(args);
    const bool ok = safe_file_name(name.c_str()) && write_camera_keys(("@keycam/" + name).c_str(), c->keys);
    show_message(ok ? "Camera keys saved" : "Error saving camera keys");
}

// Only letters, digits, '_' and '.' are allowed, so a name cannot leave "@outgoing/". The file is
// opened only to check that it exists, then closed at once, and the hook is given the data name. A
// transfer that is already running is stopped before that check.
static void send_file(Console* c, const char* args) {
    const std::string name = first_word(args);
    for (char ch : name)
        if (!isalnum((unsigned char)ch) && ch != '_' && ch != '.') {
            show_message("Filename may only contain alphanumeric characters, '_' or '.'");
            return;
        }
    if ((int)name.size() > SEND_NAME_MAX) {
        show_message("Filename too long");
        return;
    }
    if (c->hooks.transfer_running && c->hooks.transfer_running(c->hooks.self)) {
        if (c->hooks.stop_transfer) c->hooks.stop_transfer(c->hooks.self);
        show_message("Stopping previous transfer");
    }
    const std::string data_name = "@outgoing/" + name;
    DataStream* s = name.empty() || name == "." || name == ".." ? nullptr : open_data_file(data_name.c_str(), "rb");
    if (!s) {
        show_message("Can't open file");
        return;
    }
    close_data_file(s);
    if (!online(c) || !c->hooks.request_file_send)
        show_message("Not connected to server");
    else
        c->hooks.request_file_send(c->hooks.self, data_name.c_str());
    show_message("Sending file");
}

// Shows every index entry that contains the pattern, ignoring case; an empty pattern shows them
// all.
static void list_files(const char* args) {
    const std::string pattern = trimmed(args);
    char line[2048];
    for (int i = 0; index_entry_text(i, line, sizeof line); i++)
        if (pattern.empty() || strcasestr(line, pattern.c_str())) show_message(line);
}

// label_mask becomes 1 when the first word holds an 'e' and 0 otherwise; a missing or non-finite
// second number gives the default spacing. "log e 5" gives mask 1 and spacing 5; "log" alone gives
// 0 and 10.
static void logging(Console* c, const char* args) {
    char word[64] = "";
    float spacing = DEFAULT_LABEL_SPACING;
    const int n = sscanf(args, "%63s %f", word, &spacing);
    c->label_mask = n >= 1 && strchr(word, 'e') ? 1 : 0;
    c->label_spacing = n >= 2 && std::isfinite(spacing) ? spacing : DEFAULT_LABEL_SPACING;
    show_messagef("Logging 0x%x, spacing %f", c->label_mask, c->label_spacing);
}

// The names are tried in order and the first match wins. Unknown commands are ignored with no
// message. For "bbopt", "messagelines", "demobackups" and "mapscale", input that fails to parse
// leaves the value alone, and the message shows the current one.
static void command(Console* c, const char* rest) {
    Settings* s = c->settings;
    const char* a;
    if ((a = match(rest, "savetrackinfo", EXACT))) {
        save_track_info(c);
    } else if ((a = match(rest, "renderstats", EXACT))) {
        c->render_stats = true;
        c->render_stats_reset = true;
    } else if ((a = match(rest, "togglespy", EXACT))) {
        toggle_message("Spy mode", &s->spy);
    } else if ((a = match(rest, "togglegraph", EXACT))) {
        toggle_message("Suspension graph", &c->suspension_graph);
    } else if ((a = match(rest, "bbopt", PREFIX))) {
        (void)sscanf(a, "%d", &s->billboard_optimize_lookahead);
        show_messagef("Billboard optimization window is now %d", s->billboard_optimize_lookahead);
    } else if ((a = match(rest, "pipe", PREFIX))) {
        pipe(c, a);
    } else if ((a = match(rest, "namedemo", PREFIX))) {
        name_demo(c, a);
    } else if ((a = match(rest, "camangle", PREFIX))) {
        camangle(c, a);
    } else if ((a = match(rest, "fov", PREFIX))) {
        fov(c, a);
    } else if ((a = match(rest, "fpshist", PREFIX))) {
        fps_histogram(c);
    } else if ((a = match(rest, "forcereload", EXACT))) {
        if (c->hooks.force_reload) c->hooks.force_reload(c->hooks.self);
        show_message("Track will be reloaded on next restart");
    } else if ((a = match(rest, "readsetup", PREFIX))) {
        read_setup(c, a);
    } else if ((a = match(rest, "writesetup", PREFIX))) {
        write_setup(a);
    } else if ((a = match(rest, "randdump", EXACT))) {
    } else if ((a = match(rest, "addkey", EXACT))) {
        add_key(c);
    } else if ((a = match(rest, "deletekey", EXACT)) || (a = match(rest, "rmkey", EXACT))) {
        delete_key(c);
    } else if ((a = match(rest, "clearkeys", EXACT))) {
        c->keys.clear();
        show_message("Keyframes cleared");
    } else if ((a = match(rest, "listkeys", EXACT))) {
        list_keys(c);
    } else if ((a = match(rest, "readkeys", PREFIX))) {
        read_keys(c, a);
    } else if ((a = match(rest, "writekeys", PREFIX))) {
        write_keys(c, a);
    } else if ((a = match(rest, "togglekeycam", EXACT))) {
        toggle_message("Keycam mode", &c->keycam);
    } else if ((a = match(rest, "togglefps", EXACT))) {
        toggle_message("FPS display", &s->draw_fps);
    } else if ((a = match(rest, "toggletime", EXACT))) {
        toggle_message("Time display", &s->draw_time);
    } else if ((a = match(rest, "toggleping", EXACT))) {
        toggle_message("Ping display", &s->draw_ping);
    } else if ((a = match(rest, "togglespeed", EXACT))) {
        toggle_message("Speed display", &s->draw_speed);
    } else if ((a = match(rest, "togglespam", EXACT))) {
        // The spam flag is read into a local bool so toggle_message can flip it and show it, then
        // written back.
        bool on = hide_spam();
        toggle_message("Hide spam", &on);
        set_hide_spam(on);
    } else if ((a = match(rest, "sendfile", WORD))) {
        send_file(c, a);
    } else if ((a = match(rest, "listfiles", WORD))) {
        list_files(a);
    } else if ((a = match(rest, "messagelines", WORD))) {
        int n;
        // Counts are clamped to 0..MESSAGE_LINES_MAX; set_message_lines runs even when no number
        // parsed.
        if (sscanf(a, "%d", &n) == 1) s->message_lines = n < 0 ? 0 : n > MESSAGE_LINES_MAX ? MESSAGE_LINES_MAX : n;
        set_message_lines(s->message_lines);
        show_messagef("Maximum showing messages is now %d", s->message_lines);
    } else if ((a = match(rest, "demobackups", WORD))) {
        int n;
        if (sscanf(a, "%d", &n) == 1) s->demo_backups = n < 0 ? 0 : n;
        show_messagef("Now keeping %d demo backups", s->demo_backups);
    } else if ((a = match(rest, "mapscale", WORD))) {
        float x;
        // NaN is refused; other values are clamped to 0.125..8.
        if (sscanf(a, "%f", &x) == 1 && !std::isnan(x)) s->map_scale = clamp_keep_nan(x, 0.125f, 8.0f);
        show_messagef("Map scale set to %f", s->map_scale);
    } else if ((a = match(rest, "hfvol", EXACT))) {
        double sum;
        if (c->hooks.height_sum && c->hooks.height_sum(c->hooks.self, &sum)) show_messagef("%f\n", sum);
    } else if ((a = match(rest, "toggledecals", EXACT))) {
        toggle_message("Hide decals", &c->hide_decals);
        if (c->hooks.rebuild_decals) c->hooks.rebuild_decals(c->hooks.self, c->hide_decals);
    } else if ((a = match(rest, "clearlog", WORD))) {
        c->labels.clear();
    } else if ((a = match(rest, "log", WORD))) {
        logging(c, a);
    } else if ((a = match(rest, "reportstutter", WORD))) {
        double seconds;
        if (c->session && sscanf(a, "%lf", &seconds) == 1 && std::isfinite(seconds))
            c->session->stutter_threshold = seconds < 0 ? 0 : seconds;
        show_messagef("Stutter threshold set to %f", c->session ? c->session->stutter_threshold : 0.0);
    }
}

// A null or empty line is ignored. A leading "/" or "\" is stripped and the rest goes to command;
// every other line is sent as chat.
void console_line(Console* c, const char* text) {
    if (!text || !text[0]) return;
    if (text[0] != '/' && text[0] != '\\') {
        chat(c, text);
        return;
    }
    command(c, text + 1);
}
