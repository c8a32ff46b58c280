// The player's text channel. Every module with something to tell the player
// calls `show_message`: the text goes to the log and into the message history
// that the console screen and the HUD show.
#pragma once

#include <stdarg.h>

enum { MESSAGE_HISTORY_LINES = 1000, MESSAGE_MAX_CHARS = 255, MESSAGE_LINES_MAX = 1000 };

// Returns the new number of lines shown on screen.
int show_message(const char* text);
int show_messagef(const char* format, ...) __attribute__((format(printf, 1, 2)));
int show_messagev(const char* format, va_list args);
// While a sink is set, messages go to it instead of the log and the history
// (tests collect what a module tells the player). Null restores the default.
void set_message_sink(void (*sink)(const char* text, void* self), void* self);

// The game clock (s) that times how long messages stay on screen; null: 0.
void set_message_clock(double (*clock)(void* self), void* self);
// How many of the newest messages the HUD may show (the `message_lines`
// setting), kept within 0..MESSAGE_LINES_MAX.
void set_message_lines(int lines);
// Messages containing "[SPAM]" are dropped while on.
void set_hide_spam(bool on);
bool hide_spam();
// After a message the newest line stays 2 s, then one line leaves every 5 s.
void expire_messages(double game_time);
// How many of the newest lines the HUD shows now.
int messages_on_screen();
// The line `back` lines before the newest (0: the newest); "" past the history.
const char* message_line(int back);
// Empties the history and the on-screen count (start-up).
void clear_messages();
