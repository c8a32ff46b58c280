// The race client against a scripted server over an in-memory datagram
// port: every state and transition, the clock, the states it applies, the
// channel's messages and commands, and the bad-network switches.
#include <gtest/gtest.h>
#include <string.h>

#include <deque>

#include "net/fixed_files.h"
#include "net/race_client.h"
#include "base/data_index.h"
#include "support/data_home.h"

namespace {

// Only the ip is used as the server's address: resolve writes it for every host, and the port
// comes from the connect string or NET_DEFAULT_PORT. The same ip with port 4444 later plays a
// stranger whose datagrams must be ignored.
const NetAddress SERVER = {0x7F000001, 19800};

// The in-memory datagram port: each receive call pops one inbox entry in order, every send is
// recorded whole in `sent`, and every send returns `send_error`, which is 0 unless a test sets an
// errno.
struct FakePort {
    std::deque<std::pair<NetAddress, std::vector<uint8_t>>> inbox;
    std::vector<std::vector<uint8_t>> sent;
    bool is_open = false;
    int send_error = 0;
};

// The game side the client drives. `clock` starts at 100 s and `tick` at 0; the fixture's tick()
// advances both. `digest` is what track_info announces and also what setup_race reports as the
// local files, so the two match unless a test changes it in between.
struct FakeRace {
    double clock = 100;
    int32_t tick = 0;
    std::vector<std::string> messages;
    std::vector<std::string> tracks = {"backyard"};
    uint8_t digest[NET_DIGEST_BYTES] = {};
    int setups = 0;
    int setup_status[NET_NO_SLOT] = {};
    int setup_local = -1;
    bool has_own = true;
    std::vector<std::pair<int, int32_t>> added;  // slot, tick
    int passages = 0;
    int32_t passage_tick = 0;
    int crash_delays[16] = {};
    std::vector<int> demo_types;
};

FakePort* port_of(void* self) { return (FakePort*)self; }
FakeRace* race_of(void* self) { return (FakeRace*)self; }

// Each test gets a fresh port, fake race and client, and SetUp wires the client's two callback
// tables to them.
class RaceClientTest : public testing::Test {
protected:
    FakePort port;
    FakeRace race;
    RaceClient client;

