/*
 * Runs the client side of an online race over a datagram port the caller supplies.
 * race_client_tick opens a pending address, drains received datagrams through handle, runs the
 * message channel, then does either the racing duties or the periodic datagram of the current
 * state. The state moves from contacting to sending info, track and rider acknowledgment, loaded
 * and racing, with restarting and disconnecting as side paths; each step follows a server
 * datagram, and send_periodic answers about once a second. Channel messages carry text, passages,
 * commands, terrain blocks and script messages, and some are copied to the demo through
 * ops.demo_record. Each ops callback is checked for null before use.
 */
#include "net/race_client.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "base/data_file.h"
#include "net/fixed_files.h"

// 128 ticks per second, so one tick is 7.8125 ms.
constexpr double TICKS_TO_MS = 1000.0 / 128.0;

// ---- small helpers -----------------------------------------------------------

static double now(const RaceClient* c) { return c->ops.clock ? c->ops.clock(c->ops.self) : 0; }

static void show(RaceClient* c, const std::string& text) {
    if (c->ops.show_message) c->ops.show_message(c->ops.self, text.c_str());
}

static int32_t current_tick(const RaceClient* c) { return c->ops.current_tick ? c->ops.current_tick(c->ops.self) : 0; }

// A send error is only shown; messages are covered by the channel's resends, and periodic
// datagrams by the next send.
static void send_bytes(RaceClient* c, const std::vector<uint8_t>& b) {
    if (!c->is_open) return;
    const int error = c->port.send(c->port.self, c->server, b.data(), (int)b.size());
    if (error != 0) show(c, "sendto error (" + net_error_name(error).substr(0, 100) + ")");
}

// Every datagram after contact carries the slot, key and race id the server gave, so the server
// can match it.
static ClientDatagram with_id(const RaceClient* c, int type) {
    ClientDatagram d{};
    d.type = type;
    d.id = c->client_slot;
    d.key = c->connection_key;
    d.race_id = c->race_id;
    return d;
}

// The result is kept in is_fixed_files_ok, which open_pending checks. It is false after init, so
// every connect is refused until this has been called.
bool check_fixed_files(RaceClient* c) {
    fixed_files_digest(c->fixed_digest);
    c->is_fixed_files_ok = fixed_files_accepted(fixed_files_digest_text(c->fixed_digest));
    return c->is_fixed_files_ok;
}

// For example, 23040 ticks and 2 laps gives 23040 / 128 / 60 = 3, so "3 minutes + 2 laps". Fewer
// than 1 tick gives only the laps.
std::string race_length_message(int race_ticks, int laps) {
    char text[64];
    if (race_ticks < 1) snprintf(text, sizeof text, "%d laps", laps);
    else {
        const int minutes = (int)lround(race_ticks / 128.0 / 60.0);
        if (laps > 0) snprintf(text, sizeof text, "%d minutes + %d laps", minutes, laps);
        else snprintf(text, sizeof text, "%d minutes", minutes);
    }
    return text;
}

// Both the ping and the offset are in ticks converted to ms. For example, an own_ping of 10 ticks
// shows as 78 ms.
std::string race_client_ping_text(const RaceClient* c) {
    char text[80];
    const long long offset = (long long)c->estimated_server_tick - current_tick(c);
    snprintf(text, sizeof text, "Ping - %dms (%dms offset)", (int)lround(c->own_ping * TICKS_TO_MS),
             (int)llround((double)offset * TICKS_TO_MS));
    return text;
}

// ---- lifecycle -----------------------------------------------------------------

static void reset_slots(RaceClient* c) {
    // Indices below NET_NO_SLOT are real slots, and NET_NO_SLOT itself means none. That is why
    // highest_description = NET_NO_SLOT means no rider has been described yet.
    for (int i = 0; i < NET_NO_SLOT; i++) {
        c->status[i] = NET_STATUS_NONE;
        c->description[i] = RiderDescription{};
        c->last_state_tick[i] = -1;
        c->ping[i] = 0;
    }
    c->highest_description = NET_NO_SLOT;
}

static void stop_upload(RaceClient* c) {
    if (c->upload) close_data_file(c->upload);
    c->upload = nullptr;
    c->upload_final.clear();
    c->is_upload_ready = false;
}

