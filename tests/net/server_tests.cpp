// The race server's own rules, on 127.0.0.1 with a hand-turned clock: the
// welcome and its refusals, hostile datagrams that only count, the lobby,
// the relay of states, chat, and the upload folder's rules.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "net/fixed_files.h"
#include "server/race_server.h"

namespace {

// Makes a fresh directory from the pattern, where mkdtemp fills in the six X characters in place,
// and deletes it with everything inside when the object goes out of scope.
struct TempFolder {
    std::string path;
    TempFolder() {
        char pattern[] = "/tmp/rw_server_XXXXXX";
        path = mkdtemp(pattern);
    }
    // The path is wrapped in single quotes for the shell, and the negation and cast discard the
    // result of system without a warning.
    ~TempFolder() { (void)!system(("rm -rf '" + path + "'").c_str()); }
};

// A client end on 127.0.0.1 that reads what the server sends it.
struct Peer {
    UdpSocket socket;
    NetAddress address;
    // Port 0 lets the system choose a free port on loopback, and the chosen port is read back so
    // that replies from the server have somewhere to arrive.
    Peer() {
        EXPECT_TRUE(udp_open(&socket, 0x7F000001, 0));
        address = {0x7F000001, (uint16_t)udp_local_port(&socket)};
    }
    ~Peer() { udp_close(&socket); }
    // Reads datagrams until 50 empty polls have happened in total, sleeping 200 microseconds after
    // each one. The idle count is never reset after a successful read, so this costs about 10 ms
    // however much arrives. Datagrams that fail to decode are dropped without counting.
    std::vector<ServerDatagram> drain() {
        std::vector<ServerDatagram> got;
        uint8_t b[NET_MAX_DATAGRAM + 1];
        NetAddress from;
        for (int idle = 0; idle < 50;) {
            const int n = udp_receive(&socket, b, sizeof b, &from);
            if (n < 0) {
                idle++;
                usleep(200);
                continue;
            }
            ServerDatagram d;
            if (net_decode_server(b, n, &d)) got.push_back(d);
        }
        return got;
    }
};

class ServerTest : public testing::Test {
protected:
    // Being static gives it static storage, and SetUp still resets it to a fresh value before
    // every test.
    static RaceServer server;  // large: 160 clients with their channels
    // The server's clock reads this value, so time only moves when a test calls run.
    double now = 1000;
    FILE* log = nullptr;
    TempFolder uploads;

    void SetUp() override {
        // Sets RW_HOME to the build directory with a trailing slash before the server starts.
        setenv("RW_HOME", RW_BINARY_DIR "/", 1);
        log = tmpfile();
        server = RaceServer{};
        // Through clock_self, the clock hands back the fixture's own time value.
        server.clock = [](void* self) { return *(double*)self; };
        server.clock_self = &now;
        ServerOptions o = server_default_options();
        o.bind = "127.0.0.1";
        // Port 0 again lets the system pick a port. With one lap, a one-second lobby and no
        // password, the tests below can reach a race quickly.
        o.port = 0;
        o.track = "backyard";
        o.laps = 1;
        o.lobby_seconds = 1;
        o.password = "";
        o.upload_dir = uploads.path;
        ASSERT_TRUE(server_start(&server, o, log));
    }
    // Stops the server before closing the log, because the server writes into that file.
    void TearDown() override {
        server_stop(&server);
        fclose(log);
    }
    // Flushes and rewinds so the whole log is read from its start. Lines longer than the buffer
    // come back in pieces but are joined again in order.
    std::string log_text() {
        fflush(log);
        rewind(log);
        std::string text;
        char line[512];
        while (fgets(line, sizeof line, log)) text += line;
        return text;
    }
    // The datagram is handed straight to server_handle under the peer's address, so only the
    // server's replies actually travel over UDP to the peer's socket.
    void send(const ClientDatagram& d, const Peer& from) {
        const std::vector<uint8_t> b = net_encode_client(d);
        server_handle(&server, b.data(), (int)b.size(), from.address);
    }
    // Contact and client info: the welcome's slot and key.
    ServerDatagram welcome(Peer& p, uint32_t nonce, uint32_t protocol = NET_PROTOCOL) {
        ClientDatagram c{};
        c.type = NET_CONTACT;
        c.protocol = protocol;
        c.nonce = nonce;
        send(c, p);
        std::vector<ServerDatagram> got = p.drain();
        EXPECT_EQ(got.size(), 1u);
        return got.empty() ? ServerDatagram{} : got[0];
    }
    // Carries the welcome's slot and key, the digest of the fixed files, and a three-line text
    // whose last line is the rider's name.
    ClientDatagram info(const ServerDatagram& w, const char* name) {
        ClientDatagram d{};
        d.type = NET_INFO;
        d.id = w.slot;
        d.key = w.key;
        fixed_files_digest(d.account_digest);
        d.text = std::string("crf250(2008)||||\n7\n") + name;
        return d;
    }
    // Race id 1 is the first race after start, so most messages default to it.
    ClientDatagram with(const ServerDatagram& w, int type, uint32_t race_id = 1) {
        ClientDatagram d{};
        d.type = type;
        d.id = w.slot;
        d.key = w.key;
        d.race_id = race_id;
        return d;
    }
    // Advances in steps of 1/256 s, which is exact in binary. For example, run(1.1) makes 282
    // calls to server_step, with the last one at t = 281/256.
    void run(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 256) {
            now += 1.0 / 256;
            server_step(&server);
        }
    }
};
RaceServer ServerTest::server;

