// Engine sound definitions, sound tables and recordings, read from an
// in-memory set of files.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <map>
#include <string>

#include "base/messages.h"
#include "sim/bike_info.h"
#include "sim/sound_def.h"
#include "support/message_sink.h"

namespace {

// Sound definitions, sound tables and raw recordings reach the library through an in-memory map of
// file names, and each name asked for is counted so tests can check what is loaded only once and
// which names the search tries. The fixture gives the library the read_memory callback. It gives
// the bike a class and a texture name for the file search, and it collects messages so error text
// can be compared exactly. read() starts from four-stroke defaults and applies the given text, so
// each test sees only what its lines change. Delays are counted back from the end of the history
// ring.
struct Files {
    std::map<std::string, std::string> files;
    std::map<std::string, int> reads;
};

// Counts every request, whether the name exists or not, before the lookup, so tests can see names
// tried and missed; on a miss it returns false and leaves bytes as they were.
bool read_memory(void* self, const char* name, std::string* bytes) {
    Files* f = (Files*)self;
    f->reads[name]++;
    auto it = f->files.find(name);
    if (it == f->files.end()) return false;
    *bytes = it->second;
    return true;
}

// Packs each sample as a 16-bit little-endian value, low byte first; for example 16384 becomes the
// bytes 0x00 then 0x40, and -16384 becomes 0x00 then 0xC0.
std::string raw(std::initializer_list<int> samples) {
    std::string s;
    for (int v : samples) {
        s += (char)(v & 0xFF);
        s += (char)((v >> 8) & 0xFF);
    }
    return s;
}

struct SoundDefTest : ::testing::Test {
    Files files;
    SoundLibrary lib;
    std::vector<std::string> messages;
    BikeInfo bike{};
    void SetUp() override {
        lib.files = sound_file_ops{read_memory, &files};
        // With class "250f" the class default that sound_def_load falls back to is
        // "@default250f.braap".
        strcpy(bike.bike_class, "250f");
        strcpy(bike.files[BIKE_FILE_BIKE_TEXTURE], "@crf250-blue-custom.png");
        // TearDown removes the sink again, since messages is destroyed with the fixture and a sink
        // left pointing at it would write into freed memory.
        set_message_sink(collect_message, &messages);
    }
    void TearDown() override { set_message_sink(nullptr, nullptr); }
    EngineSoundDef read(const std::string& text) {
        EngineSoundDef def;
        // Defaults come first, so any key the text does not set keeps the four-stroke value.
        sound_def_defaults(&lib, &def, ENGINE_FOUR_STROKE);
        sound_def_read(&lib, &def, text);
        return def;
    }
};

// A tap at position p reads SOUND_HISTORY - p samples back; a tap at the very end has delay 0.
int delay(const PipeTap& t) { return SOUND_HISTORY - t.position; }

}  // namespace

// The class strings pick the type: "450f" gives four-stroke, "125" gives two-stroke and "50" gives
// fifty. The tap gains are -0.85/16 = -0.053125 and -0.75/16 = -0.046875.
TEST_F(SoundDefTest, BuiltInEngineTypes) {
    EngineSoundDef four, two, fifty;
    sound_def_defaults(&lib, &four, sound_engine_type("450f"));
    sound_def_defaults(&lib, &two, sound_engine_type("125"));
    sound_def_defaults(&lib, &fifty, sound_engine_type("50"));
    EXPECT_EQ(four.type, ENGINE_FOUR_STROKE);
    EXPECT_EQ(two.type, ENGINE_TWO_STROKE);
    EXPECT_EQ(fifty.type, ENGINE_FIFTY);
    EXPECT_EQ(delay(four.pipe[0]), 386);
    EXPECT_EQ(delay(four.pipe[15]), 315);
    EXPECT_FLOAT_EQ(four.pipe[7].gain, -0.053125f);
    EXPECT_EQ(delay(two.pipe[0]), 135);
    EXPECT_EQ(delay(two.pipe[15]), 112);
    EXPECT_FLOAT_EQ(two.pipe[3].gain, -0.046875f);
    EXPECT_FLOAT_EQ(four.firing_factor, 0.5f);
    EXPECT_FLOAT_EQ(fifty.firing_factor, 1.0f);
    EXPECT_FLOAT_EQ(fifty.high_torque, 1.5f);
    EXPECT_EQ(four.table->name, "default_four_stroke");
    EXPECT_EQ(two.table->name, "default_two_stroke");
    EXPECT_EQ(two.table, fifty.table);  // built once
    ASSERT_EQ(four.table->cells.size(), 2u);
    const auto& quiet = four.table->cells[0].recording->samples;
    const auto& loud = four.table->cells[1].recording->samples;
    ASSERT_EQ(loud.size(), 1024u);
    // The quiet cell holds the loud recording scaled by 0.25, sample for sample.
    EXPECT_FLOAT_EQ(quiet[100], 0.25f * loud[100]);
    EXPECT_EQ(two.table->cells[1].recording->samples[600], 0.0f);  // silent after the first quarter
}

