// `RaceClient`: the game's side of an online race. It talks to one race
// server over UDP: announces itself, learns the server's track and race
// length, has the race set up from the server's list of riders, then trades
// rider states every fourth tick, and carries chat, commands, lap passages
// and uploads on its `MessageChannel`, until it disconnects or the server
// restarts the race. Ticked once per simulation tick on the main thread;
// the race, the messages and the demo are reached through `race_client_ops`,
// which the program sets. Times: seconds of the ops' clock, ticks of 1/128 s.
#pragma once
#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "net/message_channel.h"
#include "net/rider_description.h"
#include "net/socket.h"
#include "net/wire.h"

struct DataStream;

// Connection states, numbered as the datagram each one sends.
enum RaceClientState {
    CLIENT_CONTACTING = 0,
    CLIENT_SENDING_INFO = 3,
    CLIENT_TRACK_ACKNOWLEDGED = 5,
    CLIENT_RIDERS_ACKNOWLEDGED = 7,
    CLIENT_LOADED = 9,
    CLIENT_RACING = 11,
    CLIENT_RESTARTING = 14,
    CLIENT_DISCONNECTING = 15,
};

// Per-slot network status.
enum { NET_STATUS_NONE = 0, NET_STATUS_OWN = 1, NET_STATUS_DESCRIBED = 5 };

// What the server's join asks of the race.
struct race_client_setup {
    const char* track;               // folder name, found in the track list
    int race_ticks, laps, gate_drop_tick;
    int local_rider_slot;            // NET_NO_SLOT: watching only
    const int* status;               // RIDER count NET_NO_SLOT: NET_STATUS_* per slot
    const RiderDescription* description;  // per slot
};

// The race and the rest of the program as the client sees them. Any entry
// may be null (nothing happens; null clock reads 0).
struct race_client_ops {
    double (*clock)(void* self);                           // seconds
    void (*show_message)(void* self, const char* text);
    bool (*has_track)(void* self, const char* folder);     // in the track list
    // Resets the race with the server's list (the track reloaded, terrain
    // locked); fills the local track's digest. False: no race could start.
    bool (*setup_race)(void* self, const race_client_setup* setup, uint8_t digest[NET_DIGEST_BYTES]);
    int32_t (*current_tick)(void* self);
    void (*set_current_tick)(void* self, int32_t tick);
    bool (*own_state)(void* self, PackedRiderState* out);  // false: no own rider to pack
    bool (*rider_shown)(void* self, int slot);             // a status-1 rider is in the slot
    void (*add_state)(void* self, int slot, const PackedRiderState* s, int32_t tick);
    // The own rider's passage count and the tick of its last passage.
    int (*own_passages)(void* self, int32_t* last_tick);
    void (*passage)(void* self, int slot, int index, int32_t tick);  // a remote rider's gate passage
    void (*demo_record)(void* self, int type, const uint8_t* bytes, int size);
    void (*set_crash_delays)(void* self, const int delays[16]);
    void (*set_erosion)(void* self, int level);            // the server's "erode"
    void (*no_arcade)(void* self);                          // arcade physics off till disconnect
    void (*script_message)(void* self, const char* text);
    void (*terrain_block)(void* self, const uint8_t* bytes, int size);
    void* self;
};

// The received-datagram queue of the bad-network switches.
struct delayed_datagram {
    std::vector<uint8_t> bytes;
    NetAddress from;
    double arrival;  // s
};
enum { CLIENT_LAG_QUEUE = 1024 };

struct RaceClient {
    datagram_port_ops port;
    race_client_ops ops;
    bool is_open;                 // the socket is open (not idle)
    std::string pending_address;  // connect at the next tick; empty: none
    NetAddress server;
    std::string password;
    bool is_fixed_files_ok;       // check_fixed_files passed
    uint8_t fixed_digest[NET_DIGEST_BYTES];
    uint32_t client_slot, connection_key, client_nonce, race_id;
    int state;                    // RaceClientState
    double last_send;             // s
    uint32_t local_rider_slot, highest_description;
    uint32_t server_tick, estimated_server_tick;
    int32_t race_ticks, laps, gate_drop_tick;
    uint8_t track_digest[NET_DIGEST_BYTES];
    std::string track;
    int status[NET_NO_SLOT];
    RiderDescription description[NET_NO_SLOT];
    int32_t last_state_tick[NET_NO_SLOT];
    int ping[NET_NO_SLOT];        // ticks
    int own_ping;                 // ticks
    int32_t newest_entry_tick;    // the local tick of the newest applied state; 0 none
    float off_course_bias, off_course_scale;
    bool is_arcade_denied;
    bool report_form;             // message 30 was received
    RiderDescription own;         // this player's description
    std::string sent_description;  // the text last sent as the own description
    MessageChannel channel;
    // Upload.
    DataStream* upload;           // owned; null: none
    std::string upload_final;
    bool is_upload_ready;
    double next_chunk;
    // Redirect.
    std::string redirect_address;
    double redirect_at;           // s; negative: none
    bool is_redirect_due;         // connect there once the disconnect completes
    double next_greeting;
    int passages_sent;
    // Bad-network switches.
    double fake_lag;              // s, 0..1
    int fake_loss;                // %, 0..100
    std::vector<delayed_datagram> lag_queue;
    std::minstd_rand loss_random;
    // Counters of what was ignored.
    unsigned ignored_datagrams;
};

void race_client_init(RaceClient* c, const datagram_port_ops* port, const race_client_ops* ops);
// Closes everything (no datagram is sent).
void race_client_free(RaceClient* c);

// Keeps the address; the next tick opens the connection. A leading
// "rutwise:" is removed.
void race_client_connect(RaceClient* c, const std::string& address);
void race_client_disconnect(RaceClient* c);
void race_client_request_restart(RaceClient* c);
// One network tick (before the race tick).
void race_client_tick(RaceClient* c);
// True while the socket is open.
bool race_client_online(const RaceClient* c);
// Online but the race must not run yet (no server time so far).
bool race_client_holds_race(const RaceClient* c);

// The digest of the seven bike collision shapes through the data files;
// remembered for the connection attempts. True when it is one the program
// accepts.
bool check_fixed_files(RaceClient* c);

// Channel uses.
void race_client_send_message(RaceClient* c, int kind, const std::string& payload);
// A chat line (a newline is added); offline "Not connected to server".
void race_client_chat(RaceClient* c, const std::string& text);
// A track script's broadcast, "%d %.128s" with the race id; only while connected.
void race_client_script_broadcast(RaceClient* c, const std::string& text);
void race_client_start_upload(RaceClient* c, const std::string& name);
// The server command of a kind-24 message (exposed for tests).
void race_client_command(RaceClient* c, const std::string& text);

// "Ping - %dms (%dms offset)".
std::string race_client_ping_text(const RaceClient* c);
// The race's length message on entering the racing state.
std::string race_length_message(int race_ticks, int laps);
