// Engine sound definitions: the ".braap" text file found for a rider's bike,
// the sound tables it names and the raw recordings those point to, and the
// built-in engine types. Plain data read by the engine-sound player of the
// program; nothing here plays sound. Tables and recordings are shared by
// name in a library that lives for the whole program. Files are read whole
// through a table of functions (data files in the program, an in-memory set
// in tests). Units: rpm, pound-feet, samples of the 44100 Hz synthesis.
// Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct BikeInfo;

enum EngineType { ENGINE_FOUR_STROKE = 0, ENGINE_TWO_STROKE = 1, ENGINE_FIFTY = 2 };

constexpr int SOUND_PIPE_TAPS = 16;
constexpr int SOUND_LIST_MAX = 100;      // bias and scale values kept
constexpr int SOUND_HISTORY = 32768;     // samples of the synthesis ring
constexpr int SOUND_TABLE_MAX_KEYS = 64; // rows and columns of a sound table
constexpr double SOUND_PIPE_SAMPLES_PER_LENGTH = 77.32568794162944;  // delay samples per pipe length unit

// A raw recording: 16-bit signed samples as value / 32768.
struct SoundRecording {
    std::string name;
    std::vector<float> samples;  // never empty
};

struct SoundCell {
    const SoundRecording* recording;  // borrowed from the library
    double cycles;                    // Z: engine cycles in the recording, 0 < Z <= samples
    std::vector<int> remap;           // recorded cycle for engine cycle k (k mod size); 0..Z-1
};

struct SoundTable {
    std::string name;
    int rows, columns;              // 1..64 each
    std::vector<float> row_keys;    // rpm, one per row
    std::vector<float> column_keys; // load 0..1, one per column
    std::vector<SoundCell> cells;   // row-major
    std::vector<std::unique_ptr<SoundRecording>> own_recordings;  // the built-in tables' waves
};

// Where the files come from: the whole file as bytes, false when it cannot
// be read.
struct sound_file_ops {
    bool (*read)(void* self, const char* name, std::string* bytes);
    void* self;
};

// Every table and recording loaded, kept by name, and the built-in tables
// (built on first use).
struct SoundLibrary {
    sound_file_ops files{};  // null read: data files (base/data_file.h)
    std::vector<std::unique_ptr<SoundTable>> tables;
    std::vector<std::unique_ptr<SoundRecording>> recordings;
    std::unique_ptr<SoundTable> default_four_stroke, default_two_stroke;
};

struct PipeTap {
    int position;  // 32768 - delay: the history offset read, 1..32768
    float gain;
};

// One rider's engine sound.
struct EngineSoundDef {
    int type;              // EngineType
    float firing_factor;   // engine cycles per revolution
    float closed_volume, full_volume;  // engine volume at closed and full throttle
    float min_rpm;
    float low_torque, high_torque;     // lb ft of load 0 and load 1
    PipeTap pipe[SOUND_PIPE_TAPS];
    float bias[SOUND_LIST_MAX];        // rpm added at a firing
    int bias_count;                    // 0: acts as {0}
    float scale[SOUND_LIST_MAX];       // rpm factor at a firing
    int scale_count;                   // 0: acts as {1}
    const SoundTable* table;           // borrowed from the library
};

// The defaults of an engine type, with the built-in table.
void sound_def_defaults(SoundLibrary* lib, EngineSoundDef* def, int type);
// The engine type of a catalogue class: "50", a class ending in "f", others.
int sound_engine_type(const char* bike_class);
// Sets pipe taps as a "pipe" line does.
void sound_pipe_line(PipeTap pipe[SOUND_PIPE_TAPS], double l1, double l2, double gain, int first, int last);
// Load 0..1 of an engine torque: 0 at low torque, 1 at high torque;
// a range of zero width gives 0 below it and 1 from it on.
float sound_load(const EngineSoundDef* def, float torque);

// Reads definition text over `def` (already holding its type's defaults):
// pipe slots reset to no resonance, then the lines in order.
void sound_def_read(SoundLibrary* lib, EngineSoundDef* def, const std::string& text);
// The rider's engine sound: the type's defaults by the row's class, then
// the first definition file found from `base_name` (the bike texture when
// empty) down to the class default. True when a file was read.
bool sound_def_load(SoundLibrary* lib, EngineSoundDef* def, const BikeInfo* info, const char* base_name);
// The data names tried for `base_name`, in order, without the class default.
std::vector<std::string> sound_def_candidates(const char* base_name);

// The table of that name, loading it when it is new; null (with the
// messages shown) when it cannot be read.
const SoundTable* sound_table_get(SoundLibrary* lib, const char* name);
// Frees every table and recording.
void sound_library_free(SoundLibrary* lib);
