/*
 * Wraps POSIX IPv4 UDP sockets and address handling: text forms of addresses, host lookup through
 * getaddrinfo, a non-blocking bound socket, and single-datagram send and receive. Addresses stay
 * in host order and are converted to network order only in to_sockaddr and on receive. The
 * udp_port_ops table adapts these calls to the datagram_port_ops function table, so the client can
 * be handed either this socket or a test double.
 */
#include "net/socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

bool net_address_equal(const NetAddress& a, const NetAddress& b) { return a.ip == b.ip && a.port == b.port; }

std::string net_address_text(const NetAddress& a) {
    char text[32];
    snprintf(text, sizeof text, "%u.%u.%u.%u:%u", a.ip >> 24, (a.ip >> 16) & 255, (a.ip >> 8) & 255, a.ip & 255,
             (unsigned)a.port);
    return text;
}

bool net_split_address(const std::string& text, int default_port, std::string* host, int* port) {
    // The last colon splits, so "a:b:80" gives host "a:b" and port 80. With no colon, npos makes
    // substr take the whole text.
    const size_t colon = text.rfind(':');
    *host = text.substr(0, colon);
    *port = default_port;
    if (host->empty()) return false;
    if (colon == std::string::npos) return true;
    const std::string digits = text.substr(colon + 1);
    // At most five digits keep p far below int overflow before the 65535 check, so "99999" passes
    // the digit test and is refused by that check.
    if (digits.empty() || digits.size() > 5) return false;
    int p = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        p = p * 10 + (c - '0');
    }
    if (p > 65535) return false;
    *port = p;
    return true;
}

bool net_resolve(const std::string& host, uint32_t* ip) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // Only the first result is used; AF_INET limits results to IPv4, which makes ai_addr a
    // sockaddr_in.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    *ip = ntohl(((const sockaddr_in*)found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

std::string net_error_name(int error) {
    // strerrorname_np gives null for values it has no name for, hence the decimal fallback.
    const char* name = strerrorname_np(error);
    return name ? std::string(name) : std::to_string(error);
}

static sockaddr_in to_sockaddr(uint32_t ip, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons((uint16_t)port);
    return a;
}

bool udp_open(UdpSocket* s, uint32_t bind_ip, int port) {
    // SOCK_CLOEXEC keeps the descriptor out of child processes.
    s->fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s->fd < 0) return false;
    const int flags = fcntl(s->fd, F_GETFL, 0);
    const sockaddr_in a = to_sockaddr(bind_ip, port);
    // A failure of the flag read, the non-blocking switch or bind closes the socket, so fd is -1
    // on a false return.
    if (flags < 0 || fcntl(s->fd, F_SETFL, flags | O_NONBLOCK) < 0 || bind(s->fd, (const sockaddr*)&a, sizeof a) < 0) {
        udp_close(s);
        return false;
    }
    return true;
}

void udp_close(UdpSocket* s) {
    if (s->fd >= 0) close(s->fd);
    s->fd = -1;
}

int udp_local_port(const UdpSocket* s) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    // Also 0 for a closed socket or a failed getsockname.
    if (s->fd < 0 || getsockname(s->fd, (sockaddr*)&a, &size) != 0) return 0;
    return ntohs(a.sin_port);
}

int udp_send(UdpSocket* s, const NetAddress& to, const uint8_t* bytes, int size) {
    if (s->fd < 0) return EBADF;
    const sockaddr_in a = to_sockaddr(to.ip, to.port);
    // errno is read right after sendto, before another call can change it.
    return sendto(s->fd, bytes, (size_t)size, 0, (const sockaddr*)&a, sizeof a) < 0 ? errno : 0;
}

int udp_receive(UdpSocket* s, uint8_t* buffer, int capacity, NetAddress* from) {
    // A closed socket gives the same -1 as an empty queue, so a receive loop ends either way.
    if (s->fd < 0) return -1;
    sockaddr_in a{};
    socklen_t size = sizeof a;
    const ssize_t got = recvfrom(s->fd, buffer, (size_t)capacity, 0, (sockaddr*)&a, &size);
    if (got < 0) return -1;
    from->ip = ntohl(a.sin_addr.s_addr);
    from->port = ntohs(a.sin_port);
    return (int)got;
}

// The port binds to any local address and a port the system picks.
static bool port_open(void* self) { return udp_open((UdpSocket*)self, INADDR_ANY, 0); }
static void port_close(void* self) { udp_close((UdpSocket*)self); }
static int port_send(void* self, const NetAddress& to, const uint8_t* bytes, int size) {
    return udp_send((UdpSocket*)self, to, bytes, size);
}
static int port_receive(void* self, uint8_t* buffer, int capacity, NetAddress* from) {
    return udp_receive((UdpSocket*)self, buffer, capacity, from);
}
// self is unused because a lookup needs no socket.
static bool port_resolve(void*, const std::string& host, uint32_t* ip) { return net_resolve(host, ip); }

datagram_port_ops udp_port_ops(UdpSocket* s) {
    // The order must match the datagram_port_ops fields: open, close, send, receive, resolve,
    // self.
    return {port_open, port_close, port_send, port_receive, port_resolve, s};
}
