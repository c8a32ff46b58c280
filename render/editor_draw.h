// Drawing the track editor's view (track/editor.h): the ground straight from
// above through the terrain renderer, the gradients and the brush over it,
// and the panel along the window's left side. Main thread, GL context current.
#pragma once

struct Editor;

void editor_draw(Editor* e, int width, int height);