// Close and reset: every connection variable back to its reset value.
static void close_and_reset(RaceClient* c) {
    if (c->is_open) c->port.close(c->port.self);
    c->is_open = false;
    c->pending_address.clear();
    c->client_slot = NET_NO_SLOT;
    c->connection_key = 0;
    c->race_id = 0;
    c->state = CLIENT_CONTACTING;
    c->last_send = 0;
    c->local_rider_slot = NET_NO_SLOT;
    c->server_tick = c->estimated_server_tick = 0;
    c->race_ticks = c->laps = c->gate_drop_tick = 0;
    c->own_ping = 0;
    c->newest_entry_tick = 0;
    c->off_course_bias = 10;
    c->off_course_scale = 1.5f;
    c->is_arcade_denied = false;
    c->passages_sent = 0;
    c->next_greeting = 0;
    c->sent_description.clear();
    channel_reset(&c->channel);
    c->lag_queue.clear();
    reset_slots(c);
    if (c->is_redirect_due) c->pending_address = c->redirect_address;
    c->is_redirect_due = false;
    c->redirect_at = -1;
}

// close_and_reset runs with is_open false from the value-initialised struct, so port.close is not
// called. The fixed seed repeats the same fake-loss pattern on every run.
void race_client_init(RaceClient* c, const datagram_port_ops* port, const race_client_ops* ops) {
    *c = RaceClient{};
    c->port = *port;
    c->ops = ops ? *ops : race_client_ops{};
    c->upload = nullptr;
    c->redirect_at = -1;
    c->loss_random.seed(12345);
    close_and_reset(c);
}

void race_client_free(RaceClient* c) {
    stop_upload(c);
    close_and_reset(c);
    // Cleared again because close_and_reset may have just set it from a due redirect.
    c->pending_address.clear();
}

bool race_client_online(const RaceClient* c) { return c->is_open; }

// The connection is open, but no server tick has been seen yet.
bool race_client_holds_race(const RaceClient* c) { return c->is_open && c->estimated_server_tick == 0; }

// Only the address is stored; the next tick opens it. A leading "rutwise:" is removed.
void race_client_connect(RaceClient* c, const std::string& address) {
    const std::string prefix = "rutwise:";
    c->pending_address = address.compare(0, prefix.size(), prefix) == 0 ? address.substr(prefix.size()) : address;
}

void race_client_disconnect(RaceClient* c) {
    if (!c->is_open) return;
    // While contacting the client holds no slot, so it closes at once. Otherwise last_send = 0
    // makes send_periodic send the disconnect now and then every second, until the server answers
    // with NET_DISCONNECT.
    if (c->state == CLIENT_CONTACTING) {
        show(c, "Disconnected\n");
        close_and_reset(c);
        return;
    }
    c->state = CLIENT_DISCONNECTING;
    c->last_send = 0;
}

void race_client_request_restart(RaceClient* c) {
    if (!c->is_open || c->state != CLIENT_RACING) return;
    ClientDatagram d = with_id(c, NET_RESTART_REQUEST);
    d.restart_word = 1;
    send_bytes(c, net_encode_client(d));
    show(c, "Requesting restart\n");
}

// ---- opening ---------------------------------------------------------------------

static void send_contact(RaceClient* c) {
    // A contact carries no slot or key yet. Its nonce is what a redirect must echo.
    ClientDatagram d{};
    d.type = NET_CONTACT;
    d.password_flag = c->password.empty() ? 0 : 1;
    d.protocol = NET_PROTOCOL;
    d.nonce = c->client_nonce;
    send_bytes(c, net_encode_client(d));
}

