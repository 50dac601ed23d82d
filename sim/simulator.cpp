/*
 * Runs a simulated instrument behind a pseudo-terminal. start() builds the memory and instrument,
 * plugs the terminal and starts a reader thread: it gathers host bytes into frames, has the
 * instrument answer each one under stateMutex_, and sends the answer under writeMutex_ through the
 * port's paced delivery. When control is enabled, a second thread polls standard input, a
 * user-only Unix socket and its clients for line commands, each run through control() and then
 * execute(). Where both locks are held, stateMutex_ is always taken before writeMutex_. stop()
 * sets stopping_, wakes sleepers, the reader and the control thread, joins both, then closes
 * descriptors and the terminal.
 */
#include "sim/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "measure/atomic_file.h"
#include "protocol/debug_log.h"

namespace gloss::sim {

namespace {

// Limit on unterminated command text kept per source; once a partial line grows past it, the text
// is dropped and an error is replied.
constexpr std::size_t kMaxCommandLine = 4096;

// Replies are "ok" or "ok DETAIL", e.g. ok("12 bytes") gives "ok 12 bytes"; failures start with
// "error: ".
std::string ok(const std::string& detail = {}) {
    return detail.empty() ? "ok" : "ok " + detail;
}
std::string fail(const std::string& why) {
    return "error: " + why;
}

// "nan" and "NaN" are accepted as a quiet NaN; any other word must parse completely as a finite
// float, so "1.5x", "inf" and overflowing values (errno set) are refused. The copy gives strtof a
// terminated string.
std::optional<float> parseReadingValue(std::string_view text) {
    if (text == "nan" || text == "NaN")
        return std::nanf("");
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size() || errno != 0 || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Needs exactly three values starting at `from`: "reading 10 20 nan" with from 1 gives {10, 20,
// NaN}, while a fourth value fails.
std::optional<Reading> parseReadingTriple(const std::vector<std::string_view>& words, std::size_t from) {
    if (words.size() != from + 3)
        return std::nullopt;
    auto a = parseReadingValue(words[from]);
    auto b = parseReadingValue(words[from + 1]);
    auto c = parseReadingValue(words[from + 2]);
    if (!a || !b || !c)
        return std::nullopt;
    return Reading{*a, *b, *c};
}

// Returns the text after the first occurrence of `word`, trimmed at both ends but with inner
// spacing kept, so "model Foo  Bar" gives "Foo  Bar". The caller must pass a word that occurs in
// the command.
std::string restOf(std::string_view command, std::string_view word) {
    const std::size_t at = command.find(word);
    std::string_view rest = command.substr(at + word.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    while (!rest.empty() &&
           (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r' || rest.back() == '\n'))
        rest.remove_suffix(1);
    return std::string(rest);
}

// Lays out the geometry first, then fills it from the chosen source. Generated contents must fit
// the slot counts and an image must load at the layout's size; any failure returns nullopt with
// `error` set.
std::optional<MemoryImage> buildMemory(const SimOptions& options, std::string& error) {
    auto geometry = simGeometry(options, error);
    if (!geometry)
        return std::nullopt;
    MemoryImage memory(*geometry);
    switch (options.memory) {
        case MemorySource::Empty:
            break;
        case MemorySource::Generated: {
            GeneratedContents contents = options.generate;
            if (contents.standards > geometry->standardSlots ||
                contents.recordsPerStandard > geometry->recordSlots) {
                error = "the generated memory does not fit the layout";
                return std::nullopt;
            }
            memory.generate(contents);
            break;
        }
        case MemorySource::File:
            if (!loadTestDataFile(options.loadFile, memory, error))
                return std::nullopt;
            break;
        case MemorySource::Image:
            if (!memory.load(options.image)) {
                error = "the memory image is not " + std::to_string(geometry->imageSize) + " bytes";
                return std::nullopt;
            }
            break;
    }
    return memory;
}

}  // namespace

// sleeper_ routes the port's pacing waits through sleepFor, so stop() can cut a delivery short.
Simulator::Simulator(SimOptions options)
    : options_(std::move(options)), sleeper_([this](std::chrono::microseconds d) { return sleepFor(d); }) {}

Simulator::~Simulator() {
    stop();
}

// Order matters: memory and instrument first, then the terminal, then control descriptors, and
// threads last, so the threads never see a half-built simulator. Failures after the terminal is
// open go through `fail`, which calls stop() to undo what was made.
bool Simulator::start(std::string& error) {
    if (isRunning()) {
        error = "already running";
        return false;
    }
    InstrumentConfig config = options_.instrument;
    // The instrument answers the capacity the options give, or the generation's sizes when none
    // was given.
    config.capacity = effectiveCapacity(options_);
    auto memory = buildMemory(options_, error);
    if (!memory)
        return false;
    instrument_ = std::make_unique<Instrument>(config, std::move(*memory));
    for (const FaultSetting& fault : options_.faults) instrument_->addFault(fault);

    {
        std::lock_guard lock(stateMutex_);
        // plugLocked expects stateMutex_ held; the terminal exists before the reader starts
        // waiting for it.
        if (!plugLocked(error))
            return false;
    }
    stopping_ = false;
    auto fail = [&](const std::string& why) {
        error = why;
        stop();
        return false;
    };
    stdinOpen_ = options_.controlOnStdin;
    if (stdinOpen_ || !options_.controlSocket.empty()) {
        // The event descriptor is created only when some control source exists; serveControl polls
        // it first and stop() writes to it to end that thread.
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0)
            return fail(std::string("cannot create an event descriptor: ") + std::strerror(errno));
    }
    if (!options_.controlSocket.empty()) {
        const std::string& path = options_.controlSocket;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path and its terminating NUL must both fit in sun_path, so a path as long as
        // sun_path is refused.
        if (path.size() >= sizeof address.sun_path)
            return fail("control socket path too long: " + path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        struct stat st {};
        // Only an existing socket is removed; a file or link of any other kind at the path stops
        // startup.
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISSOCK(st.st_mode))
                return fail(path + " exists and is not a socket; not replacing it");
            ::unlink(path.c_str());  // left behind by an earlier run
        }
        listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // The socket is created owner-only (no window in which the process's
        // umask leaves it open to others); clients are checked by user as well.
        const mode_t previous = ::umask(077);
        const bool bound =
            listenFd_ >= 0 && ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::umask(previous);
        // chmod to 0600 repeats the owner-only rule after the umask was restored.
        if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(listenFd_, 8) != 0)
            return fail("cannot listen on " + path + ": " + std::strerror(errno));
    }
    // The reader always runs; the control thread only when there is an event descriptor to stop it
    // with.
    reader_ = std::thread([this] { readTerminal(); });
    if (wakeFd_ >= 0)
        control_ = std::thread([this] { serveControl(); });
    return true;
}

// Safe to call twice and from the destructor: every step checks what still exists.
void Simulator::stop() {
    stopping_ = true;
    {
        // Notifying under sleepMutex_ means a sleeper that tested stopping_ but has not yet waited
        // cannot miss the wake.
        std::lock_guard lock(sleepMutex_);
        sleepCv_.notify_all();
    }
    {
        std::lock_guard lock(stateMutex_);
        // The poke byte ends the reader's blocking read so it sees stopping_ and returns.
        port_.wakeReader();
        terminalCv_.notify_all();
    }
    if (reader_.joinable())
        reader_.join();
    if (control_.joinable()) {
        // The control thread is woken only after the reader has been joined; a control command
        // waiting in requestUnplug is released by stopping_.
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
        control_.join();
    }
    // Clients are closed after the control thread has ended, so no descriptor is closed while
    // being polled.
    for (Client& c : clients_) ::close(c.fd);
    clients_.clear();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(options_.controlSocket.c_str());
        listenFd_ = -1;
    }
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    wakeFd_ = -1;
    // The terminal goes last, under both locks in the reader's order, after no thread can still
    // deliver to it.
    std::lock_guard lock(stateMutex_);
    std::lock_guard writing(writeMutex_);
    closeTerminalLocked();
}

// A copy under the lock, because unplugging clears slavePathCopy_ from other threads.
std::string Simulator::slavePath() {
    std::lock_guard lock(stateMutex_);
    return slavePathCopy_;
}

std::string Simulator::control(std::string_view command) {
    const auto words = splitWords(command);
    // These two wait for, or call out to, other threads: never under the lock.
    if (words.size() == 1 && words[0] == "unplug") {
        requestUnplug();
        return ok();
    }
    if (words.size() == 1 && words[0] == "quit") {
        if (quitHandler_)
            quitHandler_();
        return ok();
    }
    // Every other command runs under stateMutex_; commands that write to the terminal take
    // writeMutex_ inside execute.
    std::lock_guard lock(stateMutex_);
    return execute(command);
}

// Empty before start(); otherwise a copy of the whole memory taken under the lock.
std::vector<std::uint8_t> Simulator::image() {
    std::lock_guard lock(stateMutex_);
    if (!instrument_)
        return {};
    auto bytes = instrument_->memory().bytes();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

InstrumentStats Simulator::stats() {
    std::lock_guard lock(stateMutex_);
    return instrument_ ? instrument_->stats() : InstrumentStats{};
}

// Taken under writeMutex_ because deliveries fill the port's write sizes.
std::vector<std::size_t> Simulator::lastWrites() {
    std::lock_guard lock(writeMutex_);
    return port_.lastWrites();
}

// Caller holds stateMutex_. An open terminal counts as success, so "plug" twice answers ok both
// times.
bool Simulator::plugLocked(std::string& error) {
    if (port_.isOpen())
        return true;
    if (!port_.open(error))
        return false;
    if (!options_.linkPath.empty() && !link_.create(options_.linkPath, port_.slavePath(), error)) {
        // A failed link closes the port again, so no terminal is left open without its link.
        port_.close();
        return false;
    }
    slavePathCopy_ = port_.slavePath();
    // Wakes the reader waiting for an open terminal.
    terminalCv_.notify_all();
    return true;
}

// Caller holds stateMutex_ and writeMutex_. Clearing unplugRequested_ keeps the next session's
// first read from being taken as an unplug.
void Simulator::closeTerminalLocked() {
    unplugRequested_ = false;
    slavePathCopy_.clear();  // before the host can notice the terminal going
    link_.remove();
    port_.close();
    terminalCv_.notify_all();
}

void Simulator::requestUnplug() {
    std::unique_lock lock(stateMutex_);
    if (!port_.isOpen())
        return;
    // From the reader itself, or with no reader running, no one else reads the terminal, so it is
    // closed here directly.
    if (std::this_thread::get_id() == reader_.get_id() || !reader_.joinable()) {
        std::lock_guard writing(writeMutex_);
        closeTerminalLocked();
        return;
    }
    // Only the reader closes the terminal it reads: wake it and wait.
    unplugRequested_ = true;
    // The path and link vanish at once, even though the reader closes the port a moment later.
    slavePathCopy_.clear();
    link_.remove();
    port_.wakeReader();
    // Returns once the reader has closed the port, or when the simulator is stopping.
    terminalCv_.wait(lock, [this] { return !port_.isOpen() || stopping_; });
}

bool Simulator::sleepFor(std::chrono::microseconds duration) {
    std::unique_lock lock(sleepMutex_);
    // True when the whole duration passed; false as soon as stopping_ is set, which the port takes
    // as a reason to abandon its delivery.
    return !sleepCv_.wait_for(lock, duration, [this] { return stopping_.load(); });
}

// Caller holds writeMutex_. Nothing is sent while unplugged; a failed delivery is only traced, and
// the reader notices the dead terminal on its next read.
void Simulator::write(std::span<const std::uint8_t> bytes, const DeliveryShape& shape) {
    if (bytes.empty() || !port_.isOpen())
        return;
    debugFrame("sim>", bytes);
    if (!port_.deliver(bytes, shape, sleeper_))
        debugTrace("sim: writing to the terminal failed");
}

void Simulator::readTerminal() {
    std::uint8_t buffer[4096];
    while (!stopping_) {
        int fd = -1;
        {
            std::unique_lock lock(stateMutex_);
            // Sleeps while unplugged until plugLocked notifies.
            terminalCv_.wait(lock, [this] { return stopping_ || port_.isOpen(); });
            if (stopping_)
                return;
            fd = port_.masterFd();
        }
        // Only this thread closes the terminal, so fd stays valid while it reads.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (stopping_)
            return;
        // An unplug request, end-of-file or a real read error closes the terminal; the bytes of
        // that read are dropped and the gatherer reset so a partial frame cannot join the next
        // session's bytes.
        if (unplugRequested_ || (n < 0 && errno != EINTR) || n == 0) {
            std::lock_guard lock(stateMutex_);
            std::lock_guard writing(writeMutex_);
            gatherer_.reset();
            closeTerminalLocked();
            continue;
        }
        if (n < 0)
            continue;
        debugFrame("sim<", std::span<const std::uint8_t>(buffer, std::size_t(n)));
        // Frames are collected first and answered afterwards, outside the gatherer's callback.
        received_.clear();
        gatherer_.feed(std::span<const std::uint8_t>(buffer, std::size_t(n)),
                       [this](const InstrumentFrame& f) { received_.push_back(f); });
        for (const InstrumentFrame& frame : received_) {
            Answer answer;
            DeliveryShape shape;
            {
                // Handling and shape are read under stateMutex_, but the write holds only
                // writeMutex_, so control commands still run while a paced answer sleeps.
                std::lock_guard lock(stateMutex_);
                answer = instrument_->handle(frame);
                shape = instrument_->shape();
            }
            {
                std::lock_guard writing(writeMutex_);
                write(answer.bytes, shape);
            }
            if (answer.unplug) {
                std::lock_guard lock(stateMutex_);
                std::lock_guard writing(writeMutex_);
                gatherer_.reset();
                closeTerminalLocked();
                break;  // whatever else arrived went with the terminal
            }
        }
    }
}

// The poll set is rebuilt on every pass because clients come and go and standard input may close.
void Simulator::serveControl() {
    std::vector<pollfd> fds;
    while (!stopping_) {
        fds.clear();
        fds.push_back({wakeFd_, POLLIN, 0});
        const std::size_t stdinIndex = fds.size();
        if (stdinOpen_)
            fds.push_back({STDIN_FILENO, POLLIN, 0});
        const std::size_t listenIndex = fds.size();
        if (listenFd_ >= 0)
            fds.push_back({listenFd_, POLLIN, 0});
        const std::size_t clientsIndex = fds.size();
        for (const Client& c : clients_) fds.push_back({c.fd, POLLIN, 0});

        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            debugTrace("sim: poll failed: %s", std::strerror(errno));
            return;
        }
        // Any event on the wake descriptor ends the thread.
        if (fds[0].revents)
            return;
        if (stdinOpen_ && fds[stdinIndex].revents) {
            // End-of-file or an error on standard input stops polling it for good.
            stdinOpen_ = readCommands(STDIN_FILENO, stdinPending_, [](const std::string& reply) {
                std::fputs((reply + "\n").c_str(), stdout);
                std::fflush(stdout);
            });
        }
        if (listenFd_ >= 0 && fds[listenIndex].revents)
            acceptClient();
        // Clients were polled by position; ones accepted just now come after them.
        std::vector<int> closed;
        for (std::size_t i = clientsIndex; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            auto it = std::find_if(clients_.begin(), clients_.end(),
                                   [&](const Client& c) { return c.fd == fds[i].fd; });
            if (it == clients_.end())
                continue;
            const int fd = it->fd;
            // MSG_NOSIGNAL keeps a vanished client from raising SIGPIPE; a failed reply is not
            // retried.
            const bool open = readCommands(fd, it->pending, [fd](const std::string& reply) {
                const std::string line = reply + "\n";
                [[maybe_unused]] auto n = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
            });
            if (!open)
                closed.push_back(fd);
        }
        // Closed clients are removed after the scan, so the scan never walks a changing list.
        for (int fd : closed) {
            ::close(fd);
            std::erase_if(clients_, [fd](const Client& c) { return c.fd == fd; });
        }
    }
}

// The listening socket is non-blocking, so the loop takes every waiting connection until accept4
// fails.
void Simulator::acceptClient() {
    while (true) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Commands write files as this user ("dump ... PATH"): only this user may send them.
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
            ::close(fd);
            continue;
        }
        clients_.push_back({fd, {}});
    }
}

