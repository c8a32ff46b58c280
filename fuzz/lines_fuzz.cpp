// A track's "lines_*" file: whatever it holds, the database keeps at most 45
// candidates a row with finite points, the writer's output reads back the
// same, and planning and picking over it give a candidate of the row or none.
#include <math.h>

#include "fuzz_support.h"
#include "sim/robot_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LineDatabase db;
    lines_init(&db, 2, 3);
    if (!lines_read(&db, (const char*)data, size)) {
        for (const LineRow& row : db.rows)
            for (const LineCandidate& c : row.candidate) fuzz_check(c.points.empty(), "a refused file left lines");
        return 0;
    }
    for (const LineRow& row : db.rows)
        for (const LineCandidate& c : row.candidate) {
            fuzz_check(c.points.size() <= LINE_MAX_POINTS, "a candidate past its point limit");
            for (const LinePoint& p : c.points)
                fuzz_check(isfinite(p.x) && isfinite(p.y) && isfinite(p.z) && isfinite(p.speed) && isfinite(p.lean),
                           "a non-finite point");
            (void)line_expected_cost(c);
            for (int s = 0; s <= LINE_EXPLORING; s++) (void)line_skill_cost(c, s);
        }
    const std::string text = lines_write(&db);
    LineDatabase back;
    lines_init(&back, 2, 3);
    fuzz_check(lines_read(&back, text.data(), text.size()) && lines_write(&back) == text,
               "the written lines read back differently");
    double first, normal;
    lines_plan(&db, &first, &normal);
    const LinePoint tail[3] = {{0, 0, 0, 10, 0}, {5, 0, 1, 10, 0}, {10, 0, 3, 10, 0}};
    for (int section = 0; section < 7; section++) {
        LinePickInput in{section, section % 4, 5000, 60, tail, section % 4, {0, 0, 0}};
        const int k = lines_pick(&db, in);
        fuzz_check(k >= -1 && k < LINE_CANDIDATES, "a pick outside the row");
        if (k >= 0)
            fuzz_check(!db.rows[lines_row_of_section(&db, section)].candidate[k].points.empty(), "an empty pick");
    }
    return 0;
}
