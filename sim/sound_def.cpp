/*
 * Builds engine sound definitions: defaults chosen by engine type, backed by a generated one-cycle
 * wave table, then lines of a definition text that set the pipe resonance taps, torque range, bias
 * and scale lists and the sound table. Sound tables and raw 16-bit recordings are loaded on first
 * request and cached in the SoundLibrary; definitions and table cells keep pointers to what it
 * holds. Files are read through lib->files.read when that is set, else through file_to_buffer.
 * sound_def_load applies the defaults, then the first readable file among names derived from the
 * bike's base name, then the bike's default sound.
 */
#include "sim/sound_def.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "base/alloc.h"
#include "base/data_file.h"
#include "base/messages.h"
#include "sim/bike_info.h"

// A longer line is split as it is read, and each piece is parsed as a line of its own.
static constexpr int LINE_CHARS = 1024;  // a longer line is read in pieces
static constexpr double PI = 3.14159265358979323846;

// ---- numbers as the C library's scanf reads them, finite only ---------------------

// A number after optional white space; false (cursor unchanged) when there is
// none or it is not finite.
static bool read_double(const char** at, double* value) {
    const char* p = *at;
    while (isspace((unsigned char)*p)) p++;
    if (!*p) return false;
    char* end = nullptr;
    const double v = strtod(p, &end);
    if (end == p || !isfinite(v)) return false;
    *value = v;
    *at = end;
    return true;
}

// Values outside int range are refused, also where long is wider than int.
static bool read_int(const char** at, int* value) {
    const char* p = *at;
    while (isspace((unsigned char)*p)) p++;
    if (!*p) return false;
    char* end = nullptr;
    errno = 0;
    const long v = strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *value = (int)v;
    *at = end;
    return true;
}

// The word `word` at the start of `line`, followed by a blank or the end.
static const char* after_word(const char* line, const char* word) {
    const size_t n = strlen(word);
    if (strncmp(line, word, n) != 0) return nullptr;
    if (line[n] && line[n] != ' ' && line[n] != '\t' && line[n] != '\r' && line[n] != '\n') return nullptr;
    return line + n;
}

// ---- built-in engines -------------------------------------------------------------

static float four_stroke_wave(int j) {
    // j runs over one cycle of 1024 samples (d from 0 to 1). The first quarter is a burst fading
    // linearly over two sine periods, and the slower e term runs over the whole cycle.
    const double d = j / 1023.0;
    const double e = (fabs(sin(3 * PI * d + 0.5246)) - 0.5) * 0.5;
    return (float)(d < 0.25 ? (1 - 4 * d) * sin(16 * PI * d) + e : e);
}

static float two_stroke_wave(int j) {
    const double d = j / 1023.0;
    // One sine period over the first quarter, fading linearly, then silence.
    return (float)(d < 0.25 ? (1 - 4 * d) * sin(8 * PI * d) : 0.0);
}

// One row (rpm key 0), two columns (loads 0 and 1): one cycle of 1024
// samples each, the load-0 cell a quarter of the load-1 wave.
static std::unique_ptr<SoundTable> built_in_table(const char* name, float (*wave)(int)) {
    auto t = std::make_unique<SoundTable>();
    t->name = name;
    t->rows = 1;
    t->columns = 2;
    t->row_keys = {0};
    t->column_keys = {0, 1};
    for (int c = 0; c < 2; c++) {
        auto r = std::make_unique<SoundRecording>();
        r->name = std::string(name) + (c ? ".load1" : ".load0");
        r->samples.resize(1024);
        for (int j = 0; j < 1024; j++) r->samples[j] = wave(j) * (c ? 1.0f : 0.25f);
        // Cells point into recordings the table owns, with one cycle each.
        t->cells.push_back(SoundCell{r.get(), 1.0, {}});
        t->own_recordings.push_back(std::move(r));
    }
    return t;
}

static const SoundTable* built_in(SoundLibrary* lib, int type) {
    // Both tables are built together the first time any engine needs one. Fifty-class and
    // two-stroke engines share the two-stroke table.
    if (!lib->default_four_stroke) {
        lib->default_four_stroke = built_in_table("default_four_stroke", four_stroke_wave);
        lib->default_two_stroke = built_in_table("default_two_stroke", two_stroke_wave);
    }
    return type == ENGINE_FOUR_STROKE ? lib->default_four_stroke.get() : lib->default_two_stroke.get();
}

