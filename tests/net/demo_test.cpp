// Recording and playing demos: the recorder's file choice, backups, gate
// disguise, capture and record rhythm and the pending name; the player's
// header rules, both body versions, non-state records, cut files, seeking;
// the shown state between history entries.
#include <gtest/gtest.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "base/data_file.h"
#include "base/messages.h"
#include "net/demo_player.h"
#include "net/demo_recorder.h"
#include "net/replayed_rider.h"
#include "sim/bike_info.h"
#include "sim/scene.h"
#include "support/data_home.h"
#include "support/message_sink.h"

namespace {

// These fill side_length and base_height in every request built below.
constexpr float SIDE = 1000, BASE = -50;

// A few riders standing in a scene, moved along a little every tick.
struct Riders {
    // Each Riders owns one scene, whose slots hold the riders. The destructor destroys it.
    physics_scene* scene = scene_create(nullptr);
    // There is one description per slot, so the request's descriptions pointer can be indexed by
    // slot number.
    std::vector<RiderDescription> described = std::vector<RiderDescription>(RIDER_SLOTS);

    // Riders take slots 0 to count-1, all with the same status and bike.
    Riders(int count, int status) {
        const BikeInfo* info = find_bike_info("crf250(2008)");
        for (int k = 0; k < count; k++) {
            Rider* r = rider_create(scene->slots, k, status, &scene->world, info, nullptr, false, nullptr);
            // Each rider starts 10 units further along x, so no two packed states are equal.
            const double at[3] = {100.0 + 10 * k, 5, 100};
            bike_body_move(&r->bike, at);
            // Number and name come from the slot index. The four graphics fields stay empty, which
            // shows up as "crf250(2008)||||" in the file.
            described[k] = {"crf250(2008)", "", "", "", "", std::to_string(k), "Rider " + std::to_string(k)};
        }
    }
    ~Riders() { scene_destroy(scene); }
    rider_slots* slots() { return scene->slots; }
    // Each occupied slot's bike moves by the same small step, so every tick's captured state
    // differs from the last.
    void move() {
        const double step[3] = {0.5, 0.01, 0.25};
        for (rider_slot& s : slots()->slot)
            if (s.rider) bike_body_move(&s.rider->bike, step);
    }
    // The default gate of 1800 is under 9999, and it is the value the player tests expect to read
    // back.
    DemoRecordingRequest request(int gate = 1800) {
        DemoRecordingRequest q = {};
        q.track = "backyard";
        q.kind = DEMO_OFFLINE;
        q.laps = 2;
        q.gate_drop_tick = gate;
        q.descriptions = described.data();
        q.side_length = SIDE;
        q.base_height = BASE;
        q.clock_seconds = 12.375;
        return q;
    }
    // Records `ticks` ticks from tick 0 (the starting states first, as the race does).
    void record(DemoRecorder* r, int ticks) {
        // Tick 0 is passed with the flag set, as the race's starting states. Every later tick is
        // passed without it.
        demo_recorder_tick(r, slots(), 0, true);
        for (int now = 1; now <= ticks; now++) {
            move();
            demo_recorder_tick(r, slots(), now, false);
        }
    }
};

std::string home_text(const TestDataHome& home, const std::string& name) {
    return home.dir.read(TestDataHome::home_file(name));
}

// Reads four bytes as a little-endian value, starting from the highest byte and shifting each
// lower one in.
uint32_t u32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | (uint8_t)b[at + i];
    return v;
}

struct HistoryEntries {
    std::vector<std::pair<int32_t, std::string>> entries;  // tick, state bytes, oldest first
};
// Walks the ring from oldest to newest. With n running from LENGTH-1 down to 0, index head-n wraps
// by adding LENGTH before the modulo.
HistoryEntries entries_of(const StateHistory& h, int32_t from = INT32_MIN) {
    HistoryEntries out;
    for (int n = STATE_HISTORY_LENGTH - 1; n >= 0; n--) {
        const state_history_entry& e = h.entry[(h.head - n + STATE_HISTORY_LENGTH) % STATE_HISTORY_LENGTH];
        // A negative tick marks an unused entry. Entries before from are left out, so two
        // histories can be compared over a recent span only.
        if (e.tick < 0 || e.tick < from) continue;
        out.entries.emplace_back(e.tick, std::string((const char*)e.state.bytes, PACKED_STATE_SIZE));
    }
    return out;
}

// The player is ticked once for every tick from 0 to until inclusive.
void play_to(DemoPlayer* p, rider_slots* slots, int32_t until, const demo_playback_ops* ops = nullptr) {
    for (int32_t now = 0; now <= until; now++) demo_player_tick(p, slots, &now, ops);
}

}  // namespace

