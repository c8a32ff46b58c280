// The online leg of the track scripts, headless: a race client brought to
// the racing state by a scripted server over an in-memory port receives a
// queued kind-32 message with its race id; the track script's message
// handler answers through the natives' table, and the answer leaves as a
// kind-32 message "<race id> pong <slot>". A message for another race or
// without the blank after the id never reaches the script.
#include <gtest/gtest.h>
#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "base/messages.h"
#include "net/race_client.h"
#include "net/wire.h"
#include "script/script_host.h"
#include "script/script_memory_game.h"
#include "support/message_sink.h"

namespace {

// Every received datagram claims to come from this address, and every resolve returns its ip.
const NetAddress SERVER = {0x7F000001, 19800};

// Wires a RaceClient to in-memory datagram and client ops and a ScriptHost to a MemoryGame. The
// script's connection natives go through the client, so a script broadcast leaves as a client
// datagram in `sent`.
struct Online {
    // Encoded server datagrams waiting to be received; each receive call takes the front one.
    std::deque<std::vector<uint8_t>> inbox;
    // Raw bytes of every datagram the client sends, decoded later by script_messages_sent.
    std::vector<std::vector<uint8_t>> sent;
    // Starts at 100 s and advances by 1/128 s per step, matching the tick counter.
    double clock = 100;
    int32_t tick = 0;
    RaceClient client;
    MemoryGame game;
    ScriptHost host;
    std::vector<std::string> messages;

    Online() {
        // Collects every shown message so the test can require that none appeared.
        set_message_sink(collect_message, &messages);
        datagram_port_ops p{};
        p.open = [](void*) { return true; };
        p.close = [](void*) {};
        p.send = [](void* self, const NetAddress&, const uint8_t* b, int n) {
            ((Online*)self)->sent.emplace_back(b, b + n);
            return 0;
        };
        p.receive = [](void* self, uint8_t* buffer, int capacity, NetAddress* from) {
            Online* o = (Online*)self;
            // -1 tells the client that nothing is waiting.
            if (o->inbox.empty()) return -1;
            const std::vector<uint8_t> d = o->inbox.front();
            o->inbox.pop_front();
            // A datagram longer than the buffer is cut to the capacity.
            const int n = (int)d.size() < capacity ? (int)d.size() : capacity;
            memcpy(buffer, d.data(), (size_t)n);
            *from = SERVER;
            return n;
        };
        p.resolve = [](void*, const std::string&, uint32_t* ip) {
            *ip = SERVER.ip;
            return true;
        };
        p.self = this;
        race_client_ops o{};
        o.clock = [](void* self) { return ((Online*)self)->clock; };
        o.show_message = [](void*, const char*) {};
        o.has_track = [](void*, const char*) { return true; };
        // Accepts any track, reporting a zeroed digest.
        o.setup_race = [](void*, const race_client_setup*, uint8_t digest[NET_DIGEST_BYTES]) {
            memset(digest, 0, NET_DIGEST_BYTES);
            return true;
        };
        o.current_tick = [](void* self) { return ((Online*)self)->tick; };
        o.set_current_tick = [](void* self, int32_t t) { ((Online*)self)->tick = t; };
        o.own_state = [](void*, PackedRiderState* s) {
            memset(s->bytes, 0, sizeof s->bytes);
            return true;
        };
        // Incoming script-kind payloads reach the track script through the host.
        o.script_message = [](void* self, const char* text) { script_host_message(&((Online*)self)->host, text); };
        o.self = this;
        race_client_init(&client, &p, &o);
        client.is_fixed_files_ok = true;
        client.own = {"crf250(2008)", "", "", "", "", "7", "Ann"};

        // The script's table: the in-memory race, the client's connection.
        memory_game_init(&game);
        game.player_slot = 0;
        script_game_ops ops = script_memory_game_ops(&game);
        ops.self = this;
        // These three overrides route the natives' connection state, race id and broadcasts
        // through the client.
        ops.is_connected = [](void* self) { return race_client_online(&((Online*)self)->client); };
        ops.race_id = [](void* self) { return (int)((Online*)self)->client.race_id; };
        ops.send_script_message = [](void* self, const char* text) {
            race_client_send_message(&((Online*)self)->client, KIND_SCRIPT, text);
        };
        // The player slot is 0, which is why the answer reads "pong 0".
        ops.player_slot = [](void*) { return 0; };
        script_host_init(&host, &ops);
    }
    // The host is freed before the client its ops point into.
    ~Online() {
        script_host_free(&host);
        race_client_free(&client);
        set_message_sink(nullptr, nullptr);
    }
    void from_server(const ServerDatagram& d) { inbox.push_back(net_encode_server(d)); }
    // Each step runs one client tick and then advances the tick and clock together.
    void step(int n = 1) {
        for (int i = 0; i < n; i++) {
            race_client_tick(&client);
            tick++;
            clock += 1.0 / 128;
        }
    }
    // Handshake with one step after each datagram: connect, welcome, track (race id 1), join of
    // the own rider, time. This leaves the client online in race 1.
    void to_racing() {
        race_client_connect(&client, "host7:19800");
        step();
        ServerDatagram d{};
        d.type = NET_WELCOME, d.slot = 2, d.key = 0xABCD, d.version = 6;
        from_server(d);
        step();
        d = ServerDatagram{};
        d.type = NET_TRACK, d.race_id = 1, d.laps = 1, d.gate_drop_tick = 1920, d.text = "backyard";
        from_server(d);
        step();
        d = ServerDatagram{};
        d.type = NET_JOIN, d.race_id = 1, d.rider_slot = 0, d.text = "crf250(2008)||||\n7\nAnn";
        from_server(d);
        step();
        d = ServerDatagram{};
        d.type = NET_TIME, d.race_id = 1, d.server_tick = 500;
        from_server(d);
        step();
    }
    // Queues a server message of script kind with the given sequence number.
    void server_message(uint32_t sequence, const std::string& payload) {
        ServerDatagram m{};
        m.type = NET_MESSAGE, m.sequence = sequence, m.kind = KIND_SCRIPT, m.payload = payload;
        from_server(m);
    }
    // Keeps only the payloads of decoded client datagrams that are script-kind messages.
    std::vector<std::string> script_messages_sent() const {
        std::vector<std::string> out;
        for (const std::vector<uint8_t>& bytes : sent) {
            ClientDatagram d{};
            if (net_decode_client(bytes.data(), (int)bytes.size(), &d) && d.type == NET_MESSAGE && d.kind == KIND_SCRIPT)
                out.push_back(d.payload);
        }
        return out;
    }
};

}  // namespace