int sound_engine_type(const char* bike_class) {
    if (strcmp(bike_class, "50") == 0) return ENGINE_FIFTY;
    const size_t n = strlen(bike_class);
    // Class "50" is fifty, a class ending in 'f' is four-stroke, and anything else, an empty class
    // included, is two-stroke.
    return n > 0 && bike_class[n - 1] == 'f' ? ENGINE_FOUR_STROKE : ENGINE_TWO_STROKE;
}

// Spreads one resonance over the taps first..last, each taking gain / (n + 1). The length shrinks
// from l1 by (c + q²) · min(l1, l2) / (n + 1), so the last tap is shorter by exactly min(l1, l2):
// the two-stroke default gives 16 taps from 1.75 down to 1.45. Taps outside the range are left as
// they were. A delay becomes an offset back from SOUND_HISTORY.
void sound_pipe_line(PipeTap pipe[SOUND_PIPE_TAPS], double l1, double l2, double gain, int first, int last) {
    auto set = [&](int slot, double length, double g) {
        const double delay = trunc(SOUND_PIPE_SAMPLES_PER_LENGTH * length);
        const int samples = (int)std::clamp(delay, 0.0, 32767.0);  // finite: the reader refuses the rest
        pipe[slot] = PipeTap{SOUND_HISTORY - samples, (float)g};
    };
    const int f = std::clamp(first, 0, SOUND_PIPE_TAPS - 1);
    // When first (after clamping) lies past last, a single tap with the whole gain is set.
    if (f > last) {
        set(f, l1, gain);
        return;
    }
    const int l = std::min(last, SOUND_PIPE_TAPS - 1);
    const int n = l - f;
    if (n == 0) {
        set(f, l1, gain);
        return;
    }
    for (int i = f; i <= l; i++) {
        const double c = i - f, q = c / n;
        set(i, l1 - (c + q * q) * std::min(l1, l2) / (n + 1), gain / (n + 1));
    }
}

void sound_def_defaults(SoundLibrary* lib, EngineSoundDef* def, int type) {
    *def = EngineSoundDef{};
    def->type = type;
    def->min_rpm = 1000;
    if (type == ENGINE_FOUR_STROKE) {
        def->firing_factor = 0.5f;
        def->closed_volume = 0.5f;
        def->full_volume = 1.0f;
        def->low_torque = -2.5f;
        def->high_torque = 2.5f;
        sound_pipe_line(def->pipe, 5, 0.91820717, -0.85, 0, 15);
    } else {
        def->firing_factor = 1.0f;
        def->closed_volume = 0.75f;
        def->full_volume = 1.0f;
        def->low_torque = -3.5f;
        def->high_torque = type == ENGINE_FIFTY ? 1.5f : 3.5f;
        sound_pipe_line(def->pipe, 1.75, 0.3, -0.75, 0, 15);
    }
    def->table = built_in(lib, type);
}

float sound_load(const EngineSoundDef* def, float torque) {
    if (!isfinite(torque)) return 0;
    const float range = def->high_torque - def->low_torque;
    // With a zero range the load steps from 0 to 1 at low_torque.
    if (range == 0) return torque < def->low_torque ? 0.0f : 1.0f;
    // Linear from low to high torque: from -2.5 to 2.5, torque 0 gives 0.5.
    return std::clamp((torque - def->low_torque) / range, 0.0f, 1.0f);
}

// ---- files ------------------------------------------------------------------------

static bool read_file(SoundLibrary* lib, const char* name, std::string* bytes) {
    if (lib->files.read) return lib->files.read(lib->files.self, name, bytes);
    size_t size = 0;
    char* data = file_to_buffer(name, &size);
    if (!data) return false;
    bytes->assign(data, size);
    mem_free(data);
    return true;
}

// Recordings are cached by name. A file holds little-endian signed 16-bit samples, scaled to
// -1..1. An empty or odd-sized file is refused and not cached, so a later request reads it again.
static const SoundRecording* recording_get(SoundLibrary* lib, const char* name) {
    for (const auto& r : lib->recordings)
        if (r->name == name) return r.get();
    std::string bytes;
    if (!read_file(lib, name, &bytes) || bytes.empty() || bytes.size() % 2 != 0) return nullptr;
    auto r = std::make_unique<SoundRecording>();
    r->name = name;
    r->samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < r->samples.size(); i++) {
        const int v = (int16_t)(uint16_t)((unsigned char)bytes[2 * i] | (unsigned char)bytes[2 * i + 1] << 8);
        r->samples[i] = v / 32768.0f;
    }
    lib->recordings.push_back(std::move(r));
    return lib->recordings.back().get();
}

