// The race server with 40 riders on 127.0.0.1: its CPU per rider per tick
// (receiving every rider's state each fourth tick and relaying the others'
// to each), and the state bytes each client receives per second against
// the floor of (riders - 1) x 39 bytes x 32 states a second. Goals: 40
// riders within 10 % of a core (a tick is 7.8 ms: at most 19.5 us per rider
// and tick); at most 1.3x the floor.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "base/data_index.h"
#include "net/fixed_files.h"
#include "server/race_server.h"
#include "support/data_home.h"

namespace {

constexpr int RIDERS = 40;

struct Field {
    RaceServer* server = new RaceServer{};
    double now = 100;
    UdpSocket client[RIDERS];
    uint32_t slot[RIDERS], key[RIDERS];
    long long state_bytes[RIDERS] = {};

    NetAddress address(int i) const { return {0x7F000001, (uint16_t)udp_local_port(&client[i])}; }
    NetAddress server_address() const { return {0x7F000001, (uint16_t)udp_local_port(&server->socket)}; }
    void send(int i, const ClientDatagram& d) {
        const std::vector<uint8_t> b = net_encode_client(d);
        (void)udp_send(&client[i], server_address(), b.data(), (int)b.size());
    }
    // Reads what waits for client i; the last datagram of `type` seen, if asked.
    void drain(int i, ServerDatagram* last = nullptr, int type = -1) {
        uint8_t b[NET_MAX_DATAGRAM + 1];
        NetAddress from;
        int n;
        while ((n = udp_receive(&client[i], b, sizeof b, &from)) >= 0) {
            if (n > 0 && b[0] == NET_STATES) state_bytes[i] += n;
            ServerDatagram d;
            if (last && net_decode_server(b, n, &d) && d.type == type) *last = d;
        }
    }
    void step(double seconds) {
        now += seconds;
        server_step(server);
    }
    ClientDatagram with(int i, int type) const {
        ClientDatagram d{};
        d.type = type;
        d.id = slot[i];
        d.key = key[i];
        d.race_id = server->race_id;
        return d;
    }

    bool start() {
        server->clock = [](void* self) { return ((Field*)self)->now; };
        server->clock_self = this;
        ServerOptions o = server_default_options();
        o.bind = "127.0.0.1";
        o.port = 0;
        o.track = "backyard";
        o.laps = 1;
        o.lobby_seconds = 1;
        static FILE* quiet = fopen("/dev/null", "w");
        if (!server_start(server, o, quiet)) return false;
        uint8_t digest[NET_DIGEST_BYTES];
        fixed_files_digest(digest);
        for (int i = 0; i < RIDERS; i++) {
            if (!udp_open(&client[i], 0x7F000001, 0)) return false;
            ClientDatagram c{};
            c.type = NET_CONTACT, c.protocol = NET_PROTOCOL, c.nonce = (uint32_t)i + 1;
            send(i, c);
        }
        step(0.001);
        for (int i = 0; i < RIDERS; i++) {
            ServerDatagram w{};
            drain(i, &w, NET_WELCOME);
            slot[i] = w.slot, key[i] = w.key;
            ClientDatagram info = with(i, NET_INFO);
            memcpy(info.account_digest, digest, NET_DIGEST_BYTES);
            info.text = "crf250(2008)||||\n" + std::to_string(i) + "\nRider";
            send(i, info);
        }
        step(0.001);
        for (int i = 0; i < RIDERS; i++) {
            drain(i);
            send(i, with(i, NET_TRACK_ACK));
        }
        step(0.001);
        step(1.1);  // the lobby closes
        for (int i = 0; i < RIDERS; i++) {
            drain(i);
            ClientDatagram ack = with(i, NET_RIDER_ACK);
            ack.highest_index = RIDERS - 1;
            send(i, ack);
        }
        step(0.001);
        for (int i = 0; i < RIDERS; i++) {
            drain(i);
            send(i, with(i, NET_READY));
        }
        step(0.001);
        for (int i = 0; i < RIDERS; i++) drain(i);
        return server->phase == PHASE_RACING;
    }
    ~Field() {
        for (UdpSocket& s : client) udp_close(&s);
        server_stop(server);
        delete server;
    }
};

double seconds_now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

// One iteration is one server tick; every fourth, each rider sends its state.
void BM_ServerRelay40(benchmark::State& state) {
    TestDataHome home{RW_BINARY_DIR};
    file_list();
    Field f;
    if (!f.start()) {
        state.SkipWithError("the server did not start its race");
        return;
    }
    long long ticks = 0;
    int32_t client_tick = 0;
    for (auto _ : state) {
        if (ticks % 4 == 0) {
            client_tick += 4;
            for (int i = 0; i < RIDERS; i++) {
                ClientDatagram s = f.with(i, NET_STATES);
                s.tick = client_tick;
                s.state.bytes[0] = (uint8_t)i;
                f.send(i, s);
            }
        }
        const double t0 = seconds_now();
        f.step(1.0 / 128);
        state.SetIterationTime(seconds_now() - t0);
        for (int i = 0; i < RIDERS; i++) f.drain(i);
        ticks++;
    }
    const double simulated = ticks / 128.0;
    long long bytes = 0;
    for (long long b : f.state_bytes) bytes += b;
    const double per_client = bytes / (double)RIDERS / simulated;
    const double floor = (RIDERS - 1) * 39.0 * 32;
    state.counters["state_B_per_client_s"] = per_client;
    state.counters["x_floor"] = per_client / floor;
    state.counters["riders"] = RIDERS;
}
BENCHMARK(BM_ServerRelay40)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2560);

}  // namespace
