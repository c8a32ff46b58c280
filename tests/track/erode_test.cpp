/*
 * Tests the wheel-erosion chain end to end: wheel samples are gathered into strokes and paths,
 * packed into byte records and unpacked again, queued, and then dug and deposited into a terrain
 * height grid. The Sent helper collects every record a wheel submits, and flat_ground gives each
 * dig test a fresh level grid whose one surface has its slope limits opened wide. Dig and deposit
 * results are compared bit for bit against plain one-vertex-at-a-time reference loops. The last
 * tests check the terrain's height setter and the block-wise reshading that erosion marks feed.
 */
#include "track/erode.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/messages.h"
#include "track/terrain.h"

namespace {

// Coordinate range passed to pack and unpack; with 24-bit positions one step is 4096 / (2^24 - 1),
// about 0.00024 ft.
const float TRACK = 4096;  // ft, a track of the common size

// Records as the server or the demo recorder would get them.
struct Sent {
    std::vector<std::vector<uint8_t>> records;
    // Builds the submit callback with this object as its context, so the Sent must outlive every
    // wheel call that uses the returned ops; each record is copied byte for byte into records.
    erode_submit_ops ops() {
        return {[](void* self, const uint8_t* r, int bytes) {
                    ((Sent*)self)->records.emplace_back(r, r + bytes);
                },
                this};
    }
    std::vector<ErodePoint> points(size_t i) const {
        std::vector<ErodePoint> out;
        // Unpacks record i, failing the test but still returning what was decoded if the record is
        // refused; at() throws first if i is past the records received.
        EXPECT_TRUE(erode_unpack(records.at(i).data(), (int)records[i].size(), TRACK, &out));
        return out;
    }
};

// 33 x 33 vertices, 1 ft apart, flat at 10 ft; one surface whose slope limits
// never stop a dig unless a test sets them.
Terrain* flat_ground() {
    // The caller owns the grid and must release it with terrain_free.
    Terrain* t = terrain_create(4, 1.0f, 10.0f);
    ErodeParams& e = t->surfaces.entries[0].erode;
    e.min_slope = -100, e.max_slope = 100;
    return t;
}

// Sums in double so that 1089 heights of 10 ft, about 10890 in all, keep enough precision for the
// 1e-3 volume checks.
double height_sum(const Terrain* t) {
    double sum = 0;
    for (int v = 0; v < t->dim * t->dim; v++) sum += t->heights[v];
    return sum;
}

struct Messages {
    std::vector<std::string> lines;
    // Routes every message to lines for the object's lifetime; the destructor detaches the sink so
    // no later message reaches a destroyed object.
    Messages() {
        set_message_sink([](const char* text, void* self) { ((Messages*)self)->lines.push_back(text); }, this);
    }
    ~Messages() { set_message_sink(nullptr, nullptr); }
};

TEST(ErodeRecord, SinglePointLayout) {
    // x and z are a quarter and a half of TRACK; the direction (+1, -1) hits both ends of the
    // direction code.
    const ErodePoint p = {1024, 2048, 1, -1, 5};
    uint8_t out[ERODE_RECORD_MAX];
    // One point takes 17 bytes: the type byte first, x in bytes 9 to 11 and z in bytes 12 to 14,
    // each little-endian.
    ASSERT_EQ(erode_pack(&p, 1, TRACK, out), 17);
    EXPECT_EQ(out[0], 1);
    // 1024 / 4096 * 16777215 = 4194303.75, which rounds up to 4194304.
    EXPECT_EQ(out[9] | out[10] << 8 | out[11] << 16, 4194304);   // a quarter of 2^24 - 1, rounded
    // 2048 / 4096 * 16777215 = 8388607.5, rounded to 8388608.
    EXPECT_EQ(out[12] | out[13] << 8 | out[14] << 16, 8388608);  // half
    // Weight 5 = 0b0101 in the two low bit pairs; direction x +1 is code 63, z -1 code 0.
    EXPECT_EQ(out[15], (63 << 2) | 1);
    EXPECT_EQ(out[16], (0 << 2) | 1);
    std::vector<ErodePoint> back;
    ASSERT_TRUE(erode_unpack(out, 17, TRACK, &back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NEAR(back[0].x, 1024, 1e-3);
    EXPECT_NEAR(back[0].z, 2048, 1e-3);
    // Code 63 decodes as 63/32 - 1 = 0.96875, so +1 does not come back exactly; code 0 gives -1
    // exactly.
    EXPECT_FLOAT_EQ(back[0].dx, 63 / 32.0f - 1);
    EXPECT_FLOAT_EQ(back[0].dz, -1);
    EXPECT_EQ(back[0].weight, 5);
}

TEST(ErodeRecord, SixtyFourPointsWithoutDrift) {
    // A wavy line across 60 ft in x, steps of uneven length both ways in z.
    std::vector<ErodePoint> path;
    for (int i = 0; i < ERODE_PATH_POINTS; i++) {
        const float x = 1500.3f + 0.95f * i + 0.3f * sinf(i * 1.7f), z = 700.1f + 3 * sinf(i * 0.4f);
        path.push_back({x, z, cosf(i * 0.2f) * 0.8f, sinf(i * 0.2f) * 0.8f, 1 + i % 15});
    }
    uint8_t out[ERODE_RECORD_MAX];
    // A full path fills the record exactly to ERODE_RECORD_MAX; each point after the first adds 4
    // bytes, as the 17- and 21-byte records in the next test show.
    ASSERT_EQ(erode_pack(path.data(), (int)path.size(), TRACK, out), ERODE_RECORD_MAX);
    std::vector<ErodePoint> back;
    ASSERT_TRUE(erode_unpack(out, ERODE_RECORD_MAX, TRACK, &back));
    ASSERT_EQ(back.size(), path.size());
    // Half a step code of a range of about 2.5 ft (x) and 2.5 ft (z): every
    // point, the last as well as the first, lies within it.
    for (size_t i = 0; i < path.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(back[i].x, path[i].x, 0.01f);
        EXPECT_NEAR(back[i].z, path[i].z, 0.02f);
        // 2/64 is one direction code step, since a code c decodes as c/32 - 1.
        EXPECT_NEAR(back[i].dx, path[i].dx, 2 / 64.0f);
        EXPECT_NEAR(back[i].dz, path[i].dz, 2 / 64.0f);
        // Weights 1 to 15 fit the four bits the layout test shows split across two bytes.
        EXPECT_EQ(back[i].weight, path[i].weight);
    }
}

TEST(ErodeRecord, HostileAndEdgeRecords) {
    const ErodePoint two[2] = {{10, 10, 0.5f, 0.5f, 3}, {11, 10.5f, 0.5f, 0.5f, 3}};
    // Zero-filled and 8 bytes longer than any record, so the 22-byte case reads only initialised
    // memory.
    uint8_t good[ERODE_RECORD_MAX + 8] = {};
    ASSERT_EQ(erode_pack(two, 2, TRACK, good), 21);
    struct {
        const char* name;
        int bytes;
        uint8_t type;
        int want;  // points; -1 refused
    } cases[] = {
        {"shorter than 17 bytes", 16, 1, -1},
        {"another type", 21, 2, -1},
        {"one point", 17, 1, 1},
        {"a partial point after the first is ignored", 20, 1, 1},
        {"trailing byte after two points", 22, 1, 2},
    };
    // Each case copies the packed two-point record, overwrites the type byte and claims a length;
    // a refused record must also leave the output empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t record[sizeof good];
        memcpy(record, good, sizeof good);
        record[0] = c.type;
        std::vector<ErodePoint> out;
        const bool ok = erode_unpack(record, c.bytes, TRACK, &out);
        EXPECT_EQ(ok, c.want >= 0);
        EXPECT_EQ((int)out.size(), c.want < 0 ? 0 : c.want);
    }
    // A wheel past the edge stays on it instead of wrapping to the far side.
    const ErodePoint outside[2] = {{-5, TRACK + 5, 0, 0, 1}, {1e30f, NAN, 0, 0, 1}};
    // Coordinates are clamped to 0..TRACK before quantising: -5 gives 0, TRACK + 5 and 1e30 give
    // TRACK, and a NaN z may land at either end.
    for (const ErodePoint& p : outside) {
        uint8_t out[ERODE_RECORD_MAX];
        ASSERT_EQ(erode_pack(&p, 1, TRACK, out), 17);
        std::vector<ErodePoint> back;
        ASSERT_TRUE(erode_unpack(out, 17, TRACK, &back));
        EXPECT_FLOAT_EQ(back[0].x, p.x < 0 ? 0 : TRACK);
        EXPECT_TRUE(back[0].z == 0 || back[0].z == TRACK);
    }
}

TEST(ErodeStroke, AveragesUnderAFootAndCarriesTheRest) {
    ErodeWheel w = {};
    Sent sent;
    const erode_submit_ops ops = sent.ops();
    // Samples at 100, 100.4, 100.8 and 101.2 ft, all with direction (0.5, 0); the fourth is 1.2 ft
    // from the first, past one foot, so it closes the stroke.
    for (float x : {0.0f, 0.4f, 0.8f, 1.2f}) erode_wheel_sample(&w, 100 + x, 50, 0.5f, 0, 0, TRACK, &ops);
    ASSERT_EQ(w.path_count, 1);
    // The closed point averages the first three samples, (100 + 100.4 + 100.8) / 3 = 100.4, and
    // its weight of 3 matches the three samples.
    EXPECT_NEAR(w.path[0].x, 100.4f, 1e-4f);
    EXPECT_EQ(w.path[0].weight, 3);
    EXPECT_FLOAT_EQ(w.path[0].dx, 0.5f);
    // The stroke went 1.2 ft: the new one starts 0.2 ft along, so it closes 0.8 ft later.
    EXPECT_EQ(w.samples, 1);
    EXPECT_NEAR(w.distance, 0.2f, 1e-4f);
    // 0.2 + 0.7 = 0.9 ft: still short of a foot, so no new point.
    erode_wheel_sample(&w, 101.9f, 50, 0.5f, 0, 1, TRACK, &ops);
    EXPECT_EQ(w.path_count, 1);
    // 0.9 + 0.1 = 1.0 ft closes the second stroke.
    erode_wheel_sample(&w, 102.0f, 50, 0.5f, 0, 2, TRACK, &ops);
    EXPECT_EQ(w.path_count, 2);
    // The two path points are still held on the wheel; nothing has been submitted.
    EXPECT_TRUE(sent.records.empty());
}

TEST(ErodeStroke, WideJumpSplitsThePathAndIdlePathsAreSent) {
    ErodeWheel w = {};
    Sent sent;
    const erode_submit_ops ops = sent.ops();
    int now = 0;
    // Samples at ticks 0 to 4, 2 ft apart except the 86 ft jump; now ends at 5.
    for (float x : {10.0f, 12.0f, 14.0f, 100.0f, 102.0f}) erode_wheel_sample(&w, x, 20, 0.5f, 0, now++, TRACK, &ops);
    // The step 14 -> 100 would widen the steps' range past 64 ft.
    ASSERT_EQ(sent.records.size(), 1u);
    EXPECT_EQ(sent.points(0).size(), 3u);
    // The last sample was at tick 4, so tick 68 is 64 ticks later and tick 69 is 65.
    erode_wheel_idle(&w, now + 63, TRACK, &ops);
    EXPECT_EQ(sent.records.size(), 1u);  // 64 ticks idle: still waiting
    erode_wheel_idle(&w, now + 64, TRACK, &ops);
    ASSERT_EQ(sent.records.size(), 2u);
    const std::vector<ErodePoint> second = sent.points(1);
    ASSERT_EQ(second.size(), 2u);  // 100 and the pending stroke at 102
    EXPECT_NEAR(second[0].x, 100, 0.01f);
    EXPECT_NEAR(second[1].x, 102, 0.01f);
    // Sending on idle also empties the wheel's path and its pending stroke.
    EXPECT_EQ(w.path_count, 0);
    EXPECT_EQ(w.samples, 0);
}

TEST(ErodeStroke, SixtyFifthPointStartsANewRecord) {
    ErodeWheel w = {};
    Sent sent;
    const erode_submit_ops ops = sent.ops();
    // 66 samples 1.5 ft apart close 65 strokes: 64 fill one record that is sent, and the 65th
    // starts a new path.
    for (int i = 0; i <= 65; i++) erode_wheel_sample(&w, 10 + 1.5f * i, 20, 0, 0.5f, i, TRACK, &ops);
    ASSERT_EQ(sent.records.size(), 1u);
    EXPECT_EQ(sent.records[0].size(), (size_t)ERODE_RECORD_MAX);
    EXPECT_EQ(w.path_count, 1);
}

TEST(ErodeQueue, FullQueueDropsAndSaysSoOnce) {
    Messages messages;
    ErodeQueue q = {};
    erode_queue_init(&q);
    for (int i = 0; i < ERODE_QUEUE_SLOTS; i++) ASSERT_TRUE(erode_queue_push(&q, {1, 1, 0, 0, 1}));
    // Pushes past ERODE_QUEUE_SLOTS are refused and the count stays at the limit.
    EXPECT_FALSE(erode_queue_push(&q, {2, 2, 0, 0, 1}));
    EXPECT_FALSE(erode_queue_push(&q, {3, 3, 0, 0, 1}));
    EXPECT_EQ(q.count, ERODE_QUEUE_SLOTS);
    // Two refused pushes give only one message.
    ASSERT_EQ(messages.lines.size(), 1u);
    EXPECT_EQ(messages.lines[0], "Erode queue full!");
    // Emptied at a reset; the message is not given again in this run.
    erode_queue_clear(&q);
    EXPECT_EQ(q.count, 0);
    // Overfills again by one; erode_queue_clear does not re-arm the warning.
    for (int i = 0; i <= ERODE_QUEUE_SLOTS; i++) (void)erode_queue_push(&q, {1, 1, 0, 0, 1});
    EXPECT_EQ(messages.lines.size(), 1u);
}

TEST(ErodeQueue, FrameBudgetGrowsWithTheBacklog) {
    Terrain* t = flat_ground();
    struct {
        int queued, want;
    } cases[] = {{3, 3}, {600, 5}, {8192, 20}, {8192 + 640, 10 + 17 + 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queued);
        ErodeQueue q = {};
        erode_queue_init(&q);
        // Weight-0 points at the grid centre; only the returned count matters here.
        for (int i = 0; i < c.queued; i++) (void)erode_queue_push(&q, {16, 16, 0, 0, 0});
        EXPECT_EQ(erode_process(&q, t, nullptr, 0, 0), c.want);
    }
    terrain_free(t);
}

TEST(ErodeQueue, PointNearThePlayerWaitsAtMost256Ticks) {
    Terrain* t = flat_ground();
    ErodeQueue q = {};
    erode_queue_init(&q);
    (void)erode_queue_push(&q, {16, 16, 0.9f, 0, 4});
    const float player[2] = {25, 16};  // 9 ft away
    // The point is first seen at tick 1000 and held while the player is near; at 1256, 256 ticks
    // later, it is dug anyway.
    EXPECT_EQ(erode_process(&q, t, player, 1, 1000), 0);
    EXPECT_EQ(erode_process(&q, t, player, 1, 1200), 0);
    EXPECT_EQ(erode_process(&q, t, player, 1, 1255), 0);
    EXPECT_EQ(erode_process(&q, t, player, 1, 1256), 1);
    EXPECT_LT(terrain_height(t, 16, 16), 10);
    // 11 ft away does not wait.
    (void)erode_queue_push(&q, {14, 16, 0.9f, 0, 4});
    const float far_player[2] = {25, 16};
    // Same player spot as before; the point moved to x 14, so the distance grows from 9 to 11 ft.
    EXPECT_EQ(erode_process(&q, t, far_player, 1, 1257), 1);
    terrain_free(t);
}

TEST(ErodeDig, DepositReturnsTheDugVolume) {
    struct {
        const char* name;
        float x, z, dx, dz, radius;
    } cases[] = {
        {"push along x", 16, 16, 0.9f, 0, 4},
        {"diagonal push off the grid points", 15.3f, 17.6f, -0.5f, 0.6f, 4},
        {"no push: dug and filled in place", 16, 16, 0, 0, 4},
        {"narrow radius", 16.5f, 16.5f, 0.9f, 0, 1.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Terrain* t = flat_ground();
        // Only the radius varies between cases; slopes stay open from flat_ground.
        t->surfaces.entries[0].erode.radius = c.radius;
        const double before = height_sum(t);
        const int counter = t->change_counter;
        ErodeQueue q = {};
        erode_queue_init(&q);
        (void)erode_queue_push(&q, {c.x, c.z, c.dx, c.dz, 8});
        EXPECT_EQ(erode_process(&q, t, nullptr, 50, 0), 1);
        // Whatever is dug is deposited elsewhere on the grid, so the total height holds within
        // 1e-3.
        EXPECT_NEAR(height_sum(t), before, 1e-3);
        // One bump of the change counter per processed point, and a marked box that is not
        // inverted.
        EXPECT_EQ(t->change_counter, counter + 1);
        EXPECT_LE(t->marked_x0, t->marked_x1);
        const float u = sqrtf(c.dx * c.dx + c.dz * c.dz);
        // With no push, u is 0 and only the volume is checked.
        if (u > 0) {
            EXPECT_LT(terrain_height(t, c.x, c.z), 10);  // a rut where the wheel pushed ...
            EXPECT_GT(terrain_height(t, c.x - 2 * c.dx / u, c.z - 2 * c.dz / u), 10);  // ... dirt behind
        }
        terrain_free(t);
    }
}

TEST(ErodeDig, DepositSpreadsTheWholeVolume) {
    Terrain* t = flat_ground();
    const double before = height_sum(t);
    erode_deposit(t, 16.3f, 15.8f, 3, 2.5f);
    // The weights are rescaled so the full 2.5 lands when they sum to 1 or more.
    EXPECT_NEAR(height_sum(t) - before, 2.5, 1e-4);
    // A disc narrower than one vertex's weight keeps the share below the volume.
    const double middle = height_sum(t);
    // At (16.5, 16.5) with radius 0.5 the four nearest vertices are 0.707 ft away, outside the
    // disc; since the weight sum is raised to 1 as in reference_deposit, at most the weights' own
    // total lands.
    erode_deposit(t, 16.5f, 16.5f, 0.5f, 1);
    EXPECT_LT(height_sum(t) - middle, 1);
    EXPECT_GE(height_sum(t) - middle, 0);
    terrain_free(t);
}

TEST(ErodeDig, RefusedInputsChangeNothing) {
    struct {
        const char* name;
        float x, z, radius, amount;
        bool lock;
    } cases[] = {
        {"locked terrain", 16, 16, 4, -1, true},
        {"radius zero", 16, 16, 0, -1, false},
        {"negative radius", 16, 16, -3, -1, false},
        {"radius NaN", 16, 16, NAN, -1, false},
        {"radius infinite", 16, 16, INFINITY, -1, false},
        {"radius wider than the grid", 16, 16, 40, -1, false},
        {"amount NaN", 16, 16, 4, NAN, false},
        {"amount infinite", 16, 16, 4, -INFINITY, false},
        {"far off the track", 1e6f, -1e6f, 4, -1, false},
        {"position NaN", NAN, 16, 4, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Terrain* t = flat_ground();
        t->is_locked = c.lock;
        std::vector<float> before(t->heights, t->heights + t->dim * t->dim);
        // Dig reports 0, and the matching deposit must also be refused, leaving every bit of the
        // heights and the change counter unchanged; a radius of 40 exceeds the 32 ft grid.
        EXPECT_EQ(erode_dig(t, c.x, c.z, c.radius, c.amount), 0);
        erode_deposit(t, c.x, c.z, c.radius, -c.amount);
        EXPECT_EQ(memcmp(before.data(), t->heights, before.size() * sizeof(float)), 0);
        EXPECT_EQ(t->change_counter, 0);
        terrain_free(t);
    }
}

TEST(ErodeDig, PairedDigIsTwoDigsBitForBit) {
    struct {
        const char* name;
        float x, z, radius, inner;
    } cases[] = {
        {"inner inside", 16.3f, 15.7f, 4, 2},
        {"inner wider", 16.3f, 15.7f, 2, 3.5f},
        {"at the edge", 0.4f, 31.8f, 4, 2},
        {"inner refused", 16, 16, 4, 0},
        {"outer refused", 16, 16, NAN, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Terrain* a = flat_ground();
        Terrain* b = flat_ground();
        for (Terrain* t : {a, b})
            for (int v = 0; v < t->dim * t->dim; v++) t->heights[v] = 10 + 0.37f * sinf(0.7f * v);
        const float z1 = erode_dig(a, c.x, c.z, c.radius, -0.0731f);
        const float z2 = erode_dig(a, c.x, c.z, c.inner, -0.0129f);
        float p1, p2;
        // The pair call must return the same two dug totals and leave the same heights as two digs
        // run one after the other, even when one of the two is refused.
        erode_dig_pair(b, c.x, c.z, c.radius, -0.0731f, c.inner, -0.0129f, &p1, &p2);
        // memcmp compares bits, so -0 against +0 or a different NaN would fail where == would not.
        EXPECT_EQ(memcmp(&z1, &p1, sizeof z1), 0);
        EXPECT_EQ(memcmp(&z2, &p2, sizeof z2), 0);
        EXPECT_EQ(memcmp(a->heights, b->heights, sizeof(float) * a->dim * a->dim), 0);
        terrain_free(a);
        terrain_free(b);
    }
}

// The dig and deposit weigh four vertices of a row at once; the heights
// must come out as one vertex at a time gives them, bit for bit, whatever
// the width of the square, at the edges, and past the deposit's weight cache.
static float reference_weight(float cx, float cz, float rho, int i, int k) {
    // Distance from vertex (i, k) to the centre in grid units.
    const float ex = (float)i - cx, ez = (float)k - cz;
    const float d = sqrtf(ex * ex + ez * ez);
    const float q = d / rho;
    // Falloff 1 - 3q^2 + 2q^3 runs from 1 at the centre to 0 at the rim, e.g. q = 0.5 gives 0.5;
    // -1 marks a vertex outside so callers skip it, while a vertex exactly on the rim gets 0.
    return d <= rho ? 1 - 3 * q * q + 2 * q * q * q : -1;
}

static void reference_square(const Terrain* t, float x, float z, float radius, int box[4]) {
    // m is the radius in grid units, rounded up.
    const float rho = radius / t->spacing, m = ceilf(rho);
    const float fx = floorf(x / t->spacing), fz = floorf(z / t->spacing);
    // The box runs from fx - m + 1 to fx + m, clipped to the grid: x 16.3 with radius 2 gives fx
    // 16, m 2 and columns 15 to 18, four wide; radius 2.5 gives m 3 and 14 to 19, six wide.
    box[0] = std::max((int)(fx - m + 1), 0), box[1] = std::min((int)(fx + m), t->dim - 1);
    box[2] = std::max((int)(fz - m + 1), 0), box[3] = std::min((int)(fz + m), t->dim - 1);
}

static float reference_dig(Terrain* t, float x, float z, float radius, float amount) {
    int b[4];
    reference_square(t, x, z, radius, b);
    const float cx = x / t->spacing, cz = z / t->spacing, rho = radius / t->spacing;
    float total = 0;
    for (int k = b[2]; k <= b[3]; k++)
        for (int i = b[0]; i <= b[1]; i++) {
            const float w = reference_weight(cx, cz, rho, i, k);
            if (w < 0) continue;
            float& h = t->heights[i + t->dim * k];
            const float after = h + w * amount;
            // Sums the change as actually rounded into the float height, not w * amount, so the
            // result matches what the heights took.
            total += after - h;
            h = after;
        }
    return total;
}

static void reference_deposit(Terrain* t, float x, float z, float radius, float volume) {
    int b[4];
    reference_square(t, x, z, radius, b);
    const float cx = x / t->spacing, cz = z / t->spacing, rho = radius / t->spacing;
    float sum = 0;
    for (int k = b[2]; k <= b[3]; k++)
        for (int i = b[0]; i <= b[1]; i++) sum += std::max(reference_weight(cx, cz, rho, i, k), 0.0f);
    // The weight sum is raised to at least 1, so a tiny disc never scales a share above the
    // volume.
    const float share = volume / std::max(sum, 1.0f);
    for (int k = b[2]; k <= b[3]; k++)
        for (int i = b[0]; i <= b[1]; i++) {
            const float w = reference_weight(cx, cz, rho, i, k);
            if (w >= 0) t->heights[i + t->dim * k] += w * share;
        }
}

TEST(ErodeDig, RowsOfFourRoundAsOneVertexAtATime) {
    struct {
        const char* name;
        float x, z, radius;
    } cases[] = {
        {"four wide", 16.3f, 15.7f, 2},
        {"six wide: a group of four and a part group", 16.3f, 15.7f, 2.5f},
        {"one vertex", 16, 16, 0.7f},
        {"cut by the low edges", 0.4f, 1.2f, 3.3f},
        {"cut by the high edges", 31.6f, 31.9f, 5},
        {"wider than the deposit's cache", 16.2f, 16.9f, 17.5f},
    };
    // For "one vertex", radius 0.7 at 16 gives m 1 and columns 16 to 17, and only 16 lies inside.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Terrain* a = flat_ground();
        Terrain* b = flat_ground();
        for (Terrain* t : {a, b})
            for (int v = 0; v < t->dim * t->dim; v++) t->heights[v] = 10 + 0.37f * sinf(0.7f * v);
        const float dug = erode_dig(a, c.x, c.z, c.radius, -0.0731f);
        const float want = reference_dig(b, c.x, c.z, c.radius, -0.0731f);
        EXPECT_EQ(memcmp(&dug, &want, sizeof dug), 0) << dug << " " << want;
        // The deposit is offset by (1.3, -0.4) so its box differs from the dig's.
        erode_deposit(a, c.x + 1.3f, c.z - 0.4f, c.radius, 0.0517f);
        reference_deposit(b, c.x + 1.3f, c.z - 0.4f, c.radius, 0.0517f);
        EXPECT_EQ(memcmp(a->heights, b->heights, sizeof(float) * a->dim * a->dim), 0);
        terrain_free(a);
        terrain_free(b);
    }
}

TEST(ErodeDig, PointOffTheEdgeTouchesOnlyGridVertices) {
    Terrain* t = flat_ground();
    const double before = height_sum(t);
    // The box is clipped to start at column 0, so vertices inside the grid still lose height and
    // the total is negative.
    EXPECT_LT(erode_dig(t, -1.5f, 10, 4, -1), 0);
    EXPECT_LT(height_sum(t), before);
    terrain_free(t);
}

TEST(ErodeProcess, SteepTargetStopsTheDig) {
    Terrain* t = flat_ground();
    ErodeParams& e = t->surfaces.entries[0].erode;
    // Slope limits of plus or minus 0.5 replace flat_ground's open 100.
    e.min_slope = -0.5f, e.max_slope = 0.5f;
    // A wall 2 ft behind the point: the dirt would have to climb 3 ft in 2.
    for (int k = 0; k < t->dim; k++)
        for (int i = 0; i <= 14; i++) terrain_set_height(t, i, k, 13);
    std::vector<float> before(t->heights, t->heights + t->dim * t->dim);
    ErodeQueue q = {};
    erode_queue_init(&q);
    (void)erode_queue_push(&q, {16, 16, 0.9f, 0, 8});
    // The point still counts as processed even though no height changes.
    EXPECT_EQ(erode_process(&q, t, nullptr, 50, 0), 1);
    EXPECT_EQ(memcmp(before.data(), t->heights, before.size() * sizeof(float)), 0);
    terrain_free(t);
}

TEST(ErodeProcess, LimitsStopOneFootBelowTheLoadedGround) {
    Terrain* t = flat_ground();
    ErodeParams& e = t->surfaces.entries[0].erode;
    // Two limit entries at depths 0 and 1 ft with differing first and second values; only the
    // outcome is checked, that digging stops near 1 ft down.
    e.limit_count = 2;
    e.limit_depth[0] = 0, e.limit_first[0] = 1, e.limit_second[0] = 1;
    e.limit_depth[1] = 1, e.limit_first[1] = 0, e.limit_second[1] = 0;
    e.displacement = 6;  // the dirt lands clear of the hole
    ErodeQueue q = {};
    erode_queue_init(&q);
    // 3000 identical points, far more than reaching the limit needs.
    for (int i = 0; i < 3000; i++) (void)erode_queue_push(&q, {20, 16, 0.9f, 0, 8});
    // Frames run until the queue drains, capped at 100000 so a stuck queue cannot hang the test.
    for (int frame = 0; q.count > 0 && frame < 100000; frame++) (void)erode_process(&q, t, nullptr, 100, frame);
    const float depth = 10 - terrain_height(t, 20, 16);
    // Depth between 0.9 and 1.01 ft below the starting 10 ft.
    EXPECT_GT(depth, 0.9f);
    EXPECT_LE(depth, 1.01f);
    terrain_free(t);
}

TEST(ErodeProcess, SameRecordsSameHeights) {
    // Two grounds fed the same points in the same frames end bit-identical.
    Terrain* a = flat_ground();
    Terrain* b = flat_ground();
    for (Terrain* t : {a, b}) {
        ErodeQueue q = {};
        erode_queue_init(&q);
        for (int i = 0; i < 200; i++)
            (void)erode_queue_push(&q, {8 + 0.07f * i, 16 + 3 * sinf(0.1f * i), cosf(0.05f * i), 0.4f, 1 + i % 15});
        // Both grounds drain with the same 37.5 argument and the same frame numbers.
        for (int frame = 0; q.count > 0; frame++) (void)erode_process(&q, t, nullptr, 37.5f, frame);
    }
    EXPECT_EQ(memcmp(a->heights, b->heights, sizeof(float) * a->dim * a->dim), 0);
    terrain_free(a);
    terrain_free(b);
}

// A frame's points mark their changes a box at a time: every vertex that
// moved, and each of its neighbours, must be marked for reshading.
TEST(ErodeProcess, EveryChangedVertexIsMarkedForReshading) {
    // A size of 6 instead of 4 gives a 129 x 129 grid, with slope limits opened as in flat_ground.
    Terrain* t = terrain_create(6, 1.0f, 10.0f);
    ErodeParams& e = t->surfaces.entries[0].erode;
    e.min_slope = -100, e.max_slope = 100;
    // Reshades first so the marks start clear and only the points below set them.
    terrain_reshade(t);
    std::vector<float> before(t->heights, t->heights + t->dim * t->dim);
    ErodeQueue q = {};
    erode_queue_init(&q);
    // A wandering line, a jump across the ground, and back.
    for (int i = 0; i < 300; i++) {
        // x runs from 20 to 94.5 ft, then back from 55 to 10.3 ft; z jumps 40 ft on every fiftieth
        // point.
        const float x = i < 150 ? 20 + 0.5f * i : 100 - 0.3f * i, z = 30 + 12 * sinf(0.05f * i) + (i % 50 == 0 ? 40 : 0);
        (void)erode_queue_push(&q, {x, z, cosf(0.03f * i), sinf(0.03f * i), 1 + i % 15});
    }
    while (q.count > 0) (void)erode_process(&q, t, nullptr, 60, 0);
    auto marked = [&](int i, int k) {
        // Neighbours off the grid count as marked; marks are one bit per vertex, v >> 3 picking
        // the byte and v & 7 the bit.
        if (i < 0 || k < 0 || i >= t->dim || k >= t->dim) return true;
        const long v = i + (long)t->dim * k;
        return (t->reshade_marks[v >> 3] & (1 << (v & 7))) != 0;
    };
    int moved = 0;
    for (int k = 0; k < t->dim; k++)
        for (int i = 0; i < t->dim; i++) {
            if (t->heights[i + t->dim * k] == before[i + t->dim * k]) continue;
            moved++;
            for (int dk = -1; dk <= 1; dk++)
                for (int di = -1; di <= 1; di++) ASSERT_TRUE(marked(i + di, k + dk)) << i + di << ", " << k + dk;
        }
    // Ensures enough of the grid moved for the check to mean something.
    EXPECT_GT(moved, 500);
    terrain_free(t);
}

TEST(TerrainSetHeight, LockedFiniteAndRange) {
    Terrain* t = flat_ground();
    // Min and max follow each height set.
    terrain_set_height(t, 3, 3, 12.5f);
    terrain_set_height(t, 4, 3, -2.0f);
    EXPECT_FLOAT_EQ(t->max_height, 12.5f);
    EXPECT_FLOAT_EQ(t->min_height, -2.0f);
    // A NaN height is ignored and the old value stays.
    terrain_set_height(t, 3, 3, NAN);
    EXPECT_FLOAT_EQ(t->heights[3 + t->dim * 3], 12.5f);
    t->is_locked = true;
    // A locked terrain ignores sets.
    terrain_set_height(t, 3, 3, 1);
    EXPECT_FLOAT_EQ(t->heights[3 + t->dim * 3], 12.5f);
    terrain_free(t);
}

TEST(TerrainReshade, OnlyMarkedBlocksAndAllOfThem) {
    // 129 x 129 vertices: several blocks. A raised vertex in the far corner
    // block is reshaded; the shading elsewhere keeps its value.
    Terrain* t = terrain_create(6, 1.0f, 0);
    ASSERT_NE(t, nullptr);
    const int dim = t->dim;
    // Three shading bytes per vertex.
    std::vector<uint8_t> before(t->shading, t->shading + 3 * dim * dim);
    // Raises one vertex near the far corner from 0 to 3 ft.
    terrain_set_height(t, dim - 2, dim - 2, 3);
    terrain_reshade(t);
    // Its neighbour at column dim - 3 must change shade.
    EXPECT_NE(memcmp(before.data() + 3 * (dim - 3 + dim * (dim - 2)), t->shading + 3 * (dim - 3 + dim * (dim - 2)), 3), 0);
    // The first 64 rows, 3 * dim * 64 bytes, keep their shading.
    EXPECT_EQ(memcmp(before.data(), t->shading, 3 * dim * 64), 0);
    // Reshading clears every mark.
    for (long v = 0; v < (long)dim * dim; v++) ASSERT_FALSE(t->reshade_marks[v >> 3] & (1 << (v & 7))) << v;
    terrain_free(t);
}

}  // namespace
