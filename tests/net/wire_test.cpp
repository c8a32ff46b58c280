// Byte layouts of every race-server datagram, both ways: sizes, offsets,
// little-endian fields, and the decoders' refusal of short or unknown ones.
#include <gtest/gtest.h>
#include <nettle/ripemd160.h>
#include <string.h>

#include "net/rider_description.h"
#include "net/wire.h"

// Fills the state with consecutive byte values starting at first, so a shifted or misplaced copy
// shows up as a wrong byte; the uint8_t cast wraps values past 255.
static PackedRiderState pattern_state(uint8_t first) {
    PackedRiderState s;
    for (int i = 0; i < PACKED_STATE_SIZE; i++) s.bytes[i] = (uint8_t)(first + i);
    return s;
}

// Reads four bytes at offset at through the codec's own little-endian reader; at + 4 must stay
// within the buffer.
static uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) { return net_get_u32(b.data() + at); }

// Encodes every client type with the same header values, then checks its length, type byte and
// header offsets, and that it decodes at full length but not one byte short.
TEST(ClientDatagrams, SizesAndOffsets) {
    // Value-initialised, so every field a case leaves unset encodes as zero.
    ClientDatagram d{};
    d.id = 0x01020304;
    d.key = 0xA0B0C0D0;
    d.race_id = 77;
    struct {
        const char* name;
        int type;
        size_t size;
    } cases[] = {
        {"contact", NET_CONTACT, 21},      {"track acknowledgment", NET_TRACK_ACK, 13},
        {"rider acknowledgment", NET_RIDER_ACK, 17}, {"ready", NET_READY, 13},
        {"state", NET_STATES, 60},         {"restart request", NET_RESTART_REQUEST, 13},
        {"restart acknowledgment", NET_RESTART, 13}, {"disconnect", NET_DISCONNECT, 9},
        {"acknowledgment", NET_ACK, 13},   {"client info without text", NET_INFO, 41},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d.type = c.type;
        const std::vector<uint8_t> b = net_encode_client(d);
        ASSERT_EQ(b.size(), c.size);
        EXPECT_EQ(b[0], c.type);
        // The contact datagram is skipped because its bytes 1 to 8 hold other fields: the next
        // test reads the password flag at offset 1.
        if (c.type != NET_CONTACT) {
            // Low byte first: 0x01020304 starts with 0x04.
            EXPECT_EQ(b[1], 0x04);  // little-endian id at 1, key at 5
            EXPECT_EQ(u32_at(b, 1), 0x01020304u);
            EXPECT_EQ(u32_at(b, 5), 0xA0B0C0D0u);
        }
        ClientDatagram back;
        ASSERT_TRUE(net_decode_client(b.data(), (int)b.size(), &back));
        EXPECT_EQ(back.type, c.type);
        // Refusal at length minus one shows the decoder checks each fixed layout's full minimum
        // size.
        EXPECT_FALSE(net_decode_client(b.data(), (int)b.size() - 1, &back)) << "one byte short";
    }
}

// Pins the offsets of the type-specific fields of the contact, info, state and message datagrams.
TEST(ClientDatagrams, FieldsWhereTheServerReadsThem) {
    ClientDatagram contact{};
    contact.type = NET_CONTACT;
    contact.password_flag = 1;
    contact.protocol = NET_PROTOCOL;
    contact.nonce = 0x11223344;
    std::vector<uint8_t> b = net_encode_client(contact);
    EXPECT_EQ(u32_at(b, 1), 1u);
    // Protocol at 9 and nonce at 13, so the 21-byte contact datagram ends four bytes after the
    // nonce.
    EXPECT_EQ(u32_at(b, 9), 43u);
    EXPECT_EQ(u32_at(b, 13), 0x11223344u);

    ClientDatagram info{};
    info.type = NET_INFO;
    info.proof = 5;
    info.nonce = 9;
    // Digest bytes run from 100 to 119, so the first lands at offset 21 and the last at 40.
    for (int i = 0; i < NET_DIGEST_BYTES; i++) info.account_digest[i] = (uint8_t)(100 + i);
    info.text = "crf250|g|b|w|h\n7\nAnn";
    b = net_encode_client(info);
    // The fixed part is 41 bytes; the text follows with no length prefix or terminator.
    ASSERT_EQ(b.size(), 41 + info.text.size());
    EXPECT_EQ(u32_at(b, 9), 5u);
    EXPECT_EQ(u32_at(b, 17), 9u);
    EXPECT_EQ(b[21], 100);
    EXPECT_EQ(b[40], 119);
    EXPECT_EQ(std::string(b.begin() + 41, b.end()), info.text);

    ClientDatagram state{};
    state.type = NET_STATES;
    state.race_id = 3;
    state.server_tick = 4000;
    // A negative tick checks the signed value survives the 32-bit field when read back as int32_t.
    state.tick = -8;
    state.state = pattern_state(50);
    b = net_encode_client(state);
    EXPECT_EQ(u32_at(b, 9), 3u);
    EXPECT_EQ(u32_at(b, 13), 4000u);
    EXPECT_EQ((int32_t)u32_at(b, 17), -8);
    // The packed state is copied raw after a 21-byte header, giving the 60-byte size checked
    // above.
    EXPECT_EQ(memcmp(b.data() + 21, state.state.bytes, PACKED_STATE_SIZE), 0);
    ClientDatagram back;
    ASSERT_TRUE(net_decode_client(b.data(), (int)b.size(), &back));
    EXPECT_EQ(back.tick, -8);
    EXPECT_EQ(memcmp(back.state.bytes, state.state.bytes, PACKED_STATE_SIZE), 0);

    ClientDatagram message{};
    message.type = NET_MESSAGE;
    message.sequence = 12;
    message.kind = KIND_TEXT;
    message.payload = std::string(600, 'x');  // cut: a message is at most 480 bytes
    b = net_encode_client(message);
    EXPECT_EQ(b.size(), (size_t)NET_MESSAGE_MAX);
    EXPECT_EQ(u32_at(b, 9), 12u);
    // The kind byte sits at 13, right after the sequence number at 9.
    EXPECT_EQ(b[13], KIND_TEXT);
    ASSERT_TRUE(net_decode_client(b.data(), (int)b.size(), &back));
    // Decoding yields only the payload that survived the cut, NET_MESSAGE_PAYLOAD bytes.
    EXPECT_EQ(back.payload.size(), (size_t)NET_MESSAGE_PAYLOAD);
}

