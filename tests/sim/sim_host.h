#pragma once
// The host's side of a simulator run for tests: the terminal opened by path
// in raw mode, frames written and read back, and the suite's link engine on
// top of it for whole exchanges (memory reads, uploads).
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/link_core.h"
#include "sim/simulator.h"
#include "tests/protocol/link_fixture.h"

namespace gloss::simtest {

// Only a guard against a hung simulator: every read normally returns at once.
inline constexpr int kReadGuardMs = 5000;

class HostPort {
public:
    explicit HostPort(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~HostPort() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HostPort(const HostPort&) = delete;
    HostPort& operator=(const HostPort&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    void send(const InstrumentFrame& frame) { sendBytes(frame.bytes.data(), frame.bytes.size()); }
    void sendBytes(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n <= 0)
                return;
            data += n;
            size -= std::size_t(n);
        }
    }

    // One read() once bytes are there: what the host's serial callback would get.
    // Empty on time-out; `failed` is set when the terminal went away.
    std::vector<std::uint8_t> readChunk(bool* failed = nullptr) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kReadGuardMs) <= 0)
            return {};
        std::uint8_t buffer[512];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            if (failed)
                *failed = true;
            return {};
        }
        return std::vector<std::uint8_t>(buffer, buffer + n);
    }
    std::vector<std::uint8_t> readExactly(std::size_t count) {
        std::vector<std::uint8_t> out;
        while (out.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, kReadGuardMs) <= 0)
                break;
            std::uint8_t buffer[512];
            const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - out.size()));
            if (n <= 0)
                break;
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }
    std::optional<InstrumentFrame> readFrame() {
        auto bytes = readExactly(kFrameSize);
        if (bytes.size() != kFrameSize)
            return std::nullopt;
        InstrumentFrame f;
        std::copy(bytes.begin(), bytes.end(), f.bytes.begin());
        return f;
    }
    std::optional<InstrumentFrame> ask(const InstrumentFrame& request) {
        send(request);
        return readFrame();
    }

private:
    int fd_ = -1;
};

// The suite's link engine talking to the simulator through the terminal.
struct EngineHost : LinkTransport {
    HostPort port;
    testing::RecordingListener listener;
    LinkCore core;

    EngineHost(const std::string& path, LinkPolicy policy) : port(path), core(policy, *this, listener) {
        core.linkOpened(LINK_USB);
    }
    void writeFrame(const InstrumentFrame& frame) override { port.send(frame); }
    void armAnswerTimeout() override {}
    void stopAnswerTimeout() override {}

    // Feeds received bytes to the engine until `done`; false if the simulator went quiet.
    bool pumpUntil(const std::function<bool()>& done) {
        while (!done()) {
            auto chunk = port.readChunk();
            if (chunk.empty())
                return false;
            core.feed(chunk);
        }
        return true;
    }
    // The engine's connect sequence: version, identification, capacity.
    bool connect() {
        core.requestVersion();
        if (!pumpUntil([&] { return core.version() != kInitialVersion; }))
            return false;
        if (!core.policy().versionPullsIdentification)
            core.requestCapacity();
        return pumpUntil([&] { return core.capacity().standards != 0; });
    }
    bool readMemory() {
        listener.events.clear();
        if (core.startMemoryRead() != LINK_STARTED)
            return false;
        return pumpUntil([&] { return !listener.events.empty() && listener.events.back() == "read-done"; });
    }
};

inline std::unique_ptr<sim::Simulator> startSimulator(sim::SimOptions options) {
    options.linkPath.clear();  // tests run side by side: no shared link name
    options.controlOnStdin = false;
    auto simulator = std::make_unique<sim::Simulator>(std::move(options));
    std::string error;
    if (!simulator->start(error)) {
        ADD_FAILURE() << "simulator did not start: " << error;
        return nullptr;
    }
    return simulator;
}

inline sim::SimOptions generatedOptions(const std::string& version, std::uint32_t standards,
                                        std::uint32_t records, std::uint64_t seed = 7) {
    sim::SimOptions options;
    options.instrument.version = version;
    options.instrument.seed = seed;
    options.memory = sim::MemorySource::Generated;
    options.generate = {standards, records, seed, false};
    return options;
}

}  // namespace gloss::simtest