// The same nonce from the same address gets back the same slot and key. A different nonce is
// treated as a second client.
TEST_F(ServerTest, WelcomeRepeatsForTheSameContactAndRefusesStrangers) {
    Peer a;
    const ServerDatagram w1 = welcome(a, 77);
    EXPECT_EQ(w1.type, NET_WELCOME);
    EXPECT_EQ(w1.version, 6u);
    EXPECT_NE(w1.key, 0u);
    const ServerDatagram w2 = welcome(a, 77);
    EXPECT_EQ(w2.slot, w1.slot);
    EXPECT_EQ(w2.key, w1.key);
    const ServerDatagram w3 = welcome(a, 78);  // a new nonce is a new client
    EXPECT_NE(w3.slot, w1.slot);

    Peer b;
    // Protocol 42 does not match NET_PROTOCOL, so the only reply is a refusal that names the
    // protocol.
    const ServerDatagram refused = welcome(b, 5, 42);
    EXPECT_EQ(refused.type, NET_REFUSED);
    EXPECT_NE(refused.text.find("Protocol"), std::string::npos);

    ClientDatagram bad = info(w1, "Ann");
    // Flipping one bit of the account digest is enough to be refused.
    bad.account_digest[0] ^= 1;
    send(bad, a);
    std::vector<ServerDatagram> got = a.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, NET_REFUSED);
}

// Each bad datagram below only raises a counter: three unknown_client (bad slot, bad key, wrong
// address), one malformed and one wrong_race. None of them gets a reply.
TEST_F(ServerTest, HostileDatagramsOnlyCount) {
    Peer a, stranger;
    const ServerDatagram w = welcome(a, 1);
    const ServerCounters before = server.counters;
    ClientDatagram d = with(w, NET_TRACK_ACK);
    d.id = 200;  // a slot past the table
    send(d, a);
    d = with(w, NET_TRACK_ACK);
    d.key ^= 1;  // the wrong key
    send(d, a);
    send(with(w, NET_TRACK_ACK), stranger);  // the right key from another address
    const uint8_t junk[3] = {11, 0, 0};
    // Three bytes are too short to decode, so this is counted as malformed.
    server_handle(&server, junk, 3, a.address);
    send(with(w, NET_READY, 99), a);  // another race, not joined
    EXPECT_EQ(server.counters.unknown_client, before.unknown_client + 3);
    EXPECT_EQ(server.counters.malformed, before.malformed + 1);
    EXPECT_EQ(server.counters.wrong_race, before.wrong_race + 1);
    EXPECT_TRUE(a.drain().empty());
    EXPECT_TRUE(stranger.drain().empty());
}

