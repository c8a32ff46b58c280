// The race server `rutwise-server`: runs online races for the game's race
// clients over UDP. It welcomes clients, gives rider slots in arrival order
// while the lobby is open, sends every client the track, the descriptions of
// the riders and the join, relays rider states every four ticks on its own
// 128 Hz clock, carries chat, passages, script messages and uploads on each
// client's message channel, ends a race when every rider finished or left
// (or all asked to restart) and starts the next one 20 s later. No window,
// no drawing, no physics. Logs to standard output, one flushed line each.
// Times: seconds of the server's clock; ticks of 1/128 s.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "net/message_channel.h"
#include "net/rider_description.h"
#include "net/socket.h"
#include "net/wire.h"
#include "race/timing_gates.h"

struct ServerOptions {
    std::string bind;          // "0.0.0.0"
    int port;                  // 19800; 0: any free port
    std::string track;         // folder name
    int laps;                  // 3
    int minutes;               // 0: laps only
    double lobby_seconds;      // 10
    double gate_delay_seconds; // 15
    int max_riders;            // 40
    std::string password;      // from --password-file; empty: none
    std::string upload_dir;    // "uploads"
    int races;                 // stop after this many races; 0: never
};

ServerOptions server_default_options();
// Parses the command line; false (after a line on `err`) when it is bad.
[[nodiscard]] bool server_parse_options(int argc, const char* const* argv, ServerOptions* out, FILE* err);

enum {
    SERVER_MAX_CLIENTS = 160,
    SERVER_QUEUE_LIMIT = 256,           // messages a client's channel may hold
    SERVER_UPLOAD_LIMIT = 16 << 20,     // bytes a file may have
};
constexpr double SERVER_SILENCE_SECONDS = 30;
constexpr double SERVER_RESTART_SECONDS = 20;

enum ServerPhase { PHASE_LOBBY, PHASE_RACING, PHASE_FINISHED };

struct ServerClient {
    bool is_used;
    NetAddress address;
    uint32_t nonce, key;
    bool has_info;                 // its description arrived
    RiderDescription description;
    std::string description_text;
    uint32_t rider_slot;           // NET_NO_SLOT: watching
    uint32_t race_id;              // the race it was sent track information for; 0: none
    bool is_joined;                // type 8 sent for race_id
    bool is_ready;                 // type 9 or a state arrived
    double last_heard;             // s
    bool has_state;
    int32_t state_tick;            // the client's tick of its newest state
    PackedRiderState state;
    int32_t echo_tick;             // to be echoed once; 0: none
    int ping;                      // ticks
    int32_t relayed[NET_NO_SLOT];  // the newest tick of each rider's states sent to this client
    MessageChannel channel;
    int passages;                  // its own passage count in this race
    bool wants_restart;
    // Upload.
    FILE* upload;                  // owned; null: none
    std::string upload_temp;
    long upload_bytes;
};

struct ServerCounters {
    unsigned malformed, unknown_client, wrong_race, refused;
};

struct RaceServer {
    ServerOptions options;
    UdpSocket socket;
    FILE* log;                     // standard output
    double (*clock)(void* self);   // seconds
    void* clock_self;
    uint8_t track_digest[NET_DIGEST_BYTES];
    uint8_t fixed_digest[NET_DIGEST_BYTES];
    TimingGates gates;
    int finish_steps;              // passages that finish the race
    ServerPhase phase;
    uint32_t race_id;
    double phase_start;            // s: when the phase began (lobby: the first rider's arrival, or -1)
    double race_start;             // s: tick 0 of the race
    uint32_t tick;                 // server tick of the running race
    uint32_t last_relay_tick;
    int races_done;
    int rider_count;               // rider slots given in this race
    int slot_client[NET_NO_SLOT];  // rider slot -> client index, -1 none
    ServerClient client[SERVER_MAX_CLIENTS];
    ServerCounters counters, logged_counters;
    double next_counter_log;
    bool is_done;                  // --races reached
};

// Opens the socket, computes the digests and reads the gates; false (after
// a line on the log) when the server cannot run.
[[nodiscard]] bool server_start(RaceServer* s, const ServerOptions& options, FILE* log);
void server_stop(RaceServer* s);
// Handles every waiting datagram and runs the clock; call often (every few ms).
void server_step(RaceServer* s);
// One datagram, as if received from `from` (exposed for tests and fuzzing).
void server_handle(RaceServer* s, const uint8_t* bytes, int size, const NetAddress& from);
void server_log_counters(RaceServer* s);

// The upload name rule: letters, digits, "_" and "." only, not "." or "..",
// 1..255 characters.
bool server_upload_name_ok(const std::string& name);
// Moves `temp` to `name` inside `folder` without replacing a file (".1",
// ".2"... appended instead); returns the name used, empty on failure.
std::string server_place_upload(const std::string& folder, const std::string& temp, const std::string& name);
