// Default engine sound definitions, one per catalogue class. Each tunes the
// exhaust resonance (pipe length falls with displacement), the rpm floor,
// the torque range that maps to engine load, and a little firing jitter
// (bias in rpm, scale as a factor) so that engines do not sound machine-made.
// The four-strokes share a sound table of synthesised recordings; two effect
// sounds (the gate drop and a crowd) are raw 16-bit files for track scripts.
#include <math.h>
#include <stdint.h>

#include "tools/content/assets.h"

struct EngineSound {
    const char* file;
    const char* comment;
    float pipe_l1, pipe_l2, pipe_gain;
    float minrpm, lowtorque, hightorque;
    const char* bias;
    const char* scale;
    const char* table;  // sound table data name, or null for the type's built-in one
};

static const char* const FOUR_STROKE_TABLE = "@sounds/fourstroke.table";

static const EngineSound ENGINES[] = {
    {"default50.braap", "50 cc two-stroke: short pipe, high and thin", 1.4f, 0.25f, -0.7f, 1800, -2, 1.2f,
     "0 60 -40 20 -60 30", "1 1.01 0.99", nullptr},
    {"default125.braap", "125 cc two-stroke: crisp, revs hard", 1.75f, 0.3f, -0.75f, 1600, -3.5f, 3.5f,
     "0 45 -30 15 -45 25", "1 1.008 0.993 1.004", nullptr},
    {"default250.braap", "250 cc two-stroke: deeper pipe, strong mid-range", 2.2f, 0.4f, -0.78f, 1400, -4.5f, 5.5f,
     "0 35 -25 10 -35 20", "1 1.006 0.995 1.003", nullptr},
    {"default250f.braap", "250 cc four-stroke: buzzy single", 4.2f, 0.8f, -0.82f, 1300, -2.5f, 3,
     "0 25 -20 10 -15", "1 1.004 0.997", FOUR_STROKE_TABLE},
    {"default450f.braap", "450 cc four-stroke: long pipe, heavy thump", 5.5f, 0.95f, -0.88f, 1100, -4, 5,
     "0 40 -35 15 -30 20 -10", "1 1.01 0.985 1.005", FOUR_STROKE_TABLE},
};

// ---- raw 16-bit sound ---------------------------------------------------------------

static const double PI = 3.14159265358979323846;

// A fixed-seed generator: the same noise on every run and machine.
struct Noise {
    uint32_t state;
    double next() {  // -1..1
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 8388608.0 - 1;
    }
};

static std::string raw16(const std::vector<double>& samples) {
    std::string bytes;
    for (double v : samples) {
        const long s = lround(fmax(-1.0, fmin(1.0, v)) * 32767);
        bytes += (char)(s & 0xFF);
        bytes += (char)((s >> 8) & 0xFF);
    }
    return bytes;
}

// One four-stroke cycle of `n` samples: the firing pulse rings down over the
// first third (harder and brighter under load), then the exhaust tail.
static void four_stroke_cycle(std::vector<double>* out, int n, double load, double variation, Noise* noise) {
    const double ring = 6 + 4 * load;  // pulse oscillations in a cycle
    const double amplitude = (0.45 + 0.35 * load) * (1 + variation);
    for (int j = 0; j < n; j++) {
        const double d = (double)j / n;
        double v = 0;
        if (d < 1.0 / 3) v += (1 - 3 * d) * sin(2 * PI * ring * d) * amplitude;
        v += 0.18 * sin(2 * PI * d + 0.4) * (1 + load);  // the cycle's own swell
        v += (0.04 + 0.06 * load) * noise->next() * (d < 0.5 ? 1 : 0.3);
        out->push_back(v);
    }
}

// Four rpm rows by two loads; each cell records four cycles at its speed
// (44100 samples/s) with a remap list that plays them out of order.
static void add_four_stroke_table(ContentFiles* files) {
    static const int RPM[] = {2000, 5000, 8000, 11000};
    static const int CYCLES = 4;
    std::string table = "SOUNDTABLE 4 2\n2000 5000 8000 11000\n0 1\n";
    Noise noise{12345};
    for (int rpm : RPM) {
        for (int load = 0; load < 2; load++) {
            const int n = (int)lround(44100 / (0.5 * rpm / 60));  // samples of one cycle
            std::vector<double> samples;
            for (int c = 0; c < CYCLES; c++) four_stroke_cycle(&samples, n, load, 0.06 * noise.next(), &noise);
            const std::string name = text_printf("sounds/fourstroke-%d-%d.raw", rpm, load);
            content_add(files, name, raw16(samples));
            table += text_printf("0 2 1 3 1 0 3 2 -1\n%d @%s\n", CYCLES, name.c_str());
        }
    }
    content_add(files, "sounds/fourstroke.table", table);
}

// The gate drop (a clank with a thud, 0.6 s) and a crowd (2 s of murmur that
// loops), at 22050 samples/s.
static void add_effect_sounds(ContentFiles* files) {
    Noise noise{777};
    std::vector<double> gate;
    const int gate_n = 22050 * 6 / 10;
    for (int i = 0; i < gate_n; i++) {
        const double t = i / 22050.0;
        const double clank = (sin(2 * PI * 1320 * t) * 0.5 + sin(2 * PI * 2210 * t) * 0.3 + noise.next() * 0.4) * exp(-t * 18);
        const double thud = sin(2 * PI * 70 * t) * exp(-t * 9) * 0.6;
        gate.push_back(0.8 * (clank + thud));
    }
    content_add(files, "sounds/gatedrop.raw", raw16(gate));
    std::vector<double> crowd;
    const int crowd_n = 22050 * 2;
    double low = 0, band = 0;
    for (int i = 0; i < crowd_n; i++) {
        const double t = i / 22050.0;
        low += 0.08 * (noise.next() - low);    // murmur: low-passed noise
        band += 0.3 * (noise.next() - band);   // voices: a brighter band
        const double swell = 0.7 + 0.3 * sin(2 * PI * 0.5 * t);  // a whole period in 2 s: loops cleanly
        crowd.push_back(swell * (1.6 * low + 0.35 * band));
    }
    content_add(files, "sounds/crowd.raw", raw16(crowd));
}

void add_engine_sounds(ContentFiles* files) {
    for (const EngineSound& e : ENGINES) {
        std::string out = text_printf("# %s\n", e.comment);
        out += text_printf("pipe %g %g %g 0 15\n", e.pipe_l1, e.pipe_l2, e.pipe_gain);
        out += text_printf("minrpm %g\nlowtorque %g\nhightorque %g\n", e.minrpm, e.lowtorque, e.hightorque);
        out += text_printf("bias %s\nscale %s\n", e.bias, e.scale);
        if (e.table) out += text_printf("soundtable %s\n", e.table);
        content_add(files, e.file, out);
    }
    add_four_stroke_table(files);
    add_effect_sounds(files);
}