// A table file; null after showing what went wrong.
static std::unique_ptr<SoundTable> read_table(SoundLibrary* lib, const char* name) {
    std::string text;
    auto fail = [&]() {
        show_messagef("Error reading '%.512s'", name);
        return nullptr;
    };
    if (!read_file(lib, name, &text)) return fail();
    const char* p = text.c_str();
    while (isspace((unsigned char)*p)) p++;
    if (strncmp(p, "SOUNDTABLE", 10) != 0) return fail();
    p += 10;
    auto t = std::make_unique<SoundTable>();
    t->name = name;
    if (!read_int(&p, &t->rows) || !read_int(&p, &t->columns)) return fail();
    if (t->rows < 1 || t->rows > SOUND_TABLE_MAX_KEYS || t->columns < 1 || t->columns > SOUND_TABLE_MAX_KEYS)
        return fail();
    t->row_keys.resize(t->rows);
    t->column_keys.resize(t->columns);
    for (float& k : t->row_keys) {
        double v;
        if (!read_double(&p, &v)) return fail();
        k = (float)v;
    }
    for (float& k : t->column_keys) {
        double v;
        if (!read_double(&p, &v)) return fail();
        k = (float)v;
    }
    for (int i = 0; i < t->rows; i++) {
        for (int j = 0; j < t->columns; j++) {
            SoundCell cell{};
            for (;;) {
                int entry;
                if (!read_int(&p, &entry)) {
                    show_messagef("(%d, %d) Bad remap entry", i, j);
                    return fail();
                }
                if (entry == -1) break;
                cell.remap.push_back(entry);
            }
            double z;
            char recording[LINE_CHARS] = "";
            const bool has_z = read_double(&p, &z);
            if (has_z) {
                while (isspace((unsigned char)*p)) p++;
                int n = 0;
                while (p[n] && !isspace((unsigned char)p[n]) && n < LINE_CHARS - 1) n++;
                memcpy(recording, p, (size_t)n);
                recording[n] = 0;
                p += n;
            }
            const SoundRecording* r = has_z && recording[0] ? recording_get(lib, recording) : nullptr;
            // Z must be positive and no larger than the recording's sample count.
            if (!r || !(z > 0) || z > (double)r->samples.size()) {
                show_messagef("(%d, %d) Error reading '%.512s'", i, j, recording);
                return fail();
            }
            cell.recording = r;
            cell.cycles = z;
            // Recorded cycles are kept within 0..Z-1, negative ones too.
            const int64_t cycles = std::max<int64_t>(1, (int64_t)z);
            // Entries are wrapped modulo the whole cycles of Z: Z = 4.5 makes -1 into 3 and 9 into
            // 1.
            for (int& e : cell.remap) e = (int)(((int64_t)e % cycles + cycles) % cycles);
            t->cells.push_back(std::move(cell));
        }
    }
    return t;
}

const SoundTable* sound_table_get(SoundLibrary* lib, const char* name) {
    for (const auto& t : lib->tables)
        if (t->name == name) return t.get();
    std::unique_ptr<SoundTable> t = read_table(lib, name);
    // A failed table is not cached, so each later request reads it again and shows the message
    // again.
    if (!t) return nullptr;
    lib->tables.push_back(std::move(t));
    return lib->tables.back().get();
}

// Definitions still pointing at tables from this library must not be used after this.
void sound_library_free(SoundLibrary* lib) {
    lib->tables.clear();
    lib->recordings.clear();
    lib->default_four_stroke.reset();
    lib->default_two_stroke.reset();
}

// ---- definition files ---------------------------------------------------------------

// Up to 100 numbers after the word; the count read.
static int read_list(const char* p, float* list) {
    // Stops at the first item that is not a finite number.
    int count = 0;
    double v;
    while (count < SOUND_LIST_MAX && read_double(&p, &v)) list[count++] = (float)v;
    return count;
}