// Each kept backup moves up one number, and default becomes default00. With 0 backups nothing
// moves. With 1, the old default00 is dropped. A count above 100 is treated as 100, so default99
// takes the old 98, the old 99 is dropped and no default100 appears.
TEST(DemoRecorder, BackupsRotate) {
    struct {
        const char* name;
        int backups;
        std::vector<std::string> kept;     // files after one rotation
        std::vector<std::string> missing;
    } cases[] = {
        {"none", 0, {"default.rwdemo", "default00.rwdemo"}, {"default01.rwdemo"}},
        {"one keeps default00 only", 1, {"default00.rwdemo"}, {"default.rwdemo", "default01.rwdemo"}},
        {"150 acts as 100", 150, {"default00.rwdemo", "default01.rwdemo", "default99.rwdemo"}, {"default.rwdemo", "default100.rwdemo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDataHome home;
        home.write_home("demos/default.rwdemo", "newest");
        home.write_home("demos/default00.rwdemo", "older");
        home.write_home("demos/default98.rwdemo", "98");
        home.write_home("demos/default99.rwdemo", "99");
        // Four files are seeded so that the first, the second and the last backup places are all
        // exercised.
        demo_rotate_backups(c.backups);
        for (const std::string& f : c.kept) EXPECT_TRUE(home.dir.exists(TestDataHome::home_file("demos/" + f))) << f;
        for (const std::string& f : c.missing) EXPECT_FALSE(home.dir.exists(TestDataHome::home_file("demos/" + f))) << f;
        if (c.backups > 0) {
            EXPECT_EQ(home_text(home, "demos/default00.rwdemo"), "newest");
        }
        if (c.backups > 1) {
            EXPECT_EQ(home_text(home, "demos/default01.rwdemo"), "older");
        }
        if (c.backups >= 100) {
            EXPECT_EQ(home_text(home, "demos/default99.rwdemo"), "98");
        }
    }
}

TEST(DemoRecorder, FileChoice) {
    // A practice lap goes to the track's folder as lastlap. Any other recording goes to
    // demos/default.
    EXPECT_EQ(demo_recording_name(true, "backyard"), "@backyard/lastlap.rwdemo");
    EXPECT_EQ(demo_recording_name(false, "backyard"), "@demos/default.rwdemo");
    // Which slots get a rider block depends on the kind. Offline, the local slot does and shown
    // slots do not. Online watching, only shown slots do. Online riding, shown slots do and unused
    // slots do not.
    EXPECT_TRUE(demo_slot_is_described(DEMO_OFFLINE, RIDER_LOCAL));
    EXPECT_FALSE(demo_slot_is_described(DEMO_OFFLINE, RIDER_SHOWN));
    EXPECT_FALSE(demo_slot_is_described(DEMO_ONLINE_WATCHING, RIDER_LOCAL));
    EXPECT_TRUE(demo_slot_is_described(DEMO_ONLINE_WATCHING, RIDER_SHOWN));
    EXPECT_TRUE(demo_slot_is_described(DEMO_ONLINE_RIDING, RIDER_SHOWN));
    EXPECT_FALSE(demo_slot_is_described(DEMO_ONLINE_RIDING, RIDER_UNUSED));
}

// While recording, the header carries a gate 32 to 95 ticks earlier than the true one, but only
// with 17 riders and a gate of at most 9999. With 16 riders, or a gate over 9999, it carries the
// true value from the start.
TEST(DemoRecorder, GateDisguisedWhileOpenTrueAfterStop) {
    struct {
        const char* name;
        int riders, gate;
        bool disguised;
    } cases[] = {
        {"17 riders", 17, 1800, true},
        {"16 riders", 16, 1800, false},
        {"gate beyond 9999", 17, 10000, false},
        {"three-digit gate keeps four digits", 17, 120, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDataHome home;
        Riders riders(c.riders, RIDER_ROBOT);
        DemoRecorder r;
        demo_recorder_init(&r);
        const DemoRecordingRequest q = riders.request(c.gate);
        ASSERT_TRUE(demo_recorder_start(&r, riders.slots(), &q));
        // The file is read back before stop, so it shows the header as written at start.
        riders.record(&r, 20);
        const std::string open = home_text(home, "demos/default.rwdemo");
        int count, ticks, laps, gate;
        ASSERT_EQ(sscanf(open.c_str(), "RW06 %d %d %d %d", &count, &ticks, &laps, &gate), 4);
        EXPECT_EQ(count, c.riders);
        if (c.disguised) {
            // The disguised gate is always earlier than the true gate, by 32 to 95 ticks.
            EXPECT_GE(c.gate - gate, 32);
            EXPECT_LE(c.gate - gate, 95);
        } else {
            EXPECT_EQ(gate, c.gate);
        }
        demo_recorder_stop(&r, riders.slots(), 20);
        const std::string closed = home_text(home, "demos/default.rwdemo");
        // At stop the first line is rewritten with the true gate, matching demo_header_line for
        // the same riders, laps and gate.
        EXPECT_EQ(closed.substr(0, closed.find('\n') + 1), demo_header_line(c.riders, 0, 2, c.gate));
        // Four-digit padding keeps the rewritten line the same length. That is why it can be
        // overwritten in place without shifting the records after it.
        ASSERT_EQ(closed.find('\n'), open.find('\n')) << "the true value takes the same width";
        // Everything after the first line is unchanged by the rewrite.
        EXPECT_EQ(closed.substr(open.find('\n'), open.size() - open.find('\n')), open.substr(open.find('\n')));
    }
}

TEST(DemoRecorder, CapturesEveryFourTicksWritesEverySixteen) {
    TestDataHome home;
    Riders riders(2, RIDER_ROBOT);
    DemoRecorder r;
    demo_recorder_init(&r);
    const DemoRecordingRequest q = riders.request();
    ASSERT_TRUE(demo_recorder_start(&r, riders.slots(), &q));
    // Start writes only the header: first line, track line, then per rider the models line,
    // number, name and an empty line.
    const std::string head = home_text(home, "demos/default.rwdemo");
    EXPECT_EQ(head, "RW06 2 0 2 1800\nbackyard\ncrf250(2008)||||\n0\nRider 0\n\ncrf250(2008)||||\n1\nRider 1\n\n");
    for (int now = 1; now <= 15; now++) {
        riders.move();
        demo_recorder_tick(&r, riders.slots(), now, false);
    }
    // States are captured at ticks 4, 8 and 12 but kept in the history and not yet written.
    EXPECT_EQ(home_text(home, "demos/default.rwdemo"), head) << "nothing is written before tick 16";
    // Three captures, at 4, 8 and 12, wait in rider 0's history.
    EXPECT_EQ(riders.slots()->history[0].pending, 3);
    riders.move();
    demo_recorder_tick(&r, riders.slots(), 16, false);
    const std::string file = home_text(home, "demos/default.rwdemo");
    // Tick 16 writes one record: a 9-byte head and 8 entries of 44 bytes, four captures for each
    // of two riders.
    ASSERT_EQ(file.size(), head.size() + 9 + 8 * 44);
    const size_t at = head.size();
    // The record length, 352, is stored unmasked because it is the first record.
    EXPECT_EQ(u32(file, at), 8u * 44);
    EXPECT_EQ(u32(file, at + 4), 16u);
    EXPECT_EQ(file[at + 8], 1);
    // Each rider's entries come out as captured: ticks 4, 8, 12 and 16.
    const int want_ticks[8] = {4, 8, 12, 16, 4, 8, 12, 16};
    for (int e = 0; e < 8; e++) {
        SCOPED_TRACE(e);
        const size_t entry = at + 9 + 44 * e;
        // Entries are grouped by rider. Each entry starts with the rider's ordinal, then a 4-byte
        // tick and the packed state at offset 5, so PACKED_STATE_SIZE is 39.
        EXPECT_EQ(file[entry], e / 4);
        EXPECT_EQ((int)u32(file, entry + 1), want_ticks[e]);
        const StateHistory& h = riders.slots()->history[e / 4];
        // The written captures are the newest four in the ring, from head-3 to head.
        const state_history_entry& held = h.entry[(h.head - 3 + e % 4 + STATE_HISTORY_LENGTH) % STATE_HISTORY_LENGTH];
        EXPECT_EQ(held.tick, want_ticks[e]);
        EXPECT_EQ(memcmp(file.data() + entry + 5, held.state.bytes, PACKED_STATE_SIZE), 0);
    }
    // Once written, the captures are no longer counted as pending.
    EXPECT_EQ(riders.slots()->history[0].pending, 0);
    demo_recorder_stop(&r, riders.slots(), 16);
}

// The name is checked when set, but the default demo is renamed only at stop. The text is cut at
// the first white space and ".rwdemo" is added unless already present. A name with a folder or a
// climb out of the demo folder is refused, as is a name that is too long.
TEST(DemoRecorder, PendingName) {
    struct {
        const char* name;
        const char* argument;
        const char* message;
        const char* file;  // the file the default demo becomes; null: it stays
    } cases[] = {
        {"plain", "race1", "Demo name updated", "race1.rwdemo"},
        {"with suffix", "race1.rwdemo", "Demo name updated", "race1.rwdemo"},
        {"cut at white space", "race2 and more", "Demo name updated", "race2.rwdemo"},
        {"climbing out", "../config", "Bad demo name", nullptr},
        {"a folder", "sub/race", "Bad demo name", nullptr},
        {"too long", nullptr, "Name too long", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDataHome home;
        home.write_home("config", "settings");
        std::vector<std::string> messages;
        // Messages go to the vector until the sink is reset after stop.
        set_message_sink(collect_message, &messages);
        Riders riders(1, RIDER_LOCAL);
        DemoRecorder r;
        demo_recorder_init(&r);
        const DemoRecordingRequest q = riders.request();
        ASSERT_TRUE(demo_recorder_start(&r, riders.slots(), &q));
        // This is the name for the too-long case, which must be refused with its own message.
        const std::string long_name(1017, 'x');
        (void)demo_recorder_set_pending_name(&r, c.argument ? c.argument : long_name.c_str());
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        // The rename has not happened yet; it happens only at stop.
        EXPECT_TRUE(home.dir.exists(TestDataHome::home_file("demos/default.rwdemo"))) << "renamed only at the stop";
        demo_recorder_stop(&r, riders.slots(), 0);
        set_message_sink(nullptr, nullptr);
        // The file outside the demo folder is never touched, even in the "../config" case.
        EXPECT_EQ(home_text(home, "config"), "settings");
        // default.rwdemo remains only when the name was refused.
        EXPECT_EQ(home.dir.exists(TestDataHome::home_file("demos/default.rwdemo")), c.file == nullptr);
        if (c.file) {
            EXPECT_TRUE(home.dir.exists(TestDataHome::home_file(std::string("demos/") + c.file)));
        }
    }
    // Without a recording.
    std::vector<std::string> messages;
    set_message_sink(collect_message, &messages);
    DemoRecorder idle;
    demo_recorder_init(&idle);
    // Without an active recording the call returns false, renames nothing and reports it.
    EXPECT_FALSE(demo_recorder_set_pending_name(&idle, "race1"));
    set_message_sink(nullptr, nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"Not currently recording a demo"});
}

TEST(DemoPlayer, PlaysBackWhatWasRecorded) {
    TestDataHome home;
    // 17 riders are used so that the disguised-gate path is taken. The player still reads 1800
    // once stop has rewritten the header.
    Riders riders(17, RIDER_ROBOT);
    DemoRecorder r;
    demo_recorder_init(&r);
    const DemoRecordingRequest q = riders.request();
    ASSERT_TRUE(demo_recorder_start(&r, riders.slots(), &q));
    riders.record(&r, 300);
    // A message record is written between the state records. The player must pass its text to the
    // message callback and not mistake it for states.
    demo_recorder_write_record(&r, DEMO_RECORD_MESSAGE, "hello", 5, 300);
    // Stop at 301 captures one more state, so each history ends at tick 301.
    demo_recorder_stop(&r, riders.slots(), 301);

    DemoPlayer p;
    demo_player_init(&p);
    ASSERT_TRUE(demo_player_open(&p, "@demos/default.rwdemo"));
    EXPECT_EQ(p.header.track, "backyard");
    EXPECT_EQ(p.header.gate_drop_tick, 1800);
    ASSERT_EQ(p.riders.size(), 17u);
    EXPECT_EQ(p.riders[16].name, "Rider 16");
    EXPECT_EQ(p.riders[16].number, "16");
    rider_slots* shown = rider_slots_create();
    // Recorded ordinal k is shown in slot k+20, so each recorded history is compared with the
    // shown history twenty slots on.
    for (int k = 0; k < 17; k++) demo_player_map(&p, k, k + 20);
    std::vector<std::string> messages;
    // The first callback collects messages. The four nulls leave the other record kinds unhandled,
    // and the last field is the pointer handed to each callback as self.
    const demo_playback_ops ops = {[](void* self, const char* text) { ((std::vector<std::string>*)self)->push_back(text); },
                                   nullptr, nullptr, nullptr, nullptr, &messages};
    // Playing to 400, past the last record at 301, makes sure every record is read.
    play_to(&p, shown, 400, &ops);
    for (int k = 0; k < 17; k++) {
        SCOPED_TRACE(k);
        const HistoryEntries want = entries_of(riders.slots()->history[k]);
        // Each shown history holds the same ticks and bytes, in the same order, as the recorder's
        // own.
        EXPECT_EQ(entries_of(shown->history[k + 20]).entries, want.entries);
        EXPECT_EQ(want.entries.back().first, 301);
    }
    EXPECT_EQ(messages, std::vector<std::string>{"hello"});
    demo_player_close(&p);
    rider_slots_free(shown);
}

// Each file is refused at open, including a track line without a newline and a cut rider block. A
// refused open leaves the player not playing and with no riders.
TEST(DemoPlayer, RefusesBadHeads) {
    const std::string block = "crf250(2008)||||\n7\nAnn\n\n";
    struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"bad first line", "hello\nbackyard\n"},
        {"unknown version", "RW07 1 0 1 100\nbackyard\n" + block},
        {"version 4", "RW04 0 0 1 100\nbackyard\n"},
        {"too many riders", "RW06 161 0 1 100\nbackyard\n"},
        {"track line without its newline", "RW06 0 0 1 100\nbackyard"},
        {"cut rider block", "RW06 2 0 1 100\nbackyard\n" + block + "crf250(2008)||||\n8\n"},
        {"track climbing out", "RW06 0 0 1 100\n../backyard\n"},
        {"track in a folder", "RW06 0 0 1 100\nback/yard\n"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDataHome home;
        home.write_home("demos/bad.rwdemo", c.file);
        DemoPlayer p;
        demo_player_init(&p);
        EXPECT_FALSE(demo_player_open(&p, "@demos/bad.rwdemo"));
        EXPECT_FALSE(demo_player_is_playing(&p));
        EXPECT_TRUE(p.riders.empty());
    }
    TestDataHome home;
    DemoPlayer p;
    demo_player_init(&p);
    // A file that does not exist is also refused.
    EXPECT_FALSE(demo_player_open(&p, "@demos/missing.rwdemo"));
}

// A version-five file has a three-number first line, so laps are 0 and the gate is 1792. The body
// has no record heads: each tick is the riders' packed states back to back, in order.
TEST(DemoPlayer, LegacyNamesAndVersionFiveBlocks) {
    TestDataHome home;
    // The first rider block keeps bike and gear from its models line. Its number is the first
    // three characters of the next line, and its name is empty.
    std::string file = "RW05 3 0 2\nbackyard\nkx250f|a|b\n123456\nyz250f\n9\ncrf250(2008)|||||\n12\n";
    const size_t head = file.size();
    for (int tick = 0; tick < 20; tick++)
        for (int k = 0; k < 3; k++) file += std::string(PACKED_STATE_SIZE, (char)(tick * 3 + k));
    // Three riders at 39 bytes each give 117 bytes per tick.
    EXPECT_EQ((file.size() - head) / 20, 117u) << "3 riders take 117 bytes a tick";
    home.write_home("demos/five.rwdemo", file);
    DemoPlayer p;
    demo_player_init(&p);
    ASSERT_TRUE(demo_player_open(&p, "@demos/five.rwdemo"));
    EXPECT_EQ(p.header.gate_drop_tick, 1792);
    ASSERT_EQ(p.riders.size(), 3u);
    EXPECT_EQ(p.riders[0].bike, "kx250f");
    EXPECT_EQ(p.riders[0].gear, "a");
    EXPECT_EQ(p.riders[0].number, "123");
    EXPECT_EQ(p.riders[0].name, "");
    // The shown slots take the states in slot order.
    Riders riders(0, RIDER_SHOWN);
    const BikeInfo* info = find_bike_info("crf250(2008)");
    // The shown slots 3, 5 and 9 are not contiguous. The riders in the file fill them in ascending
    // slot order.
    for (int k : {3, 5, 9}) ASSERT_NE(rider_create(riders.slots(), k, RIDER_SHOWN, &riders.scene->world, info, nullptr, false, nullptr), nullptr);
    for (int32_t now = 0; now <= 10; now++) demo_player_tick(&p, riders.slots(), &now, nullptr);
    const int slots[3] = {3, 5, 9};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const HistoryEntries h = entries_of(riders.slots()->history[slots[i]]);
        // Ticking through 10 reads 8 ticks ahead, to tick 18, so each history has entries for
        // ticks 0 to 18.
        ASSERT_EQ(h.entries.size(), 19u) << "read 8 ticks ahead";
        for (int t = 0; t < 19; t++) {
            EXPECT_EQ(h.entries[t].first, t);
            // The first byte shows that entry t holds tick t of rider i.
            EXPECT_EQ((uint8_t)h.entries[t].second[0], (uint8_t)(t * 3 + i));
        }
        // A rider whose states are still coming in is fully visible.
        EXPECT_EQ(p.visibility[slots[i]], 1.0f);
    }
    for (int32_t now = 11; now <= 30; now++) demo_player_tick(&p, riders.slots(), &now, nullptr);
    // The file holds only 20 ticks, so by tick 30 the riders are hidden.
    EXPECT_EQ(p.visibility[3], 0.0f) << "past the end the riders are hidden";
    demo_player_close(&p);
}

// Each record kind reaches its own callback, and unknown kinds are skipped.
TEST(DemoPlayer, RecordsOtherThanStates) {
    TestDataHome home;
    DataStream* s = open_data_file("@demos/kinds.rwdemo", "wb");
    ASSERT_NE(s, nullptr);
    data_puts(s, "RW06 0 0 1 100\nbackyard\n");
    uint32_t previous = 0;
    const std::string long_text(1500, 'm');
    // An empty states record must be accepted.
    ASSERT_TRUE(demo_write_record(s, &previous, DEMO_RECORD_STATES, 0, nullptr, 0));
    // A 1500-character message reaches the callback cut to 1023 characters.
    ASSERT_TRUE(demo_write_record(s, &previous, DEMO_RECORD_MESSAGE, 1, long_text.data(), (uint32_t)long_text.size()));
    // The erode level arrives as the number 37, taken from the record's text.
    ASSERT_TRUE(demo_write_record(s, &previous, DEMO_RECORD_ERODE_LEVEL, 2, "erode 37", 8));
    // Kind 9 has no handler and is passed over.
    ASSERT_TRUE(demo_write_record(s, &previous, 9, 3, "skipped", 7));
    ASSERT_TRUE(demo_write_record(s, &previous, DEMO_RECORD_DEFORMATION, 4, "\x01\x02\x03", 3));
    ASSERT_TRUE(demo_write_record(s, &previous, DEMO_RECORD_SCRIPT, 5, "go", 2));
    // The payload length is not a multiple of 44, so this states record holds no whole entry.
    ASSERT_TRUE(demo_write_record(s, &previous, DEMO_RECORD_STATES, 6, "not a multiple of 44", 20));
    close_data_file(s);

    struct Seen {
        std::vector<std::string> messages, scripts;
        std::vector<int> levels;
        int blocks = 0;
    } seen;
    // The callbacks are, in order: message, erode level, deformation block and script. A null and
    // the self pointer follow.
    const demo_playback_ops ops = {
        [](void* self, const char* text) { ((Seen*)self)->messages.push_back(text); },
        [](void* self, int level) { ((Seen*)self)->levels.push_back(level); },
        [](void* self, const uint8_t* block, int bytes) {
            EXPECT_EQ(bytes, 3);
            EXPECT_EQ(block[2], 3);
            ((Seen*)self)->blocks++;
        },
        [](void* self, const char* text, int) { ((Seen*)self)->scripts.push_back(text); },
        nullptr, &seen};
    DemoPlayer p;
    demo_player_init(&p);
    ASSERT_TRUE(demo_player_open(&p, "@demos/kinds.rwdemo"));
    rider_slots* slots = rider_slots_create();
    play_to(&p, slots, 10, &ops);
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0], std::string(1023, 'm')) << "cut to 1023 characters";
    EXPECT_EQ(seen.levels, std::vector<int>{37});
    EXPECT_EQ(seen.blocks, 1);
    EXPECT_EQ(seen.scripts, std::vector<std::string>{"go"});
    // Read again from the start (a restart): the terrain block is not applied twice.
    demo_player_rewind(&p);
    play_to(&p, slots, 10, &ops);
    // The deformation block is not applied a second time.
    EXPECT_EQ(seen.blocks, 1);
    EXPECT_EQ(seen.messages.size(), 2u);
    demo_player_close(&p);
    rider_slots_free(slots);
}