    void SetUp() override {
        datagram_port_ops p{};
        p.open = [](void* self) { return port_of(self)->is_open = true; };
        p.close = [](void* self) { port_of(self)->is_open = false; };
        // Records the bytes before returning the error, so even a failed send is visible in
        // `sent`.
        p.send = [](void* self, const NetAddress&, const uint8_t* b, int n) {
            port_of(self)->sent.emplace_back(b, b + n);
            return port_of(self)->send_error;
        };
        // Returns -1 when nothing is queued and truncates to `capacity`. A datagram shortened on
        // purpose reaches the client at its shortened length.
        p.receive = [](void* self, uint8_t* buffer, int capacity, NetAddress* from) {
            FakePort* f = port_of(self);
            if (f->inbox.empty()) return -1;
            const auto d = f->inbox.front();
            f->inbox.pop_front();
            const int n = (int)d.second.size() < capacity ? (int)d.second.size() : capacity;
            if (n > 0) memcpy(buffer, d.second.data(), (size_t)n);
            *from = d.first;
            return n;
        };
        p.resolve = [](void*, const std::string& host, uint32_t* ip) {
            *ip = SERVER.ip;
            return host == "host7" || host == "127.0.0.1";
        };
        p.self = &port;
        race_client_ops o{};
        o.clock = [](void* self) { return race_of(self)->clock; };
        o.show_message = [](void* self, const char* text) { race_of(self)->messages.push_back(text); };
        o.has_track = [](void* self, const char* name) {
            for (const std::string& t : race_of(self)->tracks)
                if (t == name) return true;
            return false;
        };
        // Records the slot statuses and local slot, then hands back the fake's digest, which the
        // client compares with the one the server announced.
        o.setup_race = [](void* self, const race_client_setup* s, uint8_t digest[NET_DIGEST_BYTES]) {
            FakeRace* r = race_of(self);
            r->setups++;
            memcpy(r->setup_status, s->status, sizeof r->setup_status);
            r->setup_local = s->local_rider_slot;
            memcpy(digest, r->digest, NET_DIGEST_BYTES);
            return true;
        };
        o.current_tick = [](void* self) { return race_of(self)->tick; };
        o.set_current_tick = [](void* self, int32_t t) { race_of(self)->tick = t; };
        // Fills the packed state with a fixed byte pattern. `has_own` decides whether the client
        // has an own state to send.
        o.own_state = [](void* self, PackedRiderState* s) {
            memset(s->bytes, 0x5A, sizeof s->bytes);
            return race_of(self)->has_own;
        };
        // A slot counts as shown only if the last setup marked it described.
        o.rider_shown = [](void* self, int slot) { return race_of(self)->setup_status[slot] == NET_STATUS_DESCRIBED; };
        o.add_state = [](void* self, int slot, const PackedRiderState*, int32_t tick) {
            race_of(self)->added.push_back({slot, tick});
        };
        o.own_passages = [](void* self, int32_t* tick) {
            *tick = race_of(self)->passage_tick;
            return race_of(self)->passages;
        };
        o.set_crash_delays = [](void* self, const int d[16]) { memcpy(race_of(self)->crash_delays, d, sizeof(int) * 16); };
        o.demo_record = [](void* self, int type, const uint8_t*, int) { race_of(self)->demo_types.push_back(type); };
        o.self = &race;
        race_client_init(&client, &p, &o);
        // Set so that connect proceeds; the resolve test clears it to see the refusal.
        client.is_fixed_files_ok = true;
        // Sent in NET_INFO as "crf250(2008)||||\n7\nAnn": the bike and empty fields joined by '|',
        // then number and name on their own lines.
        client.own = {"crf250(2008)", "", "", "", "", "7", "Ann"};
    }
    void TearDown() override { race_client_free(&client); }

    // From the address the client connected to, unless another is given.
    void from_server(const ServerDatagram& d, NetAddress from = {0, 0}) {
        // An ip of 0 means "from the server", which is the address the client resolved, so the
        // datagram passes the source check.
        port.inbox.push_back({from.ip ? from : client.server, net_encode_server(d)});
    }
    // One call is one network tick: the fake race's tick goes up by 1 and its clock by 1/128 s, so
    // 128 ticks make a second and tick(30) is about 0.234 s.
    void tick(int n = 1) {
        for (int i = 0; i < n; i++) {
            race_client_tick(&client);
            race.tick++;
            race.clock += 1.0 / 128;
        }
    }
    // Matches whole messages, trailing newline included.
    bool said(const std::string& text) const {
        for (const std::string& m : race.messages)
            if (m == text) return true;
        return false;
    }
    // The first byte of each encoded datagram is its type.
    int last_sent_type() const { return port.sent.empty() ? -1 : port.sent.back()[0]; }
    ClientDatagram last_sent() const {
        ClientDatagram d{};
        EXPECT_TRUE(net_decode_client(port.sent.back().data(), (int)port.sent.back().size(), &d));
        return d;
    }

