// The only socket code of the program: IPv4 host lookup, the "host[:port]"
// address form, and non-blocking UDP sockets. Used by the race-server client
// and by the race server. Nothing here waits; nothing shows messages (the
// callers say what failed, with the texts given here).
#pragma once
#include <stdint.h>

#include <string>

// An IPv4 address and port, both in host order.
struct NetAddress {
    uint32_t ip;
    uint16_t port;
};

bool net_address_equal(const NetAddress& a, const NetAddress& b);
// "a.b.c.d:port".
std::string net_address_text(const NetAddress& a);

// Splits "host", "host:port" at the last ":"; the port is decimal, 0..65535
// (`default_port` when there is none). False for an empty host or a port
// that is not a number in range.
[[nodiscard]] bool net_split_address(const std::string& text, int default_port, std::string* host, int* port);
// The first IPv4 address of `host` (a name or dotted quad); false when the
// lookup fails.
[[nodiscard]] bool net_resolve(const std::string& host, uint32_t* ip);

// The symbolic name of an errno value ("ECONNREFUSED"), or its decimal number.
std::string net_error_name(int error);

struct UdpSocket {
    int fd;  // -1: closed
};

// A non-blocking UDP socket bound to `bind_ip`:`port` (0: any free port).
// False, with nothing left open, when it cannot be made.
[[nodiscard]] bool udp_open(UdpSocket* s, uint32_t bind_ip, int port);
void udp_close(UdpSocket* s);
// The port the socket is bound to, 0 when unknown.
int udp_local_port(const UdpSocket* s);
// One datagram; returns 0, or the errno of the failure.
int udp_send(UdpSocket* s, const NetAddress& to, const uint8_t* bytes, int size);
// One waiting datagram into `buffer`: its size, or -1 when nothing waits or
// the receive failed (both end a receive loop).
int udp_receive(UdpSocket* s, uint8_t* buffer, int capacity, NetAddress* from);

// A datagram port as the client sees it: the real socket or a test double.
struct datagram_port_ops {
    // Opens a port able to reach `server`; false when no socket can be made.
    bool (*open)(void* self);
    void (*close)(void* self);
    int (*send)(void* self, const NetAddress& to, const uint8_t* bytes, int size);  // 0 or an errno
    int (*receive)(void* self, uint8_t* buffer, int capacity, NetAddress* from);   // size, -1: none
    // Host lookup; false when it fails.
    bool (*resolve)(void* self, const std::string& host, uint32_t* ip);
    void* self;
};

// The real sockets: `self` must point at a UdpSocket (fd -1 when closed).
datagram_port_ops udp_port_ops(UdpSocket* s);