static void read_line(SoundLibrary* lib, EngineSoundDef* def, char* line) {
    // '#' starts a comment up to the end of the line.
    if (char* hash = strchr(line, '#')) *hash = 0;
    const char* p;
    if (strncmp(line, "pipe", 4) == 0) {
        p = line + 4;
        double l1 = 5, l2 = 0.91820717, gain = -0.85;
        int first = 0, last = 15;
        if (read_double(&p, &l1)) {
            // Values missing after l1 keep the defaults given above. A "pipe" line without a
            // number falls through to the other words.
            if (read_double(&p, &l2) && read_double(&p, &gain) && read_int(&p, &first)) (void)read_int(&p, &last);
            sound_pipe_line(def->pipe, l1, l2, gain, first, last);
            return;
        }
    }
    // Words match as prefixes of the line, and each field written must be a float, because the
    // value is stored through a float pointer.
    static const struct { const char* word; size_t offset; } VALUES[] = {
        {"minrpm", offsetof(EngineSoundDef, min_rpm)},
        {"lowtorque", offsetof(EngineSoundDef, low_torque)},
        {"hightorque", offsetof(EngineSoundDef, high_torque)},
    };
    for (const auto& v : VALUES) {
        const size_t n = strlen(v.word);
        if (strncmp(line, v.word, n) != 0) continue;
        p = line + n;
        double value;
        if (read_double(&p, &value)) {
            *(float*)((char*)def + v.offset) = (float)value;
            return;
        }
    }
    if ((p = after_word(line, "bias"))) {
        def->bias_count = read_list(p, def->bias);
    } else if ((p = after_word(line, "scale"))) {
        def->scale_count = read_list(p, def->scale);
    } else if ((p = after_word(line, "soundtable"))) {
        std::string name(p);
        // Trims blanks on both sides, including a CR left by CRLF lines. A table that fails to
        // load leaves the current one in place.
        const size_t begin = name.find_first_not_of(" \t\r\n");
        const size_t end = name.find_last_not_of(" \t\r\n");
        if (begin == std::string::npos) return;
        name = name.substr(begin, end - begin + 1);
        if (const SoundTable* t = sound_table_get(lib, name.c_str())) def->table = t;
    }
}

void sound_def_read(SoundLibrary* lib, EngineSoundDef* def, const std::string& text) {
    // Torques, minimum rpm and the table keep their earlier values; the lists start empty.
    sound_pipe_line(def->pipe, 1, 1, 0, 0, 15);  // no resonance until a pipe line says so
    def->bias_count = 0;
    def->scale_count = 0;
    size_t at = 0;
    char line[LINE_CHARS];
    while (at < text.size()) {
        // As fgets reads: up to the line feed, at most 1023 characters.
        size_t n = 0;
        while (at + n < text.size() && n < LINE_CHARS - 1) {
            if (text[at + n++] == '\n') break;
        }
        memcpy(line, text.data() + at, n);
        line[n] = 0;
        at += n;
        // A line holding a NUL byte is skipped whole.
        if (strlen(line) != n) continue;  // a NUL byte: not text
        read_line(lib, def, line);
    }
}

// Strips the extension from the last path part, then drops one "-part" at a time:
// "bikes/yz-250-red.png" gives bikes/yz-250-red.braap, bikes/yz-250.braap and bikes/yz.braap.
// Dashes in directory names are never cut.
std::vector<std::string> sound_def_candidates(const char* base_name) {
    std::vector<std::string> names;
    if (!base_name || !base_name[0]) return names;
    std::string name = base_name;
    const size_t slash = name.rfind('/');
    const size_t from = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= from) name.erase(dot);
    names.push_back(name + ".braap");
    for (;;) {
        const size_t dash = name.rfind('-');
        if (dash == std::string::npos || dash < from) break;
        name.erase(dash);
        names.push_back(name + ".braap");
    }
    return names;
}

bool sound_def_load(SoundLibrary* lib, EngineSoundDef* def, const BikeInfo* info, const char* base_name) {
    // Defaults come first, so anything the file does not set keeps its engine-type value.
    sound_def_defaults(lib, def, sound_engine_type(info->bike_class));
    const char* base = base_name && base_name[0] ? base_name : info->files[BIKE_FILE_BIKE_TEXTURE];
    std::vector<std::string> names = sound_def_candidates(base);
    if (const char* fallback = bike_default_sound(info)) names.push_back(fallback);
    std::string text;
    for (const std::string& name : names) {
        // The first file that reads wins, even if none of its lines apply. If no file reads, the
        // result is false and the defaults stay.
        if (!read_file(lib, name.c_str(), &text)) continue;
        sound_def_read(lib, def, text);
        return true;
    }
    return false;
}