TEST_F(ServerTest, LobbyJoinRelayAndChat) {
    Peer a, b;
    const ServerDatagram wa = welcome(a, 1), wb = welcome(b, 2);
    send(info(wa, "Ann"), a);
    send(info(wb, "Bo"), b);
    // After info, each rider receives the track name, the lap count and the server's track digest.
    for (Peer* p : {&a, &b}) {
        std::vector<ServerDatagram> got = p->drain();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, NET_TRACK);
        EXPECT_EQ(got[0].text, "backyard");
        EXPECT_EQ(got[0].laps, 1);
        EXPECT_EQ(memcmp(got[0].digest, server.track_digest, NET_DIGEST_BYTES), 0);
    }
    send(with(wa, NET_TRACK_ACK), a);
    send(with(wb, NET_TRACK_ACK), b);
    // After both track acknowledgements, only Bo is told about a rider who arrived before him.
    std::vector<ServerDatagram> got = b.drain();  // Ann arrived first: rider 0, described to Bo
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, NET_RIDER);
    EXPECT_EQ(got[0].rider_slot, 0u);
    a.drain();
    // 1.1 s is past the one-second lobby, so the race starts.
    run(1.1);  // the lobby closes
    EXPECT_EQ(server.phase, PHASE_RACING);
    ClientDatagram ack = with(wb, NET_RIDER_ACK);
    // Acknowledging rider index 0 means Bo already knows Ann, so the next thing he receives is his
    // own join as rider 1.
    ack.highest_index = 0;
    send(ack, b);
    got = b.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, NET_JOIN);
    EXPECT_EQ(got[0].rider_slot, 1u);
    // Ann acknowledged the track before Bo came: Bo's description first, then her join.
    ack = with(wa, NET_RIDER_ACK);
    // NET_NO_SLOT acknowledges no rider yet, so the server first sends Bo's description.
    ack.highest_index = NET_NO_SLOT;
    send(ack, a);
    got = a.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, NET_RIDER);
    EXPECT_EQ(got[0].rider_slot, 1u);
    // Once she acknowledges index 1, she has seen every rider and receives her join as rider 0.
    ack.highest_index = 1;
    send(ack, a);
    got = a.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, NET_JOIN);
    EXPECT_EQ(got[0].rider_slot, 0u);
    const std::string log = log_text();
    EXPECT_NE(log.find("Client 0 joined race 1 as rider 0"), std::string::npos) << log;
    EXPECT_NE(log.find("Client 1 joined race 1 as rider 1"), std::string::npos) << log;

    // States: Ann's reaches Bo with her tick echoed to her once.
    send(with(wa, NET_READY), a);
    send(with(wb, NET_READY), b);
    ClientDatagram s = with(wa, NET_STATES);
    s.tick = 40;
    // Every byte of the packed state is 9, so the byte check in the loop below recognises Ann's
    // state.
    memset(s.state.bytes, 9, PACKED_STATE_SIZE);
    send(s, a);
    a.drain();
    b.drain();
    // 0.05 s is about 13 steps, which gives the server time to relay the state.
    run(0.05);
    got = b.drain();
    bool seen = false;
    for (const ServerDatagram& d : got)
        for (const NetStateEntry& e : d.entries) seen |= e.slot == 0 && e.tick == 40 && e.state.bytes[0] == 9;
    EXPECT_TRUE(seen);
    got = a.drain();
    int echoes = 0;
    // Ann receives no entries of her own back. Tick 40 is echoed to her in exactly one datagram.
    for (const ServerDatagram& d : got) {
        EXPECT_TRUE(d.entries.empty());
        echoes += d.echoed_tick == 40;
    }
    EXPECT_EQ(echoes, 1);

    // Chat comes back to everyone as "name: text".
    ClientDatagram chat = with(wb, NET_MESSAGE);
    // The first message on this channel uses sequence 0. The server adds the sender's name and a
    // colon before the text.
    chat.sequence = 0;
    chat.kind = KIND_TEXT;
    chat.payload = "hello\n";
    send(chat, b);
    run(0.02);
    bool chat_seen = false;
    for (const ServerDatagram& d : a.drain()) chat_seen |= d.type == NET_MESSAGE && d.payload == "Bo: hello\n";
    EXPECT_TRUE(chat_seen);
}

