// The program's menus and console bound to its race and track list, added
// to the frame loop's hooks (menu keys, menu drawing, the HUD over the scene,
// message expiry).
#pragma once
#include "app/menus.h"

struct CommandLine;
struct FrameLoopHooks;
struct PlatformWindow;
struct DemoEntry;
struct SeriesList;

// `window` takes "Switch To Selected Mode Now" (null: the item does nothing);
// `demos` is the "Playback Race" list and `series` the points series offered
// (both borrowed; null: empty lists).
void menus_attach(Menus* m, AppRace* race, TrackList* tracks, const CommandLine& line, const InputOps* input,
                  PlatformWindow* window, const std::vector<DemoEntry>* demos, SeriesList* series,
                  FrameLoopHooks* hooks);