TEST(OnlineScriptMessage, AQueuedKind32MessageIsAnsweredByTheTrackScript) {
    Online o;
    const char* script = "var got = [];\n"
                         "rw.script_message_handler = function (m) {\n"
                         "  got.push(m);\n"
                         "  if (m == 'ping') rw.broadcast_script_message('pong ' + rw.get_player_slot());\n"
                         "};\n"
                         "function only_ping() { return got.length == 1 && got[0] == 'ping' ? 1 : 0; }\n";
    ASSERT_TRUE(script_host_load(&o.host, "nofrills.js", script, strlen(script)));
    o.to_racing();
    ASSERT_TRUE(race_client_online(&o.client));
    ASSERT_EQ(o.client.race_id, 1u);
    // Only the third message names race 1 followed by a blank, so the handler sees exactly one
    // "ping".
    o.server_message(0, "2 ping");    // another race
    o.server_message(1, "1\tping");   // no blank after the id
    o.server_message(2, "1 ping");
    o.step(8);
    double only_ping = 0;
    ASSERT_TRUE(script_host_call(&o.host, "only_ping", nullptr, 0, &only_ping));
    EXPECT_EQ(only_ping, 1);
    const std::vector<std::string> sent = o.script_messages_sent();
    ASSERT_EQ(sent.size(), 1u);
    // The script broadcast "pong 0"; the outgoing payload carries race id 1 in front.
    EXPECT_EQ(sent[0], "1 pong 0");
    // Neither the rejected messages nor the answer showed any message to the player.
    EXPECT_TRUE(o.messages.empty());
}