TEST_F(ServerTest, RaceEndsOnFinishesAndTheNextBegins20sLater) {
    Peer a;
    const ServerDatagram w = welcome(a, 1);
    send(info(w, "Ann"), a);
    send(with(w, NET_TRACK_ACK), a);
    run(1.1);
    send(with(w, NET_RIDER_ACK), a);
    a.drain();
    ASSERT_TRUE(server.client[w.slot].is_joined);
    // Her passage reports, up to the last step of the lap.
    for (int i = 0; i < server.finish_steps; i++) {
        ClientDatagram m = with(w, NET_MESSAGE);
        m.sequence = (uint32_t)i;
        m.kind = KIND_PASSAGES;
        std::vector<uint8_t> p;
        for (uint32_t v : {1u, (uint32_t)i, (uint32_t)(100 + i)}) net_put_u32(&p, v);
        m.payload.assign(p.begin(), p.end());
        send(m, a);
    }
    // Checked after the loop because a finish_steps of zero would have sent nothing.
    ASSERT_GT(server.finish_steps, 0);
    EXPECT_EQ(server.phase, PHASE_FINISHED);
    EXPECT_NE(log_text().find("Race 1 is over: 1 of 1 riders finished"), std::string::npos);
    a.drain();
    // After 19.5 s the race has not restarted. The READY keeps Ann from being dropped for silence,
    // and another 0.6 s, 20.1 s in all, brings race 2 and a new lobby.
    run(19.5);
    send(with(w, NET_READY), a);  // keeps her alive
    EXPECT_EQ(server.race_id, 1u);
    run(0.6);
    EXPECT_EQ(server.race_id, 2u);
    EXPECT_EQ(server.phase, PHASE_LOBBY);
    bool restart = false;
    for (const ServerDatagram& d : a.drain()) restart |= d.type == NET_RESTART && d.race_id == 2;
    EXPECT_TRUE(restart);
    // Answering the restart for race 2 ends with the track sent again, now tagged with race 2.
    send(with(w, NET_RESTART, 2), a);
    std::vector<ServerDatagram> got = a.drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().type, NET_TRACK);
    EXPECT_EQ(got.back().race_id, 2u);
}

TEST_F(ServerTest, UploadsLandInTheFolderUnderTheirNames) {
    Peer a;
    const ServerDatagram w = welcome(a, 1);
    send(info(w, "Ann"), a);
    uint32_t sequence = 0;
    auto command = [&](const std::string& text) {
        ClientDatagram m = with(w, NET_MESSAGE);
        m.sequence = sequence++;
        m.kind = KIND_COMMAND;
        m.payload = text;
        send(m, a);
    };
    command("sendfile");
    command("sendpart -abc");
    // The length 14 is the ten characters of "sendpart -" plus four bytes beginning with a NUL, so
    // the NUL byte reaches the upload.
    command(std::string("sendpart -\0def", 14));
    command("namefile lap.rwdemo");
    command("sendfile");
    command("sendpart -x");
    // A name with a path separator is refused, so this second upload is never placed.
    command("namefile ../escape");
    std::ifstream in(uploads.path + "/lap.rwdemo", std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), std::string("abc\0def", 7));
    EXPECT_NE(log_text().find("Client 0 uploaded lap.rwdemo (7 bytes)"), std::string::npos);
    struct stat st;
    EXPECT_NE(stat((uploads.path + "/../escape").c_str(), &st), 0);
    run(0.1);
    std::vector<std::string> answers;
    // Drains for twenty rounds and acknowledges each server message by its sequence number,
    // gathering the answers the server sent to the commands.
    for (int i = 0; i < 20; i++) {
        for (const ServerDatagram& d : a.drain())
            if (d.type == NET_MESSAGE) {
                answers.push_back(d.payload);
                ClientDatagram ack = with(w, NET_ACK);
                ack.sequence = d.sequence;
                send(ack, a);
            }
        run(0.01);
    }
    // A file past 16 MiB is dropped.
    command("sendfile");
    // With only two bytes left under the limit, a three-byte part goes over it, so the upload is
    // dropped and its handle cleared.
    server.client[w.slot].upload_bytes = SERVER_UPLOAD_LIMIT - 2;
    command("sendpart -abc");
    EXPECT_EQ(server.client[w.slot].upload, nullptr);
    run(0.1);
    for (int i = 0; i < 20; i++) {
        for (const ServerDatagram& d : a.drain())
            if (d.type == NET_MESSAGE) {
                answers.push_back(d.payload);
                ClientDatagram ack = with(w, NET_ACK);
                ack.sequence = d.sequence;
                send(ack, a);
            }
        run(0.01);
    }
    // The answers in order are: two uploads started, the bad name denied, the third upload
    // started, then denied at the limit.
    EXPECT_EQ(answers,
              std::vector<std::string>({"sendready", "sendready", "senddenied", "sendready", "senddenied"}));
    // Nothing but the one file is left in the folder: the temporary files are gone.
    EXPECT_EQ(system(("test $(ls -A '" + uploads.path + "' | wc -l) -eq 1").c_str()), 0);
}