// A file cut inside one of its last two records still opens. It plays up to the last complete
// record, and the reader waits where the incomplete one starts.
TEST(DemoPlayer, CutFilePlaysToItsLastCompleteRecord) {
    TestDataHome home;
    Riders riders(2, RIDER_ROBOT);
    DemoRecorder r;
    demo_recorder_init(&r);
    const DemoRecordingRequest q = riders.request();
    ASSERT_TRUE(demo_recorder_start(&r, riders.slots(), &q));
    riders.record(&r, 64);  // records at 0, 16, 32, 48, 64
    const std::string whole = home_text(home, "demos/default.rwdemo");
    demo_recorder_stop(&r, riders.slots(), 64);
    // Each record is a 9-byte head plus 2 riders × 4 captures × 44 bytes, which is 361 bytes.
    const size_t record = 9 + 2 * 4 * 44;
    // The file as read before stop ends with the records for 48 and 64, so this is where the
    // record for tick 48 begins.
    const size_t last_two = whole.size() - 2 * record;
    // The cut point runs from that record's first byte up to one byte short of the whole file.
    for (size_t cut = last_two; cut < whole.size(); cut++) {
        SCOPED_TRACE(cut);
        const std::string path = home.write_home("demos/cut.rwdemo", whole.substr(0, cut));
        DemoPlayer p;
        demo_player_init(&p);
        ASSERT_TRUE(demo_player_open(&p, path.c_str()));  // a plain path, as on the command line
        demo_player_map(&p, 0, 0);
        demo_player_map(&p, 1, 1);
        rider_slots* shown = rider_slots_create();
        // Even though play stops at tick 10, the read-ahead already takes in every complete
        // record.
        play_to(&p, shown, 10);
        // A cut inside the 48 record leaves 32 as the last tick. A cut inside the 64 record leaves
        // 48.
        const int want_last = cut < last_two + record ? 32 : 48;
        const HistoryEntries h = entries_of(shown->history[1]);
        ASSERT_FALSE(h.entries.empty());
        EXPECT_EQ(h.entries.back().first, want_last);
        EXPECT_EQ(p.position, (long)(cut < last_two + record ? last_two : last_two + record))
            << "the reader waits at the start of the incomplete record";
        demo_player_close(&p);
        rider_slots_free(shown);
    }
}

