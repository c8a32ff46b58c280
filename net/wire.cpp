/*
 * Encodes and decodes the race-server datagrams as little-endian bytes with the type byte first.
 * Each encoder appends its type's fields in wire order and cuts trailing text at the datagram
 * limit. Each decoder checks the size against its type's minimum, clears the output record, and
 * then reads fields at fixed offsets. The password proof hashes the password, then the key, with
 * nettle's RIPEMD-160.
 */
#include "net/wire.h"

#include <nettle/ripemd160.h>
#include <string.h>

void net_put_u32(std::vector<uint8_t>* b, uint32_t v) {
    // Least significant byte first: 0x11223344 appends 44 33 22 11.
    for (int i = 0; i < 4; i++) b->push_back((uint8_t)(v >> (8 * i)));
}

uint32_t net_get_u32(const uint8_t* p) {
    // Reads four bytes at p with no bounds check, so callers must have checked the size first.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void put_u16(std::vector<uint8_t>* b, uint16_t v) {
    b->push_back((uint8_t)v);
    b->push_back((uint8_t)(v >> 8));
}

static void put_bytes(std::vector<uint8_t>* b, const void* p, size_t n) {
    const uint8_t* q = (const uint8_t*)p;
    b->insert(b->end(), q, q + n);
}

// Appends a trailing text, cut so that the datagram stays within its limit.
static void put_text(std::vector<uint8_t>* b, const std::string& text, size_t limit = NET_MAX_DATAGRAM) {
    // room is 0 once the datagram already reaches limit, so nothing is appended then. For example,
    // with 1000 bytes written and a limit of 1023, a 50-character text keeps its first 23
    // characters.
    const size_t room = b->size() < limit ? limit - b->size() : 0;
    put_bytes(b, text.data(), text.size() < room ? text.size() : room);
}

static std::string text_at(const uint8_t* bytes, int size, int offset) {
    // Takes every byte from offset to size; an offset at or past size gives an empty text.
    return offset < size ? std::string((const char*)bytes + offset, (size_t)(size - offset)) : std::string();
}

uint32_t net_password_proof(const std::string& password, uint32_t key) {
    // An empty password gives proof 0 without hashing.
    if (password.empty()) return 0;
    ripemd160_ctx ctx;
    ripemd160_init(&ctx);
    ripemd160_update(&ctx, password.size(), (const uint8_t*)password.data());
    // The key is hashed after the password, as four little-endian bytes.
    const uint8_t k[4] = {(uint8_t)key, (uint8_t)(key >> 8), (uint8_t)(key >> 16), (uint8_t)(key >> 24)};
    ripemd160_update(&ctx, 4, k);
    uint8_t digest[RIPEMD160_DIGEST_SIZE];
    ripemd160_digest(&ctx, sizeof digest, digest);
    // Written little-endian, this puts digest bytes 3, 2, 1, 0 on the wire.
    return (uint32_t)digest[0] << 24 | (uint32_t)digest[1] << 16 | (uint32_t)digest[2] << 8 | digest[3];
}

// ---- client datagrams -------------------------------------------------------

std::vector<uint8_t> net_encode_client(const ClientDatagram& d) {
    std::vector<uint8_t> b;
    b.push_back((uint8_t)d.type);
    switch (d.type) {
    case NET_CONTACT:
        // Contact carries no id or key: five words after the type byte make 21 bytes, the minimum
        // client_size requires.
        for (uint32_t v : {d.password_flag, d.account_word, d.protocol, d.nonce, d.account_check}) net_put_u32(&b, v);
        return b;
    case NET_INFO:
        for (uint32_t v : {d.id, d.key, d.proof, d.account_word, d.nonce}) net_put_u32(&b, v);
        // Here 1 + 5 × 4 + 20 digest bytes = 41, the info minimum; the description text follows to
        // the end.
        put_bytes(&b, d.account_digest, NET_DIGEST_BYTES);
        put_text(&b, d.text);
        return b;
    case NET_TRACK_ACK:
    case NET_READY:
    case NET_RESTART:
        for (uint32_t v : {d.id, d.key, d.race_id}) net_put_u32(&b, v);
        return b;
    case NET_RIDER_ACK:
        for (uint32_t v : {d.id, d.key, d.race_id, d.highest_index}) net_put_u32(&b, v);
        return b;
    case NET_STATES:
        // The decoder's minimum of 60 counts these 21 bytes plus the packed state.
        for (uint32_t v : {d.id, d.key, d.race_id, d.server_tick, (uint32_t)d.tick}) net_put_u32(&b, v);
        put_bytes(&b, d.state.bytes, PACKED_STATE_SIZE);
        return b;
    case NET_RESTART_REQUEST:
        for (uint32_t v : {d.id, d.key, d.restart_word}) net_put_u32(&b, v);
        return b;
    case NET_DISCONNECT:
        for (uint32_t v : {d.id, d.key}) net_put_u32(&b, v);
        return b;
    case NET_MESSAGE:
        for (uint32_t v : {d.id, d.key, d.sequence}) net_put_u32(&b, v);
        b.push_back(d.kind);
        // The text is cut so the whole datagram, type byte included, stays within 480 bytes; the
        // 14 header bytes leave 466 for payload.
        put_text(&b, d.payload, NET_MESSAGE_MAX);
        return b;
    case NET_ACK:
        for (uint32_t v : {d.id, d.key, d.sequence}) net_put_u32(&b, v);
        return b;
    // An unknown type encodes as the type byte alone.
    default:
        return b;
    }
}

