// The demo file's text parts and record layout: what other programs and
// older files rely on byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/data_file.h"
#include "net/demo_file.h"
#include "support/data_home.h"

TEST(DemoFile, HeaderLineKeepsFourDigitsForTheGate) {
    // A gate of 1000 or more fills four digits as it is.
    EXPECT_EQ(demo_header_line(3, 0, 5, 1792), "RW06 3 0 5 1792\n");
    // A gate under 1000 is padded with spaces to four characters. This lets the line be rewritten
    // later with another gate without changing its length.
    EXPECT_EQ(demo_header_line(17, 7680, 2, 95), "RW06 17 7680 2   95\n");
}

TEST(DemoFile, FirstLineRules) {
    struct {
        const char* name;
        const char* line;
        bool ok;
        int version, riders, ticks, laps, gate;
    } cases[] = {
        {"all five", "RW06 3 7680 2 1800\n", true, 6, 3, 7680, 2, 1800},
        {"three numbers: laps 0, gate 14 s", "RW05 2 0", true, 5, 2, 0, 0, 1792},
        {"four numbers", "RW06 1 0 4", true, 6, 1, 0, 4, 1792},
        {"version 4 parses (the player refuses it)", "RW04 1 0 1 100", true, 4, 1, 0, 1, 100},
        {"two numbers", "RW06 3", false, 0, 0, 0, 0, 0},
        {"version 7", "RW07 3 0 1 100", false, 0, 0, 0, 0, 0},
        {"version 3", "RW03 3 0 1 100", false, 0, 0, 0, 0, 0},
        {"161 riders", "RW06 161 0 1 100", false, 0, 0, 0, 0, 0},
        {"negative riders", "RW06 -1 0 1 100", false, 0, 0, 0, 0, 0},
        {"not a demo", "P6 512 512", false, 0, 0, 0, 0, 0},
        {"negative times clamped", "RW06 1 -5 -2 -9", true, 6, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemoHeader h{};
        // Three numbers give laps 0 and gate 1792, and four numbers give gate 1792. The version
        // must be 4 to 6 and the rider count 0 to 160. Negative ticks, laps and gate are clamped
        // to 0 rather than refused.
        ASSERT_EQ(demo_parse_first_line(c.line, &h), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(h.version, c.version);
        EXPECT_EQ(h.rider_count, c.riders);
        EXPECT_EQ(h.race_ticks, c.ticks);
        EXPECT_EQ(h.laps, c.laps);
        EXPECT_EQ(h.gate_drop_tick, c.gate);
    }
}

TEST(DemoFile, RiderBlockTextAndModelsLine) {
    RiderDescription d{"yz250f(2017)", "gear-red", "", "wheels-black", "helmet-1", "42", "Ann"};
    // The five model fields are joined by '|', with an empty field kept as nothing between two
    // bars. The number and the name follow, each on its own line.
    EXPECT_EQ(demo_rider_lines(d), "yz250f(2017)|gear-red||wheels-black|helmet-1\n42\nAnn\n");
    struct {
        const char* name;
        const char* line;
        std::vector<std::string> want;
    } cases[] = {
        {"five fields", "a|b|c|d|e\n", {"a", "b", "c", "d", "e"}},
        {"missing trailing fields stay empty", "kx250f\n", {"kx250f", "", "", "", ""}},
        {"text after a sixth bar is ignored", "a|b|c|d|e|f|g", {"a", "b", "c", "d", "e"}},
        {"empty fields", "a||||", {"a", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RiderDescription r;
        // At most five fields are taken. Missing ones stay empty, and anything from a sixth bar on
        // is dropped.
        rider_description_parse_models(c.line, &r);
        EXPECT_EQ((std::vector<std::string>{r.bike, r.gear, r.bike_graphics, r.wheel_graphics, r.helmet}), c.want);
    }
}

TEST(DemoFile, RecordLengthsAreMaskedWithThePreviousOne) {
    TestDataHome home;
    // The "@" name is resolved inside the test's data home.
    DataStream* s = open_data_file("@records", "wb");
    ASSERT_NE(s, nullptr);
    uint32_t previous = 0;
    std::vector<uint8_t> payload(88, 7);
    // Each record head is 9 bytes: a 32-bit little-endian length, a 32-bit tick and one kind byte.
    // previous carries the last true length from one call to the next.
    ASSERT_TRUE(demo_write_record(s, &previous, 1, 16, payload.data(), 88));
    ASSERT_TRUE(demo_write_record(s, &previous, 1, 32, payload.data(), 44));
    ASSERT_TRUE(demo_write_record(s, &previous, 1, -2, payload.data(), 88));
    close_data_file(s);
    const std::string bytes = home.dir.read(TestDataHome::home_file("records"));
    // There are three 9-byte heads plus the three payloads.
    ASSERT_EQ(bytes.size(), 3 * 9 + 88 + 44 + 88u);
    auto u32 = [&](size_t at) {
        return (uint32_t)(uint8_t)bytes[at] | (uint32_t)(uint8_t)bytes[at + 1] << 8 |
               (uint32_t)(uint8_t)bytes[at + 2] << 16 | (uint32_t)(uint8_t)bytes[at + 3] << 24;
    };
    // previous starts at 0, so the first length, 88, is stored unchanged.
    EXPECT_EQ(u32(0), 88u);
    EXPECT_EQ(u32(4), 16u);
    EXPECT_EQ(bytes[8], 1);
    // The second head starts at 9 + 88 = 97. Its stored length is 44 XOR 88 = 116.
    EXPECT_EQ(u32(97), 116u);
    EXPECT_EQ(u32(97 + 4), 32u);
    // The third head starts at 97 + 9 + 44 = 150. Its stored length is 88 XOR 44 = 116 again,
    // since the previous true length is now 44.
    EXPECT_EQ(u32(97 + 53), 116u);
    // Tick -2 is stored as its two's-complement 32-bit value.
    EXPECT_EQ(u32(97 + 53 + 4), 0xfffffffeu);
}