// The first record claims a length far beyond the file, and its entry's ordinal byte is 5, which
// is not mapped. No state from it may reach slot 0.
TEST(DemoPlayer, HostileLengthsAndOrdinals) {
    TestDataHome home;
    std::string file = "RW06 1 0 1 100\nbackyard\ncrf250(2008)\n1\nA\n\n";
    // A states record claiming 4 GiB, and one whose ordinals are not mapped.
    uint8_t head[9] = {0xfc, 0xff, 0xff, 0xff, 0, 0, 0, 0, 1};
    // The head is the 9 bytes of a record head, length first. With no earlier record it is
    // unmasked, so the claimed length is 0xfffffffc.
    file.append((const char*)head, 9);
    // These 44 bytes of 5 form the one entry, with ordinal 5 and every other byte 5 too.
    file += std::string(44, '\x05');
    home.write_home("demos/huge.rwdemo", file);
    DemoPlayer p;
    demo_player_init(&p);
    ASSERT_TRUE(demo_player_open(&p, "@demos/huge.rwdemo"));
    demo_player_map(&p, 0, 0);
    rider_slots* slots = rider_slots_create();
    play_to(&p, slots, 100);
    // Nothing from that record reaches slot 0.
    EXPECT_TRUE(entries_of(slots->history[0]).entries.empty());
    demo_player_close(&p);
    rider_slots_free(slots);
}

