// The riding views of the race: the rider camera (view mode 0, first person
// in the viewed rider's body) and the chase camera (view mode 3) drawing the
// world of the loaded track. The loop's `draw_scene` hook. Main thread.
#pragma once

struct CommandLine;

// Keeps the drawing options of the command line (--fugly,
// --print-orientation, --chase-center).
void race_view_init(const CommandLine& line);
// `draw_scene` for the race (self: the AppRace).
void race_view_draw(void* self, int width, int height);
