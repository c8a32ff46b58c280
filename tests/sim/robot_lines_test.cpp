// The robots' line database: costs, the lines file, learning (cancel,
// duplicate, eviction, acceptance), the chaining rules, planning and picks.
#include "sim/robot_lines.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

namespace {

// A straight line along +x at height 0: `count` points `spacing` ft apart,
// from x0 at lateral z, at `speed`.
std::vector<LinePoint> straight(int count, float x0, float z, float speed, float spacing = 10) {
    std::vector<LinePoint> p;
    for (int i = 0; i < count; i++) p.push_back(LinePoint{x0 + spacing * (float)i, 0, z, speed, 0});
    return p;
}

LineCandidate candidate(const std::vector<LinePoint>& points, int samples, int failures, int total_end, int id) {
    LineCandidate c;
    line_candidate_clear(&c);
    c.points = points;
    c.samples = samples;
    c.failures = failures;
    c.total_end = total_end;
    c.total_middle = total_end / 2;
    c.time_middle = 500;
    c.time_end = 1000;
    c.id = id;
    return c;
}

}  // namespace

TEST(RobotLines, SectionsMapToRows) {
    LineDatabase db;
    lines_init(&db, 3, 4);
    EXPECT_EQ(db.rows.size(), 7u);
    const int expect[][2] = {{0, 0}, {2, 2}, {3, 3}, {6, 6}, {7, 3}, {10, 6}, {11, 3}, {-1, -1}};
    for (auto& e : expect) {
        SCOPED_TRACE(e[0]);
        EXPECT_EQ(lines_row_of_section(&db, e[0]), e[1]);
    }
}