TEST(ServerDatagrams, SizesOffsetsAndRoundTrip) {
    ServerDatagram track{};
    track.type = NET_TRACK;
    track.race_id = 9;
    track.race_ticks = 0;
    track.laps = 3;
    track.gate_drop_tick = 1920;
    for (int i = 0; i < NET_DIGEST_BYTES; i++) track.digest[i] = (uint8_t)i;
    track.text = "backyard";
    std::vector<uint8_t> b = net_encode_server(track);
    // 37 fixed bytes plus the 8 characters of "backyard".
    ASSERT_EQ(b.size(), 37u + 8);
    EXPECT_EQ(u32_at(b, 9), 3u);
    EXPECT_EQ(u32_at(b, 13), 1920u);
    EXPECT_EQ(b[17], 0);   // digest bytes 0-15 at 17
    EXPECT_EQ(b[32], 15);
    EXPECT_EQ(b[33], 16);  // bytes 16-19 at 33
    EXPECT_EQ(b[36], 19);
    EXPECT_EQ(std::string(b.begin() + 37, b.end()), "backyard");
    ServerDatagram back;
    ASSERT_TRUE(net_decode_server(b.data(), (int)b.size(), &back));
    EXPECT_EQ(back.text, "backyard");
    EXPECT_EQ(memcmp(back.digest, track.digest, NET_DIGEST_BYTES), 0);
    // 36 bytes is one short of the fixed part, so the datagram is refused.
    EXPECT_FALSE(net_decode_server(b.data(), 36, &back));

    ServerDatagram welcome{};
    welcome.type = NET_WELCOME;
    welcome.slot = 2;
    welcome.key = 0xDEADBEEF;
    welcome.version = 6;
    b = net_encode_server(welcome);
    // Welcome is 13 bytes with the key at offset 5; slot and version are not located here.
    ASSERT_EQ(b.size(), 13u);
    EXPECT_EQ(u32_at(b, 5), 0xDEADBEEFu);

    ServerDatagram time{};
    time.type = NET_TIME;
    time.race_id = 1;
    time.server_tick = 500;
    time.echoed_tick = 480;
    b = net_encode_server(time);
    ASSERT_EQ(b.size(), 13u);
    // The echoed tick sits at offset 9 and is read back as signed.
    EXPECT_EQ((int32_t)u32_at(b, 9), 480);

    ServerDatagram redirect{};
    redirect.type = NET_REDIRECT;
    redirect.nonce = 44;
    redirect.text = std::string(200, 'h');
    b = net_encode_server(redirect);
    ASSERT_TRUE(net_decode_server(b.data(), (int)b.size(), &back));
    EXPECT_EQ(back.text.size(), 127u);  // at most 127 characters kept
}

