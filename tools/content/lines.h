// The robot lines of a generated track: for each skill a "lines_*" file of
// candidates laid along the course at several lateral offsets, one point
// every 32 ticks at a speed profile that the course's bends, braking and
// acceleration allow (negative speeds where a bike at that speed leaves the
// ground), cut at the counted timing gates. The skills differ only in pace.
// No statistics: no robot has ridden them yet.
#pragma once
#include <string>

#include "tools/content/track.h"
#include "tools/content/track_files.h"

// Pace of each skill's file against the safe profile.
extern const float LINE_SKILL_PACE[3];
// "lines_novice", "lines_amateur", "lines_expert".
extern const char* const TRACK_LINES_FILES[3];

// The file's text for skill 0..2; false (with a message on stderr) when a
// row would stay empty.
bool track_lines_text(const Track& track, const TrackTiming& timing, int skill, std::string* out);