// A player that seeks must end with the same recent history and shown state as one played straight
// through to the same tick.
TEST(DemoPlayer, SeekingRefillsTheHistoriesOfPlayingThrough) {
    TestDataHome home;
    Riders riders(3, RIDER_ROBOT);
    DemoRecorder r;
    demo_recorder_init(&r);
    const DemoRecordingRequest q = riders.request();
    ASSERT_TRUE(demo_recorder_start(&r, riders.slots(), &q));
    riders.record(&r, 2000);
    demo_recorder_stop(&r, riders.slots(), 2000);

    auto open = [](DemoPlayer* p) {
        demo_player_init(p);
        ASSERT_TRUE(demo_player_open(p, "@demos/default.rwdemo"));
        for (int k = 0; k < 3; k++) demo_player_map(p, k, k);
    };
    DemoPlayer through, seeking;
    open(&through);
    open(&seeking);
    rider_slots* a = rider_slots_create();
    rider_slots* b = rider_slots_create();
    int32_t now = 0;
    // The seeking player is ticked once at 0 before its first seek.
    demo_player_tick(&seeking, b, &now, nullptr);
    // The targets go forward and then back, so a seek to an earlier tick is covered.
    for (int32_t target : {1000, 1500, 700, 1301}) {
        SCOPED_TRACE(target);
        play_to(&through, a, target);
        // The seek has to refill the shown histories itself.
        ASSERT_TRUE(demo_player_seek_before(&seeking, target, b, nullptr));
        for (int k = 0; k < 3; k++) {
            // Only entries from 128 ticks before the target on are compared. Older entries may
            // differ between the two.
            EXPECT_EQ(entries_of(b->history[k], target - 128).entries, entries_of(a->history[k], target - 128).entries);
            PackedRiderState x, y;
            int o, n;
            // The shown state at the target, interpolated between entries, must match byte for
            // byte.
            ASSERT_TRUE(replay_shown_state(&a->history[k], target, false, &x, &o, &n));
            ASSERT_TRUE(replay_shown_state(&b->history[k], target, false, &y, &o, &n));
            EXPECT_EQ(memcmp(x.bytes, y.bytes, PACKED_STATE_SIZE), 0);
        }
        // The straight-through player restarts from tick 0 for each target, and its histories are
        // cleared to match.
        demo_player_rewind(&through);
        for (int k = 0; k < 3; k++) state_history_reset(&a->history[k]);
    }
    demo_player_close(&through);
    demo_player_close(&seeking);
    rider_slots_free(a);
    rider_slots_free(b);
}

