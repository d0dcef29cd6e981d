// A local stand-in for the maker's web server, for tests of other programs (see ShareServer.hpp for
// the scenarios). Prints the origin ("http://127.0.0.1:<port>"), with --tls or --tls-wrong-host
// also the path of the test certificate authority, then serves until standard input closes or
// SIGTERM or SIGINT arrives (with --until-signal: only the signals end it).
//
//   hvl-share-server [--tls | --tls-wrong-host] [--slow-ms N] [--build N] [--until-signal]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "support/ShareServer.hpp"

int main(int argc, char** argv) {
    hvltest::ShareServer::Options options;
    options.log = true;
    bool untilSignal = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--tls") {
            options.tls = hvltest::ShareServer::Tls::trusted;
        } else if (a == "--tls-wrong-host") {
            options.tls = hvltest::ShareServer::Tls::wrongHost;
        } else if (a == "--until-signal") {
            untilSignal = true;
        } else if (a == "--slow-ms" && i + 1 < argc) {
            options.slow = std::chrono::milliseconds(std::stoll(argv[++i]));
        } else if (a == "--build" && i + 1 < argc) {
            options.build = std::stoll(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: hvl-share-server [--tls | --tls-wrong-host] [--slow-ms N] [--build N] [--until-signal]\n");
            return 2;
        }
    }
    // The server's threads inherit this mask; only sigwait below receives the signals.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    hvltest::ShareServer server(options);
    std::printf("%s\n", server.origin().c_str());
    if (!server.caFile().empty()) std::printf("%s\n", server.caFile().c_str());
    std::fflush(stdout);

    const pthread_t mainThread = pthread_self();
    if (!untilSignal) std::thread([mainThread] {
        char buf[256];
        while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
        }
        pthread_kill(mainThread, SIGUSR1);
    }).detach();
    int sig = 0;
    sigwait(&set, &sig);
    return 0;
}