    // Slot 2 and key 0xABCD come back in the client's NET_INFO. Version 6 is accepted, while 5 is
    // refused in RefusalsAndMismatchesDisconnect.
    void welcome(uint32_t version = 6) {
        ServerDatagram w{};
        w.type = NET_WELCOME;
        w.slot = 2;
        w.key = 0xABCD;
        w.version = version;
        from_server(w);
        tick();
    }
    // The digest is copied from the fake at this moment, so a later change to race.digest makes
    // the join step see a mismatch.
    void track_info(const char* name = "backyard", uint32_t race_id = 1) {
        ServerDatagram t{};
        t.type = NET_TRACK;
        t.race_id = race_id;
        t.laps = 1;
        t.gate_drop_tick = 1920;
        memcpy(t.digest, race.digest, NET_DIGEST_BYTES);
        t.text = name;
        from_server(t);
        tick();
    }
    // Queued without a tick so that several descriptions arrive in one network tick.
    void describe(uint32_t slot) {
        ServerDatagram d{};
        d.type = NET_RIDER;
        d.race_id = 1;
        d.rider_slot = slot;
        d.text = "kx250f|||||\n" + std::to_string(slot) + "\nRider" + std::to_string(slot);
        from_server(d);
    }
    void join(uint32_t local = 0) {
        ServerDatagram j{};
        j.type = NET_JOIN;
        j.race_id = 1;
        j.rider_slot = local;
        j.text = "crf250(2008)||||\n7\nAnn";
        from_server(j);
        tick();
    }
    // `echoed` is the local tick the server returns, from which the client computes its own ping.
    void time(uint32_t server_tick, int32_t echoed = 0) {
        ServerDatagram t{};
        t.type = NET_TIME;
        t.race_id = 1;
        t.server_tick = server_tick;
        t.echoed_tick = echoed;
        from_server(t);
        tick();
    }
    // The order matters: contact, welcome, track acknowledgment, a description, join (which loads
    // the race) and the first time datagram, which moves the client to racing.
    void to_racing() {
        race_client_connect(&client, "rutwise:host7:20000");
        tick();
        welcome();
        track_info();
        describe(1);
        tick();
        join(0);
        time(500);
    }
    void server_message(uint32_t sequence, int kind, const std::string& payload) {
        ServerDatagram m{};
        m.type = NET_MESSAGE;
        m.sequence = sequence;
        m.kind = (uint8_t)kind;
        m.payload = payload;
        from_server(m);
    }
};

TEST_F(RaceClientTest, ConnectsThroughEveryStateToRacing) {
    race_client_connect(&client, "rutwise:host7:20000");
    tick();
    EXPECT_TRUE(said("Contacting server\n"));
    EXPECT_EQ(client.server.port, 20000);
    ASSERT_EQ(last_sent_type(), NET_CONTACT);
    // The client states its protocol in the contact datagram.
    EXPECT_EQ(last_sent().protocol, 43u);
    EXPECT_EQ(client.state, CLIENT_CONTACTING);

    welcome();
    EXPECT_EQ(client.state, CLIENT_SENDING_INFO);
    ASSERT_EQ(last_sent_type(), NET_INFO);
    EXPECT_EQ(last_sent().text, "crf250(2008)||||\n7\nAnn");
    // The slot and key from the welcome are echoed back.
    EXPECT_EQ(last_sent().id, 2u);
    EXPECT_EQ(last_sent().key, 0xABCDu);

    track_info();
    EXPECT_EQ(client.state, CLIENT_TRACK_ACKNOWLEDGED);
    EXPECT_EQ(last_sent_type(), NET_TRACK_ACK);
    EXPECT_TRUE(said("Sending track acknowledgment\n"));

    // Descriptions for slots 3, 1, 5: each must exceed the highest so far.
    describe(3);
    describe(1);
    describe(5);
    tick();
    EXPECT_EQ(client.status[3], NET_STATUS_DESCRIBED);
    // Slot 1 arrived after slot 3, so it is not recorded.
    EXPECT_EQ(client.status[1], NET_STATUS_NONE);
    EXPECT_EQ(client.status[5], NET_STATUS_DESCRIBED);
    EXPECT_EQ(client.description[5].name, "Rider5");
    // The acknowledgment carries the highest slot described so far.
    EXPECT_EQ(last_sent().highest_index, 5u);
    EXPECT_TRUE(said("Sending bike acknowledgment 5\n"));

    join(0);
    // The join runs setup_race exactly once, with the own slot marked NET_STATUS_OWN.
    EXPECT_EQ(client.state, CLIENT_LOADED);
    EXPECT_EQ(race.setups, 1);
    EXPECT_EQ(race.setup_local, 0);
    EXPECT_EQ(race.setup_status[0], NET_STATUS_OWN);
    EXPECT_EQ(race.setup_status[3], NET_STATUS_DESCRIBED);
    EXPECT_EQ(last_sent_type(), NET_READY);
    EXPECT_TRUE(race_client_holds_race(&client));

    // A local tick far from the server's shows the jump to the server tick.
    race.tick = 3;
    time(500);
    EXPECT_EQ(client.state, CLIENT_RACING);
    EXPECT_TRUE(said("1 laps"));
    EXPECT_EQ(client.server_tick, 500u);
    EXPECT_FALSE(race_client_holds_race(&client));
    // The local clock jumps to the server's; states go out every 4th tick.
    port.sent.clear();
    // Over 8 ticks, own states go out on the 2 ticks divisible by 4, each 60 bytes with its tick
    // at offset 17.
    tick(8);
    int states = 0;
    for (const auto& b : port.sent)
        if (b[0] == NET_STATES) {
            states++;
            EXPECT_EQ(b.size(), 60u);
            EXPECT_EQ((int32_t)net_get_u32(b.data() + 17) % 4, 0);
        }
    EXPECT_EQ(states, 2);
}

// One client goes through all cases: after each disconnect it must accept a new connect.
TEST_F(RaceClientTest, RefusalsAndMismatchesDisconnect) {
    struct {
        const char* name;
        int version;
        const char* track;
        bool bad_digest;
        const char* message;
    } cases[] = {
        {"server version 5", 5, nullptr, false, "Server version does not match client version\n"},
        {"unknown track", 6, "nowhere", false, "Can't find track 'nowhere'\n"},
        {"modified track", 6, "backyard", true, "Client track modified - does not match server's track (backyard)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        race.messages.clear();
        // Zeroed so that the announced digest and the local one match unless the case changes it.
        memset(race.digest, 0, sizeof race.digest);
        race_client_connect(&client, "host7");
        tick();
        // "host7" carries no port, so the default is used.
        EXPECT_EQ(client.server.port, NET_DEFAULT_PORT);
        welcome(c.version);
        // The version refusal disconnects before any track is sent.
        if (c.track) track_info(c.track);
        if (c.bad_digest) {
            race.digest[0] = 1;  // the local files differ from what the server announced
            // The mismatch only shows at the join, when setup_race returns the local digest.
            join(0);
        }
        EXPECT_TRUE(said(c.message));
        EXPECT_EQ(client.state, CLIENT_DISCONNECTING);
        // About a second later, the last datagram out is still a disconnect request.
        tick(130);
        EXPECT_EQ(last_sent_type(), NET_DISCONNECT);
        ServerDatagram bye{};
        bye.type = NET_DISCONNECT;
        // The server's disconnect completes it: the client goes offline and gives up its slot.
        from_server(bye);
        tick();
        EXPECT_FALSE(race_client_online(&client));
        EXPECT_EQ(client.client_slot, (uint32_t)NET_NO_SLOT);
    }
}

TEST_F(RaceClientTest, StatesAppliedOncePerTickAndSlot) {
    to_racing();
    ServerDatagram s{};
    s.type = NET_STATES;
    s.race_id = 1;
    s.server_tick = 520;
    PackedRiderState p{};
    // Each entry is slot, ping, tick and state. The duplicate at 508 is applied once, slot 0 is
    // the own rider, 200 is out of range and 9 was never described.
    s.entries = {{1, 10, 508, p}, {1, 10, 508, p}, {1, 10, 512, p}, {0, 0, 512, p}, {200, 0, 512, p}, {9, 0, 512, p}};
    from_server(s);
    tick();
    ASSERT_EQ(race.added.size(), 2u);  // slot 1 at 508 and 512; the own slot, 200 and an empty 9 are not
    EXPECT_EQ(race.added[0], std::make_pair(1, 508));
    EXPECT_EQ(race.added[1], std::make_pair(1, 512));
    EXPECT_EQ(client.ping[1], 10);

    std::vector<uint8_t> bytes = net_encode_server(s);
    // Cut to 63 bytes, the datagram is rejected as too small.
    bytes.resize(63);
    port.inbox.push_back({client.server, bytes});
    tick();
    EXPECT_TRUE(said("State packet too small"));

    // Another race's states, and a stranger's datagram, change nothing but counters.
    const unsigned before = client.ignored_datagrams;
    s.race_id = 2;
    s.entries = {{1, 0, 900, p}};
    from_server(s);
    s.race_id = 1;
    from_server(s, {0x7F000001, 4444});
    tick();
    EXPECT_EQ(race.added.size(), 2u);
    EXPECT_EQ(client.ignored_datagrams, before + 2);
}

TEST_F(RaceClientTest, ClockPingAndItsText) {
    to_racing();
    race.tick = 600;
    // Local tick 600 minus echoed 580 gives 20 ticks of ping. At 128 ticks a second that is 156.25
    // ms, shown as 156. The estimate is the server tick plus the one network tick that passes in
    // time().
    time(620, 580);
    EXPECT_EQ(client.own_ping, 20);
    EXPECT_EQ(client.estimated_server_tick, 621u);  // +1 in the same network tick
    EXPECT_EQ(race_client_ping_text(&client), "Ping - 156ms (156ms offset)");
}

TEST_F(RaceClientTest, ChannelMessagesInOrderWithCommands) {
    to_racing();
    // Sent out of order, with sequence 1 repeated: shown in sequence order, once each.
    server_message(0, KIND_TEXT, "zero\n");
    server_message(2, KIND_TEXT, "two\n");
    server_message(1, KIND_TEXT, "one\n");
    server_message(1, KIND_TEXT, "one again\n");
    port.sent.clear();
    tick();
    std::vector<std::string> shown;
    for (const std::string& m : race.messages)
        if (m.size() > 1 && m.back() == '\n' && m.find(' ') == std::string::npos) shown.push_back(m);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0] + shown[1] + shown[2], "zero\none\ntwo\n");
    int acks = 0;
    for (const auto& b : port.sent) acks += b[0] == NET_ACK;
    EXPECT_EQ(acks, 4);  // the repeat is acknowledged too
    EXPECT_EQ(race.demo_types, std::vector<int>({2, 2, 2}));

