// Hostile server datagrams (the message channel's included) reaching the race
// client in every state: the first byte picks how far a valid handshake
// goes first (contacting, sending info, track acknowledged, riders
// acknowledged, loaded, racing); the rest, cut at "|||", are datagrams from
// the server's address. Nothing may crash, and the client's numbers stay in
// their ranges.
#include <string.h>

#include <deque>

#include "fuzz_support.h"
#include "net/race_client.h"

namespace {

// Holds the datagrams the client will receive, in arrival order, and the address stamped on each
// one as its sender.
struct Port {
    std::deque<std::vector<uint8_t>> inbox;
    NetAddress server;
};

// The race state the client's callbacks read and write: the tick it gets and sets, the clock it
// reads, and each slot's status as copied from the race setup.
struct Race {
    int32_t tick = 0;
    double clock = 10;
    int status[NET_NO_SLOT] = {};
};

std::vector<uint8_t> bytes_of(const ServerDatagram& d) { return net_encode_server(d); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // These are static so the lambdas below can reach them through `self`; assigning them fresh on
    // the next lines stops anything from carrying over from the previous input.
    static Port port;
    static Race race;
    port = Port{};
    race = Race{};
    datagram_port_ops p{};
    p.open = [](void*) { return true; };
    p.close = [](void*) {};
    p.send = [](void*, const NetAddress&, const uint8_t*, int) { return 0; };
    // Returns -1 when the inbox is empty and cuts a datagram longer than `capacity` down to
    // `capacity` bytes.
    p.receive = [](void* self, uint8_t* buffer, int capacity, NetAddress* from) {
        Port* f = (Port*)self;
        if (f->inbox.empty()) return -1;
        const std::vector<uint8_t> d = f->inbox.front();
        f->inbox.pop_front();
        const int n = (int)d.size() < capacity ? (int)d.size() : capacity;
        if (n > 0) memcpy(buffer, d.data(), (size_t)n);  // an empty datagram has no bytes to copy
        *from = f->server;
        return n;
    };
    p.resolve = [](void*, const std::string&, uint32_t* ip) {
        *ip = 0x7F000001;
        return true;
    };
    p.self = &port;
    race_client_ops o{};
    o.clock = [](void* self) { return ((Race*)self)->clock; };
    // Only "backyard" is known, the same name the NET_TRACK datagram below sends, so the valid
    // handshake can get past the track.
    o.has_track = [](void*, const char* name) { return strcmp(name, "backyard") == 0; };
    o.setup_race = [](void* self, const race_client_setup* s, uint8_t digest[NET_DIGEST_BYTES]) {
        memcpy(((Race*)self)->status, s->status, sizeof ((Race*)self)->status);
        memset(digest, 0, NET_DIGEST_BYTES);
        return true;
    };
    o.current_tick = [](void* self) { return ((Race*)self)->tick; };
    o.set_current_tick = [](void* self, int32_t t) { ((Race*)self)->tick = t; };
    o.own_state = [](void*, PackedRiderState* s) {
        memset(s->bytes, 0, sizeof s->bytes);
        return true;
    };
    // Reads the statuses `setup_race` copied, so a rider counts as shown only once the setup has
    // marked it described.
    o.rider_shown = [](void* self, int slot) { return ((Race*)self)->status[slot] == NET_STATUS_DESCRIBED; };
    o.own_passages = [](void*, int32_t* tick) {
        *tick = 0;
        return 0;
    };
    o.self = &race;
    static RaceClient client;
    race_client_init(&client, &p, &o);
    client.is_fixed_files_ok = true;
    race_client_connect(&client, "127.0.0.1:19800");
    race_client_tick(&client);
    // Copied after the connect and the first tick, so every datagram handed back appears to come
    // from the address the client is talking to.
    port.server = client.server;

    // The valid part: as far as the first byte says.
    const int steps = data[0] % 6;
    ServerDatagram d{};
    if (steps >= 1) {
        d.type = NET_WELCOME, d.slot = 3, d.key = 9, d.version = 6;
        port.inbox.push_back(bytes_of(d));
    }
    if (steps >= 2) {
        d = ServerDatagram{};
        d.type = NET_TRACK, d.race_id = 1, d.laps = 1, d.text = "backyard";
        port.inbox.push_back(bytes_of(d));
    }
    if (steps >= 3) {
        d = ServerDatagram{};
        d.type = NET_RIDER, d.race_id = 1, d.rider_slot = 5, d.text = "a|b|c|d|e\n1\nx";
        port.inbox.push_back(bytes_of(d));
    }
    if (steps >= 4) {
        d = ServerDatagram{};
        d.type = NET_JOIN, d.race_id = 1, d.rider_slot = 0, d.text = "a||||\n2\ny";
        port.inbox.push_back(bytes_of(d));
    }
    if (steps >= 5) {
        d = ServerDatagram{};
        d.type = NET_TIME, d.race_id = 1, d.server_tick = 100;
        port.inbox.push_back(bytes_of(d));
    }
    // One tick takes in the valid prefix before any hostile datagram is queued.
    race_client_tick(&client);

    // Each part gets a tick of its own, with the clock 0.3 later and the tick one higher, so
    // timers in the client move forward between datagrams.
    for (const std::string& part : fuzz_split(data + 1, size - 1, "|||")) {
        port.inbox.emplace_back(part.begin(), part.end());
        race.clock += 0.3;
        race.tick++;
        race_client_tick(&client);
    }
    // Each bound is checked after the last datagram, whatever state the client was left in.
    fuzz_check(client.local_rider_slot <= NET_NO_SLOT, "a local rider slot past the table");
    fuzz_check(client.highest_description <= NET_NO_SLOT, "a description index past the table");
    fuzz_check(client.channel.early.size() <= CHANNEL_EARLY_WINDOW, "the early list grew past its window");
    fuzz_check(client.lag_queue.size() <= CLIENT_LAG_QUEUE, "the lag queue grew past its bound");
    race_client_free(&client);
    return 0;
}
