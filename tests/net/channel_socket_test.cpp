// The message channel's ordering and resends, and the socket layer on
// loopback (127.0.0.1 only).
#include <errno.h>
#include <gtest/gtest.h>

#include "net/message_channel.h"
#include "net/socket.h"
#include "net/wire.h"

// Sequence 2 arrives while 1 is still missing, so it is held in the early list and only "a" is
// delivered. When 1 arrives, 1 and the held 2 are delivered together in order. That is why three
// messages, not four, come out as "abc".
TEST(MessageChannel, DeliversInOrderAndDropsRepeats) {
    MessageChannel ch;
    channel_reset(&ch);
    std::vector<ChannelMessage> got;
    channel_received(&ch, 0, 19, "a", &got);
    channel_received(&ch, 2, 19, "c", &got);
    EXPECT_EQ(got.size(), 1u);
    channel_received(&ch, 1, 19, "b", &got);
    channel_received(&ch, 1, 19, "b again", &got);  // a repeat: acknowledged by the caller, not handled
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].payload + got[1].payload + got[2].payload, "abc");
    // After 0, 1 and 2 are delivered, expected is the next number wanted, and the early list is
    // empty again.
    EXPECT_EQ(ch.expected, 3u);
    EXPECT_TRUE(ch.early.empty());
}

TEST(MessageChannel, EarlyListStaysWithinItsWindow) {
    MessageChannel ch;
    channel_reset(&ch);
    std::vector<ChannelMessage> got;
    // A hostile sender numbering far ahead cannot grow the list without bound.
    for (uint32_t n = 1; n < 5000; n++) channel_received(&ch, n * 7919u, 19, "x", &got);
    // Numbers 1 to 300 all come after the missing 0, so none can be delivered yet. Only those
    // within the window after the expected number are worth keeping.
    for (uint32_t n = 1; n <= 300; n++) channel_received(&ch, n, 19, "y", &got);
    // However many far-ahead numbers were sent, the held list never grows past the window plus one
    // entry.
    EXPECT_LE(ch.early.size(), (size_t)CHANNEL_EARLY_WINDOW + 1);
    // Nothing is delivered while sequence 0 is missing.
    EXPECT_TRUE(got.empty());
    channel_received(&ch, 0, 19, "z", &got);
    EXPECT_EQ(ch.expected, (uint32_t)CHANNEL_EARLY_WINDOW + 1);  // 0 and the 256 kept after it
}

// Only the head of the queue is sent. It is due at 10.0, not at 10.4, and due again at 10.5, half
// a second after the last send. An acknowledgement for any other number leaves the queue alone.
// Acknowledging the head drops it, so sequence 1 becomes due next.
TEST(MessageChannel, OneInFlightResentEveryHalfSecond) {
    MessageChannel ch;
    channel_reset(&ch);
    channel_send(&ch, 19, "first");
    channel_send(&ch, 19, std::string(500, 'l'));
    // A 500-byte payload is cut to NET_MESSAGE_PAYLOAD bytes when it is queued.
    EXPECT_EQ(ch.out.back().payload.size(), (size_t)NET_MESSAGE_PAYLOAD);
    const ChannelMessage* m = channel_due(&ch, 10.0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sequence, 0u);
    EXPECT_EQ(channel_due(&ch, 10.4), nullptr);
    ASSERT_NE(channel_due(&ch, 10.5), nullptr);
    channel_acknowledged(&ch, 1);  // not the head's: ignored
    EXPECT_EQ(ch.out.size(), 2u);
    channel_acknowledged(&ch, 0);
    m = channel_due(&ch, 10.6);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sequence, 1u);
}

TEST(NetAddressSplit, HostAndPortAtTheLastColon) {
    struct {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"host7:20000", true, "host7", 20000}, {"host7", true, "host7", 19800},
        {"a:b:7", true, "a:b", 7},             {"host:", false, "host", 0},
        {"host:65536", false, "host", 0},      {":80", false, "", 0},
        {"host:8x", false, "host", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host;
        int port;
        // The split is made at the last colon, so "a:b:7" keeps "a:b" as the host. Text without a
        // colon takes the default port 19800. An empty port, a port that is not wholly digits, a
        // port above 65535 or an empty host makes the call fail.
        ASSERT_EQ(net_split_address(c.text, 19800, &host, &port), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

TEST(NetErrorName, SymbolOrNumber) {
    EXPECT_EQ(net_error_name(ECONNREFUSED), "ECONNREFUSED");
    // An errno with no known symbol comes back as its decimal number.
    EXPECT_EQ(net_error_name(99999), "99999");
}

TEST(UdpSocket, LoopbackRoundTripNonBlocking) {
    uint32_t loopback;
    ASSERT_TRUE(net_resolve("127.0.0.1", &loopback));
    EXPECT_EQ(loopback, 0x7F000001u);
    UdpSocket a, b;
    ASSERT_TRUE(udp_open(&a, loopback, 0));
    ASSERT_TRUE(udp_open(&b, loopback, 0));
    uint8_t buffer[NET_MAX_DATAGRAM];
    NetAddress from;
    // The sockets are non-blocking, so with nothing queued the call returns -1 at once.
    EXPECT_EQ(udp_receive(&b, buffer, sizeof buffer, &from), -1);  // nothing waits: no block
    // Port 0 at open lets the system choose a port. udp_local_port reads the chosen one back so
    // that a can address b.
    const NetAddress to = {loopback, (uint16_t)udp_local_port(&b)};
    const uint8_t hello[3] = {1, 2, 3};
    ASSERT_EQ(udp_send(&a, to, hello, 3), 0);
    int got = -1;
    // Loopback delivery may lag the send, so the receive is polled up to 1000 times.
    for (int tries = 0; tries < 1000 && got < 0; tries++) got = udp_receive(&b, buffer, sizeof buffer, &from);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(from.port, udp_local_port(&a));
    udp_close(&a);
    udp_close(&b);
    // After close, a send returns the errno value EBADF instead of 0.
    EXPECT_EQ(udp_send(&a, to, hello, 3), EBADF);
}