TEST_F(SoundDefTest, CommentsOnlyKeepTheTypeButNoResonance) {
    const EngineSoundDef def = read("# nothing\n   # more\n#pipe 6\n");
    EngineSoundDef defaults;
    sound_def_defaults(&lib, &defaults, ENGINE_FOUR_STROKE);
    EXPECT_EQ(def.min_rpm, defaults.min_rpm);
    EXPECT_EQ(def.low_torque, defaults.low_torque);
    EXPECT_EQ(def.high_torque, defaults.high_torque);
    EXPECT_EQ(def.table, defaults.table);
    // Any read clears the type's resonance, even with no pipe line: all gains become 0, and the
    // delays run from 77 at slot 0 down to 0 at slot 15.
    for (const PipeTap& t : def.pipe) EXPECT_EQ(t.gain, 0);
    EXPECT_EQ(delay(def.pipe[0]), 77);
    EXPECT_EQ(delay(def.pipe[15]), 0);
    EXPECT_EQ(def.bias_count, 0);   // acts as one 0
    EXPECT_EQ(def.scale_count, 0);  // acts as one 1
}

// A lone length gives the default 16-tap range with gain -0.85/16. The slot bounds are clamped: a
// first slot of 20 sets only slot 15, and a first slot after the last sets that one slot. The
// length clamps to the ring, at 32767 above and 0 below.
TEST_F(SoundDefTest, PipeLines) {
    struct {
        const char* name;
        const char* line;
        int slot, delay;
        float gain;
    } cases[] = {
        {"L1 alone: the default range", "pipe 6", 0, 463, -0.85f / 16},
        {"L1 alone, last slot", "pipe 6", 15, 463 - 71, -0.85f / 16},
        {"first slot 20 sets slot 15 alone", "pipe 3 1 -0.5 20 30", 15, 231, -0.5f},
        {"one slot", "pipe 2 1 -0.4 4 4", 4, 154, -0.4f},
        {"first after last", "pipe 2 1 -0.4 6 2", 6, 154, -0.4f},
        {"a huge length clamps to the ring", "pipe 1e9", 0, 32767, -0.85f / 16},
        {"a negative length clamps to 0", "pipe -5 1 -0.4 3 3", 3, 0, -0.4f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineSoundDef def = read(c.line);
        EXPECT_EQ(delay(def.pipe[c.slot]), c.delay);
        EXPECT_FLOAT_EQ(def.pipe[c.slot].gain, c.gain);
    }
    // Slots outside the given range stay silent, so a clamped range does not spill into the lower
    // slots.
    const EngineSoundDef only15 = read("pipe 3 1 -0.5 20 30");
    for (int i = 0; i < 15; i++) EXPECT_EQ(only15.pipe[i].gain, 0) << i;
}

// The bias list stops at 100 of its 120 values. The scale list stops at the first non-number,
// keeping 1.5 and 2. Unknown keys and keys that only start with a known word ("minrpmx", "biased")
// are ignored, as are nan and inf values, so the earlier values stand.
TEST_F(SoundDefTest, ValuesListsAndIgnoredLines) {
    std::string bias = "bias";
    for (int i = 0; i < 120; i++) bias += " " + std::to_string(i);
    const EngineSoundDef def = read("minrpm 1500\nlowtorque -1 # comment\nhightorque 4\n" + bias +
                                    "\nscale 1.5 2 x 3\nbogus 7\nminrpmx 9\nlowtorque nan\nhightorque inf\n"
                                    "biased 1 2\npipe inf\n");
    EXPECT_FLOAT_EQ(def.min_rpm, 1500);
    EXPECT_FLOAT_EQ(def.low_torque, -1);
    EXPECT_FLOAT_EQ(def.high_torque, 4);
    ASSERT_EQ(def.bias_count, 100);
    EXPECT_EQ(def.bias[99], 99);
    ASSERT_EQ(def.scale_count, 2);
    EXPECT_FLOAT_EQ(def.scale[1], 2);
    for (const PipeTap& t : def.pipe) EXPECT_EQ(t.gain, 0);  // "pipe inf" is not a pipe line
}

// With defaults a torque of 0 gives load 0.5 and 100 gives 1. With equal low and high torques the
// load jumps from 0 to 1 at that torque, and NaN gives 0, so there is no division by the empty
// range.
TEST_F(SoundDefTest, LoadRangeCoversEqualTorques) {
    EngineSoundDef def = read("");
    EXPECT_FLOAT_EQ(sound_load(&def, 0), 0.5f);
    EXPECT_FLOAT_EQ(sound_load(&def, 100), 1);
    def.low_torque = def.high_torque = 2;
    EXPECT_EQ(sound_load(&def, 1.9f), 0);
    EXPECT_EQ(sound_load(&def, 2), 1);
    EXPECT_EQ(sound_load(&def, NAN), 0);
}

TEST_F(SoundDefTest, FileSearchDropsDashedPartsThenTakesTheClassDefault) {
    const std::vector<std::string> want = {"@crf250-blue-custom.braap", "@crf250-blue.braap", "@crf250.braap"};
    // Candidates drop one dashed part at a time from the end of the name and swap the extension
    // for ".braap"; an empty name gives none.
    EXPECT_EQ(sound_def_candidates("@crf250-blue-custom.png"), want);
    const std::vector<std::string> folder = {"@my-bikes/crf.braap"};
    EXPECT_EQ(sound_def_candidates("@my-bikes/crf.png"), folder);  // dashes before the last "/" stay
    EXPECT_TRUE(sound_def_candidates("").empty());

    EngineSoundDef def;
    // Each candidate is tried once and then the class default; with nothing found the load fails
    // and the defaults stay.
    EXPECT_FALSE(sound_def_load(&lib, &def, &bike, nullptr));
    EXPECT_EQ(files.reads["@crf250.braap"], 1);
    EXPECT_EQ(files.reads["@default250f.braap"], 1);
    EXPECT_EQ(delay(def.pipe[0]), 386);  // nothing opened: the type's pipe stays

    files.files["@default250f.braap"] = "minrpm 1234\n";
    EXPECT_TRUE(sound_def_load(&lib, &def, &bike, nullptr));
    EXPECT_FLOAT_EQ(def.min_rpm, 1234);
    // A loaded file starts from the type defaults, so its pipe gains are cleared like any read.
    EXPECT_EQ(def.pipe[0].gain, 0);
    files.files["@crf250-blue.braap"] = "minrpm 2000\n";
    // The more specific candidate now exists and wins over the class default.
    EXPECT_TRUE(sound_def_load(&lib, &def, &bike, nullptr));
    EXPECT_FLOAT_EQ(def.min_rpm, 2000);
    files.files["@other.braap"] = "minrpm 3000\n";
    // A name given explicitly replaces the texture name as the start of the search.
    EXPECT_TRUE(sound_def_load(&lib, &def, &bike, "@other.png"));
    EXPECT_FLOAT_EQ(def.min_rpm, 3000);
    EXPECT_TRUE(messages.empty());
}

// Table layout as used here: a header with rows and columns, then the row keys, then the column
// keys, then one cell per row and column. Each cell is a remap list ended by -1, followed by a
// line with Z and a recording name.
TEST_F(SoundDefTest, SharedTableIsLoadedOnce) {
    files.files["@a.raw"] = raw({0, 16384, -16384, 32767});
    files.files["@t.table"] = "SOUNDTABLE 2 2\n1000 5000\n0 1\n"
                              "-1\n1 @a.raw\n0 -3 5 -1\n2 @a.raw\n-1\n4 @a.raw\n-1\n1 @a.raw\n";
    // Spaces around the name are trimmed, so both reads find the same cached table and the file is
    // read once.
    const EngineSoundDef first = read("soundtable   @t.table  \n");
    const EngineSoundDef second = read("soundtable @t.table\n");
    ASSERT_TRUE(first.table);
    EXPECT_EQ(first.table, second.table);
    EXPECT_EQ(files.reads["@t.table"], 1);
    EXPECT_EQ(files.reads["@a.raw"], 1);  // recordings are shared by name
    const SoundTable* t = first.table;
    EXPECT_EQ(t->rows, 2);
    EXPECT_EQ(t->column_keys[1], 1);
    const SoundCell& cell = t->cells[1];
    EXPECT_EQ(cell.cycles, 2);
    EXPECT_EQ(cell.remap, (std::vector<int>{0, 1, 1}));  // -3 and 5 taken modulo 2
    // Samples are scaled by 1/32768: 16384 reads as 0.5 and -16384 as -0.5.
    EXPECT_FLOAT_EQ(cell.recording->samples[1], 0.5f);
    EXPECT_FLOAT_EQ(cell.recording->samples[2], -0.5f);
    EXPECT_TRUE(messages.empty());
}

// Every broken table leaves the previously chosen table in place. Cell errors name the cell as
// "(row, column)" before the file error; the bad remap is the sixth cell of a 2 x 3 table in row
// order, which is (1, 2). Z must be at least 1 and no more than the sample count, which is 4 here.
// Recordings with an odd or zero byte count fail.
TEST_F(SoundDefTest, BrokenTablesKeepThePreviousTable) {
    files.files["@a.raw"] = raw({1, 2, 3, 4});
    files.files["@odd.raw"] = std::string("\x01\x02\x03", 3);
    files.files["@empty.raw"] = "";
    const std::string keys23 = "SOUNDTABLE 2 3\n1 2\n0 0.5 1\n";
    const std::string good_cell = "-1\n1 @a.raw\n";
    struct {
        const char* name;
        std::string table;
        std::vector<std::string> want;
    } cases[] = {
        {"bad remap at (1, 2)", keys23 + good_cell + good_cell + good_cell + good_cell + good_cell + "3 x -1\n1 @a.raw\n",
         {"(1, 2) Bad remap entry", "Error reading '@t.table'"}},
        {"missing recording", "SOUNDTABLE 1 1\n0\n0\n-1\n1 @none.raw\n",
         {"(0, 0) Error reading '@none.raw'", "Error reading '@t.table'"}},
        {"odd recording", "SOUNDTABLE 1 1\n0\n0\n-1\n1 @odd.raw\n",
         {"(0, 0) Error reading '@odd.raw'", "Error reading '@t.table'"}},
        {"empty recording", "SOUNDTABLE 1 1\n0\n0\n-1\n1 @empty.raw\n",
         {"(0, 0) Error reading '@empty.raw'", "Error reading '@t.table'"}},
        {"Z above the samples", "SOUNDTABLE 1 1\n0\n0\n-1\n5 @a.raw\n",
         {"(0, 0) Error reading '@a.raw'", "Error reading '@t.table'"}},
        {"Z of 0", "SOUNDTABLE 1 1\n0\n0\n-1\n0 @a.raw\n", {"(0, 0) Error reading '@a.raw'", "Error reading '@t.table'"}},
        {"cell line cut short", "SOUNDTABLE 1 1\n0\n0\n-1\n", {"(0, 0) Error reading ''", "Error reading '@t.table'"}},
        {"65 rows", "SOUNDTABLE 65 1\n", {"Error reading '@t.table'"}},
        {"65 columns", "SOUNDTABLE 1 65\n", {"Error reading '@t.table'"}},
        {"no rows", "SOUNDTABLE 0 1\n", {"Error reading '@t.table'"}},
        {"bad header", "SOUNDTABEL 1 1\n0\n0\n-1\n1 @a.raw\n", {"Error reading '@t.table'"}},
        {"a key that is not a number", "SOUNDTABLE 1 1\nnan\n0\n-1\n1 @a.raw\n", {"Error reading '@t.table'"}},
        {"no file", "", {"Error reading '@t.table'"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a fresh library so a table cached by name in an earlier case is not
        // reused, while the copied file ops still read the same map.
        SoundLibrary fresh;
        fresh.files = lib.files;
        // An empty table text stands for a missing file.
        if (c.table.empty()) files.files.erase("@t.table");
        else files.files["@t.table"] = c.table;
        EngineSoundDef def;
        sound_def_defaults(&fresh, &def, ENGINE_TWO_STROKE);
        const SoundTable* before = def.table;
        // Messages are cleared after the defaults so only those from the read are compared.
        messages.clear();
        sound_def_read(&fresh, &def, "soundtable @t.table\n");
        EXPECT_EQ(def.table, before);
        EXPECT_EQ(messages, c.want);
    }
}