TEST_F(ServerTest, SilentClientsAreDropped) {
    Peer a;
    const ServerDatagram w = welcome(a, 1);
    // After 29 s of silence the slot is still in use, and by 30.5 s it is free again.
    run(29);
    EXPECT_TRUE(server.client[w.slot].is_used);
    run(1.5);
    EXPECT_FALSE(server.client[w.slot].is_used);
    EXPECT_NE(log_text().find("Client 0 timed out"), std::string::npos);
}

TEST_F(ServerTest, PasswordIsCheckedAndNeverLogged) {
    // The option is changed on the running server, and it applies to the next info.
    server.options.password = "hunter2secret";
    Peer a;
    const ServerDatagram w = welcome(a, 3);
    send(info(w, "Ann"), a);  // no proof
    std::vector<ServerDatagram> got = a.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, NET_REFUSED);
    // A new nonce gives a new welcome with its own key, which the proof is bound to.
    const ServerDatagram w2 = welcome(a, 4);
    ClientDatagram d = info(w2, "Ann");
    d.proof = net_password_proof("hunter2secret", w2.key);
    send(d, a);
    got = a.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, NET_TRACK);
    server_log_counters(&server);
    // Searching for only the first part of the password also catches a log that reveals part of
    // it.
    EXPECT_EQ(log_text().find("hunter2"), std::string::npos);
}

TEST(ServerUpload, NameRule) {
    struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"demo1.rwdemo", true}, {"a_b.c", true},  {".", false},        {"..", false},
        {"", false},            {"a/b", false},   {"a b", false},      {"..hidden", true},
        {"x\\y", false},
    };
    // SCOPED_TRACE adds the name to any failure message, so a failing case can be identified.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(server_upload_name_ok(c.name), c.ok);
    }
    // 255 characters is the longest name accepted.
    EXPECT_TRUE(server_upload_name_ok(std::string(255, 'a')));
    EXPECT_FALSE(server_upload_name_ok(std::string(256, 'a')));
}

TEST(ServerUpload, NeverReplacesAndNeverFollowsLinks) {
    TempFolder f;
    auto write = [&](const std::string& name, const char* text) {
        std::ofstream(f.path + "/" + name) << text;
    };
    auto read = [&](const std::string& name) {
        std::ifstream in(f.path + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    write("a.txt", "old");
    write(".t1", "new");
    // An existing name is never overwritten: the new file gets the suffix .1 and the old content
    // stays.
    EXPECT_EQ(server_place_upload(f.path, f.path + "/.t1", "a.txt"), "a.txt.1");
    EXPECT_EQ(read("a.txt"), "old");
    EXPECT_EQ(read("a.txt.1"), "new");
    // A link planted under the name is not written through.
    TempFolder outside;
    // The link's target does not exist yet, so a write that followed the link would create it.
    ASSERT_EQ(symlink((outside.path + "/victim").c_str(), (f.path + "/b.txt").c_str()), 0);
    write(".t2", "data");
    EXPECT_EQ(server_place_upload(f.path, f.path + "/.t2", "b.txt"), "b.txt.1");
    struct stat st;
    EXPECT_NE(stat((outside.path + "/victim").c_str(), &st), 0);
}

TEST(ServerOptions, DefaultsAndBadValues) {
    ServerOptions o;
    const char* none[] = {"rutwise-server"};
    // Given only a program name, the parser returns the defaults checked below.
    ASSERT_TRUE(server_parse_options(1, none, &o, stderr));
    EXPECT_EQ(o.bind, "0.0.0.0");
    EXPECT_EQ(o.port, 19800);
    EXPECT_EQ(o.laps, 3);
    EXPECT_EQ(o.max_riders, 40);
    EXPECT_EQ(o.upload_dir, "uploads");
    FILE* sink = tmpfile();
    // 70000 is outside the 16-bit port range. The parser's messages go to a temporary file so they
    // stay out of the test output.
    const char* bad_port[] = {"rutwise-server", "--port", "70000"};
    EXPECT_FALSE(server_parse_options(3, bad_port, &o, sink));
    const char* unknown[] = {"rutwise-server", "--nope", "1"};
    EXPECT_FALSE(server_parse_options(3, unknown, &o, sink));
    fclose(sink);
}

}  // namespace