static void open_pending(RaceClient* c) {
    // Cleared before trying, so a failed open is not retried every tick.
    const std::string address = c->pending_address;
    c->pending_address.clear();
    if (!c->is_fixed_files_ok) {
        show(c, "Fixed file mismatch\n");
        return;
    }
    std::string host;
    int port;
    uint32_t ip;
    if (!net_split_address(address, NET_DEFAULT_PORT, &host, &port) || !c->port.resolve(c->port.self, host, &ip)) {
        show(c, "Can't resolve address\n");
        return;
    }
    if (!c->port.open(c->port.self)) {
        show(c, "Can't create socket\n");
        return;
    }
    c->is_open = true;
    c->server = {ip, (uint16_t)port};
    c->state = CLIENT_CONTACTING;
    // Wall-clock seconds; NET_REDIRECT is accepted only with this value.
    c->client_nonce = (uint32_t)time(nullptr);
    c->last_send = now(c);
    show(c, "Contacting server\n");
    send_contact(c);
}

// ---- received datagrams -------------------------------------------------------

static void ignore(RaceClient* c) { c->ignored_datagrams++; }

static void clock_update(RaceClient* c, const ServerDatagram& d) {
    // The first timed datagram sets the local tick counter to the server's.
    if (c->server_tick == 0 && c->ops.set_current_tick) c->ops.set_current_tick(c->ops.self, (int32_t)d.server_tick);
    // The server tick only moves forward, so a late datagram cannot move it back.
    if (d.server_tick > c->server_tick) {
        c->server_tick = d.server_tick;
        c->estimated_server_tick = d.server_tick;
    }
    // The local tick minus the tick the server echoes gives a round trip in ticks.
    if (d.echoed_tick != 0) c->own_ping = (int)((int64_t)current_tick(c) - d.echoed_tick);
    // The first timed datagram after loading starts the race, shows its length, and schedules the
    // first alive greeting 10 s later.
    if (c->state == CLIENT_LOADED) {
        show(c, race_length_message(c->race_ticks, c->laps));
        c->state = CLIENT_RACING;
        c->next_greeting = now(c) + 10;
    }
}

static void apply_entries(RaceClient* c, const ServerDatagram& d) {
    for (const NetStateEntry& e : d.entries) {
        if (e.slot >= NET_NO_SLOT) continue;
        if (!c->ops.rider_shown || !c->ops.rider_shown(c->ops.self, e.slot)) continue;
        // Per slot, an entry at or before the last accepted tick is dropped, so reordered
        // datagrams never rewind a rider.
        if (e.tick <= c->last_state_tick[e.slot]) continue;
        c->last_state_tick[e.slot] = e.tick;
        c->ping[e.slot] = e.ping;
        if (c->ops.add_state) c->ops.add_state(c->ops.self, e.slot, &e.state, e.tick);
        if (e.tick > c->newest_entry_tick) c->newest_entry_tick = e.tick;
    }
    if (d.is_truncated) show(c, "State packet too small");
}

// The own description comes from the server's text and falls back to the local one. A rider slot
// of NET_NO_SLOT or above leaves the client watching with no local rider.
static void join(RaceClient* c, const ServerDatagram& d) {
    if (c->client_slot < NET_NO_SLOT) {
        RiderDescription own;
        if (!rider_description_parse(d.text, &own)) own = c->own;
        c->local_rider_slot = d.rider_slot < NET_NO_SLOT ? d.rider_slot : (uint32_t)NET_NO_SLOT;
        if (c->local_rider_slot < NET_NO_SLOT) {
            c->description[c->local_rider_slot] = own;
            c->status[c->local_rider_slot] = NET_STATUS_OWN;
        }
    }
    race_client_setup setup{c->track.c_str(), c->race_ticks, c->laps, c->gate_drop_tick, (int)c->local_rider_slot,
                            c->status, c->description};
    uint8_t local[NET_DIGEST_BYTES] = {};
    const bool is_set_up = c->ops.setup_race && c->ops.setup_race(c->ops.self, &setup, local);
    c->state = CLIENT_LOADED;
    c->last_send = 0;
    c->passages_sent = 0;
    if (c->ops.own_passages) {
        int32_t tick;
        c->passages_sent = c->ops.own_passages(c->ops.self, &tick);
    }
    // The digests are compared only when setup_race succeeded; a mismatch turns into a disconnect.
    if (is_set_up && memcmp(local, c->track_digest, NET_DIGEST_BYTES) != 0) {
        char text[256];
        snprintf(text, sizeof text, "Client track modified - does not match server's track (%.100s)\n", c->track.c_str());
        show(c, text);
        c->state = CLIENT_DISCONNECTING;
    }
}