// A gzip-compressed copy must seek to the same result as the plain file.
TEST(DemoPlayer, CompressedDemoSeeksByReadingForward) {
    TestDataHome home;
    Riders riders(2, RIDER_ROBOT);
    DemoRecorder r;
    demo_recorder_init(&r);
    const DemoRecordingRequest q = riders.request();
    ASSERT_TRUE(demo_recorder_start(&r, riders.slots(), &q));
    riders.record(&r, 1200);
    demo_recorder_stop(&r, riders.slots(), 1200);
    const std::string plain = home_text(home, "demos/default.rwdemo");
    // The packed copy gets ".gz" added to the name that is opened later.
    const std::string packed = home.home_dir() + "demos/packed.rwdemo.gz";
    gzFile z = gzopen(packed.c_str(), "wb");
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(gzwrite(z, plain.data(), (unsigned)plain.size()), (int)plain.size());
    gzclose(z);

    DemoPlayer a, b;
    demo_player_init(&a);
    demo_player_init(&b);
    ASSERT_TRUE(demo_player_open(&a, "@demos/default.rwdemo"));
    // The name is given without ".gz", and the compressed file is found all the same.
    ASSERT_TRUE(demo_player_open(&b, "@demos/packed.rwdemo")) << "found as its .gz";
    rider_slots* x = rider_slots_create();
    rider_slots* y = rider_slots_create();
    for (int k = 0; k < 2; k++) demo_player_map(&a, k, k), demo_player_map(&b, k, k);
    play_to(&a, x, 1000);
    play_to(&b, y, 1000);
    ASSERT_TRUE(demo_player_seek_before(&a, 500, x, nullptr));
    // Seeking back in the compressed file still works, and it gives the same histories as the
    // plain file.
    ASSERT_TRUE(demo_player_seek_before(&b, 500, y, nullptr)) << "opened again and read forward";
    for (int k = 0; k < 2; k++) EXPECT_EQ(entries_of(y->history[k]).entries, entries_of(x->history[k]).entries);
    demo_player_close(&a);
    demo_player_close(&b);
    rider_slots_free(x);
    rider_slots_free(y);
}