    // Leading spaces are tolerated. The first delay goes to slot 0 and the second to slots 1 to
    // 15.
    server_message(3, KIND_COMMAND, "  knockout 100 200");
    // Answered on the channel with KIND_ALIVE_ANSWER, queued first.
    server_message(4, KIND_ALIVE_QUERY, "");
    // The spaces around the address are trimmed before it is kept.
    server_message(5, KIND_COMMAND, "redirect   host7:1234   ");
    server_message(6, KIND_COMMAND, "erode 9 3");   // another race: nothing
    server_message(7, KIND_COMMAND, "erode x");
    server_message(8, KIND_REPORT_FORM, "");
    tick();
    EXPECT_EQ(race.crash_delays[0], 100);
    for (int i = 1; i < 16; i++) EXPECT_EQ(race.crash_delays[i], 200);
    EXPECT_TRUE(said("Redirecting to 'host7:1234' in 10 seconds"));
    EXPECT_EQ(client.redirect_address, "host7:1234");
    EXPECT_TRUE(said("Malformed erode command received"));
    EXPECT_TRUE(client.report_form);
    ASSERT_FALSE(client.channel.out.empty());
    EXPECT_EQ(client.channel.out.front().kind, KIND_ALIVE_ANSWER);
    EXPECT_EQ(client.channel.out.front().payload, "Roger that!  Still alive!");

