// Track cameras: fixed television cameras by the course, read from the
// track's "cameras" file, and which camera shows each checkpoint. A camera
// has a place and a field of view but no direction: the view aims it at the
// bike it follows. With an automatic size it zooms so that about that many
// feet are framed at the bike, never wider than its own field of view.
// Owned by the track. Units: feet, degrees.
#pragma once
#include <vector>

struct DataStream;
struct Terrain;

enum { CAMERA_GATES = 256 };

struct TrackCamera {
    float position[3];   // y = ground + given height
    float given_height;
    float fov;           // degrees, of a 4:3 view; 90 unless given
    float auto_fov_size; // ft framed at the bike; 0: the fov as it is
};

struct TrackCameras {
    std::vector<TrackCamera> cameras;
    int gate_camera[CAMERA_GATES];  // checkpoint -> camera index; -1: none
};

void cameras_init(TrackCameras* c);
// Reads a "cameras" file line by line: "fov F" and "autofovsize A" (absolute
// values) apply to the next camera; "addcamera x y z" appends one (y above
// the ground) and restores 90 and 0; "gate n n ..." maps each number 0 .. 255
// to the next camera's index, stopping at the first other word. Other lines,
// and lines with numbers that are not finite, are ignored. With `verbose`
// logs "%d cameras found\n". Returns the number of cameras.
int cameras_read(TrackCameras* c, const Terrain* ground, DataStream* stream, bool verbose);

// The field of view (degrees) camera `c` shows a bike `distance` ft away
// with: its own, or with an automatic size the angle that frames that many
// feet across at the bike, at most its own.
float track_camera_fov(const TrackCamera& c, float distance);
// The camera showing checkpoint `gate`, or -1.
int track_camera_for_gate(const TrackCameras* c, int gate);
