// glosssim: a gloss meter on a pseudo-terminal, until SIGINT, SIGTERM or 'quit'.
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <pthread.h>
#include <unistd.h>

#include "sim/options.h"
#include "sim/simulator.h"

namespace {

// glosssim --tell SOCKET COMMAND...: one control command to a running simulator.
int tell(int argc, char** argv) {
    // Needs the socket path and at least one command word after --tell; a usage error exits 2,
    // like other command-line errors.
    if (argc < 4) {
        std::fprintf(stderr, "glosssim: usage: glosssim --tell SOCKET COMMAND...\n");
        return 2;
    }
    std::string command;
    // The words are joined with single spaces, so "--tell S fault drop at 3" sends "fault drop at
    // 3".
    for (int i = 3; i < argc; ++i) command += std::string(i > 3 ? " " : "") + argv[i];
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, hence the greater-or-equal test.
    if (std::strlen(argv[2]) >= sizeof address.sun_path) {
        std::fprintf(stderr, "glosssim: socket path too long\n");
        return 2;
    }
    std::strcpy(address.sun_path, argv[2]);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "glosssim: cannot reach %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    // Commands are line-based, so the newline marks where this one ends.
    command += "\n";
    std::string reply;
    char c = 0;
    // The reply is read one byte at a time up to its first newline; a short send leaves it empty,
    // which prints an empty line and exits 1.
    if (::send(fd, command.data(), command.size(), MSG_NOSIGNAL) == ssize_t(command.size()))
        while (::read(fd, &c, 1) == 1 && c != '\n') reply += c;
    ::close(fd);
    std::printf("%s\n", reply.c_str());
    // Exit status 0 only when the reply begins with "ok".
    return reply.rfind("ok", 0) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace gloss::sim;
    // Checked before parsing so the --tell arguments never reach parseCommandLine.
    if (argc > 1 && std::string(argv[1]) == "--tell")
        return tell(argc, argv);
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
    // Blocked before the Simulator starts any thread, so only sigwait below receives these
    // signals.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a closed terminal or socket then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    Simulator simulator(options);
    // The quit command raises SIGTERM in this process, so shutdown takes the same sigwait path and
    // stop() runs on the main thread.
    simulator.setQuitHandler([] { ::kill(::getpid(), SIGTERM); });
    if (!simulator.start(error)) {
        std::fprintf(stderr, "glosssim: %s\n", error.c_str());
        return 1;
    }
    // The printed capacity is the generation's default when --capacity was not given.
    const gloss::Capacity capacity = effectiveCapacity(options);
    std::printf("glosssim: %s -> %s (version %s, model %s, capacity %u,%u)\n", options.linkPath.c_str(),
                simulator.slavePath().c_str(), options.instrument.version.c_str(),
                options.instrument.model.c_str(), capacity.standards, capacity.recordsPerStandard);
    if (!options.controlSocket.empty())
        std::printf("glosssim: control socket %s\n", options.controlSocket.c_str());
    // Flushed so the startup lines reach a pipe or file before the main thread blocks.
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    simulator.stop();
    std::printf("glosssim: stopped\n");
    return 0;
}