// One read per readiness. False on end-of-file or a hard error, which makes the caller close the
// source. Example: pending "stat" plus a read of "us\nhel" runs "status" and keeps "hel". Blank
// lines get no reply.
bool Simulator::readCommands(int fd, std::string& pending,
                             const std::function<void(const std::string&)>& reply) {
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n <= 0)
        return false;
    pending.append(buffer, std::size_t(n));
    std::size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, newline);
        pending.erase(0, newline + 1);
        if (!splitWords(line).empty())
            reply(control(line));
    }
    if (pending.size() > kMaxCommandLine) {
        pending.clear();
        reply(fail("command line too long"));
    }
    return true;
}

// Runs under stateMutex_, so the instrument and port stay still for the whole command.
std::string Simulator::execute(std::string_view command) {
    const auto words = splitWords(command);
    if (words.empty())
        return fail("empty command");
    if (!instrument_)
        return fail("the simulator has not been started");
    const std::string_view verb = words[0];
    Instrument& instrument = *instrument_;

    if (verb == "help")
        return ok(
            "commands: reading, readings, calibration, new-standard, model, notice, garbage, "
            "fault, clear faults, unplug, plug, dump image, dump file, status, quit");
    if (verb == "status") {
        const InstrumentStats& s = instrument.stats();
        std::ostringstream out;
        out << "requests=" << s.requests << " answers=" << s.answers << " ignored=" << s.ignored
            << " stored=" << s.uploadFramesStored << " uploads=" << s.uploadsCompleted
            << " standards=" << instrument.memory().standardCount() << " faults=" << instrument.armedFaults()
            << " terminal=" << (port_.isOpen() ? port_.slavePath() : std::string("unplugged"));
        return ok(out.str());
    }
    if (verb == "reading") {
        auto reading = parseReadingTriple(words, 1);
        if (!reading)
            return fail("usage: reading G20 G60 G85");
        instrument.queueReading(*reading);
        return ok();
    }
    if (verb == "readings") {
        std::vector<Reading> readings;
        for (std::size_t i = 1; i < words.size(); ++i) {
            std::string triple(words[i]);
            for (char& c : triple)
                if (c == ',')
                    c = ' ';
            auto reading = parseReadingTriple(splitWords(triple), 0);
            if (!reading)
                return fail("usage: readings A,B,C [A,B,C ...]");
            readings.push_back(*reading);
        }
        if (readings.empty())
            return fail("usage: readings A,B,C [A,B,C ...]");
        instrument.setReadings(std::move(readings));
        return ok();
    }
    if (verb == "calibration") {
        if (words.size() != 2 || (words[1] != "ok" && words[1] != "fail"))
            return fail("usage: calibration ok|fail");
        instrument.setCalibration(words[1] == "ok");
        return ok();
    }
    // Both spellings are accepted.
    if (verb == "new-standard" || verb == "newstandard") {
        auto mode = words.size() == 2 ? parseNewStandardMode(words[1]) : std::nullopt;
        if (!mode)
            return fail("usage: new-standard auto|full|conflict|flash|success");
        instrument.setNewStandardMode(*mode);
        return ok();
    }
    if (verb == "model") {
        const std::string model = restOf(command, "model");
        // The model is the rest of the line, inner spaces included, and may be no longer than
        // kPayloadSize.
        if (model.empty() || model.size() > kPayloadSize)
            return fail("usage: model TEXT (1-32 characters)");
        instrument.setModel(model);
        return ok();
    }
    if (verb == "notice") {
        if (words.size() != 2 || (words[1] != "disconnect" && words[1] != "exit"))
            return fail("usage: notice disconnect|exit");
        if (!port_.isOpen())
            return fail("unplugged");
        DeliveryShape shape = instrument.shape();
        shape.latencyMs = 0;  // latency is the time to answer; notices go at once
        // writeMutex_ is taken while stateMutex_ is already held, the same order the reader uses.
        std::lock_guard writing(writeMutex_);
        write(instrument.notice(words[1] == "exit" ? Notice::ExitLink : Notice::Disconnect), shape);
        return ok();
    }
    if (verb == "garbage") {
        // Bounded to 4096 by the parser; zero is refused here.
        auto n = words.size() == 2 ? parseUnsigned(words[1], 4096) : std::nullopt;
        if (!n || *n == 0)
            return fail("usage: garbage N (1-4096)");
        if (!port_.isOpen())
            return fail("unplugged");
        DeliveryShape shape = instrument.shape();
        shape.latencyMs = 0;
        std::lock_guard writing(writeMutex_);
        write(instrument.garbage(std::uint32_t(*n)), shape);
        return ok();
    }
    if (verb == "fault") {
        std::string why;
        auto setting = parseFault(restOf(command, "fault"), why);
        if (!setting)
            return fail(why);
        instrument.addFault(*setting);
        return ok();
    }
    if (verb == "clear") {
        if (words.size() != 2 || words[1] != "faults")
            return fail("usage: clear faults");
        instrument.clearFaults();
        return ok();
    }
    if (verb == "plug") {
        std::string why;
        if (!plugLocked(why))
            return fail(why);
        // Answers with the terminal's path, also when it was already plugged.
        return ok(port_.slavePath());
    }
    if (verb == "dump") {
        if (words.size() < 3 || (words[1] != "image" && words[1] != "file"))
            return fail("usage: dump image|file PATH");
        // The path is the rest of the line, so paths with spaces survive; at least one word after
        // the kind is required.
        const std::string path = restOf(command, words[1]);
        return words[1] == "image" ? dumpImage(path) : dumpFile(path);
    }
    return fail("unknown command '" + std::string(verb) + "' (try help)");
}

std::string Simulator::dumpImage(const std::string& path) {
    // instrument_ is known to exist because execute checked it; the answer reports the size
    // written.
    if (!replaceFileAtomically(path, instrument_->memory().bytes()))
        return fail("cannot write " + path);
    return ok(std::to_string(instrument_->memory().size()) + " bytes");
}

std::string Simulator::dumpFile(const std::string& path) {
    std::string why;
    // Saving is left to saveTestDataFile, whose reason is passed back in the error reply.
    if (!saveTestDataFile(path, *instrument_, why))
        return fail(why);
    return ok();
}

}  // namespace gloss::sim