static void handle_message(RaceClient* c, const ChannelMessage& m);

static void handle(RaceClient* c, const uint8_t* bytes, int size, const NetAddress& from) {
    // A datagram from another address, or one that fails to decode, is counted in
    // ignored_datagrams.
    if (!net_address_equal(from, c->server)) return ignore(c);
    ServerDatagram d;
    if (!net_decode_server(bytes, size, &d)) return ignore(c);
    const bool has_slot = c->client_slot < NET_NO_SLOT;
    const bool describing = c->state == CLIENT_TRACK_ACKNOWLEDGED || c->state == CLIENT_RIDERS_ACKNOWLEDGED;
    const bool timed = c->state == CLIENT_LOADED || c->state == CLIENT_RACING;
    switch (d.type) {
    case NET_FULL: show(c, "Server is full\n"); return;
    case NET_WELCOME:
        if (c->state != CLIENT_CONTACTING) return ignore(c);
        c->client_slot = d.slot;
        c->connection_key = d.key;
        c->last_send = 0;
        if (d.version == NET_SERVER_VERSION) c->state = CLIENT_SENDING_INFO;
        else {
            show(c, "Server version does not match client version\n");
            c->state = CLIENT_DISCONNECTING;
        }
        return;
    case NET_TRACK: {
        if (!has_slot || (c->state != CLIENT_SENDING_INFO && c->state != CLIENT_RESTARTING)) return ignore(c);
        // Once a race id is set, a track for another race is ignored; a race id of 0 accepts any.
        if (c->race_id != 0 && d.race_id != c->race_id) return ignore(c);
        c->race_id = d.race_id;
        c->race_ticks = d.race_ticks;
        c->laps = d.laps;
        c->gate_drop_tick = d.gate_drop_tick;
        memcpy(c->track_digest, d.digest, NET_DIGEST_BYTES);
        // The name ends at the first NUL byte, if there is one.
        c->track = d.text.substr(0, strnlen(d.text.c_str(), d.text.size()));
        c->last_send = 0;
        if (c->ops.has_track && c->ops.has_track(c->ops.self, c->track.c_str())) {
            c->state = CLIENT_TRACK_ACKNOWLEDGED;
            // Clearing the slots drops the descriptions left from the previous race before the new
            // riders arrive.
            reset_slots(c);
        } else {
            char text[200];
            snprintf(text, sizeof text, "Can't find track '%.150s'\n", c->track.c_str());
            show(c, text);
            c->state = CLIENT_DISCONNECTING;
        }
        return;
    }
    case NET_RIDER:
        if (!has_slot || !describing || d.race_id != c->race_id || d.rider_slot >= NET_NO_SLOT) return ignore(c);
        // Riders must come in rising slot order. A repeat or an older one is ignored, and the
        // acknowledgment reports the highest one received.
        if (c->highest_description != NET_NO_SLOT && d.rider_slot <= c->highest_description) return ignore(c);
        if (!rider_description_parse(d.text, &c->description[d.rider_slot])) c->description[d.rider_slot] = {};
        c->status[d.rider_slot] = NET_STATUS_DESCRIBED;
        c->highest_description = d.rider_slot;
        c->state = CLIENT_RIDERS_ACKNOWLEDGED;
        c->last_send = 0;
        return;
    case NET_JOIN:
        if (!has_slot || !describing || d.race_id != c->race_id) return ignore(c);
        return join(c, d);
    case NET_TIME:
    case NET_STATES:
        if (!has_slot || !timed || d.race_id != c->race_id) return ignore(c);
        clock_update(c, d);
        if (d.type == NET_STATES) apply_entries(c, d);
        return;
    case NET_RESTART:
        // A restart is taken only for a higher race id.
        if (!has_slot || !timed || d.race_id <= c->race_id) return ignore(c);
        c->race_id = d.race_id;
        c->state = CLIENT_RESTARTING;
        c->last_send = 0;
        return;
    case NET_DISCONNECT:
        show(c, "Disconnected\n");
        close_and_reset(c);
        return;
    case NET_REFUSED:
        show(c, d.text);
        c->state = CLIENT_DISCONNECTING;
        c->last_send = 0;
        return;
    case NET_MESSAGE: {
        // Every message is acknowledged, repeats included, so the sender's head can move on.
        ClientDatagram ack = with_id(c, NET_ACK);
        ack.sequence = d.sequence;
        send_bytes(c, net_encode_client(ack));
        std::vector<ChannelMessage> deliver;
        channel_received(&c->channel, d.sequence, d.kind, d.payload, &deliver);
        for (const ChannelMessage& m : deliver) {
            // Delivery stops once the connection has closed.
            if (!c->is_open) break;
            handle_message(c, m);
        }
        return;
    }
    case NET_ACK: channel_acknowledged(&c->channel, d.sequence); return;
    case NET_REDIRECT:
        // A redirect is taken only while contacting and with this client's nonce. The old port
        // closes and the new address opens at once.
        if (c->state != CLIENT_CONTACTING || d.nonce != c->client_nonce) return ignore(c);
        close_and_reset(c);
        c->pending_address = d.text;
        open_pending(c);
        return;
    default: return ignore(c);
    }
}

