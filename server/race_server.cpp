/*
 * Runs a UDP race server. server_start reads the track's timing gates and file digests, opens the
 * socket and the first lobby; server_step then drains incoming datagrams, moves through the lobby,
 * racing and finished phases by the clock, relays rider states every four ticks and sends each
 * client's due channel message. Clients live in a fixed array and are known by index together with
 * a random key and their address. Rider slots map back to client indices through slot_client,
 * which open_lobby and drop_client clear. A reliable message channel carries chat, passages,
 * script messages and file uploads. Ticks run at 128 a second.
 */
#include "server/race_server.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <random>

#include "base/data_file.h"
#include "base/data_index.h"
#include "net/fixed_files.h"
#include "track/track_digest.h"

// ---- options ----------------------------------------------------------------------

ServerOptions server_default_options() {
    // races 0 means no limit on the number of races; minutes 0 means no time limit.
    ServerOptions o;
    o.bind = "0.0.0.0";
    o.port = NET_DEFAULT_PORT;
    o.track = "backyard";
    o.laps = 3;
    o.minutes = 0;
    o.lobby_seconds = 10;
    o.gate_delay_seconds = 15;
    o.max_riders = 40;
    o.upload_dir = "uploads";
    o.races = 0;
    return o;
}

// The whole text must be a number: an empty string fails on end == text and "12x" fails on *end.
// NaN fails too, since both range comparisons are false. Callers cast to int, so "2.5" laps
// becomes 2.
static bool number(const char* text, double low, double high, double* out) {
    char* end;
    const double v = strtod(text, &end);
    if (end == text || *end || !(v >= low && v <= high)) return false;
    *out = v;
    return true;
}

// Every option takes the next argument as its value, so an option in last place fails, as does any
// unknown name.
bool server_parse_options(int argc, const char* const* argv, ServerOptions* out, FILE* err) {
    *out = server_default_options();
    for (int i = 1; i < argc; i++) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            fprintf(err, "%s needs a value\n", name.c_str());
            return false;
        }
        const char* value = argv[++i];
        double v = 0;
        bool ok = true;
        if (name == "--bind") out->bind = value;
        else if (name == "--track") out->track = value;
        else if (name == "--upload-dir") out->upload_dir = value;
        else if (name == "--password-file") {
            // Only the first line is read (at most 1023 characters) with trailing CR and LF
            // removed; a file that cannot be opened or is empty fails the option.
            FILE* f = fopen(value, "rb");
            char line[1024];
            ok = f && fgets(line, sizeof line, f);
            if (f) fclose(f);
            if (ok) {
                out->password = line;
                while (!out->password.empty() && (out->password.back() == '\n' || out->password.back() == '\r'))
                    out->password.pop_back();
            }
        } else if (name == "--port") ok = number(value, 0, 65535, &v), out->port = (int)v;
        else if (name == "--laps") ok = number(value, 0, 1000, &v), out->laps = (int)v;
        else if (name == "--minutes") ok = number(value, 0, 600, &v), out->minutes = (int)v;
        else if (name == "--lobby") ok = number(value, 0, 3600, &v), out->lobby_seconds = v;
        else if (name == "--gate-delay") ok = number(value, 1, 600, &v), out->gate_delay_seconds = v;
        else if (name == "--max-riders") ok = number(value, 1, 160, &v), out->max_riders = (int)v;
        else if (name == "--races") ok = number(value, 0, 1000000, &v), out->races = (int)v;
        else {
            fprintf(err, "bad option '%s'\n", name.c_str());
            return false;
        }
        if (!ok) {
            fprintf(err, "Bad arg for %s\n", name.c_str());
            return false;
        }
    }
    // One of the two limits is enough: laps 0 with minutes 5 passes, and both at 0 fail.
    if (out->laps < 1 && out->minutes < 1) {
        fprintf(err, "A race needs laps or minutes\n");
        return false;
    }
    return true;
}

// ---- helpers ------------------------------------------------------------------------

static double now(const RaceServer* s) { return s->clock(s->clock_self); }

