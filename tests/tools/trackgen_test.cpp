// The track generator: tracks of both styles from a few seeds keep every
// limit, their folders read back through the game's readers without a word,
// the same arguments give the same bytes, and a broken course is refused
// with the limit it breaks named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/data_file.h"
#include "base/data_index.h"
#include "base/messages.h"
#include "race/timing_gates.h"
#include "sim/robot_lines.h"
#include "sim/shape.h"
#include "support/data_home.h"
#include "support/message_sink.h"
#include "support/temp_dir.h"
#include "support/track_files_check.h"
#include "tools/content/content.h"
#include "tools/content/lines.h"
#include "tools/content/track_files.h"
#include "tools/trackgen/trackgen.h"
#include "track/lighting.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/tileinfo.h"
#include "track/track_list.h"

namespace fs = std::filesystem;

namespace {

// Starts from trackgen_default_params and overrides only these five fields; every other parameter
// keeps its default.
TrackgenParams params_for(const char* name, TrackgenStyle style, int size, uint32_t seed, float length) {
    TrackgenParams p = trackgen_default_params();
    p.name = name;
    p.style = style;
    p.size = size;
    p.seed = seed;
    p.length = length;
    return p;
}

// Mostly small grids to keep the table quick; one full-size outdoor track,
// whose mile of lap has room for nearly every kind of feature.
struct Case {
    const char* label;
    TrackgenStyle style;
    int size;
    uint32_t seed;
    // This is the target lap length, printed as feet. It is checked to within 12% of the built
    // course.
    float length;
    size_t min_kinds;  // of features
};
const Case CASES[] = {
    {"outdoor seed 1, full size", TRACKGEN_OUTDOOR, 2049, 1, 4900, 7},
    {"outdoor seed 7", TRACKGEN_OUTDOOR, 1025, 7, 2400, 3},
    {"outdoor seed 123456, short lap", TRACKGEN_OUTDOOR, 1025, 123456, 2000, 3},
    {"stadium seed 1", TRACKGEN_STADIUM, 513, 1, 2400, 3},
    {"stadium seed 42, short lap on two lanes", TRACKGEN_STADIUM, 513, 42, 1400, 2},
    {"stadium seed 9, long lap", TRACKGEN_STADIUM, 513, 9, 3000, 4},
};

// Duplicate kinds collapse, so the size counts distinct kinds of feature, not features.
std::set<CourseFeatureKind> kinds_of(const TrackDesign& d) {
    std::set<CourseFeatureKind> kinds;
    for (const CourseFeature& f : d.course.features) kinds.insert(f.kind);
    return kinds;
}

TEST(Trackgen, EveryStyleAndSeedKeepsTheLimits) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.label);
        auto result = std::make_unique<TrackgenResult>();
        // On failure, both the named limit and its detail are shown.
        ASSERT_TRUE(trackgen_build(params_for("gen", c.style, c.size, c.seed, c.length), result.get(), nullptr, nullptr))
            << result->last_failure.limit << ": " << result->last_failure.detail;
        const Track& t = result->track;
        TrackgenCheck check = trackgen_check(t);
        EXPECT_EQ(check.limit, nullptr) << check.detail;
        EXPECT_EQ(t.dim, c.size);
        // With a 12% tolerance, a target of 2400 accepts any course length from 2112 to 2688.
        EXPECT_NEAR(t.course.length, c.length, c.length * 0.12f);
        // Distant parts of the course stay apart: no short cut across.
        EXPECT_GE(course_self_clearance(t.course, 300), 100);
        // Every slot of a full gate, on the level pad.
        TrackTiming timing = track_timing(t);
        // Forty start slots are expected. Each slot's x,z position must lie on the course.
        EXPECT_EQ(timing.slots.size(), 40u);
        for (const TrackSlot& s : timing.slots) EXPECT_TRUE(track_on_course(t, s.x, s.z));
        // The style's features are there.
        std::set<CourseFeatureKind> kinds = kinds_of(result->design);
        EXPECT_TRUE(kinds.count(FEATURE_BERM));
        // Stadium tracks must have rollers or whoops. They must have no water, step-up or sand, no
        // hills, and a land height of 0.
        if (c.style == TRACKGEN_STADIUM) {
            EXPECT_TRUE(kinds.count(FEATURE_ROLLERS) || kinds.count(FEATURE_WHOOPS));
            EXPECT_FALSE(kinds.count(FEATURE_WATER) || kinds.count(FEATURE_STEP_UP) || kinds.count(FEATURE_SAND));
            EXPECT_TRUE(result->design.hills.empty());
            EXPECT_EQ(result->design.land_height, 0);
        }
        EXPECT_GE(kinds.size(), c.min_kinds);
        // Whatever the style, at least one of these four jump-type features must appear.
        EXPECT_TRUE(kinds.count(FEATURE_TABLETOP) || kinds.count(FEATURE_DOUBLE) || kinds.count(FEATURE_STEP_UP) ||
                    kinds.count(FEATURE_ROLLERS));
        // The attempt number is zero-based, so 1 is added for the printout.
        printf("%s: %.0f ft, attempt %d, %s\n", c.label, t.course.length, result->attempt + 1,
               trackgen_feature_summary(result->design).c_str());
    }
}

