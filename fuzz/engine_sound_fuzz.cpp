// An engine sound from an in-memory set of files: the definition text, the
// sound table it may name ("@t.table") and up to four recordings
// ("@r0.raw" .. "@r3.raw"), cut from the input at the marker. What is read
// must keep its promises, and synthesising with it at odd engine speeds and
// loads must stay inside the ring and the sample range.
#include <math.h>
#include <string.h>

#include <memory>

#include "app/engine_sound.h"
#include "base/messages.h"
#include "fuzz_support.h"
#include "platform/audio.h"

namespace {

// Part 0 is the definition text and parts 1 to 5 are the named files, in the order of NAMES.
struct MemoryFiles {
    std::vector<std::string> parts;
};

// The name at index i of NAMES is served from part i + 1, and an unknown name or a part the input
// did not supply returns false. For example, "@r1.raw" is index 2 and needs part 3, so it is
// missing when the input has only three parts.
bool read_part(void* self, const char* name, std::string* bytes) {
    const std::vector<std::string>& p = ((MemoryFiles*)self)->parts;
    static const char* const NAMES[] = {"@t.table", "@r0.raw", "@r1.raw", "@r2.raw", "@r3.raw"};
    for (size_t i = 0; i < 5; i++) {
        if (strcmp(name, NAMES[i]) != 0) continue;
        if (i + 1 >= p.size()) return false;
        *bytes = p[i + 1];
        return true;
    }
    return false;
}

void quiet(const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Opened once and kept for every input.
    static audio_device* device = open_readback_audio(88320, 690);
    set_message_sink(quiet, nullptr);
    MemoryFiles files{fuzz_split(data, size, "\n==\n")};
    auto sounds = std::make_unique<SoundSystem>();
    sound_system_init(sounds.get(), device);
    sounds->library.files = sound_file_ops{read_part, &files};
    EngineSoundDef def;
    // The defaults come first, so whatever the text does not set still has a value, including the
    // table that is checked below.
    sound_def_defaults(&sounds->library, &def, ENGINE_FOUR_STROKE);
    // With no parts at all, the definition is read from empty text.
    sound_def_read(&sounds->library, &def, files.parts.empty() ? std::string() : files.parts[0]);

    fuzz_check(def.bias_count >= 0 && def.bias_count <= SOUND_LIST_MAX, "a bias list beyond 100");
    fuzz_check(def.scale_count >= 0 && def.scale_count <= SOUND_LIST_MAX, "a scale list beyond 100");
    for (const PipeTap& t : def.pipe)
        fuzz_check(t.position >= 1 && t.position <= SOUND_HISTORY && isfinite(t.gain), "a pipe tap outside the ring");
    fuzz_check(def.table != nullptr, "no sound table");
    const SoundTable* t = def.table;
    fuzz_check(t->rows >= 1 && t->rows <= SOUND_TABLE_MAX_KEYS && t->columns >= 1 &&
                   t->columns <= SOUND_TABLE_MAX_KEYS && (int)t->cells.size() == t->rows * t->columns,
               "a table of the wrong shape");
    for (const SoundCell& c : t->cells) {
        // A cell's cycle count has to be positive and no longer than its recording's sample count.
        fuzz_check(c.cycles > 0 && c.cycles <= (double)c.recording->samples.size(), "cycles outside the recording");
        // A remap entry has to be below the cycle count, or below 1 when there is less than one
        // cycle.
        for (int e : c.remap) fuzz_check(e >= 0 && e < std::max(1.0, c.cycles), "a remap entry outside the cycles");
    }

    create_engine_voice(sounds.get(), 0, &def);
    EngineVoice* e = sounds->engine[0];
    fuzz_check(e != nullptr, "no engine voice");
    static unsigned char out[SOUND_BLOCK_MAX];
    // The speeds and loads include negative, NaN and infinite values. Loads are indexed k % 6
    // because there are six of them against eight speeds.
    const float rpm[] = {0, 900, 6000, 14000, 1e9f, -5000, NAN, INFINITY};
    const float load[] = {0, 0.3f, 1, 7, -2, NAN};
    int position = 0;
    for (int k = 0; k < 8; k++) {
        // The start position moves on by 1000 + 700k each block, wrapped into the ring: 1000, then
        // 2700, then 5100 while these stay below SOUND_HISTORY.
        position = (position + 1000 + 700 * k) % SOUND_HISTORY;
        const int n = engine_synthesise(e, position, rpm[k], load[k % 6], &sounds->random, out);
        fuzz_check(n >= 0 && n <= SOUND_BLOCK_MAX, "a block beyond the cap");
        fuzz_check(e->write_position >= 0 && e->write_position < SOUND_HISTORY, "the write position left the ring");
    }
    // Every value left in the history has to be within ±16, whatever the speeds and loads were.
    for (float y : e->history) fuzz_check(y >= -16 && y <= 16, "a synthesised value beyond the clamp");
    sound_system_free(sounds.get());
    set_message_sink(nullptr, nullptr);
    return 0;
}