// Interpolation handles each field its own way: positions and engine speed linearly, wheel angles
// along the shorter way round, the frame turning by the shorter path, and controls taken from the
// older entry.
TEST(ReplayedRider, Interpolation) {
    PackedRiderState a = {}, b = {};
    auto put16 = [](PackedRiderState* s, int at, int v) {
        s->bytes[at] = (uint8_t)v;
        s->bytes[at + 1] = (uint8_t)(v >> 8);
    };
    // Frame x from 0.25 to 0.5 of the side; the frame turns from +identity to
    // -identity (the same orientation: the older one is flipped).
    a.bytes[2] = 0x40, b.bytes[2] = 0x80;
    // w is packed as 65535 in the older entry and 0 in the newer one, with the other components at
    // 32768 in both.
    put16(&a, PACKED_FRAME_QUATERNION, 65535), put16(&b, PACKED_FRAME_QUATERNION, 0);
    for (int i = 1; i < 4; i++) {
        put16(&a, PACKED_FRAME_QUATERNION + 2 * i, 32768), put16(&b, PACKED_FRAME_QUATERNION + 2 * i, 32768);
        put16(&a, PACKED_RIDER_QUATERNION + 2 * i, 32768), put16(&b, PACKED_RIDER_QUATERNION + 2 * i, 32768);
    }
    put16(&a, PACKED_RIDER_QUATERNION, 65535), put16(&b, PACKED_RIDER_QUATERNION, 65535);
    // Going from 251 forward through the wrap to 10 is the shorter way.
    a.bytes[PACKED_WHEEL_ANGLES] = 251, b.bytes[PACKED_WHEEL_ANGLES] = 10;     // forward through the wrap
    a.bytes[PACKED_WHEEL_ANGLES + 1] = 10, b.bytes[PACKED_WHEEL_ANGLES + 1] = 251;  // backward through it
    a.bytes[PACKED_SWINGARM] = 101, b.bytes[PACKED_SWINGARM] = 201;
    a.bytes[PACKED_CONTROLS] = 0x31, b.bytes[PACKED_CONTROLS] = 0x52;
    put16(&a, PACKED_ENGINE_SPEED, 1000), put16(&b, PACKED_ENGINE_SPEED, 3000);

    const PackedRiderState half = packed_state_interpolate(&a, &b, 0.5);
    // The x byte moves from 0x40 to 0x80, and halfway it is 0x60.
    EXPECT_EQ(half.bytes[2], 0x60);
    EXPECT_LE(abs((int)(half.bytes[PACKED_FRAME_QUATERNION] | half.bytes[PACKED_FRAME_QUATERNION + 1] << 8)), 1)
        << "w ends near -1: no turn through zero";
    EXPECT_EQ(half.bytes[PACKED_WHEEL_ANGLES], 3);  // (251 - 255 + 10) / 2, not (251 + 10) / 2
    // Going back from 10 through the wrap to 251 also lands on 3 at the halfway point.
    EXPECT_EQ(half.bytes[PACKED_WHEEL_ANGLES + 1], 3);
    EXPECT_EQ(half.bytes[PACKED_SWINGARM], 150) << "151 with its integrity bit cleared";
    EXPECT_EQ(half.bytes[PACKED_CONTROLS], 0x31) << "controls of the older entry";
    // Engine speed goes halfway from 1000 to 3000, giving 2000.
    EXPECT_EQ(half.bytes[PACKED_ENGINE_SPEED] | half.bytes[PACKED_ENGINE_SPEED + 1] << 8, 2000);

    // In a history: extrapolation stops 64 ticks past the newest entry.
    StateHistory h;
    state_history_reset(&h);
    // The two entries are 4 ticks apart, at 100 and 104.
    state_history_add(&h, &a, 100);
    state_history_add(&h, &b, 104);
    PackedRiderState shown;
    int older, newer;
    // Tick 500 lies far past the newest entry, so extrapolation is used and then capped.
    ASSERT_TRUE(replay_shown_state(&h, 500, false, &shown, &older, &newer));
    // Factor 17 puts the state at 100 + 17 × 4 = 168, which is 64 ticks past 104. That is where
    // tick 500 is held.
    const PackedRiderState far = packed_state_interpolate(&a, &b, 17);
    EXPECT_EQ(memcmp(shown.bytes, far.bytes, PACKED_STATE_SIZE), 0);
    ASSERT_TRUE(replay_shown_state(&h, 100, false, &shown, &older, &newer));
    EXPECT_EQ(memcmp(shown.bytes, a.bytes, PACKED_STATE_SIZE), 0) << "at the older tick: the older state as it is";
    // With the flag set, tick 102 gets the older state unchanged rather than a blend.
    ASSERT_TRUE(replay_shown_state(&h, 102, true, &shown, &older, &newer));
    EXPECT_EQ(memcmp(shown.bytes, a.bytes, PACKED_STATE_SIZE), 0) << "version 4: never interpolated";
    StateHistory empty;
    state_history_reset(&empty);
    EXPECT_FALSE(replay_shown_state(&empty, 100, false, &shown, &older, &newer));
    // With the flag set, tick 200 is shown as 73 and tick 100 as 0. Without it, the tick is shown
    // unchanged.
    EXPECT_EQ(replay_display_tick(100, true), 0);
    EXPECT_EQ(replay_display_tick(200, true), 73);
    EXPECT_EQ(replay_display_tick(200, false), 200);
}