// A states datagram is a 17-byte header with the entry count at 13, then 47 bytes per entry.
TEST(ServerDatagrams, StatesEntriesAndTruncation) {
    ServerDatagram states{};
    states.type = NET_STATES;
    states.race_id = 1;
    states.server_tick = 1000;
    // Entry fields in order: slot 3, ping 12, tick 996, then a state counting up from 7.
    states.entries.push_back({3, 12, 996, pattern_state(7)});
    std::vector<uint8_t> one = net_encode_server(states);
    ASSERT_EQ(one.size(), 64u);  // 17 + 47
    EXPECT_EQ(u32_at(one, 13), 1u);
    EXPECT_EQ(one[17], 3);       // u16 slot
    EXPECT_EQ(one[19], 12);      // u16 ping
    EXPECT_EQ(u32_at(one, 21), 996u);
    EXPECT_EQ(one[25], 7);       // the packed state

    struct {
        const char* name;
        int size;
        size_t entries;
        bool truncated;
    } cases[] = {
        {"64 bytes: the entry applies", 64, 1, false},
        {"63 bytes: too small", 63, 0, true},
        {"header alone with a nonzero count", 17, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerDatagram back;
        // A short states datagram still decodes: only whole entries are kept and is_truncated is
        // set, so 63 bytes keeps none.
        ASSERT_TRUE(net_decode_server(one.data(), c.size, &back));
        EXPECT_EQ(back.entries.size(), c.entries);
        EXPECT_EQ(back.is_truncated, c.truncated);
    }

    // A count past the end keeps the whole entries before it.
    states.entries.push_back({4, 0, 997, pattern_state(9)});
    std::vector<uint8_t> two = net_encode_server(states);
    // The count byte claims 200 entries while the buffer holds two.
    two[13] = 200;
    ServerDatagram back;
    ASSERT_TRUE(net_decode_server(two.data(), (int)two.size(), &back));
    EXPECT_EQ(back.entries.size(), 2u);
    EXPECT_TRUE(back.is_truncated);

    // 25 entries are cut to the 21 that fit in 1023 bytes.
    states.entries.assign(25, {1, 0, 1, pattern_state(0)});
    // 17 + 21 × 47 = 1004 bytes fits; a 22nd entry would make 1051, past the limit.
    EXPECT_LE(net_encode_server(states).size(), (size_t)NET_MAX_DATAGRAM);
    EXPECT_EQ(net_encode_server(states).size(), 17u + 21 * 47);
}

TEST(ServerDatagrams, UnknownTypesAreRefused) {
    // These type bytes must be refused even with 64 bytes present, so length is not the reason.
    for (int type : {12, 19, 26, 200, 255}) {
        SCOPED_TRACE(type);
        uint8_t b[64] = {(uint8_t)type};
        ServerDatagram d;
        EXPECT_FALSE(net_decode_server(b, sizeof b, &d));
    }
    ServerDatagram d;
    // A null buffer with length zero is refused as well.
    EXPECT_FALSE(net_decode_server(nullptr, 0, &d));
}

// The proof is the RIPEMD-160 of the password followed by the key's four little-endian bytes; its
// first four digest bytes appear reversed at offset 9.
TEST(PasswordProof, FirstFourDigestBytesReversed) {
    EXPECT_EQ(net_password_proof("", 1234), 0u);
    const uint32_t key = 0x04030201;
    // Key 0x04030201 written little-endian is the bytes 01 02 03 04.
    const std::string data = std::string("secret") + "\x01\x02\x03\x04";
    uint8_t digest[RIPEMD160_DIGEST_SIZE];
    ripemd160_ctx ctx;
    ripemd160_init(&ctx);
    ripemd160_update(&ctx, data.size(), (const uint8_t*)data.data());
    ripemd160_digest(&ctx, sizeof digest, digest);
    ClientDatagram info{};
    info.type = NET_INFO;
    info.proof = net_password_proof("secret", key);
    const std::vector<uint8_t> b = net_encode_client(info);
    // digest[3] at offset 9 means the proof, written little-endian, holds digest[0..3] read
    // big-endian.
    EXPECT_EQ(b[9], digest[3]);
    EXPECT_EQ(b[10], digest[2]);
    EXPECT_EQ(b[11], digest[1]);
    EXPECT_EQ(b[12], digest[0]);
}

TEST(RiderDescriptionText, FullFormFallbackAndParse) {
    RiderDescription d{"crf250(2008)", "gear1", "gfx", "wheels", "lid", "42", "Ann"};
    // Full form: five pipe-separated fields on the first line, then number and name on lines of
    // their own.
    EXPECT_EQ(rider_description_text(d), "crf250(2008)|gear1|gfx|wheels|lid\n42\nAnn");
    RiderDescription back;
    ASSERT_TRUE(rider_description_parse(rider_description_text(d), &back));
    EXPECT_EQ(back.helmet, "lid");
    EXPECT_EQ(back.name, "Ann");

    // With a 990-character gear the full form is too long, so the text falls back to bike, number
    // and name only.
    d.gear = std::string(990, 'g');  // the full form would not fit in 982 characters
    EXPECT_EQ(rider_description_text(d), "crf250(2008)\n42\nAnn");

    struct {
        const char* name;
        const char* text;
        bool ok;
        const char* bike;
        const char* helmet;
        const char* number;
        const char* person;
    } cases[] = {
        {"short form", "kx250f\n7\nBo", true, "kx250f", "", "7", "Bo"},
        {"number cut to 3", "a|b|c|d|e\n12345\nCy", true, "a", "e", "123", "Cy"},
        {"sixth field ignored", "a|b|c|d|e|f\n1\nDi", true, "a", "e", "1", "Di"},
        {"demo block's empty line", "a|b|c|d|e\n1\nEd\n\n", true, "a", "e", "1", "Ed"},
        {"no line break", "a|b|c", false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RiderDescription r;
        // Parsing must fail without a line break; field checks are then skipped.
        ASSERT_EQ(rider_description_parse(c.text, &r), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(r.bike, c.bike);
        EXPECT_EQ(r.helmet, c.helmet);
        EXPECT_EQ(r.number, c.number);
        EXPECT_EQ(r.name, c.person);
    }
}