// The smallest size of each client datagram type; 0: not a client type.
static int client_size(int type) {
    // Each count is the type byte plus the fixed fields its encoder writes; for example, 13 = 1 +
    // three words (id, key, race_id or sequence).
    switch (type) {
    case NET_CONTACT: return 21;
    case NET_INFO: return 41;
    case NET_TRACK_ACK: case NET_READY: case NET_RESTART: case NET_RESTART_REQUEST: case NET_ACK: return 13;
    case NET_RIDER_ACK: return 17;
    case NET_STATES: return 60;
    case NET_DISCONNECT: return 9;
    case NET_MESSAGE: return 14;
    default: return 0;
    }
}

bool net_decode_client(const uint8_t* bytes, int size, ClientDatagram* out) {
    if (size < 1) return false;
    const int type = bytes[0], need = client_size(type);
    if (need == 0 || size < need) return false;
    ClientDatagram& d = *out;
    // Clearing first leaves every field the type does not carry at zero or empty.
    d = ClientDatagram{};
    d.type = type;
    auto u32 = [&](int offset) { return net_get_u32(bytes + offset); };
    // Contact is read separately because its offsets 1 and 5 hold other words than id and key.
    if (type == NET_CONTACT) {
        d.password_flag = u32(1);
        d.account_word = u32(5);
        d.protocol = u32(9);
        d.nonce = u32(13);
        d.account_check = u32(17);
        return true;
    }
    d.id = u32(1);
    d.key = u32(5);
    switch (type) {
    case NET_INFO:
        d.proof = u32(9);
        d.account_word = u32(13);
        d.nonce = u32(17);
        memcpy(d.account_digest, bytes + 21, NET_DIGEST_BYTES);
        d.text = text_at(bytes, size, 41);
        break;
    case NET_TRACK_ACK: case NET_READY: case NET_RESTART: d.race_id = u32(9); break;
    case NET_RIDER_ACK: d.race_id = u32(9); d.highest_index = u32(13); break;
    case NET_STATES:
        d.race_id = u32(9);
        d.server_tick = u32(13);
        d.tick = (int32_t)u32(17);
        memcpy(d.state.bytes, bytes + 21, PACKED_STATE_SIZE);
        break;
    case NET_RESTART_REQUEST: d.restart_word = u32(9); break;
    case NET_MESSAGE:
        d.sequence = u32(9);
        d.kind = bytes[13];
        // Reading stops at NET_MESSAGE_MAX even in a longer datagram: a 600-byte message yields
        // 480 − 14 = 466 payload bytes.
        d.payload = text_at(bytes, size < NET_MESSAGE_MAX ? size : NET_MESSAGE_MAX, 14);
        break;
    case NET_ACK: d.sequence = u32(9); break;
    default: break;
    }
    return true;
}

// ---- server datagrams -------------------------------------------------------

std::vector<uint8_t> net_encode_server(const ServerDatagram& d) {
    std::vector<uint8_t> b;
    b.push_back((uint8_t)d.type);
    switch (d.type) {
    case NET_WELCOME:
        for (uint32_t v : {d.slot, d.key, d.version}) net_put_u32(&b, v);
        break;
    case NET_TRACK:
        for (uint32_t v : {d.race_id, (uint32_t)d.race_ticks, (uint32_t)d.laps, (uint32_t)d.gate_drop_tick})
            net_put_u32(&b, v);
        put_bytes(&b, d.digest, NET_DIGEST_BYTES);  // bytes 0-15 at 17, 16-19 at 33
        put_text(&b, d.text);
        break;
    case NET_RIDER:
    case NET_JOIN:
        net_put_u32(&b, d.race_id);
        net_put_u32(&b, d.rider_slot);
        put_text(&b, d.text);
        break;
    case NET_TIME:
    case NET_STATES:
        net_put_u32(&b, d.race_id);
        net_put_u32(&b, d.server_tick);
        net_put_u32(&b, (uint32_t)d.echoed_tick);
        // A time datagram is the shared 13-byte prefix alone, while states go on with the count
        // and entries.
        if (d.type == NET_TIME) break;
        // The count is the vector's full size; entries that do not fit are left out below, and the
        // decoder then marks the datagram truncated.
        net_put_u32(&b, (uint32_t)d.entries.size());
        for (const NetStateEntry& e : d.entries) {
            // The header is 17 bytes, and 17 + 21 × 47 = 1004. A 22nd entry would reach 1051, over
            // 1023, so at most 21 entries are written.
            if (b.size() + NET_STATE_ENTRY_BYTES > NET_MAX_DATAGRAM) break;
            put_u16(&b, e.slot);
            put_u16(&b, e.ping);
            net_put_u32(&b, (uint32_t)e.tick);
            put_bytes(&b, e.state.bytes, PACKED_STATE_SIZE);
        }
        break;
    case NET_RESTART: net_put_u32(&b, d.race_id); break;
    case NET_REFUSED: put_text(&b, d.text); break;
    case NET_MESSAGE:
        net_put_u32(&b, d.sequence);
        b.push_back(d.kind);
        put_text(&b, d.payload, NET_MESSAGE_MAX);
        break;
    case NET_ACK: net_put_u32(&b, d.sequence); break;
    case NET_REDIRECT:
        net_put_u32(&b, d.nonce);
        put_text(&b, d.text);
        break;
    default: break;  // 1 full, 15 disconnected: the type alone
    }
    return b;
}