// A practice recording goes to the track folder. A pending name is accepted but only ever renames
// demos/default.rwdemo, so the earlier default stays, no mine.rwdemo appears, and the pending name
// is cleared at stop.
TEST(DemoRecorder, PendingNameRenamesOnlyTheDefaultDemo) {
    TestDataHome home;
    home.write_home("demos/default.rwdemo", "an earlier race");
    Riders riders(1, RIDER_LOCAL);
    DemoRecorder r;
    demo_recorder_init(&r);
    DemoRecordingRequest q = riders.request();
    q.is_practice = true;  // the lap goes to the track folder
    ASSERT_TRUE(demo_recorder_start(&r, riders.slots(), &q));
    std::vector<std::string> messages;
    set_message_sink(collect_message, &messages);
    EXPECT_TRUE(demo_recorder_set_pending_name(&r, "mine"));
    set_message_sink(nullptr, nullptr);
    demo_recorder_stop(&r, riders.slots(), 0);
    EXPECT_EQ(home_text(home, "demos/default.rwdemo"), "an earlier race");
    EXPECT_FALSE(home.dir.exists(TestDataHome::home_file("demos/mine.rwdemo")));
    EXPECT_TRUE(home.dir.exists(TestDataHome::home_file("backyard/lastlap.rwdemo")));
    EXPECT_TRUE(r.pending_name.empty());
}