    // Ten seconds later the client leaves, then connects to the kept address.
    tick(128 * 10 + 2);
    EXPECT_TRUE(said("Redirecting to 'host7:1234'"));
    EXPECT_EQ(client.state, CLIENT_DISCONNECTING);
    ServerDatagram bye{};
    bye.type = NET_DISCONNECT;
    from_server(bye);
    tick();
    // After the server's disconnect the client is still online, because it starts contacting the
    // kept address with port 1234.
    EXPECT_TRUE(race_client_online(&client));
    EXPECT_EQ(client.server.port, 1234);
    EXPECT_EQ(client.state, CLIENT_CONTACTING);
}

TEST_F(RaceClientTest, PassagesGoOutAsMessages) {
    to_racing();
    race.passages = 1;
    race.passage_tick = 2100;
    tick();
    ASSERT_FALSE(client.channel.out.empty());
    const ChannelMessage& m = client.channel.out.back();
    EXPECT_EQ(m.kind, KIND_PASSAGES);
    ASSERT_EQ(m.payload.size(), 12u);
    EXPECT_EQ(net_get_u32((const uint8_t*)m.payload.data()), 1u);       // race id
    EXPECT_EQ(net_get_u32((const uint8_t*)m.payload.data() + 4), 0u);   // index = count - 1
    EXPECT_EQ(net_get_u32((const uint8_t*)m.payload.data() + 8), 2100u);
}