// ---- channel messages --------------------------------------------------------------

static void record(RaceClient* c, int type, const std::string& bytes) {
    if (c->ops.demo_record) c->ops.demo_record(c->ops.self, type, (const uint8_t*)bytes.data(), (int)bytes.size());
}

// The payload holds the race id, a count, and then 12-byte entries of slot, index and tick. The
// loop stops at the count or at the payload's end. For example, a 32-byte payload ends at 2
// entries, since 8 + 3 * 12 = 44 > 32. The own slot is skipped.
static void passages(RaceClient* c, const std::string& p) {
    if (p.size() < 8 || net_get_u32((const uint8_t*)p.data()) != c->race_id) return;
    const uint32_t n = net_get_u32((const uint8_t*)p.data() + 4);
    for (uint32_t i = 0; i < n && 8 + (size_t)(i + 1) * 12 <= p.size(); i++) {
        const uint8_t* e = (const uint8_t*)p.data() + 8 + i * 12;
        const uint32_t slot = net_get_u32(e), index = net_get_u32(e + 4);
        const int32_t tick = (int32_t)net_get_u32(e + 8);
        if (slot == c->client_slot || slot >= NET_NO_SLOT || index > 1000000) continue;
        if (!c->ops.rider_shown || !c->ops.rider_shown(c->ops.self, (int)slot)) continue;
        if (c->ops.passage) c->ops.passage(c->ops.self, (int)slot, (int)index, tick);
    }
}

static void handle_message(RaceClient* c, const ChannelMessage& m) {
    switch (m.kind) {
    case KIND_TEXT:
        show(c, m.payload);
        record(c, 2, m.payload);
        return;
    case KIND_ALIVE_QUERY: race_client_send_message(c, KIND_ALIVE_ANSWER, "Roger that!  Still alive!"); return;
    case KIND_PASSAGES: passages(c, m.payload); return;
    case KIND_COMMAND: race_client_command(c, m.payload); return;
    case KIND_TERRAIN:
        // The block after the 4-byte race id is applied only for this race, but the whole payload
        // is recorded either way.
        if (m.payload.size() >= 4 && net_get_u32((const uint8_t*)m.payload.data()) == c->race_id && c->ops.terrain_block)
            c->ops.terrain_block(c->ops.self, (const uint8_t*)m.payload.data() + 4, (int)m.payload.size() - 4);
        record(c, 5, m.payload);
        return;
    case KIND_REPORT_FORM: c->report_form = true; return;
    case KIND_SCRIPT: {
        const char* text = m.payload.c_str();
        char* end;
        const long id = strtol(text, &end, 10);
        // The payload must be "<race id> <text>". For example, with race 7, "7 hello" passes
        // "hello".
        if (end == text || *end != ' ' || id != (long)c->race_id) return;
        if (c->ops.script_message) c->ops.script_message(c->ops.self, end + 1);
        record(c, 6, end + 1);
        return;
    }
    default: return;
    }
}

// A command word followed by white space or the end of the text.
static bool word(const char* text, const char* w, const char** rest) {
    const size_t n = strlen(w);
    if (strncmp(text, w, n) != 0 || (text[n] && !isspace((unsigned char)text[n]))) return false;
    *rest = text + n;
    return true;
}

