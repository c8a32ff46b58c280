// Hostile client datagrams reaching the race server: the input, cut at
// "|||", is a run of datagrams, each from one of three loopback addresses
// (ports 1 to 3, which no test binds, so the replies reach nobody), with
// valid contacts, client info and keys mixed in where marker bytes ask.
// Nothing may crash, and the server's queues stay within their caps.
#include <stdlib.h>
#include <string.h>

#include <filesystem>

#include "fuzz_support.h"
#include "net/fixed_files.h"
#include "server/race_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RaceServer server;
    static bool is_started = false;
    static double now = 0;
    if (!is_started) {
        // A track the server accepts: a ground file and its gates.
        std::filesystem::create_directories(fuzz_home() + "/game/fuzzyard");
        fuzz_write_file(fuzz_home() + "/game/fuzzyard/terrain.hf", std::string("8 1 0 10\n"));
        fuzz_write_file(fuzz_home() + "/game/fuzzyard/timing_gates", std::string("1\n[10 0 10] 0\n"));
        server.clock = [](void*) { return now; };
        ServerOptions o = server_default_options();
        o.bind = "127.0.0.1";
        o.port = 0;
        o.track = "fuzzyard";
        o.laps = 1;
        o.lobby_seconds = 0.5;
        o.upload_dir = fuzz_home() + "/uploads";
        static FILE* null_log = fopen("/dev/null", "w");
        if (!server_start(&server, o, null_log)) {
            fprintf(stderr, "the race server did not start\n");
            abort();
        }
        is_started = true;
    }
    for (const std::string& part : fuzz_split(data, size, "|||")) {
        if (part.empty()) continue;
        const NetAddress from = {0x7F000001, (uint16_t)(1 + (uint8_t)part[0] % 3)};
        std::string bytes = part.substr(1);
        // Some datagrams are made valid where the fuzzer asks: a contact, or
        // client info with the right key for the slot named.
        if ((uint8_t)part[0] == 0xC0) {
            ClientDatagram c{};
            c.type = NET_CONTACT, c.protocol = NET_PROTOCOL, c.nonce = (uint32_t)bytes.size();
            const std::vector<uint8_t> b = net_encode_client(c);
            bytes.assign(b.begin(), b.end());
        } else if ((uint8_t)part[0] == 0xC1 && bytes.size() >= 1) {
            const int slot = (uint8_t)bytes[0] % SERVER_MAX_CLIENTS;
            ClientDatagram c{};
            c.type = NET_INFO, c.id = (uint32_t)slot, c.key = server.client[slot].key;
            memcpy(c.account_digest, server.fixed_digest, NET_DIGEST_BYTES);
            c.text = bytes.substr(1);
            const std::vector<uint8_t> b = net_encode_client(c);
            bytes.assign(b.begin(), b.end());
        } else if ((uint8_t)part[0] >= 0xC2 && bytes.size() >= 1) {
            // The right id and key in front of fuzzed fields.
            const int slot = (uint8_t)bytes[0] % SERVER_MAX_CLIENTS;
            std::vector<uint8_t> b;
            b.push_back((uint8_t)part[0] - 0xC2);
            net_put_u32(&b, (uint32_t)slot);
            net_put_u32(&b, server.client[slot].key);
            b.insert(b.end(), bytes.begin() + 1, bytes.end());
            bytes.assign(b.begin(), b.end());
        }
        server_handle(&server, (const uint8_t*)bytes.data(), (int)bytes.size(), from);
        now += 0.05;
        server_step(&server);
    }
    for (const ServerClient& c : server.client) {
        fuzz_check(c.channel.out.size() <= SERVER_QUEUE_LIMIT, "a client's queue grew past its cap");
        fuzz_check(c.channel.early.size() <= CHANNEL_EARLY_WINDOW, "an early list grew past its window");
        fuzz_check(!c.is_used || c.rider_slot <= NET_NO_SLOT, "a rider slot past the table");
    }
    fuzz_check(server.rider_count <= server.options.max_riders, "more riders than the server takes");
    return 0;
}
