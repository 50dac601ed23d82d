#pragma once
// The simulator: the instrument state machine behind a pseudo-terminal, on one
// thread of its own, with a control channel (in-process calls, standard input,
// a Unix socket). In-process use:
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
// Every instrument state change happens on the simulator's thread; control()
// from other threads hands the command over and waits for its reply.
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

#include "instrument.h"
#include "options.h"
#include "protocol/frame_gatherer.h"
#include "pty_port.h"
#include "test_data_bridge.h"

namespace gloss::sim {

class Simulator {
public:
    explicit Simulator(SimOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Builds the memory, opens the terminal, makes the link and the control
    // socket and starts the thread. False with `error` set when any step fails.
    bool start(std::string& error);
    void stop();
    bool isRunning() const { return thread_.joinable(); }

    // The terminal hosts open (changes after 'unplug' + 'plug'); empty while unplugged.
    std::string slavePath();
    const std::string& linkPath() const { return options_.linkPath; }

    // One control command; the reply starts with "ok" or "error:".
    std::string control(std::string_view command);
    // Snapshots taken on the simulator's thread.
    std::vector<std::uint8_t> image();
    InstrumentStats stats();
    std::vector<std::size_t> lastWrites();  // write sizes of the last delivery

    // Called (on the simulator's thread) when a 'quit' command arrives.
    void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }

private:
    struct Client {
        int fd;
        std::string pending;
    };

    void run();
    void onTerminalReadable();
    void onWake();
    void acceptClient();
    bool readCommands(int fd, std::string& pending, const std::function<void(const std::string&)>& reply);
    std::string execute(std::string_view command);
    std::string dumpImage(const std::string& path);
    std::string dumpFile(const std::string& path);
    bool plug(std::string& error);
    void unplug();
    void write(std::span<const std::uint8_t> bytes, bool answer);
    bool sleepFor(std::chrono::microseconds duration);
    template <typename Result>
    Result onLoop(std::function<Result()> task);

    SimOptions options_;
    std::unique_ptr<Instrument> instrument_;
    PtyPort port_;
    TerminalLink link_;
    FrameGatherer gatherer_;
    std::function<void()> quitHandler_;

    std::thread thread_;
    int wakeFd_ = -1;
    int listenFd_ = -1;
    std::vector<Client> clients_;
    bool stdinOpen_ = false;
    std::string stdinPending_;

    std::mutex mutex_;  // guards tasks_, stopping_ and the port path for other threads
    std::condition_variable sleepCv_;
    bool stopping_ = false;
    std::deque<std::function<void()>> tasks_;
    std::string slavePathCopy_;
};

}  // namespace gloss::sim