void race_client_command(RaceClient* c, const std::string& command) {
    const char* text = command.c_str();
    while (*text && isspace((unsigned char)*text)) text++;
    const char* rest;
    // "no_arcade" and "sendready" must match exactly, after leading white space is skipped.
    if (strcmp(text, "no_arcade") == 0) {
        c->is_arcade_denied = true;
        if (c->ops.no_arcade) c->ops.no_arcade(c->ops.self);
    } else if (word(text, "off_course_bias", &rest)) {
        float v;
        if (sscanf(rest, "%f", &v) == 1 && isfinite(v)) c->off_course_bias = v;
    } else if (word(text, "off_course_scale", &rest)) {
        float v;
        if (sscanf(rest, "%f", &v) == 1 && isfinite(v)) c->off_course_scale = v;
    } else if (word(text, "knockout", &rest)) {
        int delays[16];
        long last = 0;
        // Each of the 16 delays takes the next number, clamped to 0..460800; once the numbers run
        // out, the last value repeats, starting from 0. For example, "knockout 300" gives all 300,
        // and "knockout 100 -5" gives 100 followed by fifteen 0s.
        for (int i = 0; i < 16; i++) {
            char* end;
            const long v = strtol(rest, &end, 10);
            if (end != rest) {
                last = v < 0 ? 0 : v > 460800 ? 460800 : v;
                rest = end;
            }
            delays[i] = (int)last;
        }
        if (c->ops.set_crash_delays) c->ops.set_crash_delays(c->ops.self, delays);
    } else if (word(text, "erode", &rest)) {
        int id, level;
        if (sscanf(rest, "%d %d", &id, &level) != 2) show(c, "Malformed erode command received");
        else if ((uint32_t)id == c->race_id) {
            if (c->ops.set_erosion) c->ops.set_erosion(c->ops.self, level);
            // Only a non-zero level is recorded.
            if (level != 0) record(c, 3, "erode " + std::to_string(level));
        }
    } else if (strcmp(text, "sendready") == 0) {
        c->is_upload_ready = true;
    } else if (word(text, "senddenied", &rest)) {
        show(c, "Send file denied");
        stop_upload(c);
    } else if (word(text, "version", &rest)) {
        // The integrity report: the build's name.
        race_client_send_message(c, KIND_COMMAND, "version rutwise");
    } else if (word(text, "redirect", &rest)) {
        while (*rest && isspace((unsigned char)*rest)) rest++;
        // The address is cut to 127 characters and trimmed of trailing space. channel_duties makes
        // the switch 10 s later.
        std::string address = std::string(rest).substr(0, 127);
        while (!address.empty() && isspace((unsigned char)address.back())) address.pop_back();
        if (address.empty()) return;
        c->redirect_address = address;
        c->redirect_at = now(c) + 10;
        show(c, "Redirecting to '" + address + "' in 10 seconds");
    }
}

// The message is only queued; channel_duties puts it on the wire.
void race_client_send_message(RaceClient* c, int kind, const std::string& payload) {
    if (!c->is_open) {
        show(c, "Not connected to server");
        return;
    }
    channel_send(&c->channel, (uint8_t)kind, payload);
}

void race_client_chat(RaceClient* c, const std::string& text) {
    if (!c->is_open) {
        show(c, "Not connected to server");
        return;
    }
    // Cut so that the line and its newline fit in one message.
    std::string line = text.substr(0, NET_MESSAGE_PAYLOAD - 1);
    // An empty text still sends a lone newline.
    if (line.empty() || line.back() != '\n') line += '\n';
    race_client_send_message(c, KIND_TEXT, line);
}

void race_client_script_broadcast(RaceClient* c, const std::string& text) {
    if (!c->is_open) return;
    // The race id prefix matches what handle_message's script case checks on the receiving side.
    race_client_send_message(c, KIND_SCRIPT, std::to_string(c->race_id) + " " + text.substr(0, 128));
}

