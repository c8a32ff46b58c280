/*
 * Reads a track's camera file into a TrackCameras list, then answers which camera shows a
 * checkpoint and what field of view a camera uses at a given distance. "fov" and "autofovsize"
 * lines set values that the next "addcamera" takes, after which they return to their defaults.
 * "gate" lines point checkpoints at the index the next "addcamera" will get. cameras_init clears
 * the list and sets every gate to -1, so it is expected to run before cameras_read.
 */
#include "track/cameras.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "base/data_file.h"
#include "platform/log.h"
#include "track/terrain.h"

static constexpr float DEFAULT_FOV = 90;

void cameras_init(TrackCameras* c) {
    c->cameras.clear();
    for (int& g : c->gate_camera) g = -1;
}

// The words after "gate": each a number 0 .. 255 until one is not.
static void map_gates(TrackCameras* c, const char* rest) {
    // Each gate on the line gets the index the next appended camera will take. If no "addcamera"
    // follows, that index is one past the list, and track_camera_for_gate turns it into -1.
    const int next = (int)c->cameras.size();
    for (;;) {
        while (*rest == ' ' || *rest == '\t' || *rest == '\r') rest++;
        if (!isdigit((unsigned char)*rest)) return;
        char* end;
        const long n = strtol(rest, &end, 10);
        if (*end && !isspace((unsigned char)*end)) return;  // "12x" is no number
        if (n < 0 || n >= CAMERA_GATES) return;
        c->gate_camera[n] = next;
        rest = end;
    }
}

int cameras_read(TrackCameras* c, const Terrain* ground, DataStream* stream, bool verbose) {
    float fov = DEFAULT_FOV, auto_size = 0;
    std::string line;
    while (data_read_line(stream, &line)) {
        const char* text = line.c_str();
        while (*text == ' ' || *text == '\t') text++;
        float x, y, z, v;
        if (sscanf(text, "addcamera %f %f %f", &x, &y, &z) == 3) {
            if (!isfinite(x) || !isfinite(y) || !isfinite(z)) continue;
            TrackCamera cam;
            cam.position[0] = x;
            // Without a ground the given height is used as the absolute y.
            cam.position[1] = (ground ? terrain_height(ground, x, z) : 0) + y;
            cam.position[2] = z;
            cam.given_height = y;
            cam.fov = fov;
            cam.auto_fov_size = auto_size;
            c->cameras.push_back(cam);
            fov = DEFAULT_FOV;
            auto_size = 0;
        } else if (sscanf(text, "fov %f", &v) == 1) {
            if (isfinite(v)) fov = fabsf(v);
        } else if (sscanf(text, "autofovsize %f", &v) == 1) {
            if (isfinite(v)) auto_size = fabsf(v);
        } else if (strncmp(text, "gate", 4) == 0 && (text[4] == 0 || isspace((unsigned char)text[4]))) {
            map_gates(c, text + 4);
        }
    }
    if (verbose) log("%d cameras found\n", (int)c->cameras.size());
    return (int)c->cameras.size();
}

float track_camera_fov(const TrackCamera& c, float distance) {
    // The negated tests also send NaN sizes or distances to the fixed fov. Example: an auto size
    // of 20 ft at 10 ft away gives 2*atan(1) = 90 degrees; at 40 ft it gives 2*atan(0.25), about
    // 28.1 degrees, unless the camera's own fov is narrower.
    if (!(c.auto_fov_size > 0) || !(distance > 0)) return c.fov;
    const float framed = (float)(2 * atan(0.5 * c.auto_fov_size / distance) * 180 / M_PI);
    return framed < c.fov ? framed : c.fov;
}

int track_camera_for_gate(const TrackCameras* c, int gate) {
    if (gate < 0 || gate >= CAMERA_GATES) return -1;
    const int k = c->gate_camera[gate];
    // The stored index is checked against the list, because a gate line can name a camera that was
    // never added.
    return k >= 0 && k < (int)c->cameras.size() ? k : -1;
}