TEST_F(RaceClientTest, FakeLossOfAHundredDropsEverything) {
    // With a loss of 100, every welcome is dropped before reaching the lag queue.
    client.fake_loss = 100;
    race_client_connect(&client, "host7");
    tick();
    for (int i = 0; i < 200; i++) {
        ServerDatagram w{};
        w.type = NET_WELCOME;
        w.version = 6;
        w.slot = 1;
        from_server(w);
    }
    tick(3);
    EXPECT_EQ(client.state, CLIENT_CONTACTING);
    EXPECT_TRUE(client.lag_queue.empty());
}

TEST_F(RaceClientTest, FakeLagHoldsDatagramsBack) {
    client.fake_lag = 0.25;
    race_client_connect(&client, "host7");
    tick();
    ServerDatagram w{};
    w.type = NET_WELCOME;
    w.version = 6;
    w.slot = 1;
    from_server(w);
    tick(30);  // 0.23 s
    EXPECT_EQ(client.state, CLIENT_CONTACTING);
    // 35 ticks, about 0.273 s, exceed the 0.25 s lag, so the welcome is delivered.
    tick(5);
    EXPECT_EQ(client.state, CLIENT_SENDING_INFO);
}

TEST_F(RaceClientTest, ResolveAndFixedFileFailuresStayIdle) {
    race_client_connect(&client, "nowhere:1");
    tick();
    EXPECT_TRUE(said("Can't resolve address\n"));
    EXPECT_FALSE(race_client_online(&client));
    client.is_fixed_files_ok = false;
    race_client_connect(&client, "host7");
    tick();
    EXPECT_TRUE(said("Fixed file mismatch\n"));
    EXPECT_FALSE(race_client_online(&client));
    // A refused connect keeps no address to retry.
    EXPECT_TRUE(client.pending_address.empty());
}

TEST_F(RaceClientTest, SendErrorsNameTheErrno) {
    port.send_error = ECONNREFUSED;
    race_client_connect(&client, "host7");
    tick();
    EXPECT_TRUE(said("sendto error (ECONNREFUSED)"));
    // The failed send is reported but the client keeps contacting.
    EXPECT_EQ(client.state, CLIENT_CONTACTING);
}