// The file is read from the outgoing folder. Chunks wait until the server's "sendready", and
// "namefile <name>" follows the last chunk.
void race_client_start_upload(RaceClient* c, const std::string& name) {
    for (char ch : name)
        if (!isalnum((unsigned char)ch) && ch != '_' && ch != '.') {
            show(c, "Filename may only contain alphanumeric characters, '_' or '.'");
            return;
        }
    if (name.size() + 11 > 1024) {
        show(c, "Filename too long");
        return;
    }
    if (c->upload) {
        show(c, "Stopping previous transfer");
        stop_upload(c);
    }
    DataStream* s = open_data_file(("@outgoing/" + name).c_str(), "rb");
    if (!s) {
        show(c, "Can't open file");
        return;
    }
    c->upload = s;
    race_client_send_message(c, KIND_COMMAND, "sendfile");
    c->upload_final = "namefile " + name;
    c->is_upload_ready = false;
    c->next_chunk = 0;
    show(c, "Sending file");
}

// ---- the tick -------------------------------------------------------------------------

static void receive_all(RaceClient* c) {
    uint8_t buffer[NET_MAX_DATAGRAM + 1];
    NetAddress from;
    // Without fake lag or loss, each datagram is handled as soon as it is read.
    const bool delayed = c->fake_lag > 0 || c->fake_loss > 0;
    if (!delayed) {
        int got;
        while (c->is_open && (got = c->port.receive(c->port.self, buffer, NET_MAX_DATAGRAM, &from)) >= 0)
            handle(c, buffer, got, from);
        return;
    }
    int got;
    while (c->is_open && (got = c->port.receive(c->port.self, buffer, NET_MAX_DATAGRAM + 1, &from)) >= 0) {
        // Uniform 0..32767: a loss of 100 % drops every datagram.
        const int r = (int)(c->loss_random() % 32768);
        // For example, a fake_loss of 25 drops the draws below 8192, which is a quarter of them.
        if (r * 100 < c->fake_loss * 32768) continue;
        // When the queue is full, new datagrams are dropped.
        if (c->lag_queue.size() >= CLIENT_LAG_QUEUE) continue;
        c->lag_queue.push_back({std::vector<uint8_t>(buffer, buffer + (got < NET_MAX_DATAGRAM ? got : NET_MAX_DATAGRAM)),
                                from, now(c)});
    }
    // A datagram is handled only once more than fake_lag seconds have passed since it was read.
    while (c->is_open && !c->lag_queue.empty() && now(c) > c->lag_queue.front().arrival + c->fake_lag) {
        const delayed_datagram d = c->lag_queue.front();
        c->lag_queue.erase(c->lag_queue.begin());
        handle(c, d.bytes.data(), (int)d.bytes.size(), d.from);
    }
}

static void channel_duties(RaceClient* c) {
    const double t = now(c);
    // One chunk of up to 256 bytes goes out every 0.25 s. A short read ends the upload; for
    // example, a 512-byte file sends two full chunks and then, after a read of 0, only the final
    // command.
    if (c->upload && c->is_upload_ready && t >= c->next_chunk) {
        c->next_chunk = t + 0.25;
        uint8_t chunk[256];
        const int got = data_read(c->upload, chunk, (int)sizeof chunk);
        if (got > 0) race_client_send_message(c, KIND_COMMAND, "sendpart -" + std::string((const char*)chunk, (size_t)got));
        if (got < (int)sizeof chunk) {
            const std::string final_command = c->upload_final;
            stop_upload(c);
            race_client_send_message(c, KIND_COMMAND, final_command);
        }
    }
    if (const ChannelMessage* m = channel_due(&c->channel, t)) {
        ClientDatagram d = with_id(c, NET_MESSAGE);
        d.sequence = m->sequence;
        d.kind = m->kind;
        d.payload = m->payload;
        send_bytes(c, net_encode_client(d));
    }
    if (c->redirect_at >= 0 && t >= c->redirect_at) {
        show(c, "Redirecting to '" + c->redirect_address + "'");
        c->redirect_at = -1;
        // With is_redirect_due set, close_and_reset, on the server's disconnect, copies the
        // redirect address into pending_address.
        c->is_redirect_due = true;
        c->state = CLIENT_DISCONNECTING;
        c->last_send = 0;
    }
}

