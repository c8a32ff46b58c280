// rutwise-server: hosts online races on one track. See server/race_server.h.
#include <signal.h>
#include <stdio.h>
#include <time.h>

#include "server/race_server.h"

// Written only by the signal handler and read by the main loop; sig_atomic_t keeps that one store
// whole.
static volatile sig_atomic_t is_stopping = 0;
static void on_signal(int) { is_stopping = 1; }

int main(int argc, char** argv) {
    ServerOptions options;
    if (!server_parse_options(argc, argv, &options, stderr)) return 1;
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    signal(SIGPIPE, SIG_IGN);
    static RaceServer server;
    if (!server_start(&server, options, stdout)) return 1;
    // Ends on SIGINT or SIGTERM, or once the server sets is_done after its race limit.
    while (!is_stopping && !server.is_done) {
        server_step(&server);
        const timespec pause = {0, 1000000};  // 1 ms: a tick is 7.8 ms
        nanosleep(&pause, nullptr);
    }
    server_stop(&server);
    return 0;
}