TEST_F(RaceClientTest, RestartWaitsForNewTrackInformation) {
    to_racing();
    // The request goes out at once, without a tick.
    race_client_request_restart(&client);
    EXPECT_EQ(last_sent_type(), NET_RESTART_REQUEST);
    EXPECT_TRUE(said("Requesting restart\n"));
    ServerDatagram r{};
    r.type = NET_RESTART;
    r.race_id = 1;  // not greater: ignored
    from_server(r);
    tick();
    EXPECT_EQ(client.state, CLIENT_RACING);
    r.race_id = 2;
    from_server(r);
    tick();
    // A greater race id moves the client to restarting, and it answers with NET_RESTART. It then
    // waits for the new race's track datagram.
    EXPECT_EQ(client.state, CLIENT_RESTARTING);
    EXPECT_EQ(last_sent_type(), NET_RESTART);
    track_info("backyard", 2);
    EXPECT_EQ(client.state, CLIENT_TRACK_ACKNOWLEDGED);
}

TEST_F(RaceClientTest, UploadNamesChunksAndDenial) {
    TestDataHome home;
    home.write_home("outgoing/lap.rwdemo", std::string(600, 'd'));
    // Names are checked before any connection: a bad character, a name of 1014 characters and a
    // missing file are each refused.
    race_client_start_upload(&client, "../lap");
    EXPECT_TRUE(said("Filename may only contain alphanumeric characters, '_' or '.'"));
    race_client_start_upload(&client, std::string(1014, 'a'));
    EXPECT_TRUE(said("Filename too long"));
    race_client_start_upload(&client, "gone.rwdemo");
    EXPECT_TRUE(said("Can't open file"));

    to_racing();
    race_client_start_upload(&client, "lap.rwdemo");
    EXPECT_TRUE(said("Sending file"));
    ASSERT_EQ(client.channel.out.size(), 1u);
    EXPECT_EQ(client.channel.out.back().payload, "sendfile");
    // The upload starts only after the server answers "sendready".
    server_message(0, KIND_COMMAND, "sendready");
    tick(128);
    std::vector<std::string> commands;
    for (const ChannelMessage& m : client.channel.out) commands.push_back(m.payload);
    // 600 bytes: chunks of 256, 256 and 88, then the final name.
    ASSERT_EQ(commands.size(), 5u);
    // 256 bytes of data after the 10-character "sendpart -" prefix. The last part holds the
    // remaining 88 bytes, and the upload is closed after the final name.
    EXPECT_EQ(commands[1].size(), 266u);
    EXPECT_EQ(commands[1].substr(0, 10), "sendpart -");
    EXPECT_EQ(commands[3].size(), 98u);
    EXPECT_EQ(commands[4], "namefile lap.rwdemo");
    EXPECT_EQ(client.upload, nullptr);

    race_client_start_upload(&client, "lap.rwdemo");
    // A denial also ends the upload.
    server_message(1, KIND_COMMAND, "senddenied");
    tick();
    EXPECT_TRUE(said("Send file denied"));
    EXPECT_EQ(client.upload, nullptr);
}

TEST(FixedFiles, AcceptedDigests) {
    EXPECT_TRUE(fixed_files_accepted("ee2bd2db0c54d7bd8fc462236101c0e504397245"));
    EXPECT_TRUE(fixed_files_accepted(GENERATED_FIXED_DIGEST));
    // A well-formed digest that is not on the accepted list is refused.
    EXPECT_FALSE(fixed_files_accepted("0123456789012345678901234567890123456789"));
}

}  // namespace

// The digest of the seven bike shapes the content generator writes is the
// one the program accepts: recomputed from the generated "zzzz.saf".
TEST(FixedFiles, GeneratedShapesArePinned) {
    // The data home points at the build tree, where the generated archive lives.
    TestDataHome home{RW_BINARY_DIR};
    file_list();  // the archive's index
    uint8_t digest[NET_DIGEST_BYTES];
    fixed_files_digest(digest);
    // The digest's text form must equal the compiled-in GENERATED_FIXED_DIGEST, which the program
    // accepts.
    EXPECT_EQ(fixed_files_digest_text(digest), GENERATED_FIXED_DIGEST);
}
