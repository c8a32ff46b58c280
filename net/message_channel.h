// `MessageChannel`: the acknowledged, in-order message stream between a
// client and the race server, carried in datagrams 17 (message) and 18
// (acknowledgment). One message is on the wire at a time and is sent again
// every 0.5 s until acknowledged; early arrivals wait in a sorted list of at
// most 256 numbers ahead. Used by both ends; times are seconds of the
// caller's clock. No sockets here: the caller sends what `channel_due` gives.
#pragma once
#include <stdint.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

enum {
    CHANNEL_EARLY_WINDOW = 256,  // numbers ahead of the expected one that are kept
};
constexpr double CHANNEL_RESEND_SECONDS = 0.5;

struct ChannelMessage {
    uint32_t sequence;
    uint8_t kind;
    std::string payload;     // at most NET_MESSAGE_PAYLOAD bytes
    double next_send;        // seconds; 0: at once
};

struct MessageChannel {
    std::deque<ChannelMessage> out;  // first in, first out; only the head is on the wire
    uint32_t next_sequence;          // the number of the next new message
    uint32_t expected;               // the next number to deliver
    std::map<uint32_t, ChannelMessage> early;  // arrived ahead of `expected`
};

// Both queues emptied and both numbers back to 0.
void channel_reset(MessageChannel* ch);
// Appends a message; the payload is cut to NET_MESSAGE_PAYLOAD bytes.
void channel_send(MessageChannel* ch, uint8_t kind, const std::string& payload);
// The head when it is due at `now` (its next send then becomes now + 0.5 s);
// null when the queue is empty or the head is not due.
const ChannelMessage* channel_due(MessageChannel* ch, double now);
// An acknowledgment: removes the head when the number is the head's.
void channel_acknowledged(MessageChannel* ch, uint32_t sequence);
// A received message (always to be acknowledged by the caller): appends to
// `deliver`, in order, every message now due for handling: this one when it
// is the expected one, then the early ones that follow it. A later one is
// kept (once, and only within CHANNEL_EARLY_WINDOW); a repeat is dropped.
void channel_received(MessageChannel* ch, uint32_t sequence, uint8_t kind, const std::string& payload,
                      std::vector<ChannelMessage>* deliver);
