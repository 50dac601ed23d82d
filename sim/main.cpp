// glosssim: a gloss meter on a pseudo-terminal, until SIGINT, SIGTERM or 'quit'.
#include <csignal>
#include <cstdio>
#include <string>

#include <pthread.h>
#include <unistd.h>

#include "sim/options.h"
#include "sim/simulator.h"

int main(int argc, char** argv) {
    using namespace gloss::sim;
    SimOptions options;
    std::string error;
    switch (parseCommandLine(argc, argv, options, error)) {
        case ParseOutcome::Help:
            std::fputs(helpText().c_str(), stdout);
            return 0;
        case ParseOutcome::Error:
            std::fprintf(stderr, "glosssim: %s\n", error.c_str());
            return 2;
        case ParseOutcome::Run:
            break;
    }

    // The signals are taken by sigwait below; every thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Simulator simulator(options);
    simulator.setQuitHandler([] { ::kill(::getpid(), SIGTERM); });
    if (!simulator.start(error)) {
        std::fprintf(stderr, "glosssim: %s\n", error.c_str());
        return 1;
    }
    const gloss::Capacity capacity = effectiveCapacity(options);
    std::printf("glosssim: %s -> %s (version %s, model %s, capacity %u,%u)\n", options.linkPath.c_str(),
                simulator.slavePath().c_str(), options.instrument.version.c_str(), options.instrument.model.c_str(),
                capacity.standards, capacity.recordsPerStandard);
    if (!options.controlSocket.empty()) std::printf("glosssim: control socket %s\n", options.controlSocket.c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    simulator.stop();
    std::printf("glosssim: stopped\n");
    return 0;
}