// Lets the compiler check each call's arguments against its format.
static void logf(RaceServer* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Each entry becomes one line and is flushed at once, so the log is current while the server runs.
static void logf(RaceServer* s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(s->log, format, args);
    va_end(args);
    fputc('\n', s->log);
    fflush(s->log);
}

// A failed send is ignored; the channel resends messages and states repeat each relay.
static void send_to(RaceServer* s, const NetAddress& to, const ServerDatagram& d) {
    const std::vector<uint8_t> b = net_encode_server(d);
    (void)udp_send(&s->socket, to, b.data(), (int)b.size());
}

static void send_client(RaceServer* s, int index, const ServerDatagram& d) { send_to(s, s->client[index].address, d); }

static void queue_message(RaceServer* s, int index, int kind, const std::string& payload) {
    ServerClient& c = s->client[index];
    if (c.channel.out.size() >= SERVER_QUEUE_LIMIT) return;  // a client that never acknowledges
    channel_send(&c.channel, (uint8_t)kind, payload);
}

// Only clients that have sent their info receive channel traffic; `except` leaves out the sender.
static void queue_all(RaceServer* s, int kind, const std::string& payload, int except = -1) {
    for (int i = 0; i < SERVER_MAX_CLIENTS; i++)
        if (s->client[i].is_used && s->client[i].has_info && i != except) queue_message(s, i, kind, payload);
}

// Draws again until the value is nonzero.
static uint32_t random_key() {
    static std::random_device device;
    uint32_t k;
    do k = device();
    while (k == 0);
    return k;
}

// With no open upload it only clears the fields; with one it also deletes the unfinished temp
// file.
static void close_upload(ServerClient* c) {
    if (c->upload) {
        fclose(c->upload);
        unlink(c->upload_temp.c_str());
    }
    c->upload = nullptr;
    c->upload_temp.clear();
    c->upload_bytes = 0;
}

// The slot mapping is cleared only if it still points at this client. rider_count does not shrink,
// so the slot stays as a gap that rider_present reports as absent.
static void drop_client(RaceServer* s, int index) {
    ServerClient& c = s->client[index];
    close_upload(&c);
    if (c.rider_slot < NET_NO_SLOT && s->slot_client[c.rider_slot] == index) s->slot_client[c.rider_slot] = -1;
    c = ServerClient{};
}

// relayed starts at -1 for every slot so that even a state at tick 0 counts as new in relay.
static void reset_race_view(ServerClient* c) {
    c->race_id = 0;
    c->is_joined = c->is_ready = c->has_state = false;
    c->rider_slot = NET_NO_SLOT;
    c->state_tick = 0;
    c->echo_tick = 0;
    c->passages = 0;
    c->wants_restart = false;
    for (int32_t& t : c->relayed) t = -1;
}

// ---- races ---------------------------------------------------------------------------

static void open_lobby(RaceServer* s) {
    // phase_start -1 means the lobby clock has not started; take_slot starts it when the first
    // rider arrives. Raising race_id makes every older datagram and client view count as another
    // race.
    s->phase = PHASE_LOBBY;
    s->race_id++;
    s->phase_start = -1;
    s->tick = 0;
    s->last_relay_tick = 0;
    s->rider_count = 0;
    for (int& c : s->slot_client) c = -1;
}

// Both times are in ticks: 5 minutes gives 5 * 60 * 128 = 38400, and a 15 s gate delay gives 1920.
static ServerDatagram track_datagram(const RaceServer* s) {
    ServerDatagram d{};
    d.type = NET_TRACK;
    d.race_id = s->race_id;
    d.race_ticks = s->options.minutes * 60 * 128;
    d.laps = s->options.laps;
    d.gate_drop_tick = (int32_t)(s->options.gate_delay_seconds * 128);
    memcpy(d.digest, s->track_digest, NET_DIGEST_BYTES);
    d.text = s->options.track;
    return d;
}

// A client that has this race's track information takes a rider slot while
// the lobby is open and there is room; otherwise it watches.
static void take_slot(RaceServer* s, int index) {
    // Nothing happens if the client already holds a slot, the lobby is closed, or max_riders slots
    // are taken. Slots go out in arrival order, and the first one starts the lobby countdown.
    ServerClient& c = s->client[index];
    if (c.rider_slot < NET_NO_SLOT || s->phase != PHASE_LOBBY || s->rider_count >= s->options.max_riders) return;
    c.rider_slot = (uint32_t)s->rider_count++;
    s->slot_client[c.rider_slot] = index;
    if (s->phase_start < 0) s->phase_start = now(s);
    logf(s, "Client %u joined race %u as rider %u", (unsigned)index, (unsigned)s->race_id, (unsigned)c.rider_slot);
}

// Answers a track or rider acknowledgment: the descriptions after
// `highest` (NET_NO_SLOT: none yet) in slot order, then the join once the
// lobby has closed and every description is acknowledged.
static void describe(RaceServer* s, int index, uint32_t highest) {
    ServerClient& c = s->client[index];
    bool pending = false;
    for (int slot = 0; slot < s->rider_count; slot++) {
        const int other = s->slot_client[slot];
        if (other < 0 || other == index) continue;
        // Skips everything up to the acknowledged slot: with highest 2 it sends slots 3 onward,
        // and NET_NO_SLOT sends all. The client's own slot and empty slots are never described.
        if (highest != NET_NO_SLOT && (uint32_t)slot <= highest) continue;
        ServerDatagram d{};
        d.type = NET_RIDER;
        d.race_id = s->race_id;
        d.rider_slot = (uint32_t)slot;
        d.text = s->client[other].description_text;
        send_client(s, index, d);
        pending = true;
    }
    // The join waits while any description was just sent or the lobby is still open, so it comes
    // with the first acknowledgment that brings nothing new after the race starts.
    if (pending || s->phase == PHASE_LOBBY) return;
    ServerDatagram d{};
    d.type = NET_JOIN;
    d.race_id = s->race_id;
    d.rider_slot = c.rider_slot;
    d.text = c.description_text;
    send_client(s, index, d);
    // is_joined stays set, so a watcher is logged only for the first join in a race.
    if (!c.is_joined && c.rider_slot == NET_NO_SLOT)
        logf(s, "Client %u joined race %u as watcher", (unsigned)index, (unsigned)s->race_id);
    c.is_joined = true;
}

// race_start is the origin from which server_step derives the tick.
static void start_race(RaceServer* s) {
    s->phase = PHASE_RACING;
    s->race_start = now(s);
    s->tick = 0;
    s->last_relay_tick = 0;
    logf(s, "Race %u starts with %d riders", (unsigned)s->race_id, s->rider_count);
}

static bool rider_present(const RaceServer* s, int slot) { return s->slot_client[slot] >= 0; }

// A race ends when every present rider has reached finish_steps passages, when every present rider
// asks for a restart, or when a time-only race runs out. With finish_steps 0 nobody finishes by
// passages, and with no rider present 0 == 0 ends it at once. 7680 is 60 * 128 ticks a minute, so
// a 15 s gate and 5 minutes end after tick 40320.
static void check_finish(RaceServer* s) {
    if (s->phase != PHASE_RACING) return;
    int present = 0, finished = 0, restart = 0;
    for (int slot = 0; slot < s->rider_count; slot++) {
        if (!rider_present(s, slot)) continue;
        const ServerClient& c = s->client[s->slot_client[slot]];
        present++;
        if (s->finish_steps > 0 && c.passages >= s->finish_steps) finished++;
        if (c.wants_restart) restart++;
    }
    const bool timed_out = s->options.minutes > 0 && s->options.laps < 1 &&
                           s->tick > (uint32_t)(s->options.gate_delay_seconds * 128) + (uint32_t)s->options.minutes * 7680u;
    if (present == finished || (present > 0 && restart == present) || timed_out) {
        s->phase = PHASE_FINISHED;
        s->phase_start = now(s);
        s->races_done++;
        logf(s, "Race %u is over: %d of %d riders finished", (unsigned)s->race_id, finished, present);
    }
}

// Once the races option is reached it only sets is_done; otherwise every client with info gets its
// race view reset and a NET_RESTART for the new race id.
static void restart(RaceServer* s) {
    if (s->options.races > 0 && s->races_done >= s->options.races) {
        s->is_done = true;
        return;
    }
    open_lobby(s);
    for (int i = 0; i < SERVER_MAX_CLIENTS; i++) {
        ServerClient& c = s->client[i];
        if (!c.is_used || !c.has_info) continue;
        reset_race_view(&c);
        ServerDatagram d{};
        d.type = NET_RESTART;
        d.race_id = s->race_id;
        send_client(s, i, d);
    }
}

// ---- the message channel ------------------------------------------------------------

static void upload_command(RaceServer* s, int index, const std::string& text) {
    // An upload is "sendfile" to open a temp file, any number of "sendpart -" pieces, then
    // "namefile " with the final name; parts or a name without an open upload are ignored.
    ServerClient& c = s->client[index];
    if (text == "sendfile") {
        close_upload(&c);
        mkdir(s->options.upload_dir.c_str(), 0755);
        char temp[64];
        // The temp name holds the client index and a random key. O_EXCL and O_NOFOLLOW make the
        // open fail when anything, a link included, already has that name, which answers
        // "senddenied". A failing mkdir is ignored; an existing folder is the usual case.
        snprintf(temp, sizeof temp, "/.upload-%u-%08x", (unsigned)index, (unsigned)random_key());
        c.upload_temp = s->options.upload_dir + temp;
        const int fd = open(c.upload_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        c.upload = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (!c.upload) {
            if (fd >= 0) close(fd);
            c.upload_temp.clear();
            queue_message(s, index, KIND_COMMAND, "senddenied");
            return;
        }
        queue_message(s, index, KIND_COMMAND, "sendready");
    } else if (text.compare(0, 10, "sendpart -") == 0) {
        if (!c.upload) return;
        // The data is everything after the ten-character prefix. The running total is capped at
        // SERVER_UPLOAD_LIMIT, and going over it or a short write deletes the temp file and denies
        // the upload.
        const long n = (long)text.size() - 10;
        if (c.upload_bytes + n > SERVER_UPLOAD_LIMIT || fwrite(text.data() + 10, 1, (size_t)n, c.upload) != (size_t)n) {
            close_upload(&c);
            queue_message(s, index, KIND_COMMAND, "senddenied");
            return;
        }
        c.upload_bytes += n;
    } else if (text.compare(0, 9, "namefile ") == 0) {
        if (!c.upload) return;
        const std::string name = text.substr(9);
        FILE* f = c.upload;
        // The upload is detached before closing, so no path leaves a closed FILE in the client. On
        // success server_place_upload removes the temp name itself; on failure it is unlinked
        // here.
        c.upload = nullptr;
        const bool written = fclose(f) == 0;
        const std::string placed =
            written && server_upload_name_ok(name) ? server_place_upload(s->options.upload_dir, c.upload_temp, name) : "";
        if (placed.empty()) {
            unlink(c.upload_temp.c_str());
            queue_message(s, index, KIND_COMMAND, "senddenied");
        } else {
            logf(s, "Client %u uploaded %s (%ld bytes)", (unsigned)index, placed.c_str(), c.upload_bytes);
        }
        c.upload_temp.clear();
        c.upload_bytes = 0;
    }
}

static void client_message(RaceServer* s, int index, const ChannelMessage& m) {
    ServerClient& c = s->client[index];
    switch (m.kind) {
    case KIND_TEXT: {
        // Chat goes to every client with info, the sender included, prefixed with its name and
        // ending in exactly one added newline when none is present.
        std::string line = c.description.name + ": " + m.payload;
        if (line.empty() || line.back() != '\n') line += '\n';
        queue_all(s, KIND_TEXT, line);
        return;
    }
    case KIND_DESCRIPTION:
        // A description that fails to parse leaves the previous one and its text in place.
        if (rider_description_parse(m.payload, &c.description)) c.description_text = m.payload;
        return;
    case KIND_PASSAGES: {
        // The payload is three u32 values: race id, passage index and a value passed on unread.
        // Index 0 counts as one passage. The others get five u32 values (race id, 1, slot,
        // passage, the third value), and the finish is checked after each passage.
        if (m.payload.size() < 12 || c.rider_slot >= NET_NO_SLOT) return;
        const uint8_t* p = (const uint8_t*)m.payload.data();
        if (net_get_u32(p) != s->race_id) return;
        const uint32_t passage = net_get_u32(p + 4);
        if (passage >= 1000000) return;
        c.passages = (int)passage + 1;
        std::vector<uint8_t> b;
        for (uint32_t v : {s->race_id, 1u, c.rider_slot, passage, net_get_u32(p + 8)}) net_put_u32(&b, v);
        queue_all(s, KIND_PASSAGES, std::string(b.begin(), b.end()), index);
        check_finish(s);
        return;
    }
    case KIND_COMMAND: upload_command(s, index, m.payload); return;
    case KIND_SCRIPT: queue_all(s, KIND_SCRIPT, m.payload, index); return;
    default: return;  // greetings and their answers only keep the client alive
    }
}

// ---- datagrams -------------------------------------------------------------------------

static int find_client(const RaceServer* s, const NetAddress& from, uint32_t id, uint32_t key) {
    // The id is the client's array index; the key and the sender address must both match.
    if (id >= SERVER_MAX_CLIENTS) return -1;
    const ServerClient& c = s->client[id];
    if (!c.is_used || c.key != key || !net_address_equal(c.address, from)) return -1;
    return (int)id;
}

static void refuse(RaceServer* s, const NetAddress& to, const char* reason) {
    ServerDatagram d{};
    d.type = NET_REFUSED;
    d.text = reason;
    send_to(s, to, d);
    s->counters.refused++;
}

// A contact from a known address and nonce reuses that client and key, so a repeated contact only
// repeats the welcome; otherwise it takes the first free entry with a new key, or gets NET_FULL
// when every entry is in use.
static void contact(RaceServer* s, const ClientDatagram& d, const NetAddress& from) {
    if (d.protocol != NET_PROTOCOL) return refuse(s, from, "Protocol mismatch - please update your game\n");
    int index = -1, free_index = -1;
    for (int i = 0; i < SERVER_MAX_CLIENTS; i++) {
        const ServerClient& c = s->client[i];
        if (c.is_used && net_address_equal(c.address, from) && c.nonce == d.nonce) index = i;
        if (!c.is_used && free_index < 0) free_index = i;
    }
    if (index < 0) {
        if (free_index < 0) {
            ServerDatagram full{};
            full.type = NET_FULL;
            return send_to(s, from, full);
        }
        index = free_index;
        ServerClient& c = s->client[index];
        c = ServerClient{};
        c.is_used = true;
        c.address = from;
        c.nonce = d.nonce;
        c.key = random_key();
        reset_race_view(&c);
        channel_reset(&c.channel);
    }
    ServerClient& c = s->client[index];
    c.last_heard = now(s);
    ServerDatagram w{};
    w.type = NET_WELCOME;
    w.slot = (uint32_t)index;
    w.key = c.key;
    w.version = NET_SERVER_VERSION;
    send_to(s, from, w);
}

static void info(RaceServer* s, int index, const ClientDatagram& d) {
    ServerClient& c = s->client[index];
    // The proof is derived from the password and this client's key, so it only holds for this
    // connection. A wrong proof or a different fixed-files digest refuses and frees the entry.
    if (d.proof != net_password_proof(s->options.password, c.key)) {
        refuse(s, c.address, "Wrong password\n");
        return drop_client(s, index);
    }
    if (memcmp(d.account_digest, s->fixed_digest, NET_DIGEST_BYTES) != 0) {
        refuse(s, c.address, "Your bike shape files do not match the server's\n");
        return drop_client(s, index);
    }
    // The description comes from the first info only. Unparsable text gives a default description,
    // though the text itself is kept and sent to the others.
    if (!c.has_info) {
        if (!rider_description_parse(d.text, &c.description)) c.description = RiderDescription{};
        c.description_text = d.text;
        c.has_info = true;
    }
    // A client arriving in a new race loses its old slot and relay state before it gets the track.
    if (c.race_id != s->race_id) {
        reset_race_view(&c);
        c.race_id = s->race_id;
    }
    send_client(s, index, track_datagram(s));
}

static void states_in(RaceServer* s, int index, const ClientDatagram& d) {
    ServerClient& c = s->client[index];
    c.is_ready = true;
    // Watchers and the lobby only mark readiness. A tick no newer than the last one is dropped, so
    // late datagrams never move a rider back.
    if (c.rider_slot >= NET_NO_SLOT || s->phase == PHASE_LOBBY) return;
    if (c.has_state && d.tick <= c.state_tick) return;
    if (!c.has_state)
        logf(s, "Client %u sent its first state in race %u", (unsigned)index, (unsigned)s->race_id);
    c.has_state = true;
    c.state_tick = d.tick;
    c.state = d.state;
    c.echo_tick = d.tick;
    // The ping is the age in ticks of the server tick the client last saw, clamped to 65535 to fit
    // its 16-bit relay field; a server tick of 0 or one from the future is ignored.
    if (d.server_tick > 0 && d.server_tick <= s->tick) {
        const uint32_t age = s->tick - d.server_tick;
        c.ping = age > 65535 ? 65535 : (int)age;
    }
}

// Contacts need no key; every other type must match a known client. Each case that breaks out of
// the switch counts as wrong_race.
void server_handle(RaceServer* s, const uint8_t* bytes, int size, const NetAddress& from) {
    ClientDatagram d;
    if (!net_decode_client(bytes, size, &d)) {
        s->counters.malformed++;
        return;
    }
    if (d.type == NET_CONTACT) return contact(s, d, from);
    const int index = find_client(s, from, d.id, d.key);
    if (index < 0) {
        s->counters.unknown_client++;
        return;
    }
    ServerClient& c = s->client[index];
    c.last_heard = now(s);
    const bool this_race = c.race_id == s->race_id && d.race_id == s->race_id;
    switch (d.type) {
    case NET_INFO: return info(s, index, d);
    case NET_TRACK_ACK:
    case NET_RIDER_ACK:
        if (!this_race || !c.has_info) break;
        take_slot(s, index);
        return describe(s, index, d.type == NET_TRACK_ACK ? (uint32_t)NET_NO_SLOT : d.highest_index);
    case NET_READY:
    case NET_STATES: {
        if (!this_race || !c.is_joined) break;
        if (d.type == NET_STATES) states_in(s, index, d);
        c.is_ready = true;
        if (s->phase == PHASE_LOBBY) return;  // no clock before the race starts
        ServerDatagram t{};
        t.type = NET_TIME;
        t.race_id = s->race_id;
        t.server_tick = s->tick;
        // Only READY gets a time reply here; clients sending states get the clock from relay.
        if (d.type == NET_READY) send_client(s, index, t);
        return;
    }
    case NET_RESTART_REQUEST:
        // Only a rider in a running race can ask; the race restarts when every present rider has
        // asked.
        if (s->phase == PHASE_RACING && c.rider_slot < NET_NO_SLOT) {
            c.wants_restart = true;
            check_finish(s);
        }
        return;
    case NET_RESTART:
        // The client confirms the restart for the current race, and the track is sent again.
        if (d.race_id != s->race_id) break;
        c.race_id = s->race_id;
        return send_client(s, index, track_datagram(s));
    case NET_DISCONNECT: {
        ServerDatagram bye{};
        bye.type = NET_DISCONNECT;
        send_client(s, index, bye);
        logf(s, "Client %u left", (unsigned)index);
        drop_client(s, index);
        return check_finish(s);
    }
    case NET_MESSAGE: {
        ServerDatagram ack{};
        ack.type = NET_ACK;
        ack.sequence = d.sequence;
        send_client(s, index, ack);
        std::vector<ChannelMessage> deliver;
        // Each datagram is acknowledged even when it repeats, and the channel hands over messages
        // in order; delivery stops once the client entry is no longer in use.
        channel_received(&c.channel, d.sequence, d.kind, d.payload, &deliver);
        for (const ChannelMessage& m : deliver) {
            if (!s->client[index].is_used) break;
            client_message(s, index, m);
        }
        return;
    }
    case NET_ACK: return channel_acknowledged(&c.channel, d.sequence);
    default: break;
    }
    s->counters.wrong_race++;
}

// ---- the clock ------------------------------------------------------------------------

// Each client's states of the other riders newer than what it has, at most
// 21 to a datagram; a time datagram when nothing is new.
static void relay(RaceServer* s) {
    // For each joined, ready client in this race, every other rider's state newer than what was
    // last sent to that client is packed, and full datagrams go out at once. With 21 to a
    // datagram, 45 new states go as 21, 21 and 3, and only the first carries the echoed tick.
    for (int i = 0; i < SERVER_MAX_CLIENTS; i++) {
        ServerClient& c = s->client[i];
        if (!c.is_used || !c.is_joined || !c.is_ready || c.race_id != s->race_id) continue;
        ServerDatagram d{};
        d.type = NET_STATES;
        d.race_id = s->race_id;
        d.server_tick = s->tick;
        d.echoed_tick = c.echo_tick;
        c.echo_tick = 0;
        bool sent = false;
        for (int slot = 0; slot < s->rider_count; slot++) {
            const int other = s->slot_client[slot];
            if (other < 0 || other == i) continue;
            const ServerClient& o = s->client[other];
            if (!o.has_state || o.state_tick <= c.relayed[slot]) continue;
            c.relayed[slot] = o.state_tick;
            d.entries.push_back({(uint16_t)slot, (uint16_t)o.ping, o.state_tick, o.state});
            if ((int)d.entries.size() == NET_STATES_PER_DATAGRAM) {
                send_client(s, i, d);
                d.entries.clear();
                d.echoed_tick = 0;
                sent = true;
            }
        }
        if (!d.entries.empty()) send_client(s, i, d);
        else if (!sent) {
            d.type = NET_TIME;
            send_client(s, i, d);
        }
    }
}

// A client silent for more than SERVER_SILENCE_SECONDS is dropped and the finish is rechecked;
// otherwise at most one due channel message is sent per client per step.
static void channel_tick(RaceServer* s, double t) {
    for (int i = 0; i < SERVER_MAX_CLIENTS; i++) {
        ServerClient& c = s->client[i];
        if (!c.is_used) continue;
        if (t - c.last_heard > SERVER_SILENCE_SECONDS) {
            logf(s, "Client %u timed out", (unsigned)i);
            drop_client(s, i);
            check_finish(s);
            continue;
        }
        if (const ChannelMessage* m = channel_due(&c.channel, t)) {
            ServerDatagram d{};
            d.type = NET_MESSAGE;
            d.sequence = m->sequence;
            d.kind = m->kind;
            d.payload = m->payload;
            send_client(s, i, d);
        }
    }
}

void server_log_counters(RaceServer* s) {
    const ServerCounters& c = s->counters;
    logf(s, "Ignored datagrams: %u malformed, %u from unknown clients, %u out of turn, %u refused", c.malformed,
         c.unknown_client, c.wrong_race, c.refused);
    // Remembering the logged values lets server_step skip a log when nothing has changed.
    s->logged_counters = c;
}

void server_step(RaceServer* s) {
    // One byte more than the largest datagram makes an oversized datagram visible as got >
    // NET_MAX_DATAGRAM, counted as malformed. At most 4096 datagrams are handled per step.
    uint8_t buffer[NET_MAX_DATAGRAM + 1];
    NetAddress from;
    int got, budget = 4096;
    while (budget-- > 0 && (got = udp_receive(&s->socket, buffer, sizeof buffer, &from)) >= 0) {
        if (got > NET_MAX_DATAGRAM) {
            s->counters.malformed++;
            continue;
        }
        server_handle(s, buffer, got, from);
    }
    const double t = now(s);
    switch (s->phase) {
    case PHASE_LOBBY:
        if (s->phase_start >= 0 && t - s->phase_start >= s->options.lobby_seconds) start_race(s);
        break;
    case PHASE_RACING: {
        // The tick comes from the clock and is clamped below the uint32 range before the cast.
        // Relays are aligned to multiples of four: if the last relay was at tick 8 and the tick is
        // now 13, the relay happens and last_relay_tick becomes 12.
        const double ticks = (t - s->race_start) * 128;
        s->tick = ticks > 4e9 ? 4000000000u : (uint32_t)ticks;
        if (s->tick >= s->last_relay_tick + 4) {
            s->last_relay_tick = s->tick - s->tick % 4;
            relay(s);
            check_finish(s);
        }
        break;
    }
    case PHASE_FINISHED:
        // After the finish, states keep being relayed until SERVER_RESTART_SECONDS have passed,
        // then the next lobby opens.
        s->tick = (uint32_t)((t - s->race_start) * 128);
        if (s->tick >= s->last_relay_tick + 4) {
            s->last_relay_tick = s->tick - s->tick % 4;
            relay(s);
        }
        if (t - s->phase_start >= SERVER_RESTART_SECONDS) restart(s);
        break;
    }
    channel_tick(s, t);
    // Counters are compared at most once a minute and logged only when they changed.
    if (t >= s->next_counter_log) {
        s->next_counter_log = t + 60;
        if (memcmp(&s->counters, &s->logged_counters, sizeof s->counters) != 0) server_log_counters(s);
    }
}

// ---- start and stop ------------------------------------------------------------------

static double monotonic(void*) {
    // Seconds from CLOCK_MONOTONIC, so clock changes never move the race tick.
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Collects each gate's shape name (empty when null) for the track digest and returns -1.
static int gate_shape(void* self, const float*, float, const char*, const char*, const char* shape) {
    ((std::vector<std::string>*)self)->push_back(shape ? shape : "");
    return -1;
}

bool server_start(RaceServer* s, const ServerOptions& options, FILE* log) {
    s->options = options;
    s->log = log;
    // A clock set by the caller is kept.
    if (!s->clock) {
        s->clock = monotonic;
        s->clock_self = nullptr;
    }
    s->socket.fd = -1;
    for (ServerClient& c : s->client) c = ServerClient{};
    s->counters = s->logged_counters = ServerCounters{};
    s->race_id = 0;
    s->races_done = 0;
    s->is_done = false;
    // The track: its gates (lap counts) and the digest the clients compare.
    file_list();  // the data index, archives included
    std::vector<std::string> gate_shapes;
    // The timing gates are optional, but a track without its terrain file fails to start.
    DataStream* stream = open_data_file(track_file_name(options.track.c_str(), "timing_gates").c_str(), "rb");
    timing_gates_clear(&s->gates);
    if (stream) {
        const gate_statue_ops ops = {gate_shape, &gate_shapes};
        timing_gates_read(&s->gates, stream, &ops, false);
        close_data_file(stream);
    }
    DataStream* ground = open_data_file(track_file_name(options.track.c_str(), "terrain.hf").c_str(), "rb");
    if (!ground) {
        logf(s, "Can't find track '%.150s'", options.track.c_str());
        return false;
    }
    close_data_file(ground);
    track_files_digest(options.track.c_str(), gate_shapes, s->track_digest);
    fixed_files_digest(s->fixed_digest);
    // finish_steps is 0 when the gates are invalid or the race is time-only, and then no rider
    // finishes by passages.
    s->finish_steps = s->gates.is_valid && options.laps > 0 ? timing_lap_end_steps(&s->gates, options.laps) : 0;
    uint32_t ip;
    if (!net_resolve(options.bind, &ip)) {
        logf(s, "Can't resolve address %s", options.bind.c_str());
        return false;
    }
    if (!udp_open(&s->socket, ip, options.port)) {
        logf(s, "Can't open a socket on %s:%d (%s)", options.bind.c_str(), options.port, net_error_name(errno).c_str());
        return false;
    }
    // Logs the port the socket really has, which differs from the option when port 0 lets the
    // system choose.
    logf(s, "Listening on %s:%d", options.bind.c_str(), udp_local_port(&s->socket));
    s->next_counter_log = now(s) + 60;
    open_lobby(s);
    return true;
}

// Dropping each client also deletes any unfinished upload file before the final counters are
// logged.
void server_stop(RaceServer* s) {
    for (int i = 0; i < SERVER_MAX_CLIENTS; i++)
        if (s->client[i].is_used) drop_client(s, i);
    server_log_counters(s);
    udp_close(&s->socket);
    timing_gates_clear(&s->gates);
}

// ---- uploads ------------------------------------------------------------------------------

bool server_upload_name_ok(const std::string& name) {
    // Only 1 to 255 letters, digits, '_' and '.' pass; with no '/' the name cannot leave the
    // upload folder, and "." and ".." are rejected.
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (char ch : name)
        if (!isalnum((unsigned char)ch) && ch != '_' && ch != '.') return false;
    return true;
}

// Tries the name, then name.1 up to name.999. A taken name (EEXIST) moves on to the next, and any
// other error gives up with "". The temp file is removed only on success; otherwise the caller
// unlinks it.
std::string server_place_upload(const std::string& folder, const std::string& temp, const std::string& name) {
    for (int n = 0; n < 1000; n++) {
        const std::string placed = n == 0 ? name : name + "." + std::to_string(n);
        // A hard link never replaces a file and never follows a link at the target.
        if (link(temp.c_str(), (folder + "/" + placed).c_str()) == 0) {
            unlink(temp.c_str());
            return placed;
        }
        if (errno != EEXIST) return "";
    }
    return "";
}
