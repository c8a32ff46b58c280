/*
 * Keeps one reliable, ordered message stream. On the sending side, channel_send numbers messages
 * into out, channel_due paces resends of the head only, and channel_acknowledged pops it. On the
 * receiving side, channel_received delivers by expected and parks out-of-order arrivals in early
 * until the gap fills.
 */
#include "net/message_channel.h"

#include "net/wire.h"

void channel_reset(MessageChannel* ch) {
    ch->out.clear();
    ch->early.clear();
    ch->next_sequence = 0;
    ch->expected = 0;
}

void channel_send(MessageChannel* ch, uint8_t kind, const std::string& payload) {
    // A next_send of 0 makes the first channel_due return the new message at once.
    ChannelMessage m{ch->next_sequence++, kind, payload.substr(0, NET_MESSAGE_PAYLOAD), 0};
    ch->out.push_back(std::move(m));
}

const ChannelMessage* channel_due(MessageChannel* ch, double now) {
    if (ch->out.empty() || now < ch->out.front().next_send) return nullptr;
    // The next resend time is set before the head is returned, so a caller asking again within 0.5
    // s gets null.
    ch->out.front().next_send = now + CHANNEL_RESEND_SECONDS;
    return &ch->out.front();
}

void channel_acknowledged(MessageChannel* ch, uint32_t sequence) {
    // An acknowledgment for any other number, such as a late duplicate, is ignored.
    if (!ch->out.empty() && ch->out.front().sequence == sequence) ch->out.pop_front();
}

void channel_received(MessageChannel* ch, uint32_t sequence, uint8_t kind, const std::string& payload,
                      std::vector<ChannelMessage>* deliver) {
    // Unsigned distance: numbers wrap, and "behind" is anything past the window.
    const uint32_t ahead = sequence - ch->expected;
    if (ahead == 0) {
        deliver->push_back({sequence, kind, payload, 0});
        ch->expected++;
        // The map is sorted, so the loop delivers consecutive numbers and stops at the first gap.
        for (auto it = ch->early.begin(); it != ch->early.end() && it->first == ch->expected;
             it = ch->early.erase(it)) {
            deliver->push_back(it->second);
            ch->expected++;
        }
        return;
    }
    // emplace leaves an existing entry in place, so a repeated early message is stored once.
    if (ahead <= CHANNEL_EARLY_WINDOW) ch->early.emplace(sequence, ChannelMessage{sequence, kind, payload, 0});
}