TEST(RobotLines, Costs) {
    struct Case {
        const char* what;
        int samples, failures, total_end, time_end;
        int expected;
    } cases[] = {
        {"never ridden: recorded time x 5/4", 0, 0, 0, 1000, 1250},
        {"never ridden, failed: plus 5 s", 0, 2, 0, 1000, 1890},
        {"ridden: failure share of 5 s plus the mean", 3, 1, 3000, 1000, 160 + 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineCandidate l = candidate(straight(3, 0, 0, 30), c.samples, c.failures, c.total_end, 1);
        l.time_end = c.time_end;
        EXPECT_EQ(line_expected_cost(l), c.expected);
    }
    LineCandidate l = candidate(straight(3, 0, 0, 30), 4, 0, 4000, 1);
    EXPECT_EQ(line_skill_cost(l, 0), LINE_NEVER);  // fewer than 5 samples
    EXPECT_EQ(line_skill_cost(l, 2), 500);          // total to the middle / n
    l.samples = 0;
    EXPECT_EQ(line_skill_cost(l, 2), LINE_NEVER);
    // The test personality prefers lines with few samples.
    LineCandidate few = candidate(straight(3, 0, 0, 30), 1, 0, 100, 1), many = few;
    many.samples = 40;
    EXPECT_LT(line_skill_cost(few, LINE_EXPLORING), line_skill_cost(many, LINE_EXPLORING));
    few.samples = 0;
    EXPECT_EQ(line_skill_cost(few, LINE_EXPLORING), 0);
    many.samples = 1, many.failures = 9;
    EXPECT_EQ(line_skill_cost(many, LINE_EXPLORING), 100000);
}

TEST(RobotLines, FileRoundTripsAndBadFilesAreSafe) {
    LineDatabase db;
    lines_init(&db, 1, 2);
    db.rows[0].candidate[0] = candidate(straight(4, 0, 0, 31.5f), 6, 2, 6000, 1);
    db.rows[2].candidate[0] = candidate(straight(2, 5, 1, -12.25f), 0, 0, 0, 2);
    db.rows[2].candidate[1] = candidate(straight(3, 7, 2, 20), 1, 0, 900, 3);
    const std::string text = lines_write(&db);
    LineDatabase back;
    lines_init(&back, 1, 2);
    ASSERT_TRUE(lines_read(&back, text.data(), text.size()));
    EXPECT_EQ(lines_write(&back), text);
    EXPECT_EQ(back.rows[2].candidate[0].points[1].speed, -12.25f);
    EXPECT_NE(back.rows[2].candidate[0].id, back.rows[2].candidate[1].id);

    struct Case {
        const char* what;
        std::string text;
        bool ok;
        int row0_lines;
    } cases[] = {
        {"row count differs", "ct03 4\n1\n2 1 2 0 0 0 0 0 0 [ 1 2 3 ] 4 5 [ 1 2 3 ] 4 5\n", false, 0},
        {"not a lines file", "ct02 3\n", false, 0},
        {"non-finite point: none", "ct03 3\n1\n2 1 2 0 0 0 0 0 0 [ 1 2 3 ] 4 5 [ nan 2 3 ] 4 5\n", true, 0},
        {"cut in a point", "ct03 3\n2\n1 1 2 0 0 0 0 0 0 [ 1 2 3 ] 4 5\n1 1 2 0 0 0 0 0 0 [ 1 2", true, 1},
        {"huge point count allocates nothing", "ct03 3\n1\n2000000000 1 2 0 0 0 0 0 0 [ 1 2 3 ] 4 5\n", true, 0},
        {"negative candidate count", "ct03 3\n-5\n", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineDatabase d;
        lines_init(&d, 1, 2);
        EXPECT_EQ(lines_read(&d, c.text.data(), c.text.size()), c.ok);
        int lines = 0;
        for (const LineCandidate& k : d.rows[0].candidate) lines += !k.points.empty();
        EXPECT_EQ(lines, c.row0_lines);
    }
    // Candidates past 45 are read and dropped; the next row still reads.
    std::string many = "ct03 2\n47\n";
    for (int i = 0; i < 47; i++) many += "1 1 2 0 0 0 0 0 0 [ " + std::to_string(i) + " 0 0 ] 4 5\n";
    many += "1\n1 1 2 0 0 0 0 0 0 [ 99 0 0 ] 4 5\n";
    LineDatabase d;
    lines_init(&d, 1, 1);
    ASSERT_TRUE(lines_read(&d, many.data(), many.size()));
    EXPECT_EQ(d.rows[0].candidate[44].points[0].x, 44);
    EXPECT_EQ(d.rows[1].candidate[0].points[0].x, 99);
}

TEST(RobotLines, Learning) {
    LineDatabase db;
    lines_init(&db, 2, 2);
    const std::vector<LinePoint> lap = straight(8, 0, 0, 30);
    // An empty slot accepts any line; the same line again is a duplicate.
    EXPECT_EQ(lines_learn(&db, 1, lap, 100, 500, 900), LEARN_ACCEPTED);
    EXPECT_EQ(db.rows[1].candidate[0].time_middle, 400);
    EXPECT_EQ(db.rows[1].candidate[0].time_end, 800);
    EXPECT_EQ(db.rows[1].candidate[0].best_end, LINE_NEVER);
    EXPECT_EQ(lines_learn(&db, 1, lap, 100, 500, 900), LEARN_DUPLICATE);
    std::vector<LinePoint> near = lap;
    near[3].x += 0.05f;  // within 1/16 ft
    EXPECT_EQ(lines_learn(&db, 1, near, 0, 1, 2), LEARN_DUPLICATE);
    near[3].x += 0.1f;
    EXPECT_EQ(lines_learn(&db, 1, near, 0, 1, 2), LEARN_ACCEPTED);

    // A lap that ends in a crash teaches nothing for its section.
    LineLearner l;
    line_learner_reset(&l, 0);
    LineDatabase fresh;
    lines_init(&fresh, 2, 2);
    for (int t = 0; t < 600; t++) line_learner_tick(&l, t, LinePoint{(float)t, 0, 0, 30, 0}, false);
    EXPECT_EQ(line_learner_gate(&fresh, &l, 0, 0, 600), LEARN_BAD_ROW);  // section 1 opens
    auto ride = [&l](int from, int to, int fall) {
        for (int t = from; t < to; t++) line_learner_tick(&l, t, LinePoint{(float)t, 0, 0, 30, 0}, t == fall);
    };
    ride(600, 1200, -1);
    EXPECT_EQ(line_learner_gate(&fresh, &l, 1, 600, 1200), LEARN_ACCEPTED);  // section 0: clean
    EXPECT_EQ(fresh.rows[0].candidate[0].points.size(), 1200u / 32 + 1);
    EXPECT_EQ(fresh.rows[0].candidate[0].time_middle, 600);
    ride(1200, 1800, 1300);  // a crash in sections 1 and 2
    EXPECT_EQ(line_learner_gate(&fresh, &l, 2, 1200, 1800), LEARN_CANCELED);
    EXPECT_TRUE(fresh.rows[1].candidate[0].points.empty());
    ride(1800, 2400, -1);
    EXPECT_EQ(line_learner_gate(&fresh, &l, 3, 1800, 2400), LEARN_CANCELED);
    ride(2400, 3000, -1);
    EXPECT_EQ(line_learner_gate(&fresh, &l, 4, 2400, 3000), LEARN_ACCEPTED);  // section 3, clean again
    EXPECT_FALSE(fresh.rows[3].candidate[0].points.empty());
}

TEST(RobotLines, EvictionChoosesAmongUnprovenUnlessMostAreProven) {
    struct Case {
        int proven;
        int expected;  // the evicted slot
    } cases[] = {{23, 0}, {22, 44}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proven);
        LineDatabase db;
        lines_init(&db, 1, 0);
        for (int k = 0; k < LINE_CANDIDATES; k++) {
            // Proven lines first; slot 0 is the most expensive overall, 44 the
            // most expensive of the unproven. Starts 10 ft apart: every one alone.
            const bool proven = k < c.proven;
            const int cost = k == 0 ? 9000 : k == 44 ? 5000 : 1000 + k;
            db.rows[0].candidate[k] = candidate(straight(3, 0, 10.0f * k, 30), proven ? 2 : 1, proven ? 0 : 1,
                                                proven ? 2 * cost : cost, k + 1);
            if (!proven) db.rows[0].candidate[k].total_end = cost - 320;
        }
        EXPECT_EQ(lines_eviction_slot(&db, 0), c.expected);
        // Acceptance: a new line faster than the slot's cost x 4/5 takes it.
        EXPECT_EQ(lines_learn(&db, 0, straight(3, 1, 1000, 30), 0, 50, 100), LEARN_ACCEPTED);
        EXPECT_EQ(db.rows[0].candidate[c.expected].time_end, 100);
        // Too slow for any slot.
        EXPECT_EQ(lines_learn(&db, 0, straight(3, 3, 2000, 30), 0, 50000, 100000), LEARN_TOO_SLOW);
    }
}

TEST(RobotLines, CirclesThroughCollinearPointsAreLines) {
    const LinePoint a{0, 0, 0, 0, 0}, b{10, 0, 0, 0, 0}, c{20, 0, 0, 0, 0};
    GroundCircle g = ground_circle(a, b, c);
    EXPECT_TRUE(g.is_line);
    EXPECT_NEAR(ground_circle_distance(g, 50, 3), 3, 1e-9);
    g = ground_circle(a, a, a);  // all one point: still finite
    EXPECT_TRUE(isfinite(ground_circle_distance(g, 5, 5)));
    const LinePoint p{0, 0, 10, 0, 0}, q{10, 0, 0, 0, 0}, r{0, 0, -10, 0, 0};
    g = ground_circle(p, q, r);
    EXPECT_FALSE(g.is_line);
    EXPECT_NEAR(g.radius, 10, 1e-9);
    // Straight lines chain on with the same offset, not 5 ft beside.
    LineCandidate k = candidate(straight(5, 0, 0, 30), 0, 0, 0, 1);
    EXPECT_TRUE(lines_can_follow(k, candidate(straight(5, 40, 0, 30), 0, 0, 0, 2)));
    EXPECT_FALSE(lines_can_follow(k, candidate(straight(5, 40, 5, 30), 0, 0, 0, 2)));
    EXPECT_FALSE(lines_can_follow(k, candidate(straight(5, 40, 0, 10), 0, 0, 0, 2)));  // 20 ft/s slower
}

TEST(RobotLines, PickWeighsRecencyAndScores) {
    LineDatabase db;
    lines_init(&db, 2, 0);
    db.rows[1].candidate[0] = candidate(straight(5, 0, 0, 30), 0, 0, 0, 1);
    db.rows[1].candidate[1] = candidate(straight(5, 0, 20, 30), 0, 0, 0, 2);
    LinePickInput in{1, LINE_EXPLORING, 1000, 10, nullptr, 0, {0, 0, 500}};  // far from both: no match
    float score[LINE_CANDIDATES], match[LINE_CANDIDATES];
    lines_pick_terms(&db, in, score, match);
    // Skill-3 costs of 0 everywhere: every score is 1, not 0/0.
    EXPECT_EQ(score[0], 1);
    EXPECT_EQ(score[1], 1);
    EXPECT_EQ(match[0], 0);
    // A candidate picked 1 s ago weighs its score by 1/3: the other wins.
    db.rows[1].candidate[0].last_picked = 1000 - 128;
    EXPECT_EQ(lines_pick(&db, in), 1);
    EXPECT_EQ(db.rows[1].candidate[1].last_picked, 1000);
    // Near the bike a candidate matches (10 q^3) and wins despite recency.
    in.now = 1001;
    in.bike[2] = 0;
    lines_pick_terms(&db, in, score, match);
    EXPECT_NEAR(match[0], 10, 1e-4);  // on its first point: q = 1
    EXPECT_EQ(lines_pick(&db, in), 0);
    // The test personality prefers the line with fewer samples.
    db.rows[1].candidate[0].samples = 30;
    db.rows[1].candidate[0].last_picked = db.rows[1].candidate[1].last_picked = -100000;
    in.bike[2] = 10;  // as near one as the other
    EXPECT_EQ(lines_pick(&db, in), 1);
}

TEST(RobotLines, PlanFollowsTheCheapestChain) {
    LineDatabase db;
    lines_init(&db, 1, 1);
    db.rows[0].candidate[0] = candidate(straight(5, 0, 0, 30), 9, 0, 9000, 1);   // middle 500
    db.rows[0].candidate[1] = candidate(straight(5, 0, 10, 30), 9, 0, 18000, 2);  // middle 1000
    db.rows[1].candidate[0] = candidate(straight(5, 40, 10, 30), 9, 0, 9000, 3);  // only follows 2
    double first, normal;
    lines_plan(&db, &first, &normal);
    EXPECT_EQ(db.plan[2][0], 2);  // the only chain through every row
    EXPECT_EQ(db.plan[2][1], 3);
    EXPECT_NEAR(first, 1000 / 128.0, 1e-9);
}
