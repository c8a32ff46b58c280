// The track editor in the program (--editor): started on every track the
// race reset loads, fed the keys and the pointer of the editor view, drawn as
// view mode 2, and asked about unsaved changes when quitting. The timing
// gates go into its saves through the track's writer. Main thread only.
#pragma once

struct FrameLoopHooks;
struct LoadedTrack;

// track_load_ops::start_editor.
void editor_view_start(void* self, LoadedTrack* t);
// Sets the loop's editor_key and editor_tick hooks.
void editor_view_hooks(FrameLoopHooks* hooks);
// The editor view, when a track is being edited; false when there is none.
bool editor_view_draw(int width, int height);
// Shutdown, before the input devices close: the pointer's axes.
void editor_view_free();
// The edited track has changes that were not saved.
bool editor_view_modified();
