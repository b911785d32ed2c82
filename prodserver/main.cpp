// sarvolentis-prodserver: the production-server stand-in (see --help).

#include "UPSOptions.h"
#include "UPSServer.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    TPSOptions options;
    std::string error;
    if (!options.Parse(std::vector<std::string>(argv + 1, argv + argc), error)) {
        std::cerr << "sarvolentis-prodserver: " << error << "\n";
        return 2;
    }
    if (options.Help) {
        std::cout << TPSOptions::HelpText();
        return 0;
    }

    // SIGTERM and SIGINT are taken by one thread that stops the server; the pool threads never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    TPSServer server(options);
    const int port = server.Bind(error);
    if (port < 0) {
        std::cerr << "sarvolentis-prodserver: " << error << "\n";
        return 1;
    }
    std::atomic<bool> signalled{false};
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        signalled = true;
        server.Stop();
    });
    std::cerr << "sarvolentis-prodserver: listening on " << options.Listen << ":" << port << "\n";
    const bool ok = server.Run();
    if (!signalled) {
        // The listener ended by itself: wake the stopper so it can end too.
        kill(getpid(), SIGTERM);
    }
    stopper.join();
    std::cerr << "sarvolentis-prodserver: stopped\n";
    return ok ? 0 : 1;
}