// The shipped tracks keep the same limits: the check asks of a generated
// track nothing the hand-placed designs do not give.
TEST(Trackgen, TheShippedTracksPassTheSameCheck) {
    // The hand-made designs go through the same track_build and trackgen_check as the generated
    // ones.
    for (const TrackDesign* design : {&compact_design(), &rabbithill_design()}) {
        SCOPED_TRACE(design->folder);
        auto t = std::make_unique<Track>();
        track_build(t.get(), design);
        const TrackgenCheck check = trackgen_check(*t);
        EXPECT_EQ(check.limit, nullptr) << check.limit << ": " << check.detail;
    }
}

// Thanks to the short-circuit, nothing is written when the build fails. A false result from either
// step makes the whole call false.
bool write_generated(const TrackgenParams& p, const std::string& folder) {
    auto result = std::make_unique<TrackgenResult>();
    return trackgen_build(p, result.get(), nullptr, nullptr) && content_write_track_folder(result->track, folder);
}

TEST(Trackgen, SameArgumentsGiveTheSameBytesAndOtherSeedsDiffer) {
    // Each build goes into its own temporary folder under the same subfolder name, so read_tree
    // keys such as "same/terrain.hf" can be compared directly.
    TempDir a, b, other;
    const TrackgenParams p = params_for("same", TRACKGEN_STADIUM, 513, 3, 1400);
    ASSERT_TRUE(write_generated(p, a.path + "/same"));
    ASSERT_TRUE(write_generated(p, b.path + "/same"));
    TrackgenParams q = p;
    q.seed = 4;
    ASSERT_TRUE(write_generated(q, other.path + "/same"));
    auto first = read_tree(a.path), second = read_tree(b.path), third = read_tree(other.path);
    // The minimum of 15 files stops an empty or nearly empty tree from passing the equality loop
    // trivially.
    ASSERT_GE(first.size(), 15u);
    EXPECT_EQ(first.size(), second.size());
    for (const auto& [name, bytes] : first) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(second.count(name));
        // The whole file contents are compared, not just sizes. The count check above rules out
        // extra files in the second tree.
        EXPECT_TRUE(bytes == second[name]);
    }
    // A different seed must change at least the terrain and the timing gates.
    EXPECT_FALSE(first["same/terrain.hf"] == third["same/terrain.hf"]);
    EXPECT_FALSE(first["same/timing_gates"] == third["same/timing_gates"]);
}

