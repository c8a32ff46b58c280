// Message history: a ring of the last 1000 lines, the count of the newest
// ones on screen and when the next one leaves. The console screen and the HUD
// display it; the console commands build on it.
#include "base/messages.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/log.h"

static const double FIRST_EXPIRY = 2;  // s of game clock
static const double NEXT_EXPIRY = 5;

static char history[MESSAGE_HISTORY_LINES][MESSAGE_MAX_CHARS + 1];
static int write_index;
static int on_screen_count;
static int max_on_screen = 5;
static double expiry_time;
static bool spam_hidden;

static void (*message_sink)(const char*, void*);
static void* message_self;
static double (*game_clock)(void*);
static void* clock_self;

void set_message_sink(void (*sink)(const char* text, void* self), void* self) {
    message_sink = sink;
    message_self = self;
}

void set_message_clock(double (*clock)(void* self), void* self) {
    game_clock = clock;
    clock_self = self;
}

static double now() { return game_clock ? game_clock(clock_self) : 0; }

void set_message_lines(int lines) {
    max_on_screen = lines < 0 ? 0 : lines > MESSAGE_LINES_MAX ? MESSAGE_LINES_MAX : lines;
    if (on_screen_count > max_on_screen) on_screen_count = max_on_screen;
}

void set_hide_spam(bool on) { spam_hidden = on; }
bool hide_spam() { return spam_hidden; }

int show_message(const char* text) {
    if (spam_hidden && strstr(text, "[SPAM]")) return on_screen_count;
    if (message_sink) {
        message_sink(text, message_self);
        return on_screen_count;
    }
    // A message is one line: a trailing line feed (texts shared with the log)
    // does not make a second, empty one. Colour sequences end with the line.
    int length = (int)strlen(text);
    if (length > 0 && text[length - 1] == '\n') length--;
    log("%.*s%s\n", length, text, strchr(text, 27) ? "\033[0m" : "");
    snprintf(history[write_index], sizeof history[write_index], "%.*s", length, text);
    write_index = (write_index + 1) % MESSAGE_HISTORY_LINES;
    if (on_screen_count < max_on_screen) on_screen_count++;
    expiry_time = now() + FIRST_EXPIRY;
    return on_screen_count;
}

int show_messagev(const char* format, va_list args) {
    char text[1200];
    vsnprintf(text, sizeof text, format, args);
    return show_message(text);
}

int show_messagef(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int count = show_messagev(format, args);
    va_end(args);
    return count;
}

void expire_messages(double game_time) {
    if (game_time > expiry_time && on_screen_count > 0) {
        on_screen_count--;
        expiry_time = game_time + NEXT_EXPIRY;
    }
}

int messages_on_screen() { return on_screen_count; }

const char* message_line(int back) {
    if (back < 0 || back >= MESSAGE_HISTORY_LINES) return "";
    return history[(write_index - 1 - back + 2 * MESSAGE_HISTORY_LINES) % MESSAGE_HISTORY_LINES];
}

void clear_messages() {
    memset(history, 0, sizeof history);
    write_index = 0;
    on_screen_count = 0;
}
