#pragma once
// The simulator: the instrument state machine behind a pseudo-terminal, with
// a control channel (in-process calls, standard input, a Unix socket).
// In-process use:
//
//   gloss::sim::SimOptions options;           // defaults: V7.10, TR-380, empty memory
//   options.memory = gloss::sim::MemorySource::Generated;
//   options.generate = {5, 3};
//   gloss::sim::Simulator sim(options);
//   std::string error;
//   if (!sim.start(error)) …
//   open(sim.slavePath().c_str(), …);        // or the options' linkPath
//   sim.control("fault drop at 2");
//   sim.stop();                                // also done by the destructor
//
// The terminal has a thread of its own that blocks in read() and answers at
// once (a host's round trip costs no more than on a bare terminal); control
// commands run on the caller's thread, or on the control thread for standard
// input and the socket, under the same lock as the answers.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "protocol/frame_gatherer.h"
#include "sim/instrument.h"
#include "sim/options.h"
#include "sim/pty_port.h"
#include "sim/test_data_bridge.h"

namespace gloss::sim {

class Simulator {
public:
    explicit Simulator(SimOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Builds the memory, opens the terminal, makes the link and the control
    // socket and starts the threads. False with `error` set when any step fails.
    bool start(std::string& error);
    void stop();
    bool isRunning() const { return reader_.joinable(); }

    // The terminal hosts open (changes after 'unplug' + 'plug'); empty while unplugged.
    std::string slavePath();
    const std::string& linkPath() const { return options_.linkPath; }

    // One control command; the reply starts with "ok" or "error:". Thread-safe.
    std::string control(std::string_view command);
    // Snapshots.
    std::vector<std::uint8_t> image();
    InstrumentStats stats();
    std::vector<std::size_t> lastWrites();  // write sizes of the last delivery

    // Called when a 'quit' command arrives (on the thread that received it).
    void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }

private:
    struct Client {
        int fd;
        std::string pending;
    };

    void readTerminal();
    void serveControl();
    void acceptClient();
    bool readCommands(int fd, std::string& pending, const std::function<void(const std::string&)>& reply);
    std::string execute(std::string_view command);  // with stateMutex_ held
    std::string dumpImage(const std::string& path);
    std::string dumpFile(const std::string& path);
    bool plugLocked(std::string& error);
    void closeTerminalLocked();
    void requestUnplug();
    void write(std::span<const std::uint8_t> bytes, const DeliveryShape& shape);
    bool sleepFor(std::chrono::microseconds duration);

    SimOptions options_;
    std::unique_ptr<Instrument> instrument_;
    PtyPort port_;
    TerminalLink link_;
    FrameGatherer gatherer_{FrameGatherer::Cutting::FixedCount};  // the reader's alone
    std::vector<InstrumentFrame> received_;                       // the reader's alone: frames of one read
    PtyPort::Sleeper sleeper_;
    std::function<void()> quitHandler_;

    // Lock order: stateMutex_, then writeMutex_.
    std::mutex stateMutex_;               // instrument, terminal open/closed, link
    std::mutex writeMutex_;               // one delivery at a time on the terminal
    std::condition_variable terminalCv_;  // with stateMutex_: a terminal opened or closed, or stopping
    std::atomic<bool> stopping_{false};
    std::atomic<bool> unplugRequested_{false};
    std::mutex sleepMutex_;
    std::condition_variable sleepCv_;
    std::string slavePathCopy_;  // with stateMutex_

    std::thread reader_;
    std::thread control_;
    int wakeFd_ = -1;  // ends the control thread's poll
    int listenFd_ = -1;
    std::vector<Client> clients_;
    bool stdinOpen_ = false;
    std::string stdinPending_;
};

}  // namespace gloss::sim