// Written into the home folder, a generated track is listed by the game and
// its files read through the game's own readers with no message at all.
TEST(Trackgen, WrittenTracksAreListedAndReadCleanly) {
    TestDataHome home{RW_BINARY_DIR};
    ASSERT_TRUE(write_generated(params_for("gen-outdoor", TRACKGEN_OUTDOOR, 1025, 11, 2400), home.home_dir() + "gen-outdoor"));
    ASSERT_TRUE(write_generated(params_for("gen-stadium", TRACKGEN_STADIUM, 513, 11, 1400), home.home_dir() + "gen-stadium"));
    std::vector<std::string> messages;
    set_message_sink(collect_message, &messages);
    // This runs after both folders are written and before track_list_build, with the sink already
    // collecting, so any message from listing the new tracks fails the test.
    file_list();
    TrackList list;
    ASSERT_TRUE(track_list_build(&list));
    for (const char* folder : {"gen-outdoor", "gen-stadium"}) {
        SCOPED_TRACE(folder);
        const int at = track_list_find(&list, folder);
        ASSERT_GE(at, 0);
        EXPECT_EQ(list.tracks[at].description, folder);
        // Data names take the form "@folder/file". This prefix is reused for every file read
        // below.
        const std::string prefix = std::string("@") + folder + "/";

        TerrainLoadParams params{};
        Terrain* t = terrain_load(folder, params);
        ASSERT_NE(t, nullptr);
        // The surface table has 19 entries. The largest tile index used in the map, which is the
        // last element of the ordered set, must be below 19 so every tile names an existing
        // surface.
        EXPECT_EQ(t->surfaces.entries.size(), 19u);
        std::set<int> used(t->tile_map, t->tile_map + t->tiles * t->tiles);
        EXPECT_LT(*used.rbegin(), 19);
        terrain_free(t);

        std::vector<std::string> warnings;
        SurfaceTable table;
        // Tileinfo must parse with no warning; the first warning is printed if there is one.
        tileinfo_parse(&table, data_text(prefix + "tileinfo").c_str(), nullptr, &warnings);
        EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : warnings[0]);

        TimingGates gates;
        DataStream* s = open_data_file((prefix + "timing_gates").c_str(), "rb");
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(timing_gates_read(&gates, s, nullptr, false));
        close_data_file(s);
        EXPECT_EQ(gates.slots.size(), 40u);
        // The game reads back the 40 slots and at least 6 checkpoints from the written gates.
        EXPECT_GE(gates.checkpoints.size(), 6u);

        TrackStatues statues;
        expect_statues_read_whole(prefix, &statues);
        statues_free(&statues);

        Lighting light;
        s = open_data_file((prefix + "lighting").c_str(), "rb");
        ASSERT_NE(s, nullptr);
        lighting_read(&light, s);
        close_data_file(s);
        EXPECT_EQ(light.flares.size(), 1u);

        // Robot lines for every skill, one row per counted section.
        for (const char* lines_file : TRACK_LINES_FILES) {
            SCOPED_TRACE(lines_file);
            const std::string bytes = data_text(prefix + lines_file);
            LineDatabase db;
            lines_init(&db, gates.counted_first, gates.counted_normal);
            ASSERT_TRUE(lines_read(&db, bytes.data(), bytes.size()));
            // There must be one row per counted section, first-lap sections plus normal ones.
            // Every row's first candidate must have points.
            EXPECT_EQ(db.rows.size(), size_t(gates.counted_first + gates.counted_normal));
            for (const LineRow& row : db.rows) EXPECT_FALSE(row.candidate[0].points.empty());
        }
        // Every data name the object files give opens.
        for (const char* file : {"billboards", "statues", "flaggers", "lighting"}) {
            std::istringstream words(data_text(prefix + file));
            std::string word;
            while (words >> word) {
                const size_t at_sign = word.find('@');
                if (at_sign == std::string::npos) continue;
                DataStream* named = open_data_file(word.substr(at_sign).c_str(), "rb");
                EXPECT_NE(named, nullptr) << file << " names " << word;
                close_data_file(named);
            }
        }
        for (const char* file : {"map.png", "shadows.pgm", "desc", "cameras", "flaggers", "billboards"}) {
            DataStream* f = open_data_file((prefix + file).c_str(), "rb");
            EXPECT_NE(f, nullptr) << file;
            close_data_file(f);
        }
    }
    // The sink is cleared first, so each collected message is reported exactly once, as its own
    // failure.
    set_message_sink(nullptr, nullptr);
    for (const std::string& m : messages) ADD_FAILURE() << m;
}

// A course changed past a limit after it was designed: the check names
// that limit (what the command then reports when every sub-seed fails).
TEST(Trackgen, CheckNamesTheBrokenLimit) {
    // Each case pairs the limit name that check must report with a change applied to the design.
    // The change may consult the course as first built.
    struct Breakage {
        const char* limit;
        void (*apply)(TrackDesign* d, const Course& c);
    } cases[] = {
        {"change of grade",
         [](TrackDesign* d, const Course&) {
             // Whoops no taller than usual but packed far too close to ride.
             d->course.features = {{FEATURE_WHOOPS, "washboard", 700, 1, 5, 0, 0, 6}};
         }},
        {"straight jumps",
         [](TrackDesign* d, const Course& c) {
             // Whoops through the tightest turn.
             int tightest = 0;
             // This finds the sample with the largest absolute curvature. On ties the earliest one
             // stays.
             for (int i = 0; i < int(c.samples.size()); i++)
                 if (std::fabs(c.samples[i].curvature) > std::fabs(c.samples[tightest].curvature)) tightest = i;
             // The sample index times the course step gives a distance along the course, and the
             // whoops start 20 before it. Sample 50 with a step of 4 places them at 180.
             d->course.features.push_back({FEATURE_WHOOPS, "whoops", float(tightest) * c.step - 20, 0.5f, 13, 0, 0, 3});
         }},
        {"separation",
         [](TrackDesign* d, const Course&) {
             // The far lane pulled in towards the near one.
             float zmin = 1e9f, zmax = -1e9f;
             // This takes the extent of every odd-indexed control value.
             for (size_t i = 1; i < d->course.control.size(); i += 2)
                 zmin = std::min(zmin, d->course.control[i]), zmax = std::max(zmax, d->course.control[i]);
             // Each odd value is pulled towards the midpoint to 45% of its offset. With a range of
             // 100 to 400, the midpoint is 250, and 400 becomes 317.5.
             const float mid = (zmin + zmax) * 0.5f;
             for (size_t i = 1; i < d->course.control.size(); i += 2)
                 d->course.control[i] = mid + (d->course.control[i] - mid) * 0.45f;
             d->course.features.clear();
         }},
        {"room on the ground",
         [](TrackDesign* d, const Course&) {
             // Every even-indexed control value shifts by 300, moving the whole course that far
             // across the ground.
             for (size_t i = 0; i < d->course.control.size(); i += 2) d->course.control[i] += 300;
         }},
    };
    for (const Breakage& b : cases) {
        SCOPED_TRACE(b.limit);
        auto result = std::make_unique<TrackgenResult>();
        // Every breakage starts from the same fresh build: a stadium, seed 1, on a 513 grid with a
        // lap of 1400.
        ASSERT_TRUE(trackgen_build(params_for("broken", TRACKGEN_STADIUM, 513, 1, 1400), result.get(), nullptr, nullptr));
        b.apply(&result->design, result->track.course);
        // The track is reset to a default Track before rebuilding, so nothing from the first build
        // carries over into the rebuilt one.
        result->track = Track{};
        track_build(&result->track, &result->design);
        const TrackgenCheck check = trackgen_check(result->track);
        ASSERT_NE(check.limit, nullptr);
        EXPECT_STREQ(check.limit, b.limit) << check.detail;
        EXPECT_FALSE(check.detail.empty());
    }
}