static void send_periodic(RaceClient* c) {
    const double t = now(c);
    // Sends at most once a second; a last_send of 0 forces a send now.
    if (t - c->last_send < 1 && c->last_send != 0) return;
    c->last_send = t;
    ClientDatagram d = with_id(c, NET_CONTACT);
    switch (c->state) {
    case CLIENT_CONTACTING: send_contact(c); return;
    case CLIENT_SENDING_INFO: {
        d.type = NET_INFO;
        d.proof = net_password_proof(c->password, c->connection_key);
        d.nonce = c->client_nonce;
        memcpy(d.account_digest, c->fixed_digest, NET_DIGEST_BYTES);
        d.text = rider_description_text(c->own);
        c->sent_description = d.text;
        break;
    }
    case CLIENT_TRACK_ACKNOWLEDGED:
        d.type = NET_TRACK_ACK;
        show(c, "Sending track acknowledgment\n");
        break;
    case CLIENT_RIDERS_ACKNOWLEDGED: {
        d.type = NET_RIDER_ACK;
        d.highest_index = c->highest_description;
        char text[64];
        snprintf(text, sizeof text, "Sending bike acknowledgment %d\n", (int)c->highest_description);
        show(c, text);
        break;
    }
    case CLIENT_LOADED: d.type = NET_READY; break;
    case CLIENT_RESTARTING:
        d.type = NET_RESTART;
        show(c, "Sending restart\n");
        break;
    case CLIENT_DISCONNECTING:
        d.type = NET_DISCONNECT;
        show(c, "Disconnecting\n");
        break;
    default: return;
    }
    send_bytes(c, net_encode_client(d));
}

static void racing_duties(RaceClient* c) {
    const int32_t tick = current_tick(c);
    const bool has_rider = c->client_slot < NET_NO_SLOT && c->local_rider_slot < NET_NO_SLOT;
    // A changed count above 0 sends the race id, the passage index count - 1, and the tick of the
    // latest passage.
    if (has_rider && c->ops.own_passages) {
        int32_t last_tick = 0;
        const int count = c->ops.own_passages(c->ops.self, &last_tick);
        if (count != c->passages_sent && count > 0) {
            std::vector<uint8_t> p;
            net_put_u32(&p, c->race_id);
            net_put_u32(&p, (uint32_t)(count - 1));
            net_put_u32(&p, (uint32_t)last_tick);
            race_client_send_message(c, KIND_PASSAGES, std::string(p.begin(), p.end()));
        }
        c->passages_sent = count;
    }
    // The own state goes out every 4 ticks.
    if (has_rider && tick % 4 == 0 && c->ops.own_state) {
        ClientDatagram d = with_id(c, NET_STATES);
        d.server_tick = c->server_tick;
        d.tick = tick;
        if (c->ops.own_state(c->ops.self, &d.state)) send_bytes(c, net_encode_client(d));
    }
    // A client with no local rider sends an alive query every 10 s.
    if (!has_rider && now(c) >= c->next_greeting) {
        c->next_greeting = now(c) + 10;
        race_client_send_message(c, KIND_ALIVE_QUERY, "Hello server, I'm still here!");
    }
}

void race_client_tick(RaceClient* c) {
    if (!c->is_open && !c->pending_address.empty()) open_pending(c);
    if (!c->is_open) return;
    receive_all(c);
    // Handling may have closed the connection, for example on NET_DISCONNECT after a redirect, so
    // a pending address opens at once.
    if (!c->is_open) {
        if (!c->pending_address.empty()) open_pending(c);
        return;
    }
    channel_duties(c);
    if (c->state == CLIENT_RACING) racing_duties(c);
    else send_periodic(c);
    if (c->state == CLIENT_RACING) {
        const std::string text = rider_description_text(c->own);
        // The description text is set while sending info, so only a later change is sent, cut to
        // 477 bytes.
        if (!c->sent_description.empty() && text != c->sent_description)
            race_client_send_message(c, KIND_DESCRIPTION, text.substr(0, 477));
        c->sent_description = text;
    }
    // Once known, the estimated server tick advances one per client tick between server datagrams.
    if (c->estimated_server_tick > 0) c->estimated_server_tick++;
}
