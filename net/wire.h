// The race-server datagrams, both ways, as bytes: what the client sends and
// the server reads, what the server sends and the client reads, and the
// message-channel frames inside types 17 and 18. Pure byte packing shared by
// the game and the race server: no sockets, no clock, no messages.
// Multi-byte fields are little-endian; every datagram starts with its type
// byte; text fields run to the end of the datagram without a terminator.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "sim/packed_state.h"

enum {
    NET_DEFAULT_PORT = 19800,
    NET_PROTOCOL = 43,          // the contact datagram's protocol number
    NET_SERVER_VERSION = 6,     // the welcome's version the client accepts
    NET_MAX_DATAGRAM = 1023,    // bytes a datagram may hold; the receive buffer
    NET_NO_SLOT = 160,          // "no slot": watching, or none given yet
    NET_STATE_ENTRY_BYTES = 47, // u16 slot, u16 ping, i32 tick, packed state
    NET_STATES_HEADER = 17,     // bytes before the first states entry
    NET_STATES_PER_DATAGRAM = 21,  // entries that fit in 1023 bytes
    NET_MESSAGE_MAX = 480,      // a channel message in all
    NET_MESSAGE_PAYLOAD = 466,  // payload bytes a channel message holds
    NET_DESCRIPTION_MAX = 982,  // characters of a description text that fit
    NET_DIGEST_BYTES = 20,
};

// Datagram types.
enum NetType {
    NET_CONTACT = 0, NET_FULL = 1, NET_WELCOME = 2, NET_INFO = 3, NET_TRACK = 4, NET_TRACK_ACK = 5,
    NET_RIDER = 6, NET_RIDER_ACK = 7, NET_JOIN = 8, NET_READY = 9, NET_TIME = 10, NET_STATES = 11,
    NET_RESTART_REQUEST = 13, NET_RESTART = 14, NET_DISCONNECT = 15, NET_REFUSED = 16,
    NET_MESSAGE = 17, NET_ACK = 18, NET_REDIRECT = 25,
};

// Channel message kinds.
enum NetKind {
    KIND_DESCRIPTION = 3, KIND_TEXT = 19, KIND_ALIVE_QUERY = 20, KIND_PASSAGES = 21, KIND_COMMAND = 24,
    KIND_TERRAIN = 27, KIND_REPORT_FORM = 30, KIND_ALIVE_ANSWER = 31, KIND_SCRIPT = 32,
};

// ---- the client's datagrams -------------------------------------------------

// Every field any client datagram carries; `type` says which are set.
struct ClientDatagram {
    int type;
    uint32_t id, key;                 // every type but 0
    // 0 contact
    uint32_t password_flag, account_word, protocol, nonce, account_check;
    // 3 client info (nonce and account_word above too)
    uint32_t proof;
    uint8_t account_digest[NET_DIGEST_BYTES];
    std::string text;                 // 3: the description text
    // 5, 7, 9, 11, 14
    uint32_t race_id;
    uint32_t highest_index;           // 7
    uint32_t server_tick;             // 11
    int32_t tick;                     // 11
    PackedRiderState state;           // 11
    uint32_t restart_word;            // 13
    // 17 message, 18 acknowledgment
    uint32_t sequence;
    uint8_t kind;                     // 17
    std::string payload;              // 17
};

// The datagram's bytes (at most NET_MAX_DATAGRAM: longer texts are cut).
std::vector<uint8_t> net_encode_client(const ClientDatagram& d);
// Reads a client datagram. False for an unknown type or one too short for
// its fields; `out` is then unspecified.
[[nodiscard]] bool net_decode_client(const uint8_t* bytes, int size, ClientDatagram* out);

// ---- the server's datagrams -------------------------------------------------

struct NetStateEntry {
    uint16_t slot;
    uint16_t ping;   // ticks
    int32_t tick;
    PackedRiderState state;
};

struct ServerDatagram {
    int type;
    // 2 welcome
    uint32_t slot, key, version;
    // 4 track, 6 rider, 8 join, 10 time, 11 states, 14 restart
    uint32_t race_id;
    int32_t race_ticks, laps, gate_drop_tick;  // 4
    uint8_t digest[NET_DIGEST_BYTES];           // 4
    uint32_t rider_slot;                        // 6: the described slot; 8: the local rider slot
    std::string text;                           // 4 track folder, 6 and 8 description, 16 reason, 25 address
    uint32_t server_tick;                       // 10, 11
    int32_t echoed_tick;                        // 10, 11
    uint32_t entry_count;                       // 11: as the datagram says
    std::vector<NetStateEntry> entries;         // 11: the entries that fit
    bool is_truncated;                          // 11: "State packet too small"
    uint32_t nonce;                             // 25
    uint32_t sequence;                          // 17, 18
    uint8_t kind;                               // 17
    std::string payload;                        // 17
};

std::vector<uint8_t> net_encode_server(const ServerDatagram& d);
// False for a type above 25, a type not in the table, or a datagram too short
// for its fixed fields. A states datagram that ends inside its entries is
// read up to the last whole entry and marked truncated.
[[nodiscard]] bool net_decode_server(const uint8_t* bytes, int size, ServerDatagram* out);

// ---- helpers ----------------------------------------------------------------

void net_put_u32(std::vector<uint8_t>* b, uint32_t v);
uint32_t net_get_u32(const uint8_t* p);
// The password proof for `key`: the first four bytes of RIPEMD-160(password,
// key little-endian), which the datagram carries in reverse order; 0 for no
// password.
uint32_t net_password_proof(const std::string& password, uint32_t key);