// A lap near the most the ground holds: the first sub-seed's loop reaches
// too far out and the next one is used, as the progress lines tell.
TEST(Trackgen, ASeedThatFailsIsRetriedWithTheNextSubSeed) {
    auto result = std::make_unique<TrackgenResult>();
    std::vector<std::string> lines;
    // The lambda captures nothing, so it converts to a plain function pointer. The vector reaches
    // it through the self argument.
    auto collect = [](void* self, const char* line) { static_cast<std::vector<std::string>*>(self)->push_back(line); };
    ASSERT_TRUE(trackgen_build(params_for("retry", TRACKGEN_OUTDOOR, 513, 3, 1700), result.get(), collect, &lines));
    // Attempt 1 is the second try. Its sub-seed must come from trackgen_sub_seed(3, 1), differ
    // from the plain seed 3, and be stored in the design.
    EXPECT_EQ(result->attempt, 1);
    EXPECT_EQ(result->sub_seed, trackgen_sub_seed(3, 1));
    EXPECT_NE(result->sub_seed, 3u);
    EXPECT_EQ(result->design.seed, result->sub_seed);
    int failures = 0;
    // Exactly one progress line reports "does not fit", matching the single failed first attempt.
    for (const std::string& l : lines) failures += l.find("does not fit") != std::string::npos;
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(trackgen_check(result->track).limit, nullptr);
}

// Each case must fail under the limit "room on the ground". Its detail must contain the given
// phrase, which names either the grid or the grid size that has no ground.
TEST(Trackgen, AGroundTooSmallForTheLapIsRefusedWithTheReason) {
    struct {
        const char* label;
        TrackgenStyle style;
        int size;
        float length;
        const char* said;
    } cases[] = {
        {"an outdoor mile and a half on the small grid", TRACKGEN_OUTDOOR, 513, 9000, "does not fit on a 513 grid"},
        {"a stadium lap longer than four lanes hold", TRACKGEN_STADIUM, 513, 3400, "does not fit on a 513 grid"},
        {"a grid size the game has no ground for", TRACKGEN_OUTDOOR, 600, 0, "no grid of 600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto result = std::make_unique<TrackgenResult>();
        TrackgenParams p = params_for("huge", c.style, c.size, 1, c.length);
        // Retries are capped at 3; every one of them is expected to fail.
        p.attempts = 3;
        EXPECT_FALSE(trackgen_build(p, result.get(), nullptr, nullptr));
        ASSERT_NE(result->last_failure.limit, nullptr);
        EXPECT_STREQ(result->last_failure.limit, "room on the ground");
        EXPECT_NE(result->last_failure.detail.find(c.said), std::string::npos) << result->last_failure.detail;
    }
}

TEST(Trackgen, TrackNamesThatCouldEscapeOrHideAreRefused) {
    // A name of 65 characters is expected to be refused.
    const std::string too_long(65, 'a');
    struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"mytrack", true},  {"Hill_2.v3", true}, {"", false},          {"a/b", false},   {"..", false},
        {"a..b", false},    {"a\\b", false},     {".hidden", false},    {"-x", false},    {"with space", false},
        {"RabbitHill", false}, {"backyard", false}, {too_long.c_str(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null result means the name is accepted; any other result is the problem that refuses
        // it.
        EXPECT_EQ(trackgen_name_problem(c.name) == nullptr, c.ok);
    }
}

}  // namespace
