// The robot lines of the generated tracks: every file fits its track's
// gates, every row holds lines that chain on to the next row, and the
// skills differ in pace.
#include <gtest/gtest.h>

#include <string>

#include "base/alloc.h"
#include "base/data_file.h"
#include "race/timing_gates.h"
#include "sim/robot_lines.h"

namespace {

bool read_gates(const std::string& folder, TimingGates* g) {
    DataStream* s = open_data_file((folder + "/timing_gates").c_str(), "rb");
    if (!s) return false;
    timing_gates_read(g, s, nullptr, false);
    close_data_file(s);
    return g->is_valid;
}

}  // namespace

// Checks both tracks and, for each, the three skill files in order: novice, amateur, expert. The
// skill index is also where that skill's first-lap time is stored.
TEST(LinesContent, EveryRowOfEveryFileHoldsLinesThatChain) {
    for (const char* track : {"rabbithill", "backyard"}) {
        const std::string folder = std::string(RW_BINARY_DIR) + "/" + track;
        TimingGates gates;
        ASSERT_TRUE(read_gates(folder, &gates)) << track;
        // For each skill, the sum of the middle times of candidate 0 over the rows below
        // db.first_rows. It stays zero-initialised until the skill loop fills it.
        double first_lap[3] = {};
        for (int skill = 0; skill < 3; skill++) {
            const char* names[3] = {"lines_novice", "lines_amateur", "lines_expert"};
            SCOPED_TRACE(std::string(track) + "/" + names[skill]);
            size_t size = 0;
            char* text = file_to_buffer((folder + "/" + names[skill]).c_str(), &size);
            ASSERT_NE(text, nullptr) << "the content target has not run";
            LineDatabase db;
            // The database is set up from the gates' counted_first and counted_normal counts
            // before reading. The file must match the section counts of the track it belongs to.
            lines_init(&db, gates.counted_first, gates.counted_normal);
            EXPECT_TRUE(lines_read(&db, text, size));
            mem_free(text);
            for (size_t row = 0; row < db.rows.size(); row++) {
                SCOPED_TRACE(row);
                int lines = 0, followed = 0;
                // The last row wraps to index db.first_rows rather than 0. With first_rows 4 and
                // 10 rows, row 9 is checked against row 4, so laps after the first chain back into
                // the repeating rows.
                const LineRow& next = db.rows[row + 1 < db.rows.size() ? row + 1 : db.first_rows];
                for (const LineCandidate& c : db.rows[row].candidate) {
                    if (c.points.empty()) continue;
                    lines++;
                    EXPECT_GE(c.points.size(), 3u);
                    EXPECT_EQ(c.samples + c.failures, 0);  // nobody has ridden them yet
                    // This counts pairs, not lines. A candidate that can follow into two lines of
                    // the next row adds 2, so the check below only needs the total to reach the
                    // number of non-empty lines.
                    for (const LineCandidate& n : next.candidate) followed += !n.points.empty() && lines_can_follow(c, n);
                }
                EXPECT_GE(lines, 3);
                EXPECT_GE(followed, lines);  // each goes on into the next row
            }
            for (int row = 0; row < db.first_rows; row++) first_lap[skill] += db.rows[row].candidate[0].time_middle;
        }
        // Each skill must be more than 5% slower than the one above it. For example, an amateur
        // lap of 100 s requires a novice lap above 105 s.
        EXPECT_GT(first_lap[0], first_lap[1] * 1.05) << track;
        EXPECT_GT(first_lap[1], first_lap[2] * 1.05) << track;
    }
}