static int server_size(int type) {
    switch (type) {
    case NET_FULL: case NET_DISCONNECT: case NET_REFUSED: return 1;
    case NET_WELCOME: return 13;
    case NET_TRACK: return 37;
    case NET_RIDER: case NET_JOIN: return 9;
    case NET_TIME: return 13;
    case NET_STATES: return NET_STATES_HEADER;
    case NET_RESTART: return 5;
    case NET_MESSAGE: return 6;
    case NET_ACK: return 5;
    case NET_REDIRECT: return 5;
    default: return 0;
    }
}

bool net_decode_server(const uint8_t* bytes, int size, ServerDatagram* out) {
    if (size < 1) return false;
    // Types above 25 are refused before the table is consulted.
    const int type = bytes[0], need = type > 25 ? 0 : server_size(type);
    if (need == 0 || size < need) return false;
    ServerDatagram& d = *out;
    d = ServerDatagram{};
    d.type = type;
    auto u32 = [&](int offset) { return net_get_u32(bytes + offset); };
    switch (type) {
    case NET_WELCOME: d.slot = u32(1); d.key = u32(5); d.version = u32(9); break;
    case NET_TRACK:
        d.race_id = u32(1);
        d.race_ticks = (int32_t)u32(5);
        d.laps = (int32_t)u32(9);
        d.gate_drop_tick = (int32_t)u32(13);
        // The digest is read in two pieces, 16 bytes at 17 and 4 at 33, which together cover the
        // encoder's single 20-byte write; the 37-byte minimum includes both.
        memcpy(d.digest, bytes + 17, 16);
        memcpy(d.digest + 16, bytes + 33, 4);
        d.text = text_at(bytes, size, 37);
        break;
    case NET_RIDER:
    case NET_JOIN:
        d.race_id = u32(1);
        d.rider_slot = u32(5);
        d.text = text_at(bytes, size, 9);
        break;
    case NET_TIME:
    case NET_STATES:
        d.race_id = u32(1);
        d.server_tick = u32(5);
        d.echoed_tick = (int32_t)u32(9);
        if (type == NET_TIME) break;
        if (size < NET_STATES_HEADER) break;
        d.entry_count = u32(13);
        // A nonzero count without even one whole entry marks the datagram truncated and leaves
        // entries empty.
        if (d.entry_count != 0 && size < NET_STATES_HEADER + NET_STATE_ENTRY_BYTES) {
            d.is_truncated = true;
            break;
        }
        // entry_count comes from the sender, but the loop stops at the first entry that would run
        // past size, so at most (size − 17) / 47 entries are read.
        for (uint32_t i = 0; i < d.entry_count; i++) {
            const int at = NET_STATES_HEADER + (int)i * NET_STATE_ENTRY_BYTES;
            if (at + NET_STATE_ENTRY_BYTES > size) {
                d.is_truncated = true;
                break;
            }
            NetStateEntry e;
            // Within an entry, slot and ping are 16-bit little-endian, the tick sits at +4 and the
            // packed state at +8.
            e.slot = (uint16_t)(bytes[at] | bytes[at + 1] << 8);
            e.ping = (uint16_t)(bytes[at + 2] | bytes[at + 3] << 8);
            e.tick = (int32_t)u32(at + 4);
            memcpy(e.state.bytes, bytes + at + 8, PACKED_STATE_SIZE);
            d.entries.push_back(e);
        }
        break;
    case NET_RESTART: d.race_id = u32(1); break;
    case NET_REFUSED: d.text = text_at(bytes, size, 1); break;
    case NET_MESSAGE:
        d.sequence = u32(1);
        d.kind = bytes[5];
        // As on the client side, at most 466 payload bytes are read after the 6-byte header
        // here... rather, the payload is read only up to byte 480, so with the 6 header bytes at
        // most 474 payload bytes are kept.
        d.payload = text_at(bytes, size < NET_MESSAGE_MAX ? size : NET_MESSAGE_MAX, 6);
        break;
    case NET_ACK: d.sequence = u32(1); break;
    case NET_REDIRECT:
        d.nonce = u32(1);
        // The redirect address keeps at most 127 characters.
        d.text = text_at(bytes, size, 5).substr(0, 127);
        break;
    default: break;
    }
    return true;
}
